// kestrel explain: how the answer to one query came about, for its
// candidates or for entries of the list named by the user.
//
// Text: the query, its outcome and certainty, then for each entry an empty
// line, its position and the library's explanation text.
// JSON lines: one object,
//   {"query":"...","outcome":"ranked","certainty":7,
//    "entries":[{"position":12,"name":"...","explain":{...}}]}
// the explain objects as `kestrel match --explain` writes them.  Positions
// count from 1.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel.h"
#include "options.h"
#include "shownname.h"

// The match key of a name, as the list makes it of a stored name: cut to
// 255 bytes, tabs taken as spaces, no leading or trailing space, each run of
// spaces made one, the letters a to z upper-cased.
std::string MatchKey(std::string_view name);

// The position, from 0, of the first entry of `list` whose key is `name`'s;
// -1 when there is none.  `keys` holds the list's keys, made on first use.
int32_t FindEntry(const KestrelList* list, std::vector<std::string>& keys, std::string_view name);

// The explanations of one query on `list`, as text or (`fields`) as JSON.
// `query` as given; `explanations` of the entries in the order to show them.
// The text shows the query and the names for a screen of `charset`.
void AppendExplained(std::string& out, const KestrelList* list, std::string_view query,
                     const KestrelExplanation& summary,
                     const std::vector<KestrelExplanation>& explanations, bool fields,
                     ScreenCharset charset);

// Runs `kestrel explain`; answers the exit code.
int RunExplain(const MatchOptions& options);
