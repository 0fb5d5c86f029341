// What the batch command needs of the system it runs on, one side per
// system (posix/system.cpp, windows/system.cpp, chosen by the build):
// its arguments, the standard streams as bytes, the cores it may use, and
// descriptors to read and write.  File names are UTF-8 on every system;
// errors are errno values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int StandardInput = 0;
constexpr int StandardOutput = 1;
constexpr int StandardError = 2;

// The words after the program's name, in UTF-8.
std::vector<std::string> CommandArguments(int argc, char** argv);

// Makes the standard streams carry bytes unchanged: no line end is
// translated and no byte ends a stream.
void UseBinaryStandardStreams();

// The cores this process may run on, at least 1.
int CoresAvailable();

// True when `fd` is a terminal somebody looks at.
bool IsTerminal(int fd);

// Opens the file named `name` for reading; false with `error` when it
// cannot.
bool OpenForReading(const std::string& name, int& fd, int& error);

// What is open on `fd` for reading: for a plain file the bytes left in it
// from its offset, else -1.  A folder is refused with EISDIR.
bool InspectInput(int fd, int64_t& size, int& error);

// Closes a descriptor this program opened.
void CloseDescriptor(int fd);

// Reads up to `size` bytes: the count, 0 at the end, -1 with `error`
// (EAGAIN for a source with nothing yet that does not wait).
long ReadSome(int fd, unsigned char* into, size_t size, int& error);

// True when a read of `fd` would answer at once (with bytes, the end or
// an error).  A source that cannot tell counts as not ready.
bool InputReady(int fd);

// Waits up to `ms` milliseconds for input on `fd`; false when none came.
// A source that cannot be waited on counts as ready: its read waits.
bool WaitForInput(int fd, int ms);

// Writes every byte; false with `error` when a write fails.
bool WriteAll(int fd, const char* bytes, size_t size, int& error);
