// kestrel index: a names file saved as a list file (KestrelListSave), and a
// saved list file checked and described.
#pragma once

#include <string>
#include <vector>

// Whether the file begins as a saved list file does (its magic); false for
// one that cannot be read.
bool IsSavedListFile(const std::string& name);

// Runs `kestrel index ARGS...` (args[0] is "index"); answers the exit code.
int RunIndex(const std::vector<std::string>& args);
