// Loading a list file name by name: the library's line reader splits it
// as the library's own load does (line ends, byte 26, the byte-order mark,
// the first 255 bytes of a line), and KestrelListAdd trims each name and
// skips blank ones, so the list is the one KestrelListLoadWith makes.
#include "listload.h"

#include <chrono>
#include <vector>

#include "compat.h"
#include "linereader.h"
#include "messages.h"
#include "system.h"

namespace {

struct Source {
    int fd;
    int error = 0;
};

long ReadInput(void* source, unsigned char* into, size_t size) {
    auto& s = *static_cast<Source*>(source);
    return ReadSome(s.fd, into, size, s.error);
}

// The line, shown once the load has lasted a second, redrawn at most four
// times a second and erased at the end.
class LoadLine {
  public:
    LoadLine(const std::string& name, bool shown, int64_t totalBytes)
        : name_(name), shown_(shown), total_(totalBytes), start_(Clock::now()) {}
    // The keys are made in one call: their line is drawn whenever the load
    // has lasted, however recent the last one.
    void Update(int64_t names, int64_t bytes, bool keying) {
        if (!shown_)
            return;
        const Clock::time_point now = Clock::now();
        if (now - start_ < std::chrono::seconds(1) ||
            (!keying && drawn_ > 0 && now - last_ < std::chrono::milliseconds(250)))
            return;
        last_ = now;
        Draw(LoadProgressText(name_, names, bytes, total_, keying));
    }
    void Erase() {
        if (drawn_ > 0)
            Show(StandardError, "\r" + std::string(drawn_, ' ') + "\r");
        drawn_ = 0;
    }

  private:
    using Clock = std::chrono::steady_clock;
    void Draw(const std::string& text) {
        std::string line = "\r" + text;
        if (text.size() < drawn_)
            line += std::string(drawn_ - text.size(), ' ');
        Show(StandardError, line);
        drawn_ = text.size() > drawn_ ? text.size() : drawn_;
    }
    std::string name_;
    bool shown_;
    int64_t total_;
    Clock::time_point start_, last_;
    size_t drawn_ = 0;
};

} // namespace

std::string LoadProgressText(const std::string& name, int64_t names, int64_t bytesDone,
                             int64_t totalBytes, bool keying) {
    std::string text = "kestrel: " + name + ": " + std::to_string(names) + " names";
    if (keying)
        return text + " read, making their match keys";
    if (totalBytes > 0)
        text += ", " + std::to_string(bytesDone * 100 / totalBytes) + " % read";
    return text;
}

std::string SaveProgressText(const std::string& output, int64_t names) {
    return "kestrel: " + output + ": saving " + std::to_string(names) + " names";
}

int16_t LoadListFile(const std::string& name, const KestrelListOptions& options, bool showProgress,
                     KestrelList** list, int& error) {
    *list = nullptr;
    error = 0;
    Source source{-1};
    if (!OpenForReading(name, source.fd, error))
        return KestrelStatusReadError;
    int64_t size = -1;
    int inspected = 0;
    if (!InspectInput(source.fd, size, inspected))
        size = -1; // what it is shows when it is read
    KestrelList* made = nullptr;
    int16_t status = KestrelListCreate(&options, &made);
    LoadLine line(name, showProgress, size);
    LineReader reader;
    std::vector<unsigned char> buffer(size_t{1} << 16);
    StartLineReader(reader, ReadInput, &source, buffer.data(), buffer.size(),
                    LineFeedCheck::AtOnce);
    int64_t names = 0;
    while (status == KestrelStatusOk) {
        char text[LineMaxBytes + 1];
        size_t length = 0;
        const LineResult read = ReadLine(reader, text, LineMaxBytes, length);
        if (read == LineResult::End)
            break;
        if (read == LineResult::Failed) {
            status = KestrelStatusReadError;
            error = source.error;
            break;
        }
        status = KestrelListAdd(made, text);
        if ((++names & 0xFFFF) == 0)
            line.Update(KestrelListCount(made), reader.consumed, false);
    }
    CloseDescriptor(source.fd);
    if (status == KestrelStatusOk && KestrelListCount(made) == 0)
        status = KestrelStatusNoData;
    if (status == KestrelStatusOk) {
        line.Update(KestrelListCount(made), reader.consumed, true);
        status = KestrelListSeal(made);
    }
    line.Erase();
    if (status != KestrelStatusOk) {
        KestrelListFree(made);
        return status;
    }
    *list = made;
    return KestrelStatusOk;
}
