// The match frame: clears the previous results, owns the scratch data of
// one match call and settles exact matches.
#include <cstdio>
#include <cstring>

#include "engine.h"
#include "heap.h"
#include "quietpipe.h"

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

void MatchName(MatchState& state, const char* query, char** itemTable, char** keyTable) {
    ClearResults(state);
    if (query == nullptr || state.count <= 0)
        return;

    MatchFrame frame{};
    frame.state = &state;
    frame.itemTable = itemTable;
    frame.keyTable = keyTable;
    frame.scores = static_cast<ScoreEntry*>(
        HeapAllocZeroed(static_cast<size_t>(state.count) * sizeof(ScoreEntry)));
    const size_t queryLength = std::strlen(query);
    frame.upperQuery = HeapCopy(query, queryLength);
    for (size_t i = 0; i < queryLength; ++i) {
        char c = frame.upperQuery[i];
        if (c >= 'a' && c <= 'z')
            frame.upperQuery[i] = static_cast<char>(c - 'a' + 'A');
    }

    bool exact = false;
    for (int i = 0; i < state.count && !exact; ++i) {
        const char* key = keyTable[i] == nullptr ? "" : keyTable[i];
        if (std::strcmp(frame.upperQuery, key) == 0) {
            state.certainty = 10;
            state.resultCount = 1;
            state.results[0] = HeapCopy(itemTable[i], std::strlen(itemTable[i]));
            WritePerfectMatchLine();
            exact = true;
        }
    }
    if (!exact) {
        frame.queryText = MakePString(frame.upperQuery, queryLength);
        RunFuzzyPass(frame);
    }

    HeapRelease(frame.scores);
    HeapRelease(frame.upperQuery);
}
