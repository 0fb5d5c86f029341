// Counted heap allocations; exhaustion ends the process, or is answered as
// null by the Try forms.
#include "heap.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "compat.h"

namespace {

// Grows only when an allocation succeeded and shrinks once per non-null release. Relaxed order is
// enough: it is a bare number and guards no other memory.
std::atomic<size_t> liveCount{0};

#ifdef KESTREL_TEST_BUILD
// Zero means no fault is armed; otherwise the Try call that takes this from 1 to 0 is the one that
// fails.
std::atomic<unsigned> tryCountdown{0};
std::atomic<unsigned> tryCount{0};

bool TryInjected() {
    tryCount.fetch_add(1, std::memory_order_relaxed);
    unsigned n = tryCountdown.load(std::memory_order_relaxed);
    // A failed exchange reloads n, so concurrent callers each take their own step. Armed with 2,
    // the first call sees 2 and succeeds, the second sees 1 and fails, and later ones see 0 and
    // succeed.
    while (n != 0 && !tryCountdown.compare_exchange_weak(n, n - 1, std::memory_order_relaxed)) {
    }
    return n == 1;
}
#else
bool TryInjected() {
    return false;
}
#endif

[[noreturn]] void HeapOverflow() {
    // No allocation from here on: the heap is what ran out.
    ssize_t ignored = write(STDERR_FILENO, HeapOverflowText, std::strlen(HeapOverflowText));
    (void)ignored;
    // Unlike exit, this runs no atexit handlers or static destructors, which might allocate again.
    _exit(FatalExitCode);
}

void* Counted(void* block) {
    if (block != nullptr)
        liveCount.fetch_add(1, std::memory_order_relaxed);
    return block;
}

char* CopyInto(char* copy, const char* text, size_t length) {
    if (copy != nullptr) {
        std::memcpy(copy, text, length);
        copy[length] = '\0';
    }
    return copy;
}

} // namespace

void* HeapNew(size_t bytes) {
    // malloc(0) may return null, which would be mistaken for exhaustion here.
    void* block = Counted(std::malloc(bytes == 0 ? 1 : bytes));
    if (block == nullptr)
        HeapOverflow();
    return block;
}

void* HeapNewZeroed(size_t bytes) {
    void* block = Counted(std::calloc(bytes == 0 ? 1 : bytes, 1));
    if (block == nullptr)
        HeapOverflow();
    return block;
}

char* HeapCopy(const char* text, size_t length) {
    // The extra byte holds the terminator, so text itself needs no terminator, only length
    // readable bytes.
    auto* copy = static_cast<char*>(Counted(std::malloc(length + 1)));
    if (copy == nullptr)
        HeapOverflow();
    return CopyInto(copy, text, length);
}

void* HeapTryNew(size_t bytes) {
    if (TryInjected())
        return nullptr;
    return Counted(std::malloc(bytes == 0 ? 1 : bytes));
}

void* HeapTryNewZeroed(size_t bytes) {
    if (TryInjected())
        return nullptr;
    return Counted(std::calloc(bytes == 0 ? 1 : bytes, 1));
}

char* HeapTryCopy(const char* text, size_t length) {
    if (TryInjected())
        return nullptr;
    return CopyInto(static_cast<char*>(Counted(std::malloc(length + 1))), text, length);
}

void HeapRelease(void* block) {
    if (block == nullptr)
        return;
    std::free(block);
    liveCount.fetch_sub(1, std::memory_order_relaxed);
}

size_t HeapLiveCount() {
    return liveCount.load(std::memory_order_relaxed);
}

#ifdef KESTREL_TEST_BUILD
unsigned HeapTryFailNth(unsigned n) {
    tryCountdown.store(n, std::memory_order_relaxed);
    // Reading and resetting in one step loses no Try call made meanwhile on another thread.
    return tryCount.exchange(0, std::memory_order_relaxed);
}
#endif
