// The questions and answers of a review.
#include "reviewquestions.h"

#include <algorithm>
#include <cstring>

#include "answerrule.h"

namespace {

// Keeps the whole review in one ReviewState, whose vectors of lines, answers, holders and hold
// times share one index, the line from 0. StartReview must run first, as it sizes them and decides
// which lines are asked. An answer then goes from HandOut through CheckAnswer, which changes
// nothing, to KeepAnswer, which stores it; UndoLine and TakeBack reverse that. A question is open
// while it is asked and has no answer, and the result file and the report are computed afresh from
// that state. Apart from QuestionLine, functions given a line index do not check its range.
bool Open(const ReviewState& state, size_t line) {
    return state.lines[line].asked && !state.answers[line].present;
}

// Sorts an answer for the report from the same encoded, shortened bytes the result text is made
// from. With three candidates, 1 is First, 2 and 3 are Other, 5 is Error and 9 is NoMatch. A
// negative choice counts as a typed correction.
AnswerKind KindOfAnswer(const std::string& typedBytes, const ReviewLine& line) {
    const int choice = ParseChoice(typedBytes.c_str());
    if (choice < 0)
        return AnswerKind::Corrected;
    // Must come before the range test, which would call 9 an error with fewer than nine
    // candidates.
    if (choice == 9)
        return AnswerKind::NoMatch;
    if (choice < 1 || static_cast<size_t>(choice) > line.names.size())
        return AnswerKind::Error;
    return choice == 1 ? AnswerKind::First : AnswerKind::Other;
}

// Writes one numeric JSON member, with a leading comma unless it is the first. The name is not
// escaped, so it must be plain text.
std::string Field(const char* name, int64_t value, bool first = false) {
    return std::string(first ? "" : ",") + "\"" + name + "\":" + std::to_string(value);
}

} // namespace

void StartReview(ReviewState& state, std::vector<ReviewLine> lines, int below,
                 TextEncoding encoding, double holdSeconds) {
    state = ReviewState{};
    state.lines = std::move(lines);
    state.below = below;
    state.encoding = encoding;
    state.holdSeconds = holdSeconds;
    // Sized from state.lines because `lines` has been moved from. An empty holder means nobody
    // holds the question.
    state.answers.resize(state.lines.size());
    state.holder.resize(state.lines.size());
    state.holdUntil.resize(state.lines.size(), 0);
    for (ReviewLine& line : state.lines) {
        // Any `asked` set by the caller is overwritten. With `below` at 0 no line of certainty 0
        // or more is asked, so total stays 0 and the review is done at once.
        line.asked = line.certainty < below;
        state.total += line.asked ? 1 : 0;
    }
}

bool IsSessionName(const std::string& session) {
    if (session.empty() || session.size() > 64)
        return false;
    // Spelled out as ASCII ranges, so the locale has no say in what is accepted.
    for (const char c : session)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-'))
            return false;
    return true;
}

// Needs a session name that is not empty: an empty one would equal the holder of every free
// question in the first loop.
NextQuestion HandOut(ReviewState& state, const std::string& session, double now) {
    const size_t count = state.lines.size();
    // A session gets its own question back even after the hold ran out, provided no other session
    // has taken it. A reloaded page therefore shows the same question.
    for (size_t i = 0; i < count; ++i)
        if (Open(state, i) && state.holder[i] == session) {
            state.holdUntil[i] = now + state.holdSeconds;
            return {NextState::Ask, static_cast<int>(i)};
        }
    bool heldByOthers = false;
    for (size_t i = 0; i < count; ++i) {
        if (!Open(state, i))
            continue;
        // A hold counts only while its end lies after `now`. Handed out at 1000 with 300 seconds,
        // a question can go to another session from 1300 on.
        if (!state.holder[i].empty() && state.holdUntil[i] > now) {
            heldByOthers = true;
            continue;
        }
        state.holder[i] = session;
        state.holdUntil[i] = now + state.holdSeconds;
        return {NextState::Ask, static_cast<int>(i)};
    }
    // Getting here without a held question means none is open. Busy tells the caller to ask again,
    // as a hold may lapse or an answer be undone.
    return {heldByOthers ? NextState::Busy : NextState::Done, -1};
}

// The range is checked on the 64-bit id before it is narrowed, so a huge id cannot wrap round to a
// valid line.
int QuestionLine(const ReviewState& state, int64_t id) {
    if (id < 1 || id > static_cast<int64_t>(state.lines.size()))
        return -1;
    return state.lines[static_cast<size_t>(id - 1)].asked ? static_cast<int>(id - 1) : -1;
}

