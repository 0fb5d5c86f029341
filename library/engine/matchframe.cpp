// The match frame: clears the previous results, owns the scratch data of
// one match call and settles exact matches.
#include <cstdio>
#include <cstring>

#include "engine.h"
#include "heap.h"
#include "quietpipe.h"

namespace {

// The query is read only up to this far: every key is shorter, so a longer
// query has no exact match, and the word and similarity passes read its
// first 255 characters.
constexpr size_t QueryReach = MaxText + 1;

// Item number of the first key equal to the text, or 0.
int FindExact(const MatchFrame& frame, const char* text, size_t length) {
    if (length > static_cast<size_t>(MaxText))
        return 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    if (frame.keyData != nullptr)
        return FindExactKey(*frame.keyData, frame.keyTable, bytes, static_cast<int>(length));
    for (int i = 0; i < frame.state->count; ++i) {
        const char* key = frame.keyTable[i] == nullptr ? "" : frame.keyTable[i];
        if (std::strcmp(text, key) == 0)
            return i + 1;
    }
    return 0;
}

} // namespace

void ClearResults(MatchState& state) {
    for (char*& slot : state.results) {
        if (slot == nullptr)
            break;
        HeapRelease(slot);
        slot = nullptr;
    }
    state.resultCount = 0;
    state.certainty = 0;
}

void WritePerfectMatchLine() {
    // Only a trace: a failed write is dropped, leaves the stream's error
    // state as the host had it, and a pipe nobody reads does not end the host.
    const QuietPipe quiet;
    const bool hadError = std::ferror(stdout) != 0;
    std::fputs("###Perfect match\n", stdout);
    if (!hadError && std::ferror(stdout) != 0)
        std::clearerr(stdout);
}

void MatchName(MatchState& state, const char* query, char** itemTable, char** keyTable,
               const KeyData* keyData) {
    ClearResults(state);
    if (query == nullptr || state.count <= 0)
        return;

    MatchFrame frame{};
    frame.state = &state;
    frame.itemTable = itemTable;
    frame.keyTable = keyTable;
    frame.keyData = keyData;
    char upper[QueryReach + 1];
    const size_t length = strnlen(query, QueryReach);
    for (size_t i = 0; i < length; ++i) {
        const char c = query[i];
        upper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    upper[length] = '\0';
    frame.upperQuery = upper;

    const int exact = FindExact(frame, upper, length);
    if (exact > 0) {
        state.certainty = 10;
        state.resultCount = 1;
        const char* item = itemTable[exact - 1];
        state.results[0] = HeapCopy(item, std::strlen(item));
        WritePerfectMatchLine();
        return;
    }

    frame.scores = static_cast<ScoreEntry*>(
        HeapAllocZeroed(static_cast<size_t>(state.count) * sizeof(ScoreEntry)));
    frame.queryText = MakePString(upper, length);
    RunFuzzyPass(frame);
    HeapRelease(frame.scores);
}
