// kestrel explain.
#include "explain.h"

#include <algorithm>
#include <cstring>

#include "batch.h"
#include "messages.h"
#include "output.h"
#include "queryreader.h"
#include "shownname.h"
#include "system.h"

namespace {

std::string OutcomeText(int outcome) {
    switch (outcome) {
    case KestrelOutcomeNone:
        return "no candidate";
    case KestrelOutcomeExact:
        return "an exact match";
    case KestrelOutcomeWords:
        return "decided by the words";
    case KestrelOutcomeRanked:
        return "ranked by word points plus similarity";
    // An outcome without a wording here is shown by its number, so a new value in the library
    // still gives readable text.
    default:
        return "outcome " + std::to_string(outcome);
    }
}

// The library's text shows the names in it by their own encoding, which a
// UTF-8 terminal and one that says nothing show as they stand; a
// single-byte one takes bytes 128 to 159 for controls whatever the text,
// so each line is shown again for it.
std::string ExplanationText(const KestrelList* list, const KestrelExplanation& explanation,
                            ScreenCharset charset) {
    // The first call has no buffer and only asks for the length. For a length of 120 the string
    // gets 121 bytes, the last for the terminating zero, and the resize afterwards drops that byte
    // again.
    const int32_t length = KestrelExplainText(list, &explanation, nullptr, 0);
    if (length <= 0)
        return {};
    std::string text(static_cast<size_t>(length) + 1, '\0');
    KestrelExplainText(list, &explanation, text.data(), length + 1);
    text.resize(static_cast<size_t>(length));
    if (charset != ScreenCharset::SingleByte)
        return text;
    std::string shown;
    // The text is cut at line feeds so that ShownName never sees one. For "ab\ncd" the first round
    // shows "ab" and adds the line feed, and the second finds none, ends at the size and adds
    // nothing. A text that ends in a line feed keeps it and gains no empty line.
    for (size_t start = 0; start < text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size());
        shown += ShownName(std::string_view(text).substr(start, end - start), charset);
        if (end < text.size())
            shown += '\n';
        start = end + 1;
    }
    return shown;
}

} // namespace