// Leaves `result` and `kind` untouched unless it returns Ok.
AnswerCheck CheckAnswer(const ReviewState& state, int line, const std::string& typed,
                        std::string& result, AnswerKind& kind) {
    const ReviewLine& question = state.lines[static_cast<size_t>(line)];
    if (state.answers[static_cast<size_t>(line)].present)
        return AnswerCheck::Answered;
    // The length of 3 is given because the set itself contains a NUL, which would otherwise end
    // it. A line break would split the result line, and a NUL would cut the text where it is
    // passed on as a C string.
    if (typed.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
        return AnswerCheck::Unwritable;
    std::string bytes;
    if (!EncodeTyped(typed, state.encoding, bytes))
        return AnswerCheck::Unwritable;
    // As much of it as a console line takes.
    bytes.resize(std::min(bytes.size(), AnswerMaxBytes));
    // The pointers borrow from the question's names and serve only for the call below.
    std::vector<const char*> names;
    for (const std::string& name : question.names)
        names.push_back(name.c_str());
    result = AnswerResultText(bytes.c_str(), static_cast<int16_t>(names.size()), names.data());
    kind = KindOfAnswer(bytes, question);
    return AnswerCheck::Ok;
}

// Does not look at who holds the question, so an answer arriving after its hold lapsed is still
// kept if it is the first.
bool KeepAnswer(ReviewState& state, int line, const std::string& typed, const std::string& result,
                AnswerKind kind, const std::string& session, int64_t sequence) {
    StandingAnswer& answer = state.answers[static_cast<size_t>(line)];
    if (answer.present || !state.lines[static_cast<size_t>(line)].asked)
        return false;
    answer = {true, typed, result, session, sequence, kind};
    state.holder[static_cast<size_t>(line)].clear();
    ++state.answered;
    // The maximum keeps lastSequence from falling, whatever order answers are fed in.
    state.lastSequence = std::max(state.lastSequence, sequence);
    return true;
}

// Only sequence numbers above 0 are found, since the search starts from 0.
int UndoLine(const ReviewState& state, const std::string& session) {
    int found = -1;
    int64_t latest = 0;
    for (size_t i = 0; i < state.answers.size(); ++i) {
        const StandingAnswer& a = state.answers[i];
        if (a.present && a.session == session && a.sequence > latest) {
            latest = a.sequence;
            found = static_cast<int>(i);
        }
    }
    return found;
}

void TakeBack(ReviewState& state, int line, const std::string& session, double now) {
    const auto at = static_cast<size_t>(line);
    if (!state.answers[at].present)
        return;
    state.answers[at] = StandingAnswer{};
    --state.answered;
    // The result no longer matches the answers, so it counts as unwritten until it is made again.
    state.resultWritten = false;
    // A negative time takes the answer back without a new hold. KeepAnswer emptied the holder, so
    // the question is free for any session.
    if (now < 0)
        return;
    for (size_t i = 0; i < state.holder.size(); ++i)
        if (state.holder[i] == session)
            state.holder[i].clear();
    state.holder[at] = session;
    state.holdUntil[at] = now + state.holdSeconds;
}

// A line that is not asked takes its first candidate, or an empty result when it has none.
std::string ResultLine(const ReviewState& state, int line) {
    const ReviewLine& l = state.lines[static_cast<size_t>(line)];
    const char* result = "";
    if (l.asked) {
        const StandingAnswer& a = state.answers[static_cast<size_t>(line)];
        if (!a.present)
            return {};
        result = a.result.c_str();
    } else if (!l.names.empty()) {
        result = l.names[0].c_str();
    }
    char text[OutputLineSize];
    ComposeResultLine(text, QueryColumnWidth, ResultColumnWidth, l.query.c_str(), result);
    return text;
}

std::string ResultFile(const ReviewState& state) {
    std::string out;
    for (size_t i = 0; i < state.lines.size(); ++i) {
        if (Open(state, i))
            break;
        out += ResultLine(state, static_cast<int>(i));
        out += "\r\n";
    }
    return out;
}

bool ReviewDone(const ReviewState& state) {
    return state.answered == state.total;
}

std::string ProgressJson(const ReviewState& state) {
    return "{" + Field("answered", state.answered, true) + Field("total", state.total) +
           Field("open", state.total - state.answered) +
           Field("lines", static_cast<int64_t>(state.lines.size())) +
           ",\"done\":" + (ReviewDone(state) ? "true" : "false") +
           ",\"result_written\":" + (state.resultWritten ? "true" : "false") + "}";
}

// Counts only standing answers; one taken back leaves no trace here.
ReviewReport MakeReport(const ReviewState& state) {
    ReviewReport report;
    report.lines = static_cast<int>(state.lines.size());
    report.below = state.below;
    for (size_t i = 0; i < state.lines.size(); ++i) {
        const ReviewLine& line = state.lines[i];
        // Keeps the index within the eleven rows: a certainty above 10 counts as 10, a negative
        // one as 0.
        const int c = std::clamp(line.certainty, 0, 10);
        CertaintyCounts& counts = report.byCertainty[c];
        ++counts.lines;
        const StandingAnswer& a = state.answers[i];
        const bool answered = line.asked && a.present;
        if (line.asked) {
            ++counts.asked;
            ++report.asked;
        }
        if (answered) {
            ++counts.answered;
            ++report.answered;
            switch (a.kind) {
            case AnswerKind::First:
                ++counts.first;
                break;
            case AnswerKind::Other:
                ++counts.other;
                break;
            case AnswerKind::NoMatch:
                ++counts.noMatch;
                break;
            case AnswerKind::Corrected:
                ++counts.corrected;
                break;
            case AnswerKind::Error:
                ++counts.error;
                break;
            }
        }
        // A line is taken unasked at every threshold up to its own certainty: one of certainty 7
        // counts in rows 0 to 7. Row 11 therefore stays at zero. If it was answered with something
        // other than candidate 1, each of those thresholds would have got it wrong.
        for (int threshold = 0; threshold <= c; ++threshold) {
            ThresholdCounts& t = report.thresholds[threshold];
            ++t.taken;
            if (answered) {
                ++t.checked;
                if (a.kind != AnswerKind::First)
                    ++t.answeredOtherwise;
            }
        }
    }
    return report;
}

std::string ReportJson(const ReviewReport& report) {
    std::string out = "{" + Field("lines", report.lines, true) + Field("asked", report.asked) +
                      Field("answered", report.answered) + Field("below", report.below) +
                      ",\"by_certainty\":[";
    for (int c = 0; c <= 10; ++c) {
        const CertaintyCounts& k = report.byCertainty[c];
        out += (c > 0 ? ",{" : "{") + Field("certainty", c, true) + Field("lines", k.lines) +
               Field("asked", k.asked) + Field("answered", k.answered) + Field("first", k.first) +
               Field("other", k.other) + Field("no_match", k.noMatch) +
               Field("corrected", k.corrected) + Field("error", k.error) + "}";
    }
    out += "],\"thresholds\":[";
    for (int c = 0; c <= 11; ++c) {
        const ThresholdCounts& t = report.thresholds[c];
        out += (c > 0 ? ",{" : "{") + Field("below", c, true) + Field("taken", t.taken) +
               Field("checked", t.checked) + Field("answered_otherwise", t.answeredOtherwise) + "}";
    }
    return out + "]}";
}

std::string ReportTable(const ReviewReport& report, int below) {
    // Pads on the left. The comparison guards the unsigned subtraction, so a number wider than its
    // column is printed whole and shifts the rest of the row. The widths used below match the
    // headings.
    const auto cell = [](int64_t value, size_t width) {
        std::string text = std::to_string(value);
        return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
    };
    std::string out = "lines " + std::to_string(report.lines) + ", asked " +
                      std::to_string(report.asked) + ", answered " +
                      std::to_string(report.answered) + "\n\n";
    out += "certainty  lines  asked  answered  first  other  no match  corrected  error\n";
    for (int c = 0; c <= 10; ++c) {
        const CertaintyCounts& k = report.byCertainty[c];
        out += cell(c, 9) + cell(k.lines, 7) + cell(k.asked, 7) + cell(k.answered, 10) +
               cell(k.first, 7) + cell(k.other, 7) + cell(k.noMatch, 10) + cell(k.corrected, 11) +
               cell(k.error, 7) + "\n";
    }
    out += "\ncandidate 1 taken from  taken  checked  answered otherwise\n";
    for (int c = 0; c <= 11; ++c) {
        const ThresholdCounts& t = report.thresholds[c];
        // With `below` at 8, rows 8 to 11 are marked, since no line they take was asked. The mark
        // follows the parameter, not report.below.
        out += cell(c, 22) + cell(t.taken, 7) + cell(t.checked, 9) + cell(t.answeredOtherwise, 20) +
               (c >= below ? "  (not measured)" : "") + "\n";
    }
    out += "\nThresholds at or above --below " + std::to_string(below) +
           " are not measured: their lines were not asked (review with --below 11 to measure "
           "them all).\n";
    return out;
}
