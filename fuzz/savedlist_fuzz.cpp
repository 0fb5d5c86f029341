// Fuzz target: KestrelListOpen on any file.  A file the open takes must be
// matched and explained without reading outside it (the sanitizers tell);
// a refused one leaves no list and nothing allocated.
//
// The first input byte chooses the form: the input's bytes as the whole
// file, or edits of a sound saved list ((offset, byte) triples and a
// length to cut it to), with its checksums left as they were or made again
// for the edited bytes, as a forger would, so that the checks behind the
// checksums are reached.
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "fuzzcheck.h"
#include "heap.h"
#include "kestrel.h"
#include "listformat.h"

namespace {

char listPath[] = "/tmp/kestrel-savedlist-XXXXXX";
std::string savedPath;
std::vector<unsigned char> sound; // a saved list of the names below

const char* const Names[] = {
    "Smith John",
    "Smyth Joan",
    "van der Berg Anna",
    "de Jong Pieter",
    "O'Brien Sean",
    "Garcia Lopez Maria Fernanda de los Santos",
    "Kowalski Jan",
    "Mueller Hans",
    "Dupont Marie-Claire",
    "A",
    "Jansen",
    "Nguyen Thi Minh Khai Nguyen Thi Minh Khai Street",
    "Papadopoulos Konstantinos Alexandros Georgios Dimitrios Ioannis Nikolaos",
    "Smith John"};

const char* const Queries[] = {"smith jon", "JANSEN",         "garcia maria",
                               "a",         "kowalsky jan x", "nguyen thi minh khai"};

void Reseal(std::vector<unsigned char>& file) {
    if (file.size() < ListFileHeaderBytes)
        return;
    ListFileHeader h;
    std::memcpy(&h, file.data(), sizeof h);
    h.contentsChecksum =
        Crc32c(0, file.data() + ListFileHeaderBytes, file.size() - ListFileHeaderBytes);
    h.headerChecksum = Crc32c(0, &h, offsetof(ListFileHeader, headerChecksum));
    std::memcpy(file.data(), &h, sizeof h);
}

bool WriteAll(const std::vector<unsigned char>& bytes) {
    const int fd = open(listPath, O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool whole = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    close(fd);
    return whole;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const int fd = mkstemp(listPath);
    if (fd < 0)
        std::abort();
    close(fd);
    savedPath = std::string(listPath) + ".sound";
    std::atexit([] {
        unlink(listPath);
        unlink(savedPath.c_str());
    });
    KestrelList* list = nullptr;
    if (KestrelListNew(5, &list) != KestrelStatusOk)
        std::abort();
    for (const char* name : Names)
        KestrelListAdd(list, name);
    if (KestrelListSave(list, savedPath.c_str()) != KestrelStatusOk)
        std::abort();
    KestrelListFree(list);
    std::FILE* in = std::fopen(savedPath.c_str(), "rb");
    for (int c; in != nullptr && (c = std::fgetc(in)) != EOF;)
        sound.push_back(static_cast<unsigned char>(c));
    if (in == nullptr || sound.empty())
        std::abort();
    std::fclose(in);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const uint8_t mode = data[0];
    ++data;
    --size;
    std::vector<unsigned char> file;
    if (mode % 3 == 0) {
        file.assign(data, data + size);
    } else {
        file = sound;
        size_t k = 0;
        if (mode & 8 && size >= 2) { // cut it short
            file.resize(std::min<size_t>(file.size(), data[0] | data[1] << 8));
            k = 2;
        }
        for (; k + 3 <= size && !file.empty(); k += 3)
            file[(data[k] | data[k + 1] << 8) % file.size()] = data[k + 2];
        if (mode % 3 == 2)
            Reseal(file);
    }
    if (!WriteAll(file))
        std::abort();

    const size_t heap = HeapLiveCount();
    KestrelList* list = nullptr;
    const int16_t status = KestrelListOpen(listPath, nullptr, &list);
    if (status != KestrelStatusOk) {
        FUZZ_CHECK(list == nullptr, "a refused file left a list");
        FUZZ_CHECK(status == KestrelStatusBadListFile || status == KestrelStatusFileVersion ||
                       status == KestrelStatusTooManyItems,
                   "status " + std::to_string(status));
        FUZZ_CHECK(HeapLiveCount() == heap, "a refused file left memory");
        return 0;
    }
    FUZZ_CHECK(file.size() >= ListFileHeaderBytes, "a list from a file without a header");
    const int32_t count = KestrelListCount(list);
    for (const char* query : Queries) {
        KestrelResult r;
        if (KestrelMatch(list, query, &r) == KestrelStatusOk)
            for (int c = 0; c < r.count; ++c)
                FUZZ_CHECK(r.position[c] >= 0 && r.position[c] < count, "a position past the list");
        KestrelExplanation e;
        if (KestrelExplain(list, query, count - 1, &e) == KestrelStatusOk) {
            char text[4096];
            KestrelExplainText(list, &e, text, sizeof text);
        }
    }
    KestrelResult many[2];
    int16_t statuses[2];
    KestrelMatchMany(list, Queries, 2, many, statuses);
    KestrelListFree(list);
    FUZZ_CHECK(HeapLiveCount() == heap, "a freed list left memory");
    return 0;
}
