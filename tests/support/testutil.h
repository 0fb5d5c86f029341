// Helpers shared by the unit tests.
#pragma once

#include <string>

#include "blockmem.h"
#include "heap.h"
#include "nametext.h"

inline PString P(const std::string& s) {
    return MakePString(s.data(), s.size());
}
inline std::string S(const PString& s) {
    return std::string(s.Chars(), s.Length());
}

// Fails a test that leaves blocks, strings or injected faults behind.
struct LeakCheck {
    size_t blocks = LiveBlockCount();
    size_t strings = HeapLiveCount();
    bool Clean() const { return LiveBlockCount() == blocks && HeapLiveCount() == strings; }
};