// Two names are the same entry when their keys are equal, so the folding here must stay in step
// with the library's. "  Ann \t Lee " gives "ANN LEE".
std::string MatchKey(std::string_view name) {
    std::string key;
    bool pendingSpace = false;
    // The cut comes before the folding, so dropped spaces count towards the limit too.
    for (char c : name.substr(0, QueryLineMax)) {
        if (c == ' ' || c == '\t') {
            // A space is only remembered here and written when a further character follows.
            // Leading spaces are lost because the key is still empty, and trailing ones because
            // nothing follows them.
            pendingSpace = !key.empty();
            continue;
        }
        if (pendingSpace)
            key += ' ';
        pendingSpace = false;
        // The plain range test leaves bytes above 127 alone and does not depend on the locale, as
        // toupper would.
        key += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return key;
}

int32_t FindEntry(const KestrelList* list, std::vector<std::string>& keys, std::string_view name) {
    const int32_t count = KestrelListCount(list);
    // An empty vector means the keys are not made yet. Pass the same vector only with the same
    // list: later calls index it up to the list's count without looking at its size.
    if (keys.empty()) {
        keys.reserve(static_cast<size_t>(count));
        for (int32_t k = 0; k < count; ++k)
            keys.push_back(MatchKey(KestrelListItem(list, k)));
    }
    const std::string key = MatchKey(name);
    // Entries with equal keys are found by the lowest position only, as the scan runs upwards and
    // stops at the first.
    for (int32_t k = 0; k < count; ++k)
        if (keys[static_cast<size_t>(k)] == key)
            return k;
    return -1;
}

void AppendExplained(std::string& out, const KestrelList* list, std::string_view query,
                     const KestrelExplanation& summary,
                     const std::vector<KestrelExplanation>& explanations, bool fields,
                     ScreenCharset charset) {
    if (!fields) {
        out += "Query: " + ShownName(query, charset) +
               "\nOutcome: " + OutcomeText(summary.outcome) + ", certainty " +
               std::to_string(summary.certainty) + "\n";
        for (const KestrelExplanation& e : explanations) {
            out += "\nPosition: " + std::to_string(e.position + 1) + "\n";
            out += ExplanationText(list, e, charset);
        }
        return;
    }
    // The JSON form passes the query and names on without ShownName, so the charset matters to the
    // text form only. With no explanations, "entries" is an empty array.
    out += "{\"query\":";
    AppendJsonString(out, query);
    out += ",\"outcome\":";
    AppendJsonString(out, OutcomeName(summary.outcome));
    out += ",\"certainty\":" + std::to_string(summary.certainty) + ",\"entries\":[";
    for (size_t i = 0; i < explanations.size(); ++i) {
        const KestrelExplanation& e = explanations[i];
        if (i > 0)
            out += ',';
        out += "{\"position\":" + std::to_string(e.position + 1) + ",\"name\":";
        AppendJsonString(out, KestrelListItem(list, e.position));
        out += ",\"explain\":";
        AppendExplanationObject(out, e);
        out += '}';
    }
    out += "]}\n";
}

int RunExplain(const MatchOptions& options) {
    KestrelList* const list = LoadListOrSay(options);
    if (list == nullptr)
        return ExitFailed;
    // Frees the list on each return below, including the early ones. It is set up after the null
    // test, so it always holds a loaded list.
    struct Freed {
        KestrelList* list;
        ~Freed() { KestrelListFree(list); }
    } freed{list};

    // The query as `kestrel match` would match it as a line of its queries.
    std::string query = options.query.substr(0, QueryLineMax);
    // TrimQuery works in place on the characters, so the string's own length has to be brought
    // back to the new terminating zero.
    if (options.trim) {
        TrimQuery(query.data());
        query.resize(std::strlen(query.c_str()));
    }

    KestrelResult result;
    const int16_t matched = KestrelMatch(list, query.c_str(), &result);
    if (matched == KestrelStatusEmptyQuery)
        return UsageError("the query is empty", Command::Explain);
    if (matched != KestrelStatusOk) {
        Say("out of memory"); // the list holds names: nothing else fails
        return ExitFailed;
    }

    std::vector<int32_t> positions(result.position, result.position + result.count);
    // Entries named by the user replace the candidates of the match; the two are not merged.
    if (!options.entries.empty()) {
        positions.clear();
        bool unknown = false;
        std::vector<std::string> keys;
        for (const std::string& entry : options.entries) {
            const int32_t position = FindEntry(list, keys, entry);
            // The loop goes on after an unknown entry so that one run reports each of them. The -1
            // pushed below never reaches KestrelExplain, as the function returns right after the
            // loop.
            if (position < 0) {
                Say("'" + ShownName(entry, TerminalCharset()) + "' is no entry of " + options.list);
                unknown = true;
            }
            positions.push_back(position);
        }
        if (unknown)
            return ExitFailed;
    }

    // The query's own outcome comes with any entry's explanation, so one
    // without candidates is told by that of the first entry.
    std::vector<KestrelExplanation> explanations;
    KestrelExplanation summary{};
    // Without candidates the loop still runs once, on position 0. That round fills the summary,
    // while explanations stays empty, so the output has an outcome but no entries.
    for (size_t i = 0; i < std::max<size_t>(positions.size(), 1); ++i) {
        KestrelExplanation e{};
        const int16_t status =
            KestrelExplain(list, query.c_str(), positions.empty() ? 0 : positions[i], &e);
        if (status != KestrelStatusOk) {
            Say("out of memory");
            return ExitFailed;
        }
        if (i == 0)
            summary = e;
        if (!positions.empty())
            explanations.push_back(e);
    }

    std::string out;
    // The query is shown cut to the limit but not trimmed, so the user sees the spaces they typed.
    AppendExplained(out, list, options.query.substr(0, QueryLineMax), summary, explanations,
                    options.fields, TerminalCharset());
    // The whole answer is built before this one write, so a failure in an explanation leaves
    // standard output untouched.
    if (int error = 0; !WriteAll(StandardOutput, out.data(), out.size(), error)) {
        Say(std::string("standard output: cannot write: ") + std::strerror(error));
        return ExitFailed;
    }
    return ExitOk;
}
