// Name text utilities on length-prefixed strings of at most 255 characters.
//
// Positions count from 1.  Characters are single bytes; only a to z change
// case.  Nothing here allocates, reports errors or keeps state.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kestrel.h"

constexpr int MaxText = KestrelMaxText;

// A length byte and up to 255 characters: data[0] is the length,
// data[1] .. data[length] the characters.
struct PString {
    unsigned char data[MaxText + 1];

    int Length() const { return data[0]; }
    unsigned char& At(int position) { return data[position]; }
    unsigned char At(int position) const { return data[position]; }
    const char* Chars() const { return reinterpret_cast<const char*>(data + 1); }
};

// The first 255 characters of a zero-terminated text (null gives "").
PString MakePString(const char* text);
// The first min(length, 255) characters of text.
PString MakePString(const char* text, size_t length);
bool Equal(const PString& a, const PString& b);

// Position of the first occurrence of `pattern` in `s`; 0 when there is none
// or when `pattern` is empty.
int PositionOf(const PString& pattern, const PString& s);
// Up to `count` characters of `s` from `position` on.
PString CopyFrom(const PString& s, int position, int count);

int16_t FindCharFrom(unsigned char ch, int16_t start, const PString& s);
void TrimLeadingSpaces(PString& s);
void TrimTrailingSpaces(PString& s);
bool HasSingleSpacing(const PString& s);
void CollapseWhitespace(PString& s);
void UpperCaseAscii(PString& s);
void NormalizeName(PString& s);
void SqueezeSpaces(PString& s);
PString ExtractWord(const PString& s, int16_t n);
bool ReplaceFirst(const PString& replacement, const PString& pattern, PString& target);
