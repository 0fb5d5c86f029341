// Reading a list file: one name per line.
//
// Lines end at a carriage return, a carriage return and line feed, or a
// line feed alone; a byte 26 or the end of the file ends the data.  Each
// line is taken up to its first 255 bytes (and up to a zero byte), without
// its leading and trailing spaces; blank lines are skipped.  Both ways of
// loading a list read files through this, so they cannot differ.
#pragma once

#include <cstddef>

#include "nametext.h"

class ListFileReader {
  public:
    // Opens the file (null names no file); a failure shows in Error().
    explicit ListFileReader(const char* fileName);
    ListFileReader(const ListFileReader&) = delete;
    ListFileReader& operator=(const ListFileReader&) = delete;
    ~ListFileReader() { Close(); }

    // The next name, in file order.  False at the end of the data, or when
    // opening or reading failed (Error() then holds the errno); the file is
    // closed by then.
    bool NextName(PString& name);
    int Error() const { return error_; }

  private:
    int Peek();
    bool AtEndOfData();
    PString ReadLine();
    void Close();

    int fd_ = -1;
    int error_ = 0;
    bool exhausted_ = false; // the physical end was reached, or reading failed
    bool done_ = false;      // no name is left to answer
    size_t next_ = 0;
    size_t end_ = 0;
    unsigned char buffer_[8192];
};
