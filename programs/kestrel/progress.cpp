// Drawing the progress line.
#include "progress.h"

#include <cstdio>

#include "system.h"

namespace {

// Draws one line of text over and over in the same place on a descriptor: a carriage return goes
// back to the start and the new text covers the old. StartProgress comes first, since it sets the
// clock and the width that the other calls read from ProgressLine. UpdateProgress can be called
// after every query, as it returns early until the interval has passed, while FinishProgress draws
// at once and ends the line.
constexpr auto RedrawInterval = std::chrono::milliseconds(250);

std::string Duration(double seconds) {
    // Rounded before the units are split, so 59.6 becomes 60 and shows as "1:00"; 3725 shows as
    // "1:02:05".
    const long whole = static_cast<long>(seconds + 0.5);
    char text[32];
    if (whole < 60)
        std::snprintf(text, sizeof text, "%ld s", whole);
    else if (whole < 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60,
                      whole % 60);
    return text;
}

double Rate(int64_t queries, double seconds) {
    return seconds > 0 ? static_cast<double>(queries) / seconds : 0.0;
}

void Draw(ProgressLine& progress, const std::string& text, bool last) {
    std::string line = "\r" + text;
    // A text shorter than the last one is filled up with spaces, or the old tail would stay
    // visible: 30 characters over 34 need 4.
    if (text.size() < progress.drawnWidth)
        line.append(progress.drawnWidth - text.size(), ' ');
    progress.drawnWidth = text.size();
    if (last)
        line += '\n';
    // The line is a courtesy: a failed write changes nothing.
    int ignored = 0;
    WriteAll(progress.fd, line.data(), line.size(), ignored);
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

std::string ProgressText(int64_t queries, double seconds, int64_t bytesDone, int64_t totalBytes) {
    char text[128];
    std::snprintf(text, sizeof text, "kestrel: %lld queries, %.0f/s",
                  static_cast<long long>(queries), Rate(queries, seconds));
    std::string line = text;
    // The time left supposes an even pace: 25 % after 10 s gives 10 * 0.75 / 0.25 = 30 s. With no
    // bytes done the division would be by zero.
    if (totalBytes > 0 && bytesDone > 0) {
        const double share = static_cast<double>(bytesDone) / static_cast<double>(totalBytes);
        std::snprintf(text, sizeof text, ", %.0f %%", share * 100.0);
        line += text;
        if (share < 1.0)
            line += ", " + Duration(seconds * (1.0 - share) / share) + " left";
    }
    return line;
}

std::string FinalProgressText(int64_t queries, double seconds) {
    char text[128];
    std::snprintf(text, sizeof text, "kestrel: %lld queries in %.1f s, %.0f/s",
                  static_cast<long long>(queries), seconds, Rate(queries, seconds));
    return text;
}

void StartProgress(ProgressLine& progress, bool shown, int fd, int64_t totalBytes) {
    progress.shown = shown;
    progress.fd = fd;
    progress.totalBytes = totalBytes;
    // Counting from the start, the first draw waits a full interval too.
    progress.start = progress.lastDraw = std::chrono::steady_clock::now();
    progress.drawnWidth = 0;
}

void UpdateProgress(ProgressLine& progress, int64_t queries, int64_t bytesDone) {
    if (!progress.shown)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now - progress.lastDraw < RedrawInterval)
        return;
    progress.lastDraw = now;
    Draw(progress,
         ProgressText(queries, SecondsSince(progress.start), bytesDone, progress.totalBytes),
         false);
}

void FinishProgress(ProgressLine& progress, int64_t queries) {
    if (!progress.shown)
        return;
    Draw(progress, FinalProgressText(queries, SecondsSince(progress.start)), true);
}

void BreakProgress(ProgressLine& progress) {
    int ignored = 0;
    if (progress.shown && progress.drawnWidth > 0)
        WriteAll(progress.fd, "\n", 1, ignored);
    // With the width at zero, a second call writes no empty line.
    progress.drawnWidth = 0;
}
