// kestrel index LIST -o FILE saves a names file as a list file, to be
// opened instead of built by kestrel match and explain, and by any host of
// KestrelListOpen; kestrel index --check FILE opens one, which checks it
// whole, and tells what built it from its header.
#include "index.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "kestrel.h"
#include "listformat.h"
#include "listload.h"
#include "messages.h"
#include "system.h"

namespace {

const char* const IndexUsage = "Usage: kestrel index [-n N] LIST -o FILE\n"
                               "       kestrel index --check FILE\n";

const char* const IndexHelp =
    "Usage: kestrel index [-n N] LIST -o FILE\n"
    "       kestrel index --check FILE\n"
    "Save the names of LIST, one a line, as a list file that kestrel match and\n"
    "kestrel explain open in its place without building it; or check such a file\n"
    "and tell what built it.\n"
    "\n"
    "  -o, --output FILE  write the list file FILE (written beside it, renamed\n"
    "                     over it when complete)\n"
    "  -n, --top N        candidates a match answers, 1 to 20 (default 5), saved\n"
    "                     for hosts that open the file without options; kestrel\n"
    "                     match and explain take their own -n\n"
    "      --check        check FILE whole and print its names, options, the\n"
    "                     library version that wrote it and the SHA-256 of its names\n"
    "  -h, --help         show this help\n";

// Answers the exit code so that RunIndex can report a mistake and leave in one statement. Both
// parts go out before it returns.
int IndexUsageError(const std::string& message) {
    Say(message);
    Show(StandardError, std::string(IndexUsage) + "Try 'kestrel index --help' for more.\n");
    return ExitUsage;
}

std::string OpenFailure(int16_t status, int error) {
    // A read error can arrive with errno still 0, which strerror would word as a success; EIO
    // stands in for it.
    if (status == KestrelStatusReadError)
        return std::string("cannot read: ") + std::strerror(error != 0 ? error : EIO);
    return KestrelStatusText(status);
}

// Reads the first `size` bytes of a file (fewer where it is shorter), and
// its whole size.
bool ReadStart(const std::string& name, unsigned char* into, size_t size, size_t& got,
               int64_t& total) {
    int fd = -1, error = 0;
    got = 0;
    if (!OpenForReading(name, fd, error))
        return false;
    bool read = InspectInput(fd, total, error);
    // One read may bring fewer bytes than asked for, so the loop goes on until the buffer is full.
    // Zero bytes means the end of the file and counts as success with a smaller `got`; a negative
    // count is a failure. A failed inspection skips the loop but still passes the close below.
    while (read && got < size) {
        const long n = ReadSome(fd, into + got, size - got, error);
        if (n <= 0) {
            read = n == 0;
            break;
        }
        got += static_cast<size_t>(n);
    }
    CloseDescriptor(fd);
    return read;
}

// The number packs three parts in decimal, two digits each for the last two: 10203 gives "1.2.3".
std::string Version(uint32_t v) {
    return std::to_string(v / 10000) + "." + std::to_string(v / 100 % 100) + "." +
           std::to_string(v % 100);
}

int Check(const std::string& name) {
    KestrelList* list = nullptr;
    // Cleared first so that an errno left by an earlier call is not reported as the cause of this
    // failure.
    errno = 0;
    const int16_t status = KestrelListOpen(name.c_str(), nullptr, &list);
    if (status != KestrelStatusOk) {
        Say(name + ": " + OpenFailure(status, errno));
        return ExitFailed;
    }
    // The list was opened only to have the file checked. What is printed comes from the header,
    // which is read from the file again below.
    KestrelListFree(list);
    // The library checked the whole file; its header tells the rest.
    unsigned char bytes[ListFileHeaderBytes];
    size_t got = 0;
    int64_t total = -1;
    ListFileHeader h;
    // The file is opened a second time here, so it may differ from the one just checked; a header
    // that no longer reads as valid is reported as a change. The test for a negative total must
    // come before the cast, which would turn -1 into a huge size.
    if (!ReadStart(name, bytes, sizeof bytes, got, total) || total < 0 ||
        ReadListFileHeader(bytes, static_cast<uint64_t>(total), h) != ListFileCheck::Ok) {
        Say(name + ": changed while it was checked");
        return ExitFailed;
    }
    // Two hexadecimal digits for each of 32 bytes and a terminating zero make 65. Each snprintf
    // writes 3 characters and the next one overwrites its zero; the last starts at 62 and puts the
    // final zero at 64.
    char digest[65];
    for (int i = 0; i < 32; ++i)
        std::snprintf(digest + 2 * i, 3, "%02x", h.namesDigest[i]);
    std::string text = name + ": a saved list, checked whole\n";
    text += "names: " + std::to_string(h.count) + "\n";
    text += "candidates (-n): " + std::to_string(h.maxChoices) + "\n";
    text += "maxItems: " + std::to_string(h.maxItems) + "\n";
    text += "threads: " + std::to_string(h.threads) + "\n";
    text += "written by: kestrel " + Version(h.libraryVersion) + ", format " +
            std::to_string(h.formatVersion) + "\n";
    text += "bytes: " + std::to_string(h.fileBytes) + "\n";
    text += "names SHA-256: " + std::string(digest) + "\n";
    return Show(StandardOutput, text) ? ExitOk : ExitFailed;
}

// Loads the names, saves the list in one library call and frees it before the result is reported.
// LoadListFile leaves nothing to free when it fails, so that path returns directly.
int Save(const std::string& names, const std::string& output, int top) {
    KestrelListOptions options{};
    options.size = sizeof options;
    options.maxChoices = static_cast<int16_t>(top);
    // The cap follows the size of a pointer: a build with pointers under 8 bytes takes the
    // library's smaller limit, others the largest 32-bit count.
    options.maxItems = sizeof(void*) < 8 ? KestrelMaxItems32 : INT32_MAX;
    KestrelList* list = nullptr;
    int error = 0;
    // A long load is told on a terminal, as kestrel match tells it, and so
    // is the save of a list that took long to load.
    const bool terminal = IsTerminal(StandardError);
    const auto loading = std::chrono::steady_clock::now();
    int16_t status = LoadListFile(names, options, terminal, &list, error);
    if (status != KestrelStatusOk) {
        Say(names + ": " +
            (status == KestrelStatusNoData ? std::string("the list holds no names")
                                           : OpenFailure(status, error)));
        return ExitFailed;
    }
    // Decided before the save, since that call gives no chance to draw a line later. A load of 0.9
    // seconds leaves the save silent; one of 1 second or more announces it. The load has erased
    // its own line by now.
    const bool told =
        terminal && std::chrono::steady_clock::now() - loading >= std::chrono::seconds(1);
    const std::string line = SaveProgressText(output, KestrelListCount(list));
    if (told)
        Show(StandardError, "\r" + line);
    errno = 0;
    status = KestrelListSave(list, output.c_str());
    // Kept at once, because freeing the list and writing to the terminal may both change errno. It
    // is put back before the message is chosen.
    const int saveError = errno;
    KestrelListFree(list);
    // Blanks as many columns as the line took and returns to the first, so a message that follows
    // starts on an empty line.
    if (told)
        Show(StandardError, "\r" + std::string(line.size(), ' ') + "\r");
    errno = saveError;
    if (status != KestrelStatusOk) {
        // The system's reason is given only for a write error that left one; otherwise the
        // library's own status text is used.
        Say(output + ": " +
            (status == KestrelStatusWriteError && errno != 0
                 ? std::string("cannot write: ") + std::strerror(errno)
                 : std::string(KestrelStatusText(status))));
        return ExitFailed;
    }
    return ExitOk;
}

bool ReadTop(const std::string& value, int& top) {
    // With at most two characters, all digits, stoi can neither throw nor overflow. "07" is taken
    // as 7. "0" and "99" pass this test and are refused by the range below, after `top` has
    // already been overwritten, so callers must not use it when the answer is false.
    if (value.empty() || value.size() > 2 || value.find_first_not_of("0123456789") != value.npos)
        return false;
    top = std::stoi(value);
    return top >= 1 && top <= KestrelMaxResults;
}

} // namespace

