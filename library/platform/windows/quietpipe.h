// Writes of the library's own diagnostics must never end the host.  Windows
// raises no signal for a write to a pipe that nobody reads (the write just
// fails), so there is nothing to hold back here.
#pragma once

class QuietPipe {
  public:
    QuietPipe() {} // user-provided: a guard, never an unused variable
    ~QuietPipe() {}
    QuietPipe(const QuietPipe&) = delete;
    QuietPipe& operator=(const QuietPipe&) = delete;
};
