// What the commands share in speaking to their user: the exit codes and the
// messages on standard error.
#pragma once

#include <cstdint>
#include <string>

#include "kestrel.h"
#include "options.h"

constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

// Writes `text` whole to descriptor `fd`; false when it cannot.
bool Show(int fd, const std::string& text);

// The text of --version: the version and the instruction set the library
// runs on.
std::string VersionText();

// Writes "kestrel: MESSAGE" and a line end to standard error.
void Say(const std::string& message);

// Loads the command's list file (options.list, options.top candidates);
// when it cannot, says why, naming the file, and answers null.
KestrelList* LoadListOrSay(const MatchOptions& options);

// Names the command as its user called it, for the usage lines: the
// program's name and whether the subcommand was named (python -m kestrel
// LIST is match's command line without the word).  Until it is called the
// command is `kestrel` with its subcommand named.
void NameCommand(const std::string& program, bool subcommandNamed);

// "Usage: kestrel match [options] LIST [QUERIES]" and a line end, for
// `subcommand` (Match or Explain) as the command was named.
std::string UsageLine(Command subcommand);

// Writes `message`, the usage line of `subcommand` (Match or Explain) and
// where to read more to standard error; answers ExitUsage.
int UsageError(const std::string& message, Command subcommand);