bool IsSavedListFile(const std::string& name) {
    unsigned char start[sizeof ListFileMagic];
    size_t got = 0;
    int64_t total = -1;
    // A file shorter than the magic still reads successfully, so the number of bytes got is passed
    // along for the comparison.
    return ReadStart(name, start, sizeof start, got, total) && HasListFileMagic(start, got);
}

int RunIndex(const std::vector<std::string>& args) {
    std::vector<std::string> files;
    std::string output;
    bool check = false, optionsEnded = false;
    int top = 5;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Fetches an option's value in its three spellings: "--output=x" is longer than "--output"
        // and gives "x", "-ox" gives "x", and a bare "-o" or "--output" takes the next word,
        // whatever it looks like. That last case advances the loop's own `i`, so the word is not
        // read again as a file; `arg` still refers to the option. False means that no word was
        // left.
        auto value = [&](const std::string& option, std::string& into) {
            if (arg.size() > option.size() && option.size() > 2) { // --name=value
                into = arg.substr(option.size() + 1);
                return true;
            }
            if (arg.size() > 2 && option.size() == 2) { // -oFILE
                into = arg.substr(2);
                return true;
            }
            if (i + 1 >= args.size())
                return false;
            into = args[++i];
            return true;
        };
        std::string v;
        // A lone "-", an empty word and any single character are file names, as is each word after
        // "--", even one that starts with a dash.
        if (optionsEnded || arg == "-" || arg.size() < 2 || arg[0] != '-') {
            files.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "-h" || arg == "--help") {
            return Show(StandardOutput, IndexHelp) ? ExitOk : ExitFailed;
        } else if (arg == "--check") {
            check = true;
        } else if (arg.rfind("-o", 0) == 0 || arg == "--output" || arg.rfind("--output=", 0) == 0) {
            // The option's spelling is passed by its form, since the lambda tells long from short
            // by its length. "--output=" yields an empty value, which is refused like a missing
            // one. When the option is repeated, the last one stands.
            if (!value(arg.rfind("--", 0) == 0 ? "--output" : "-o", output) || output.empty())
                return IndexUsageError("-o needs a file");
        } else if (arg.rfind("-n", 0) == 0 || arg == "--top" || arg.rfind("--top=", 0) == 0) {
            if (!value(arg.rfind("--", 0) == 0 ? "--top" : "-n", v) || !ReadTop(v, top))
                return IndexUsageError("-n takes a number from 1 to 20");
        } else {
            return IndexUsageError("unknown option '" + arg + "'");
        }
    }
    // The files are judged after the loop because --check may come after the name, and it decides
    // which message fits.
    if (files.empty())
        return IndexUsageError(check ? "the list file is missing" : "the names file is missing");
    if (files.size() > 1)
        return IndexUsageError("unexpected argument '" + files[1] + "'");
    if (check) {
        if (!output.empty())
            return IndexUsageError("--check writes no file");
        return Check(files[0]);
    }
    if (output.empty())
        return IndexUsageError("the list file to write is missing (-o FILE)");
    return Save(files[0], output, top);
}
