// The whole of the kestrel command: its command line read, the subcommand
// it names run, the exit code answered.  The program's main is a call to
// RunKestrel; a front end that embeds the command (the Python package's
// `python -m kestrel`) calls RunKestrelCommand.  The command is run by one
// caller at a time: it installs process-wide signal handlers and writes
// the standard descriptors.
#pragma once

#include <string>
#include <vector>

// How the command was called, for its usage lines: the program's name, and
// whether a first word that names no subcommand starts the command line of
// `match` (python -m kestrel LIST is kestrel match LIST).
struct CommandCall {
    std::string program = "kestrel";
    bool matchByDefault = false;
    // `kestrel review` on the words after "review", where the front end
    // carries it (review.h: the program does, on SQLite and Boost); null
    // where it does not.
    int (*review)(const std::vector<std::string>& args) = nullptr;
};

// Runs the command on `args`, the words after the program's name in UTF-8;
// answers the exit code.  A signal that ends the process ends it here.
int RunKestrelCommand(const std::vector<std::string>& args, const CommandCall& call);

// The program: its arguments as the system gives them.
int RunKestrel(int argc, char** argv, const CommandCall& call = CommandCall{});
