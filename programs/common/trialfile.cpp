// The trial file reader: the line reader on a file stream.
#include "trialfile.h"

#include <sys/stat.h>

namespace {

// Answers the bytes read, 0 at the end, -1 on an error. Bytes that arrive before an error are
// handed over first; the error shows on a later call that gets none.
long ReadStream(void* source, unsigned char* into, size_t size) {
    auto* stream = static_cast<std::FILE*>(source);
    const size_t n = std::fread(into, 1, size, stream);
    if (n > 0)
        return static_cast<long>(n);
    return std::ferror(stream) != 0 ? -1 : 0;
}

} // namespace

// The stream is cleared first, so CloseTrialFile may be called after a failure too.
bool OpenTrialFile(TrialFile& file, const char* name) {
    file.stream = nullptr;
    std::FILE* stream = std::fopen(name, "rb");
    if (stream == nullptr)
        return false;
    // A folder opens for reading here but holds no lines to read.
    struct stat info;
    if (fstat(fileno(stream), &info) != 0 || S_ISDIR(info.st_mode)) {
        std::fclose(stream);
        return false;
    }
    StartTrialFile(file, stream);
    return true;
}

// The reader works in file.buffer, so `file` must stay where it is while lines are read.
void StartTrialFile(TrialFile& file, std::FILE* stream) {
    file.stream = stream;
    StartLineReader(file.lines, ReadStream, stream, file.buffer, sizeof file.buffer,
                    LineFeedCheck::AtOnce);
}

// The end of the data also answers true; TrialFileAtEnd tells it from an empty line.
bool ReadTrialLine(TrialFile& file, char* buffer) {
    size_t length = 0;
    return ReadLine(file.lines, buffer, TrialLineMax, length) != LineResult::Failed;
}

bool TrialFileAtEnd(TrialFile& file) {
    return LinesAtEnd(file.lines);
}

bool TrialFileFailed(const TrialFile& file) {
    return file.lines.failed;
}

void CloseTrialFile(TrialFile& file) {
    if (file.stream != nullptr)
        std::fclose(file.stream);
    file.stream = nullptr;
}
