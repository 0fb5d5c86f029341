// Threads that help a caller with work cut into slices: a pool of worker
// threads kept by its owner (a list), shared by every call on it.
//
// A call hands its slices to the pool and works on them itself; idle
// workers take the others.  It returns once every slice is done, so the
// slices may read and write the caller's data without further locks.
// Calls from many threads at once share the same workers, each call still
// progressing on its own thread; a pool whose threads could not be started,
// or that was started by another process (the parent of a fork), runs
// every slice on the caller's thread.
#pragma once

struct WorkerPool;

// A pool that will start `threads` workers when first used (none for 0).
// Answers null when there is no memory for it; a null pool runs every
// slice on the caller's thread.
WorkerPool* NewWorkerPool(int threads);
// Ends the workers and releases the pool; no call may be using it.
void FreeWorkerPool(WorkerPool* pool);

// Runs run(context, s) for every s from 0 to slices - 1, on the caller's
// thread and on idle workers, and returns when all are done.
void RunSlices(WorkerPool* pool, int slices, void (*run)(void* context, int slice), void* context);
