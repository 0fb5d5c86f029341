// Fuzz target: INITLOAD on arbitrary file contents, checked against a plain
// re-reading of the same bytes by the list file's rules, and KestrelListLoad
// on the same file against the same re-reading.
//
// The rules: a UTF-8 byte-order mark at the start is skipped; a line ends at
// CR, CR LF or LF; byte 26 or the end of the file ends the names; a line is
// taken up to its first 255 bytes and up to a zero byte, without leading and
// trailing spaces; blank lines are skipped;
// more than 16000 names fail with TooManyItems, none with NoData.  A loaded
// list holds exactly those names, is Closed and finds each of them by its
// match key, the first such name in file order; a failed load leaves no list
// and nothing allocated.
//
// The first input byte chooses a repetition of the rest (to reach the
// 16000-name limit with small inputs) and whether the rest is mapped onto
// line ends, spaces and byte 26, where the rules are.
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sanitizer/common_interface_defs.h>
#include <unistd.h>
#include <vector>

#include "blockmem.h"
#include "dialog.h"
#include "fuzzcheck.h"
#include "heap.h"
#include "kestrel.h"
#include "matchlist.h"

namespace {

constexpr int16_t Unset = -77;

char listPath[] = "/tmp/kestrel-listfile-XXXXXX";
int listFd = -1;
int quiet = -1;

struct Reading {
    int16_t status = KestrelStatusOk;
    std::vector<std::string> names;
};

Reading ReadAsTheRulesSay(const std::string& bytes) {
    Reading r;
    std::vector<std::string> lines;
    std::string line;
    size_t i = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    bool ended = false;
    while (!ended) {
        // one line
        line.clear();
        for (;;) {
            if (i == bytes.size() || bytes[i] == '\x1a') {
                ended = true;
                break;
            }
            const char c = bytes[i++];
            if (c == '\r') {
                if (i < bytes.size() && bytes[i] == '\n')
                    ++i;
                break;
            }
            if (c == '\n')
                break;
            line += c;
        }
        if (!ended && (i == bytes.size() || bytes[i] == '\x1a'))
            ended = true;
        line = line.substr(0, std::min<size_t>(255, std::strlen(line.c_str())));
        const size_t first = line.find_first_not_of(' ');
        if (first == std::string::npos)
            continue;
        r.names.push_back(line.substr(first, line.find_last_not_of(' ') - first + 1));
        if (r.names.size() > KestrelMaxItems) {
            r.status = KestrelStatusTooManyItems;
            return r;
        }
    }
    if (r.names.empty())
        r.status = KestrelStatusNoData;
    return r;
}

std::string Key(const std::string& name) {
    std::string key;
    for (char c : name) {
        if (c == '\t')
            c = ' ';
        if (c == ' ' && (key.empty() || key.back() == ' '))
            continue;
        key += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    if (!key.empty() && key.back() == ' ')
        key.pop_back();
    return key;
}

std::string Dense(const uint8_t* data, size_t size) {
    static const char alphabet[] = {'\r', '\n', '\r', '\n',   ' ', ' ', 'a',
                                    'B',  '\t', '\0', '\xe9', 'c', 'D', '\x1a'};
    std::string out;
    for (size_t i = 0; i < size; ++i)
        // byte 26 only from the highest values, or it would end most files early
        out += data[i] >= 250 ? '\x1a' : alphabet[data[i] % (sizeof alphabet - 1)];
    return out;
}

// The dialog of a NoData load draws on standard error; it goes to
// /dev/null, while the sanitizers still report to the real one.
int32_t LoadQuietly(uint16_t& handle, int16_t maxChoices, int16_t& status) {
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    dup2(quiet, STDERR_FILENO);
    const int32_t ok = INITLOAD(&handle, maxChoices, listPath, &status);
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    return ok;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    AssumeNoOperator(true); // no dialog may wait for a key
    if (std::freopen("/dev/null", "w", stdout) == nullptr)
        std::abort();
    quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<intptr_t>(dup(STDERR_FILENO))));
    listFd = mkstemp(listPath);
    if (listFd < 0 || quiet < 0)
        std::abort();
    std::atexit([] { unlink(listPath); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const uint8_t mode = data[0];
    ++data;
    --size;
    std::string body = (mode & 1) ? Dense(data, size) : std::string(data, data + size);
    std::string bytes;
    static const size_t repeats[] = {KestrelMaxItems - 1,     KestrelMaxItems,
                                     KestrelMaxItems + 1,     KestrelMaxItems / 2,
                                     KestrelMaxItems / 2 + 1, 3};
    if (mode >= 256 - 2 * std::size(repeats)) {
        body.resize(std::min<size_t>(body.size(), 64));
        for (size_t n = repeats[(mode - (256 - 2 * std::size(repeats))) / 2]; n > 0; --n)
            bytes += body;
    } else {
        bytes = body;
    }
    if (ftruncate(listFd, 0) != 0 ||
        pwrite(listFd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
        std::abort();

    const size_t blocks = LiveBlockCount();
    const size_t strings = HeapLiveCount();
    const Reading expected = ReadAsTheRulesSay(bytes);
    const int16_t maxChoices = static_cast<int16_t>(mode % 7);
    uint16_t handle = 12345;
    int16_t status = Unset;
    const int32_t ok = LoadQuietly(handle, maxChoices, status);
    const std::string what = "loading " + Shown(bytes.substr(0, 200));
    if (std::getenv("KESTREL_FUZZ_TRACE") != nullptr)
        std::fprintf(stderr, "%s -> %d status %d, expected %d with %zu names\n", what.c_str(), ok,
                     status, expected.status, expected.names.size());
    FUZZ_CHECK(status == expected.status, what + " status " + std::to_string(status) + ", names " +
                                              std::to_string(expected.names.size()));
    // The list API reads the file by the same rules, without a dialog.
    KestrelList* twin = reinterpret_cast<KestrelList*>(&handle);
    const int16_t twinStatus = KestrelListLoad(listPath, maxChoices, &twin);
    FUZZ_CHECK(twinStatus == expected.status,
               what + " list API status " + std::to_string(twinStatus));
    FUZZ_CHECK((twin != nullptr) == (twinStatus == KestrelStatusOk), what + " list API list");
    if (twin != nullptr) {
        FUZZ_CHECK(KestrelListCount(twin) == static_cast<int32_t>(expected.names.size()), what);
        for (size_t i = 0; i < expected.names.size(); ++i)
            FUZZ_CHECK(expected.names[i] == KestrelListItem(twin, static_cast<int32_t>(i)),
                       what + " list API item " + std::to_string(i + 1));
        KestrelListFree(twin);
    }
    if (expected.status != KestrelStatusOk) {
        FUZZ_CHECK(ok == 0 && handle == 0, what);
        FUZZ_CHECK(LiveBlockCount() == blocks && HeapLiveCount() == strings, what);
        return 0;
    }
    FUZZ_CHECK(ok == 1 && handle != 0, what);

    // The list holds exactly the names of the re-reading, in file order.
    {
        BlockLock listLock(handle);
        const auto* list = listLock.As<MatchList>();
        FUZZ_CHECK(list != nullptr && list->itemCount == static_cast<int>(expected.names.size()) &&
                       list->state.count == list->itemCount && list->keyTableHandle != 0 &&
                       list->state.acceptsItems == 0,
                   what);
        BlockLock itemLock(list->itemTableHandle);
        const auto* items = itemLock.As<char*>();
        FUZZ_CHECK(items != nullptr, what);
        for (int i = 0; i < list->itemCount; ++i)
            FUZZ_CHECK(expected.names[static_cast<size_t>(i)] == items[i],
                       what + " item " + std::to_string(i + 1) + " " + Shown(items[i]));
    }

    // Closed from the start.
    int16_t itemStatus = Unset;
    FUZZ_CHECK(INITITEM(&handle, 5, "Late", &itemStatus) == 0 &&
                   itemStatus == KestrelStatusListClosed,
               what);

    // Every name (a sample of a long list) is found by its key, as the first
    // name of the file with that key.
    const size_t n = expected.names.size();
    const size_t step = std::max<size_t>(1, n / 16);
    for (size_t i = 0; i < n; i += step) {
        const std::string key = Key(expected.names[i]);
        if (key.empty())
            continue; // a name of tabs only: its key is no query
        size_t first = 0;
        while (Key(expected.names[first]) != key)
            ++first;
        const char* results[KestrelMaxResults] = {};
        int16_t certainty = Unset, count = Unset;
        FUZZ_CHECK(PERFORMMATCH(&handle, key.c_str(), &certainty, &count, results, &status) == 1,
                   what + " query " + Shown(key));
        FUZZ_CHECK(certainty == 10 && count == 1 && expected.names[first] == results[0],
                   what + " query " + Shown(key) + " certainty " + std::to_string(certainty));
    }
    // Any other query answers with names of the file only.
    const char* results[KestrelMaxResults] = {};
    int16_t certainty = Unset, count = Unset;
    const std::string query = expected.names[n / 2].substr(0, 3) + "Q";
    FUZZ_CHECK(PERFORMMATCH(&handle, query.c_str(), &certainty, &count, results, &status) == 1,
               what + " query " + Shown(query));
    FUZZ_CHECK(count >= 0 && count <= std::max<int>(maxChoices, 1), what);
    for (int i = 0; i < count; ++i)
        FUZZ_CHECK(std::find(expected.names.begin(), expected.names.end(), results[i]) !=
                       expected.names.end(),
                   what + " candidate " + Shown(results[i]));

    FUZZ_CHECK(DESTROYMATCH(&handle, &status) == 1 && handle == 0, what);
    FUZZ_CHECK(LiveBlockCount() == blocks && HeapLiveCount() == strings,
               what + " left blocks or strings behind");
    return 0;
}
