// Where the answers go: standard output, or a file that appears only when
// the run is complete.  A file is written as a temporary file beside it
// and renamed at the end; a run that fails or is ended by a signal removes
// the temporary file and leaves an earlier file of that name as it was.
// A name for one of the process's descriptors (/dev/stdout, /dev/fd/N), a
// device, a pipe or another file that is not a plain file is written
// through, as it is opened.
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

// Creates the temporary file for `path`, or opens a descriptor or a special
// file.  A symbolic link is followed, dangling or not; an existing file
// that may not be written is refused.  False with `error` (the reason, as
// the system words it) when it cannot.
bool OpenOutputFile(OutputTarget& target, const std::string& path, std::string& error);

// Makes the answers the file: flushes them to the disk, closes the file
// and renames the temporary file.  False with `error` when a step fails;
// then nothing is left behind.
bool CommitOutput(OutputTarget& target, std::string& error);

// Closes and removes what a failed run wrote.
void AbandonOutput(OutputTarget& target);

// Every signal that would end the process and can be caught removes the
// temporary file of the target being written, then ends the process as
// that signal does (Ctrl+C: the shell shows exit code 130).  A signal the
// process was started with ignored stays ignored.
void InstallInterruptHandlers();
