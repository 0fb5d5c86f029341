// The command lines of `kestrel match` and `kestrel explain`.  The options
// of match have one definition each, from which the parser, the help text
// and the manual page's OPTIONS section are all made; explain takes a few of
// them and has a help text of its own.
#pragma once

#include <span>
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
    bool explain = false; // match --explain: each candidate's explanation

    // kestrel explain: the query, the names of the entries to explain (none:
    // the candidates), and text or, with -f jsonl, the fields.
    std::string query;
    std::vector<std::string> entries;
    bool fields = false;
};

enum class Command { Match, Explain, Help, Version, UsageError };

struct CommandLine {
    Command command = Command::UsageError;
    Command subcommand = Command::Match; // Match or Explain: whose help and usage
    MatchOptions options;
    std::string error; // what is wrong, for a usage error
};

// Reads `args`, the words after the program's name.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// One option of `kestrel match`.
struct OptionSpec {
    const char* longName;
    char shortName;       // 0: none
    const char* argument; // the value's name, null for an option that takes none
    const char* help;     // its lines in the help text, each ended by a line feed
    const char* manual;   // its paragraph in the manual page, in roff
};

// Every option, in the order the help text and the manual page show them.
std::span<const OptionSpec> MatchOptionSpecs();

// The help text of a command's option table: `head`, each option's names
// and lines, `tail`; and the table as the manual page lists it, in roff.
// Every subcommand's help and manual page come from these two.
std::string OptionsHelp(const char* head, std::span<const OptionSpec> options, const char* tail);
std::string OptionsManual(std::span<const OptionSpec> options);

// Reads a whole decimal number from `low` to `high` into `value`.
bool ReadOptionNumber(const std::string& text, int low, int high, int& value);

// A subcommand: the word that names it, first on the command line, and
// what its usage line shows after that word.
struct SubcommandSpec {
    const char* name;
    Command command;
    const char* arguments;
};

// Every subcommand.
std::span<const SubcommandSpec> Subcommands();

// The subcommand `word` names; null when it names none.
const SubcommandSpec* FindSubcommand(const std::string& word);

// The help text of `kestrel explain --help`, after its usage line.
extern const char* const ExplainHelpText;

// The help text of `kestrel match --help`, after its usage line.
const std::string& HelpText();

// The manual page's option list: a tagged paragraph per option.
std::string ManualOptions();
