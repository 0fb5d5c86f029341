// The worker pool: one lock, one queue of the calls that still have slices
// to hand out, and the workers that take them.  A slice is coarse (a part
// of a list of thousands of names), so one lock for every slice taken is
// cheap beside it.
#include "workers.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "heap.h"

namespace {

// One call's slices.
struct Job {
    void (*run)(void* context, int slice);
    void* context;
    int slices;
    int handedOut = 0; // slices taken so far
    int done = 0;      // slices finished
    Job* next = nullptr;
};

long ThisProcess() {
#ifdef _WIN32
    return 0; // no fork
#else
    return static_cast<long>(getpid());
#endif
}

} // namespace

struct WorkerPool {
    int wanted;                  // workers to start on first use
    std::atomic<long> owner{-1}; // the process that started them; -1 before the start
    std::mutex lock;
    std::condition_variable work;     // a job was queued, or the pool stops
    std::condition_variable finished; // a slice was finished
    Job* queue = nullptr;             // jobs with slices not yet taken, oldest first
    bool stopping = false;
    // Kept apart, so that a forked child can leave its parent's threads be.
    // A plain array, not a vector: a vector's growth rethrows, and a host
    // that links the library (the PostgreSQL module) checks that nothing in
    // it throws.
    std::thread* workers = nullptr;
    int started = 0;
};

namespace {

// Takes the next slice of the oldest queued job; the caller holds the lock.
// A job whose last slice is taken leaves the queue.
bool TakeSlice(WorkerPool& pool, Job*& job, int& slice) {
    job = pool.queue;
    if (job == nullptr)
        return false;
    slice = job->handedOut++;
    if (job->handedOut == job->slices)
        pool.queue = job->next;
    return true;
}

void Unqueue(WorkerPool& pool, Job& job) {
    for (Job** at = &pool.queue; *at != nullptr; at = &(*at)->next)
        if (*at == &job) {
            *at = job.next;
            return;
        }
}

void Work(WorkerPool* pool) {
    std::unique_lock<std::mutex> hold(pool->lock);
    for (;;) {
        Job* job = nullptr;
        int slice = 0;
        while (!pool->stopping && !TakeSlice(*pool, job, slice))
            pool->work.wait(hold);
        if (pool->stopping)
            return;
        hold.unlock();
        job->run(job->context, slice);
        hold.lock();
        if (++job->done == job->slices)
            pool->finished.notify_all();
    }
}

// Starts the workers once; those that cannot be started are done without.
// The caller holds the lock.
void StartWorkers(WorkerPool& pool) {
    pool.owner.store(ThisProcess(), std::memory_order_release);
    pool.workers = new (std::nothrow) std::thread[static_cast<size_t>(pool.wanted)];
    if (pool.workers == nullptr)
        return;
    try {
        for (; pool.started < pool.wanted; ++pool.started)
            pool.workers[pool.started] = std::thread(Work, &pool);
    } catch (...) {
        // No more threads: the workers started so far serve.
    }
}

bool HasWorkers(const WorkerPool& pool) {
    return pool.started > 0;
}

void RunHere(int slices, void (*run)(void*, int), void* context) {
    for (int s = 0; s < slices; ++s)
        run(context, s);
}

} // namespace

WorkerPool* NewWorkerPool(int threads) {
    void* memory = HeapTryNewZeroed(sizeof(WorkerPool));
    if (memory == nullptr)
        return nullptr;
    auto* pool = new (memory) WorkerPool{};
    pool->wanted = threads > 0 ? threads : 0;
    return pool;
}

void FreeWorkerPool(WorkerPool* pool) {
    if (pool == nullptr)
        return;
    const long owner = pool->owner.load(std::memory_order_acquire);
    if (owner == ThisProcess() && pool->workers != nullptr) {
        {
            const std::lock_guard<std::mutex> hold(pool->lock);
            pool->stopping = true;
        }
        pool->work.notify_all();
        for (int t = 0; t < pool->started; ++t)
            pool->workers[t].join();
        delete[] pool->workers;
    }
    // In a forked child the parent's threads do not exist: their records
    // are left as they are.
    pool->~WorkerPool();
    HeapRelease(pool);
}

namespace {

// Once its job is queued a call must see it through: a lock that fails
// then ends the process rather than leave workers a job that is gone.
void RunQueued(WorkerPool& pool, Job& job, std::unique_lock<std::mutex>& hold) noexcept {
    Job** tail = &pool.queue;
    while (*tail != nullptr)
        tail = &(*tail)->next;
    *tail = &job;
    pool.work.notify_all();
    // The caller's own slices: its job's, whichever are left.
    while (job.handedOut < job.slices) {
        const int slice = job.handedOut++;
        if (job.handedOut == job.slices)
            Unqueue(pool, job);
        hold.unlock();
        job.run(job.context, slice);
        hold.lock();
        ++job.done;
    }
    while (job.done < job.slices)
        pool.finished.wait(hold);
}

} // namespace

void RunSlices(WorkerPool* pool, int slices, void (*run)(void* context, int slice), void* context) {
    if (pool == nullptr || pool->wanted == 0 || slices <= 1) {
        RunHere(slices, run, context);
        return;
    }
    const long owner = pool->owner.load(std::memory_order_acquire);
    if (owner != -1 && owner != ThisProcess()) {
        RunHere(slices, run, context);
        return;
    }
    std::unique_lock<std::mutex> hold(pool->lock, std::defer_lock);
    try {
        hold.lock();
    } catch (...) {
        RunHere(slices, run, context);
        return;
    }
    if (pool->owner.load(std::memory_order_relaxed) == -1)
        StartWorkers(*pool);
    if (!HasWorkers(*pool)) {
        hold.unlock();
        RunHere(slices, run, context);
        return;
    }
    Job job{run, context, slices};
    RunQueued(*pool, job, hold);
}
