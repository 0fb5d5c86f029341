// The progress line of a batch on standard error: queries answered, their
// rate and, when the size of the input is known, the share done and the
// time left.  Redrawn in place at most four times a second.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

struct ProgressLine {
    bool shown = false;
    int fd = 2;
    int64_t totalBytes = -1; // -1: unknown (a pipe)
    std::chrono::steady_clock::time_point start, lastDraw;
    size_t drawnWidth = 0;
};

void StartProgress(ProgressLine& progress, bool shown, int fd, int64_t totalBytes);

// Redraws the line when a quarter of a second has passed since the last
// time; `bytesDone` is how far into the input the answered queries reach.
void UpdateProgress(ProgressLine& progress, int64_t queries, int64_t bytesDone);

// The last state, on a line of its own.
void FinishProgress(ProgressLine& progress, int64_t queries);

// Ends a line drawn so far, so that a message starts on a line of its own.
void BreakProgress(ProgressLine& progress);

// The text of the line, for the tests.
std::string ProgressText(int64_t queries, double seconds, int64_t bytesDone, int64_t totalBytes);
std::string FinalProgressText(int64_t queries, double seconds);
