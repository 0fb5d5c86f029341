// Reading a list file: one name per line.
//
// The line reader splits the file: lines end at a carriage return, a
// carriage return and line feed, or a line feed alone; a byte 26 or the end
// of the file ends the data; a UTF-8 byte-order mark at the start is
// skipped.  Each line is taken up to its first 255 bytes (and up to a zero
// byte), without its leading and trailing spaces; blank lines are skipped.
// Both ways of loading a list read files through this, so they cannot
// differ.
#pragma once

#include <cstddef>

#include "linereader.h"
#include "nametext.h"
#include "rawfile.h"

class ListFileReader {
  public:
    // Opens the file (null names no file), its name's bytes read as
    // `coding` says; a failure shows in Error().
    ListFileReader(const char* fileName, FileNameCoding coding);
    ListFileReader(const ListFileReader&) = delete;
    ListFileReader& operator=(const ListFileReader&) = delete;
    ~ListFileReader() { Close(); }

    // The next name, in file order.  False at the end of the data, or when
    // opening or reading failed (Error() then holds the errno); the file is
    // closed by then.
    bool NextName(PString& name);
    int Error() const { return error_; }

  private:
    static long ReadInput(void* source, unsigned char* into, size_t size);
    void Close();

    int fd_ = -1;
    int error_ = 0;
    bool done_ = false; // no name is left to answer
    LineReader lines_;
    unsigned char buffer_[8192];
};
