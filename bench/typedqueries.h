// Streams of queries as an operator types them for the names of a list.
//
// Each query starts from one name of the list and takes one change of the
// kinds a clerk makes: case and spacing, a letter exchanged, dropped,
// doubled or wrong, the given names first, a particle left off, a given
// name cut to its initial, an initial added, a given name left off or
// another one in its place.  The same names, count and seed always give the
// same queries.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

struct NameRandom;

// A typed query and the place in `names` (from 0) of the name it was made
// from: the labelled truth a match is measured against.
struct TypedQuery {
    std::string text;
    int source;
};

std::vector<TypedQuery> TypedQueries(const std::vector<std::string>& names, int count,
                                     uint64_t seed);

// The texts of TypedQueries.
std::vector<std::string> RealisticQueries(const std::vector<std::string>& names, int count,
                                          uint64_t seed);

// Plainer changes, for streams whose mix is fixed by the benchmark: each
// leaves a name too short or of one word as it is.
enum class QueryChange {
    None,
    SwapThirdAndFourth, // the third and fourth bytes exchanged
    DropLastWord,       // of a name of three words or more
    GivenNamesFirst,    // the words after the first, then the first
    LowerCase,
    WrongMiddleLetter, // the middle byte another letter, drawn from `random`
    DropLetter,        // the byte a third of the way in
};

// One of `changes`, drawn from `random`, made to the name.
std::string ChangedQuery(NameRandom& random, std::string name,
                         std::initializer_list<QueryChange> changes);
