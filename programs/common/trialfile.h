// Reading the trial file: one query per line, by the line reader's rules.
//
// A carriage return, a carriage return and a line feed, or a line feed alone
// end a line; a Ctrl-Z character ends the data, and nothing after it is read;
// a UTF-8 byte-order mark at the start is skipped.  The last line needs no
// line end.
#pragma once

#include <cstddef>
#include <cstdio>

#include "compat.h"
#include "linereader.h"

// The most characters of a line that form the query; the rest is skipped.
constexpr size_t TrialLineMax = LineMaxBytes;

struct TrialFile {
    std::FILE* stream = nullptr;
    LineReader lines;
    unsigned char buffer[4096];
};

// Opens `name` for reading; false when it cannot be opened or is a folder.
bool OpenTrialFile(TrialFile& file, const char* name);

// Reads an open stream from where it stands.
void StartTrialFile(TrialFile& file, std::FILE* stream);

// Reads the next line into `buffer` (TrialLineMax + 1 bytes) as a
// zero-terminated text, characters exactly as read, and moves past its line
// end.  At the end of the data the line is empty.  False when the file
// cannot be read.
bool ReadTrialLine(TrialFile& file, char* buffer);

// True when no character is left or the next one is Ctrl-Z.  A file that
// cannot be read any further is at its end too; TrialFileFailed tells.
bool TrialFileAtEnd(TrialFile& file);

bool TrialFileFailed(const TrialFile& file);

void CloseTrialFile(TrialFile& file);
