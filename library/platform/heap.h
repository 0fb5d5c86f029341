// The run time's heap for strings and per-call scratch data.
//
// Every allocation is counted, so tests can show that nothing is left behind.
// Running out of heap in the plain forms is not reported to the caller: like
// the run time's heap-overflow error it ends the process.  The Try forms
// answer null instead, for callers that report it.
#pragma once

#include <cstddef>

// A block of `bytes` bytes, uninitialized (at least one byte is allocated).
void* HeapNew(size_t bytes);

// A zeroed block of `bytes` bytes (at least one byte is allocated).
void* HeapNewZeroed(size_t bytes);

// A zero-terminated copy of the first `length` bytes of `text`.
char* HeapCopy(const char* text, size_t length);

// The same, answering null when memory runs out.
void* HeapTryNew(size_t bytes);
void* HeapTryNewZeroed(size_t bytes);
char* HeapTryCopy(const char* text, size_t length);

// Releases what any of the above gave; null is ignored.
void HeapRelease(void* block);

// Number of heap allocations not yet released.
size_t HeapLiveCount();

#ifdef KESTREL_TEST_BUILD
// Fault injection for the Try forms: the n-th Try allocation (counting from
// 1) from now on fails; 0 turns the fault off.  Answers how many Try
// allocations were made since the last call, so a test can step n through
// every allocation of an operation.
unsigned HeapTryFailNth(unsigned n);
#endif
