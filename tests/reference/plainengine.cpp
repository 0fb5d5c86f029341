// The straightforward engine: exact search, word pass, similarity score of
// every key, full quicksorts.
#include "plainengine.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "heap.h"

namespace plain {

// ---- keytable

BlockHandle BuildKeyTable(int32_t count, char** itemTable) {
    size_t bytes = static_cast<size_t>(count) * sizeof(char*);
    BlockHandle handle = AllocBlock(bytes);
    if (handle == 0)
        return 0;
    BlockLock lock(handle);
    if (!lock) {
        FreeBlock(handle);
        return 0;
    }
    char** keys = lock.As<char*>();
    for (int i = 0; i < count; ++i) {
        PString key = MakePString(itemTable[i]);
        NormalizeName(key);
        // An item whose normalized key is empty gets a null entry; MatchName and ScoreWordMatches
        // test for it.
        keys[i] =
            key.Length() == 0 ? nullptr : HeapCopy(key.Chars(), static_cast<size_t>(key.Length()));
    }
    // A true result counts as failure: the keys go first, while the table still leads to them,
    // then the block, and the caller gets 0 as for a failed allocation.
    if (lock.Unlock()) {
        for (int i = 0; i < count; ++i)
            HeapRelease(keys[i]);
        FreeBlock(handle);
        return 0;
    }
    return handle;
}

// Releases the keys before the block that holds their pointers. The table stores no length, so
// count must be the one it was built with. A handle of 0 does nothing.
void ReleaseKeyTable(BlockHandle handle, int32_t count) {
    if (handle == 0)
        return;
    BlockLock lock(handle);
    if (lock) {
        char** keys = lock.As<char*>();
        for (int32_t i = 0; i < count; ++i)
            HeapRelease(keys[i]);
    }
    // The lock object lives until the function returns, longer than the block, so it has to let go
    // before FreeBlock.
    lock.Forget();
    FreeBlock(handle);
}

// ---- matchframe

void ClearResults(MatchState& state) {
    // Stopping at the first null relies on results being filled from slot 0 without gaps, as
    // MatchName and RankResults do. Old positions stay in place; resultCount tells how many
    // entries count.
    for (char*& slot : state.results) {
        if (slot == nullptr)
            break;
        HeapRelease(slot);
        slot = nullptr;
    }
    state.resultCount = 0;
    state.certainty = 0;
}

// Written for an exact hit and also when the word pass decides, so the line can appear for a query
// that equals no key.
void WritePerfectMatchLine() {
    // Only a trace: a failed write is dropped and leaves the stream's error
    // state as the host had it.
    const bool hadError = std::ferror(stdout) != 0;
    std::fputs("###Perfect match\n", stdout);
    if (!hadError && std::ferror(stdout) != 0)
        std::clearerr(stdout);
}

// Answers one query: an exact hit ends at certainty 10, anything else goes to RunFuzzyPass. The
// old results are cleared first, so a null query or an empty table leaves no results. Entry i of
// both tables must belong to the same item.
void MatchName(MatchState& state, const char* query, char** itemTable, char** keyTable) {
    ClearResults(state);
    if (query == nullptr || state.count <= 0)
        return;

    MatchFrame frame{};
    frame.state = &state;
    frame.itemTable = itemTable;
    frame.keyTable = keyTable;
    // The zeros matter: both passes add to the scores, and an itemIndex of 0 tells RunFuzzyPass
    // that the table was not ranked yet.
    frame.scores = static_cast<ScoreEntry*>(
        HeapNewZeroed(static_cast<size_t>(state.count) * sizeof(ScoreEntry)));
    const size_t queryLength = std::strlen(query);
    frame.upperQuery = HeapCopy(query, queryLength);
    // Only a to z are raised; bytes above 127 stay as they are. The work is done on a copy, so the
    // caller's query is unchanged.
    for (size_t i = 0; i < queryLength; ++i) {
        char c = frame.upperQuery[i];
        if (c >= 'a' && c <= 'z')
            frame.upperQuery[i] = static_cast<char>(c - 'a' + 'A');
    }

    bool exact = false;
    // Of several equal keys the first one wins. A null key compares as an empty text, so an empty
    // query matches it exactly.
    for (int i = 0; i < state.count && !exact; ++i) {
        const char* key = keyTable[i] == nullptr ? "" : keyTable[i];
        if (std::strcmp(frame.upperQuery, key) == 0) {
            state.certainty = 10;
            state.resultCount = 1;
            state.results[0] = HeapCopy(itemTable[i], std::strlen(itemTable[i]));
            state.positions[0] = i;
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

// ---- ranking

void SortByScore(ScoreEntry* scores, int first, int last) {
    // Quicksort, highest score first, over places counted from 1: place p is scores[p - 1]. It is
    // not stable, so the order of equal scores follows from the pivot choice and the swaps.
    for (;;) {
        int i = first;
        int j = last;
        // Copied by value, because the swaps may move the middle entry. For places 1 to 5 this is
        // scores[2].
        const int16_t pivot = scores[(first + last) / 2 - 1].score;
        do {
            while (scores[i - 1].score > pivot)
                ++i;
            while (scores[j - 1].score < pivot)
                --j;
            if (i <= j) {
                std::swap(scores[i - 1], scores[j - 1]);
                ++i;
                --j;
            }
        } while (i < j);
        if (first < j)
            SortByScore(scores, first, j);
        if (i >= last)
            return;
        first = i; // the right part, as a loop rather than a second call
    }
}

// Same partition as SortByScore, but ascending by itemIndex. RankResults numbers the entries 1 to
// count, so afterwards scores[i] belongs to item i again.
void SortByIndex(ScoreEntry* scores, int first, int last) {
    for (;;) {
        int i = first;
        int j = last;
        const int32_t pivot = scores[(first + last) / 2 - 1].itemIndex;
        do {
            while (scores[i - 1].itemIndex < pivot)
                ++i;
            while (scores[j - 1].itemIndex > pivot)
                --j;
            if (i <= j) {
                std::swap(scores[i - 1], scores[j - 1]);
                ++i;
                --j;
            }
        } while (i < j);
        if (first < j)
            SortByIndex(scores, first, j);
        if (i >= last)
            return;
        first = i;
    }
}

// Grades how far the best score leads the second, by cross multiplication instead of fractions.
// Best 400 against 250 is a ratio of 1.6: 5 * 400 reaches 8 * 250, so the grade is 3. Some bounds
// are strict: a ratio of exactly 3.6 gives 7, not 8.
int16_t GradeCertainty(int16_t best, int16_t second) {
    const int32_t b = best;
    const int32_t s = second;
    if (s <= 0 || b >= 4 * s)
        return 9;
    if (5 * b > 18 * s)
        return 8;
    if (5 * b >= 16 * s)
        return 7;
    if (5 * b > 14 * s)
        return 6;
    if (5 * b >= 12 * s)
        return 5;
    if (b >= 2 * s)
        return 4;
    if (5 * b >= 8 * s)
        return 3;
    if (5 * b >= 6 * s)
        return 2;
    // A lead below one percent grades 0: 402 against 400 compares 40200 with 40400.
    if (100 * b >= 101 * s)
        return 1;
    return 0;
}

// Numbers the entries by their present place, so the scores must be in item order on entry.
// Returns the best score, or 0 with no results and the table unsorted when no score is positive.
int16_t RankResults(MatchState& state, char** itemTable, ScoreEntry* scores) {
    ClearResults(state);
    const int count = state.count;
    int16_t best = 0;
    for (int p = 1; p <= count; ++p) {
        scores[p - 1].itemIndex = p;
        if (scores[p - 1].score > best)
            best = scores[p - 1].score;
    }
    if (best <= 0)
        return 0;

    SortByScore(scores, 1, count);
    best = scores[0].score;
    // A table of one entry has no second score: it counts as not positive.
    const int16_t second = count >= 2 ? scores[1].score : 0;
    state.certainty = GradeCertainty(best, second);

    const int limit =
        state.maxChoices < KestrelMaxResults ? state.maxChoices : int{KestrelMaxResults};
    // Scores that are not positive are never offered. A maxChoices of 0 gives no results, though
    // the certainty is still graded. itemIndex counts from 1, positions from 0.
    for (int p = 1; p <= limit && p <= count && scores[p - 1].score > 0; ++p) {
        const char* item = itemTable[scores[p - 1].itemIndex - 1];
        state.results[p - 1] = HeapCopy(item, std::strlen(item));
        state.positions[p - 1] = scores[p - 1].itemIndex - 1;
        state.resultCount = static_cast<int16_t>(p);
    }
    return best;
}

// ---- similarity

namespace similarity_detail {

constexpr int MaxPrefix = 63;
constexpr unsigned char Blank = ' ';

// The sum is made in int and wraps modulo 65536 on the way back.
uint16_t Add(uint16_t score, int amount) {
    return static_cast<uint16_t>(score + amount);
}

// Bonus for `part` of the key found in the query: at its start, or just
// after a blank of the query.
uint16_t PrefixBonus(uint16_t score, const PString& part, const PString& query, int atStart,
                     int afterBlank) {
    const int position = PositionOf(part, query);
    if (position == 1)
        return Add(score, atStart);
    // The lower bound keeps At from being asked for a place before 1 when the part was not found.
    if (position >= 2 && query.At(position - 1) == Blank)
        return Add(score, afterBlank);
    return score;
}

} // namespace similarity_detail
using namespace similarity_detail;

// Looks up each query character in the key and rewards runs of neighbours. JONAS against JONES
// PETER: J, O, N give 10, 16 and 22; A is missing and lowers the run from 3 to 2; S makes it 3
// again for 22, together 70. The equal first letter adds 40 and JON at the query's start 18, so
// the score is 128.
uint16_t SimilarityScore(const PString& query, const PString& key) {
    const int q = query.Length();
    const int k = key.Length();
    uint16_t score = 0;
    int16_t run = 0;
    int16_t longestRun = 0;
    int16_t searchStart = 1;
    // What a missing character takes off the run, at least 1: a key of 20 against a query of 4
    // gives 4. The + 1 avoids a division by zero for an empty query.
    int16_t decay = static_cast<int16_t>(k / (q + 1));
    if (decay == 0)
        decay = 1;

    for (int i = 1; i <= q; ++i) {
        const int16_t p = FindCharFrom(query.At(i), searchStart, key);
        if (p > 0) {
            // A searchStart of 1 accepts a hit at any place; otherwise only the very next place
            // extends the run. A later hit still earns 4, leaves the run as it is and restarts the
            // search.
            if (searchStart == 1 || searchStart == p) {
                ++run;
                score = Add(score, 6 * run);
                if (run > longestRun)
                    longestRun = run;
                searchStart = static_cast<int16_t>(p + 1);
            } else {
                searchStart = 1;
            }
            score = Add(score, 4);
        } else {
            run = static_cast<int16_t>(run - decay < 0 ? 0 : run - decay);
            searchStart = 1;
        }
    }

    // A run this long means there were hits, so neither text is empty and both have a first
    // character.
    if (longestRun > 2) {
        if (query.At(1) == key.At(1))
            score = Add(score, 40);
        const int prefixLength = longestRun < MaxPrefix ? longestRun : MaxPrefix;
        score = PrefixBonus(score, CopyFrom(key, 1, prefixLength), query, 6 * longestRun,
                            3 * longestRun);
        // The same prefix length is tried on what follows the key's first blank, so a query that
        // gives the names in another order also earns a bonus.
        const int16_t blank = FindCharFrom(Blank, 1, key);
        if (blank > 0) {
            score = PrefixBonus(score, CopyFrom(key, blank + 1, prefixLength), query,
                                2 * longestRun, 3 * longestRun);
        }
    }

    // Brings the result into the range of int16_t, in which RunFuzzyPass stores it.
    if (score > 30000)
        score = 10000;
    // Queries of 7 or more characters lose 46 points on keys above 20 characters and 24 on keys of
    // 19 or 20. The floor of 0 prevents a wrap of the unsigned score.
    if (q >= 7) {
        int cut = k > 20 ? 46 : (k > 18 ? 24 : 0);
        score = static_cast<uint16_t>(score > cut ? score - cut : 0);
    }
    return score;
}

// ---- wordpass

namespace wordpass_detail {

constexpr int16_t DecidingScore = 400;

// The word is searched for as a part of the list, so a piece such as EN counts as well. An empty
// word does not.
bool IsParticle(const PString& word) {
    static const PString particles = MakePString("DE DI DEN DER VEN VAN");
    return word.Length() > 0 && PositionOf(word, particles) > 0;
}

// Points of one key whose first word equals the query's, and whose second
// word differs from the query's.
int SecondWordDiffers(const PString& w1, const PString& w2, const PString& w3, const PString& k2,
                      const PString& k3) {
    int points = IsParticle(w1) ? 100 : 175;
    int agreeing = 0;
    for (int p = 1; p <= w2.Length(); ++p) {
        if (p <= k2.Length() && k2.At(p) == w2.At(p))
            ++agreeing;
    }
    // PETER against PETRA agrees in 3 of 5 places, two short, and earns 400. A one-letter second
    // word that equals the key's initial earns 500; the lower bounds keep an empty word from
    // earning either.
    if (agreeing >= 1 && agreeing >= w2.Length() - 1)
        points += 500;
    else if (agreeing >= 2 && agreeing >= w2.Length() - 2)
        points += 400;
    if (w3.Length() > 0 && k3.Length() > 0) {
        if (Equal(w3, k3))
            points += 140;
        else if (w3.At(1) == k3.At(1))
            points += 80;
    }
    return points;
}

// The tests run in order of precedence. Two missing third words are equal too, so a key that
// agrees in two words and has no third gets 1500.
int SecondWordEqual(const PString& w2, const PString& w3, const PString& k3) {
    if (Equal(w3, k3))
        return 1500;
    if (w2.Length() == 0)
        return 175;
    if (w2.Length() == 1)
        return 300;
    if (IsParticle(w2))
        return 100;
    return 700;
}

} // namespace wordpass_detail
using namespace wordpass_detail;

// Cuts at each single blank, so two blanks in a row give an empty word between them. A third blank
// returns false, with k1 and k2 already set but not meant for use.
bool SplitIntoThreeWords(const char* key, PString& k1, PString& k2, PString& k3) {
    k1 = MakePString("");
    k2 = k1;
    k3 = k1;
    const PString text = MakePString(key);
    int blanks = 0;
    int lastBlank = 0;
    for (int p = 1; p <= text.Length(); ++p) {
        if (text.At(p) != Blank)
            continue;
        ++blanks;
        if (blanks == 1)
            k1 = CopyFrom(text, 1, p - 1);
        else if (blanks == 2)
            k2 = CopyFrom(text, lastBlank + 1, p - lastBlank - 1);
        else
            return false;
        lastBlank = p;
    }
    const PString rest = CopyFrom(text, lastBlank + 1, text.Length() - lastBlank);
    if (blanks == 0)
        k1 = text;
    else if (blanks == 1)
        k2 = rest;
    else
        k3 = rest;
    return true;
}

// Gives points to keys that contain the query's head anywhere. JONES PET against JONES PETER: 15,
// plus 20 for at most three words, 175 for the first word and 500 for the near second, together
// 710. True means that the ranking stands as the answer.
bool ScoreWordMatches(MatchFrame& frame) {
    const size_t headLength = std::strcspn(frame.upperQuery, " ");
    const PString head = MakePString(frame.upperQuery, headLength);
    const PString& w1 = frame.words[0];
    const PString& w2 = frame.words[1];
    const PString& w3 = frame.words[2];
    const int count = frame.state->count;

    int firstWordCount = 0;
    PString k1, k2, k3;
    for (int i = 0; i < count; ++i) {
        const char* key = frame.keyTable[i];
        if (head.Length() == 0 || key == nullptr || PositionOf(head, MakePString(key)) == 0)
            continue;
        int points = 15;
        if (SplitIntoThreeWords(key, k1, k2, k3)) {
            points += 20;
            if (Equal(w1, k1)) {
                ++firstWordCount;
                points += Equal(w2, k2) ? SecondWordEqual(w2, w3, k3)
                                        : SecondWordDiffers(w1, w2, w3, k2, k3);
            }
        }
        frame.scores[i].score = static_cast<int16_t>(frame.scores[i].score + points);
    }

    // Without an equal first word nothing is ranked, but the points given so far stay in the
    // scores for the similarity pass.
    if (firstWordCount == 0)
        return false;
    // Even when this is false, results are filled and the table is sorted by score; RunFuzzyPass
    // undoes both.
    return RankResults(*frame.state, frame.itemTable, frame.scores) > DecidingScore;
}

// ---- fuzzypass

void RunFuzzyPass(MatchFrame& frame) {
    MatchState& state = *frame.state;
    frame.words[0] = ExtractWord(frame.queryText, 1);
    frame.words[1] = MakePString("");
    frame.words[2] = frame.words[1];
    // A query without a word ends here, before any key is scored.
    if (frame.words[0].Length() == 0) {
        state.resultCount = 0;
        return;
    }
    frame.wordCount = 1;
    frame.words[1] = ExtractWord(frame.queryText, 2);
    if (frame.words[1].Length() > 0) {
        frame.wordCount = 2;
        frame.words[2] = ExtractWord(frame.queryText, 3);
        if (frame.words[2].Length() > 0)
            frame.wordCount = 3;
    }

    if (ScoreWordMatches(frame)) {
        WritePerfectMatchLine();
        return;
    }

    ClearResults(state);
    const int count = state.count;
    // The word pass numbered and sorted the table only when it ranked.
    if (frame.scores[0].itemIndex > 0)
        SortByIndex(frame.scores, 1, count);
    for (int i = 0; i < count; ++i) {
        const uint16_t similarity =
            SimilarityScore(frame.queryText, MakePString(frame.keyTable[i]));
        frame.scores[i].score = static_cast<int16_t>(frame.scores[i].score + similarity);
    }
    RankResults(state, frame.itemTable, frame.scores);
    // A single word never reaches 9 by this path. A decision of the word pass has returned earlier
    // and keeps its grade.
    if (frame.wordCount == 1 && state.certainty == 9)
        state.certainty = 8;
}

} // namespace plain
