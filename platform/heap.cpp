// Counted heap allocations; exhaustion ends the process.
#include "heap.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

size_t liveCount = 0;

[[noreturn]] void HeapOverflow() {
    // No allocation from here on: the heap is what ran out.
    static const char text[] = "Kestrel: heap overflow (out of memory)\n";
    ssize_t ignored = write(STDERR_FILENO, text, sizeof text - 1);
    (void)ignored;
    _exit(999);
}

} // namespace

void* HeapAllocZeroed(size_t bytes) {
    void* block = std::calloc(bytes == 0 ? 1 : bytes, 1);
    if (block == nullptr)
        HeapOverflow();
    ++liveCount;
    return block;
}

char* HeapCopy(const char* text, size_t length) {
    auto* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy == nullptr)
        HeapOverflow();
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    ++liveCount;
    return copy;
}

void HeapRelease(void* block) {
    if (block == nullptr)
        return;
    std::free(block);
    --liveCount;
}

size_t HeapLiveCount() {
    return liveCount;
}
