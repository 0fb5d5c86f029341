// The command line of `kestrel match`, and its usage and help texts.
#pragma once

#include <string>
#include <vector>

#include "output.h"

constexpr int MaxThreads = 256;

enum class ProgressMode { Auto, On, Off };

struct MatchOptions {
    std::string list;
    std::string queries = "-"; // "-": standard input
    std::string output;        // empty: standard output
    int top = 5;
    int threads = 0; // 0: one per core the process may use
    OutputFormat format = OutputFormat::Tsv;
    int minCertainty = 0;
    bool quiet = false;
    bool trim = false;
    ProgressMode progress = ProgressMode::Auto;
};

enum class Command { Match, Help, Version, UsageError };

struct CommandLine {
    Command command = Command::UsageError;
    MatchOptions options;
    std::string error; // what is wrong, for a usage error
};

// Reads `args`, the words after the program's name.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

extern const char* const UsageLine;
extern const char* const HelpText;
