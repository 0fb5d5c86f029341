// Loads that fail on several threads at once: each shows its own error
// dialog and answers its own status, and nothing the dialogs share is
// touched unguarded (the ThreadSanitizer build runs this).
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "errors.h"
#include "kestrel.h"
#include "processutil.h"

namespace {

constexpr int ThreadCount = 8;

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST(Threads, FailedLoadsShowTheirDialogsAtOnce) {
    ShownMessages().clear();
    std::vector<int16_t> statuses(ThreadCount, -1);
    std::vector<uint16_t> handles(ThreadCount, 1);
    const std::string drawn = CaptureStderr([&] {
        std::vector<std::thread> threads;
        for (int t = 0; t < ThreadCount; ++t)
            threads.emplace_back([&, t] {
                const std::string name = "/nonexistent/list-" + std::to_string(t) + ".txt";
                INITLOAD(&handles[t], 5, name.c_str(), &statuses[t]);
            });
        for (std::thread& thread : threads)
            thread.join();
    });
    for (int t = 0; t < ThreadCount; ++t) {
        EXPECT_EQ(statuses[t], KestrelStatusReadError) << t;
        EXPECT_EQ(handles[t], 0) << t;
    }
    EXPECT_EQ(ShownMessages().size(), size_t{ThreadCount});
    EXPECT_EQ(Occurrences(drawn, KESTREL_DIALOG_CAPTION), size_t{ThreadCount});
    ShownMessages().clear();
}

} // namespace
