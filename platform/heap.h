// The run time's heap for strings and per-call scratch data.
//
// Every allocation is counted, so tests can show that nothing is left behind.
// Running out of heap is not reported to the caller: like the run time's
// heap-overflow error it ends the process.
#pragma once

#include <cstddef>

// A zeroed block of `bytes` bytes (at least one byte is allocated).
void* HeapAllocZeroed(size_t bytes);

// A zero-terminated copy of the first `length` bytes of `text`.
char* HeapCopy(const char* text, size_t length);

// Releases what HeapAllocZeroed or HeapCopy gave; null is ignored.
void HeapRelease(void* block);

// Number of heap allocations not yet released.
size_t HeapLiveCount();
