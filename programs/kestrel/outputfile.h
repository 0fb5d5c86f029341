// Where the answers go: standard output, or a file that appears only when
// the run is complete.  A file is written as a temporary file beside it
// and renamed at the end; a run that fails or is interrupted removes the
// temporary file and leaves an earlier file of that name as it was.
// A device, a pipe or another file that is not a plain file is written in
// place.
#pragma once

#include <string>

struct OutputTarget {
    int fd = -1;
    std::string path;      // the file the answers are for, as named
    std::string finalPath; // where they end up (a symbolic link followed)
    std::string tempPath;  // empty when written in place
};

// Standard output.
void UseStandardOutput(OutputTarget& target);

// Creates the temporary file for `path`, or opens a special file.  False
// with `error` (the reason) when it cannot.
bool OpenOutputFile(OutputTarget& target, const std::string& path, std::string& error);

// Makes the answers the file: flushes them to the disk, closes the file
// and renames the temporary file.  False with `error` when a step fails;
// then nothing is left behind.
bool CommitOutput(OutputTarget& target, std::string& error);

// Closes and removes what a failed run wrote.
void AbandonOutput(OutputTarget& target);

// Ctrl+C, a closed terminal or a termination request remove the temporary
// file of the target being written and end the process at once: exit code
// 130 for Ctrl+C, 128 + the signal's number for the others.
void InstallInterruptHandlers();
