// The match frame: owns the scratch data of one match call and settles
// exact matches before the fuzzy pass.
#include <cstring>

#include "engine.h"
#include "scoring.h"

namespace {

constexpr int MaxLeadingSpaces = 256;

} // namespace

// A null query, an empty one and one of spaces alone have no text. The scan gives up after 256
// spaces, so text behind that many counts as none.
bool HasQueryText(const char* query) {
    if (query == nullptr)
        return false;
    int i = 0;
    while (i < MaxLeadingSpaces && query[i] == ' ')
        ++i;
    return i < MaxLeadingSpaces && query[i] != '\0';
}

// True means the frame is ready for the fuzzy passes. False means the outcome is already final: an
// exact match, or a Ranked one with count 0 when there is no query or no key; scratch is then left
// untouched.
bool StartMatch(const EngineKeys& keys, int maxChoices, const char* query, char* upper,
                ScoreEntry* scratch, MatchOutcome& outcome, MatchFrame& frame) {
    std::memset(&outcome, 0, sizeof outcome);
    outcome.kind = MatchKind::Ranked;
    if (query == nullptr || keys.count <= 0)
        return false;

    frame = MatchFrame{};
    frame.count = keys.count;
    frame.maxChoices = maxChoices;
    frame.keyTable = keys.keys;
    frame.keyData = keys.data;
    frame.outcome = &outcome;
    // Bytes past QueryReach are ignored, so upper needs QueryReach + 1 bytes with the terminator.
    const size_t length = strnlen(query, QueryReach);
    for (size_t i = 0; i < length; ++i) {
        const char c = query[i];
        // Only ASCII letters change; other bytes pass as they are.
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
        // FindExactKey counts from 1, with 0 for no match: 3 is reported as position 2.
        outcome.position[0] = exact - 1;
        return false;
    }

    // The passes add to the scores, so the table must start at zero.
    std::memset(scratch, 0, static_cast<size_t>(keys.count) * sizeof(ScoreEntry));
    frame.scores = scratch;
    frame.queryText = MakePString(upper, length);
    return true;
}

void MatchQuery(const EngineKeys& keys, int maxChoices, const char* query, ScoreEntry* scratch,
                MatchOutcome& outcome) {
    MatchFrame frame;
    char upper[QueryReach + 1];
    if (StartMatch(keys, maxChoices, query, upper, scratch, outcome, frame))
        RunFuzzyPass(frame);
}
