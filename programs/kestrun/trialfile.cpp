// The trial file reader.
#include "trialfile.h"

#include <sys/stat.h>

namespace {

// Reads a trial file line by line from a binary stream, handling the line ends itself. A caller
// reads a line, then asks TrialFileAtEnd whether another follows; the end byte is pushed back when
// met, so reading never passes it.
constexpr int EndOfData = 0x1A; // Ctrl-Z

} // namespace

bool OpenTrialFile(TrialFile& file, const char* name) {
    file.stream = std::fopen(name, "rb");
    if (file.stream == nullptr)
        return false;
    // A folder opens for reading here but holds no lines to read.
    struct stat info;
    if (fstat(fileno(file.stream), &info) != 0 || S_ISDIR(info.st_mode)) {
        std::fclose(file.stream);
        file.stream = nullptr;
        return false;
    }
    return true;
}

bool ReadTrialLine(TrialFile& file, char* buffer) {
    size_t length = 0;
    for (;;) {
        const int c = std::getc(file.stream);
        if (c == EOF)
            break;
        if (c == EndOfData) {
            std::ungetc(c, file.stream); // left for TrialFileAtEnd
            break;
        }
        // A lone carriage return ends a line too: "a\rb" gives "a", then "b", because the byte
        // after it is put back.
        if (c == '\r') {
            const int next = std::getc(file.stream);
            if (next != '\n' && next != EOF)
                std::ungetc(next, file.stream);
            break;
        }
        if (c == '\n')
            break;
        // The excess of a long line is read and dropped, so it does not become the next line.
        if (length < TrialLineMax)
            buffer[length++] = static_cast<char>(c);
    }
    buffer[length] = '\0';
    return !TrialFileFailed(file);
}

bool TrialFileAtEnd(TrialFile& file) {
    const int c = std::getc(file.stream);
    // A read error also lands here as the end, so TrialFileFailed has to tell the two apart.
    if (c == EOF)
        return true;
    std::ungetc(c, file.stream);
    return c == EndOfData;
}

bool TrialFileFailed(const TrialFile& file) {
    return std::ferror(file.stream) != 0;
}

void CloseTrialFile(TrialFile& file) {
    if (file.stream != nullptr)
        std::fclose(file.stream);
    file.stream = nullptr;
}
