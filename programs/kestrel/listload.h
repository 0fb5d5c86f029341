// Loading the command's list: its names read through the line reader, as
// the library reads a list file, into a list of any size, with a line on
// standard error that tells how far a long load has come.
#pragma once

#include <cstdint>
#include <string>

#include "kestrel.h"

// Loads the file named `name` as KestrelListLoadWith loads it with
// `options`, and answers the same status (`error` the errno of a file that
// cannot be read).  With `showProgress`, a load that lasts is told on
// standard error, a line redrawn in place and erased once the list is
// ready.
int16_t LoadListFile(const std::string& name, const KestrelListOptions& options, bool showProgress,
                     KestrelList** list, int& error);

// The text of the line: the share of the file read, or the names being
// keyed once it is all read (totalBytes -1 when its size is unknown).
std::string LoadProgressText(const std::string& name, int64_t names, int64_t bytesDone,
                             int64_t totalBytes, bool keying);
// The line shown while a list of `names` names is written to `output` in
// one call: shown when its load lasted a second or more, as a save of it
// will, and erased once the file is whole.
std::string SaveProgressText(const std::string& output, int64_t names);
