// The match frame: owns the scratch data of one match call and settles
// exact matches before the fuzzy pass.
#include <cstring>

#include "engine.h"

namespace {

// The query is read only up to this far: every key is shorter, so a longer
// query has no exact match, and the word and similarity passes read its
// first 255 characters.
constexpr size_t QueryReach = MaxText + 1;

constexpr int MaxLeadingSpaces = 256;

} // namespace

bool HasQueryText(const char* query) {
    if (query == nullptr)
        return false;
    int i = 0;
    while (i < MaxLeadingSpaces && query[i] == ' ')
        ++i;
    return i < MaxLeadingSpaces && query[i] != '\0';
}

void MatchQuery(const EngineKeys& keys, int maxChoices, const char* query, ScoreEntry* scratch,
                MatchOutcome& outcome) {
    std::memset(&outcome, 0, sizeof outcome);
    outcome.kind = MatchKind::Ranked;
    if (query == nullptr || keys.count <= 0)
        return;

    MatchFrame frame{};
    frame.count = keys.count;
    frame.maxChoices = maxChoices;
    frame.keyTable = keys.keys;
    frame.keyData = keys.data;
    frame.outcome = &outcome;
    char upper[QueryReach + 1];
    const size_t length = strnlen(query, QueryReach);
    for (size_t i = 0; i < length; ++i) {
        const char c = query[i];
        upper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    upper[length] = '\0';
    frame.upperQuery = upper;

    const int exact =
        length > static_cast<size_t>(MaxText)
            ? 0
            : FindExactKey(*keys.data, keys.keys, reinterpret_cast<const unsigned char*>(upper),
                           static_cast<int>(length));
    if (exact > 0) {
        outcome.kind = MatchKind::Exact;
        outcome.certainty = 10;
        outcome.count = 1;
        outcome.position[0] = exact - 1;
        return;
    }

    std::memset(scratch, 0, static_cast<size_t>(keys.count) * sizeof(ScoreEntry));
    frame.scores = scratch;
    frame.queryText = MakePString(upper, length);
    RunFuzzyPass(frame);
}
