// The small records every stage of the engine shares: a scored entry of a
// match's table, the outcome a match answers, and the size of a batch's
// tile of queries.
#pragma once

#include <cstdint>

#include "kestrel.h"

// One scored item of a match call.  Positions 1 to count of the ScoreTable
// are entries 0 to count-1 of the array.
struct ScoreEntry {
    int16_t itemIndex; // 1-based item number, 0 until a ranking numbers the table
    int16_t score;
};

// One scored item of the table of a list of more than KestrelMaxItems
// keys, which the ranking sorts in place of a ScoreEntry table.
struct WideEntry {
    int32_t itemIndex; // 1-based item number
    int16_t score;
};

// Queries of a batch whose similarity passes go through the keys together.
constexpr int MatchTile = 8;

enum class MatchKind : uint8_t {
    Ranked,  // ranked by the word and similarity scores (perhaps no candidate)
    Exact,   // the query equals a key
    Decided, // the word pass decided
};

struct MatchOutcome {
    MatchKind kind;
    int16_t certainty;                   // 0 to 10
    int16_t count;                       // candidates, 0 to KestrelMaxResults
    int32_t position[KestrelMaxResults]; // their positions, from 0, best first
};
