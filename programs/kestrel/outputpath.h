// What the name given for the output stands for: one of the process's own
// descriptors, the file at the end of a chain of symbolic links, or the
// same file as one of the inputs.  Only names and file identities are
// looked at; nothing is written or created here.  Each system has its side
// (posix/, windows/); Windows has no descriptor folder, so no name of it
// stands for a descriptor.
#pragma once

#include <string>
#include <vector>

// A name that reaches an open descriptor through the system's descriptor
// folder (/dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N, or a link
// to one of them).
struct DescriptorName {
    int fd = -1;
    bool ownProcess = false; // the descriptor is this process's own
};

// True with `found` filled when `path` names a descriptor.
bool NamesDescriptor(const std::string& path, DescriptorName& found);

// Follows the symbolic links `path` ends in, as an open for writing would,
// to the name of the file itself, which need not exist (a dangling link
// names the file it would create).  False with `error` (an errno value)
// for a chain that does not end.
bool FollowLinks(const std::string& path, std::string& final, int& error);

// The folder a file name is in ("." for a bare name).
std::string FolderOf(const std::string& path);

// The position in `inputs` ("-": standard input) of the first that is the
// same file as the output (empty: standard output), or -1.  Only plain
// files count: a terminal may well be both.
int OutputIsInput(const std::string& output, const std::vector<std::string>& inputs);
