// Writing the answer table.
#include "output.h"

#include <charconv>

#include "shownname.h"

namespace {

// Turns one query result at a time into text appended to the caller's string, which is never
// cleared here. AppendAnswer chooses the path: JSON lines go to AppendJsonLine, while the two
// delimited forms share AppendDelimitedLine and differ through a Delimited record that carries
// their field writer. Query and candidate texts pass through a field writer and numbers through
// AppendNumber. The format is not remembered between calls, so AppendHeader has to come once
// before the first answer and with the same format.
void AppendNumber(std::string& out, int64_t value) {
    // The longest int64_t, -9223372036854775808, takes 20 characters, so the conversion cannot run
    // out of room and its error code is not looked at.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

// The two delimited forms differ only in their separator, their line end
// and how a text field is written.
struct Delimited {
    char separator;
    const char* lineEnd;
    void (*appendText)(std::string& out, std::string_view text);
};

const Delimited TsvForm{'\t', "\n", AppendTsvField};
const Delimited CsvForm{',', "\r\n", AppendCsvField};

// The order has to match the order in which AppendDelimitedLine writes its fields; nothing but
// care ties the two together.
constexpr const char* Columns[] = {"line", "query", "certainty", "rank", "position", "candidate"};

void AppendDelimitedHeader(std::string& out, const Delimited& form) {
    for (const char* column : Columns) {
        // This compares pointers, not text: `column` is a copy of the array's own element, and the
        // names all differ.
        if (column != Columns[0])
            out += form.separator;
        out += column;
    }
    out += form.lineEnd;
}

// One candidate's line; rank 0 is a query without candidates, whose last
// two fields are empty.
void AppendDelimitedLine(std::string& out, const Delimited& form, int64_t line,
                         std::string_view query, int certainty, int rank, int32_t position,
                         const char* candidate) {
    AppendNumber(out, line);
    out += form.separator;
    form.appendText(out, query);
    out += form.separator;
    AppendNumber(out, certainty);
    out += form.separator;
    AppendNumber(out, rank);
    out += form.separator;
    // Positions are held from 0 and shown from 1, so 11 is written as 12. At rank 0 the separator
    // is still written, which gives each line five separators for its six columns.
    if (rank > 0) {
        AppendNumber(out, position + 1);
        out += form.separator;
        form.appendText(out, candidate);
    } else {
        out += form.separator;
    }
    out += form.lineEnd;
}

void AppendJsonLine(std::string& out, int64_t line, std::string_view query,
                    const KestrelResult& result, const KestrelExplanation* explanations) {
    out += "{\"line\":";
    AppendNumber(out, line);
    out += ",\"query\":";
    AppendJsonString(out, query);
    out += ",\"certainty\":";
    AppendNumber(out, result.certainty);
    out += ",\"candidates\":[";
    // A count of 0 leaves the array empty; there is no rank 0 entry as in the delimited forms.
    for (int i = 0; i < result.count; ++i) {
        if (i > 0)
            out += ',';
        out += "{\"position\":";
        AppendNumber(out, result.position[i] + 1);
        out += ",\"name\":";
        AppendJsonString(out, result.text[i]);
        // Explanations are indexed in step with the candidates, so a non-null array must hold at
        // least `result.count` entries.
        if (explanations != nullptr) {
            out += ",\"explain\":";
            AppendExplanationObject(out, explanations[i]);
        }
        out += '}';
    }
    out += "]}\n";
}

// The names of the enumerations' values, in the order of their numbers.
const char* const OutcomeNames[] = {"none", "exact", "words", "ranked"};
const char* const WordRuleNames[] = {
    "not_run",      "head_absent",    "head_only",       "first_differs", "all_equal",
    "second_empty", "second_initial", "second_particle", "second_equal",  "second_differs",
};

// N is deduced from the table, so adding a name widens the accepted range by itself. With four
// outcome names, 3 gives "ranked" and 4 gives the text "4"; a negative value comes back as its
// digits too.
template <size_t N> std::string NameOf(const char* const (&names)[N], int value) {
    if (value >= 0 && static_cast<size_t>(value) < N)
        return names[value];
    return std::to_string(value);
}

} // namespace

std::string OutcomeName(int outcome) {
    return NameOf(OutcomeNames, outcome);
}

std::string WordRuleName(int rule) {
    return NameOf(WordRuleNames, rule);
}

void AppendExplanationObject(std::string& out, const KestrelExplanation& e) {
    const auto field = [&](const char* name, int64_t value) {
        out += name;
        AppendNumber(out, value);
    };
    const auto named = [&](const char* name, const std::string& value) {
        out += name;
        AppendJsonString(out, value);
    };
    // The opening brace and the commas are part of the key strings, so this field has to stay
    // first and a field added later has to begin with a comma.
    field("{\"rank\":", e.rank);
    named(",\"outcome\":", OutcomeName(e.outcome));
    field(",\"certainty\":", e.certainty);
    field(",\"best_score\":", e.bestScore);
    field(",\"second_score\":", e.secondScore);
    field(",\"score\":", e.score);
    named(",\"word_rule\":", WordRuleName(e.wordRule));
    field(",\"word_points\":", e.wordPoints);
    field(",\"similarity\":", e.similarity);
    field(",\"matched_chars\":", e.matchedChars);
    field(",\"longest_run\":", e.longestRun);
    field(",\"first_letter_bonus\":", e.firstLetterBonus);
    field(",\"prefix_bonus\":", e.prefixBonus);
    field(",\"second_word_bonus\":", e.secondWordBonus);
    field(",\"length_penalty\":", e.lengthPenalty);
    out += '}';
}

void AppendTsvField(std::string& out, std::string_view text) {
    // Escaping the backslash as well keeps the two cases apart: a tab becomes \t, while a
    // backslash followed by the letter t becomes \\t.
    for (const char c : text) {
        if (c == '\t')
            out += "\\t";
        else if (c == '\\')
            out += "\\\\";
        else
            out += c;
    }
}

void AppendCsvField(std::string& out, std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += text;
        return;
    }
    out += '"';
    for (const char c : text) {
        // A quote inside a quoted field is written twice: a"b becomes "a""b".
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

void AppendJsonString(std::string& out, std::string_view text) {
    static const char hex[] = "0123456789abcdef";
    out += '"';
    size_t i = 0;
    while (i < text.size()) {
        // Plain char may be signed; without the cast byte 0xE9 could be negative and miss the test
        // for 0x80 and above.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const size_t length = Utf8SequenceLength(text, i);
            if (length > 0) {
                out.append(text.substr(i, length));
                i += length;
            } else { // the Latin-1 character of that byte, in UTF-8
                // Byte 0xE9, for example, gives 0xC0 | 3 = 0xC3 and then 0x80 | 0x29 = 0xA9. Only
                // this one byte is used up, so a valid sequence may start right after it.
                out += static_cast<char>(0xC0 | (c >> 6));
                out += static_cast<char>(0x80 | (c & 0x3F));
                ++i;
            }
            continue;
        }
        ++i;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 15];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

void AppendHeader(std::string& out, OutputFormat format) {
    if (format != OutputFormat::Jsonl)
        AppendDelimitedHeader(out, format == OutputFormat::Tsv ? TsvForm : CsvForm);
}

void AppendAnswer(std::string& out, OutputFormat format, int64_t line, std::string_view query,
                  const KestrelResult& result, const KestrelExplanation* explanations) {
    if (format == OutputFormat::Jsonl) {
        AppendJsonLine(out, line, query, result, explanations);
        return;
    }
    // JSON lines have returned already, so whatever is not Tsv is taken as Csv, here and in
    // AppendHeader; a further format would need its own case in both.
    const Delimited& form = format == OutputFormat::Tsv ? TsvForm : CsvForm;
    if (result.count <= 0) {
        // The position 0 and the empty text only fill the parameters: AppendDelimitedLine reads
        // neither at rank 0.
        AppendDelimitedLine(out, form, line, query, result.certainty, 0, 0, "");
        return;
    }
    for (int i = 0; i < result.count; ++i)
        AppendDelimitedLine(out, form, line, query, result.certainty, i + 1, result.position[i],
                            result.text[i]);
}
