// The questions of a review and their answers, in memory: which line each
// browser tab is asked, the answers standing, the result file they make,
// the progress and the report.  Nothing here touches a file or the network;
// the journal keeps what this holds (reviewjournal.h) and the server serves
// it (reviewserver.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "reviewtext.h"

// One line of TRIAL as matched.
struct ReviewLine {
    std::string query; // as read, up to its first 255 bytes
    int certainty = 0;
    std::vector<int32_t> positions; // the candidates' places in LIST, from 0
    std::vector<std::string> names;
    bool asked = false; // certainty below --below: a question
};

// What an answer was, for the report.
enum class AnswerKind { First, Other, NoMatch, Corrected, Error };

struct StandingAnswer {
    bool present = false;
    std::string typed;    // as the page sent it, UTF-8
    std::string result;   // the result text's bytes (up to the answer's first 126)
    std::string session;  // the tab that gave it
    int64_t sequence = 0; // order of the answers, for undo
    AnswerKind kind = AnswerKind::First;
};

struct ReviewState {
    std::vector<ReviewLine> lines;
    TextEncoding encoding = TextEncoding::Utf8;
    int below = 8;
    double holdSeconds = 300;
    std::vector<StandingAnswer> answers; // one per line
    std::vector<std::string> holder;     // the session a question is handed to
    std::vector<double> holdUntil;
    int total = 0;    // questions
    int answered = 0; // questions with an answer standing
    int64_t lastSequence = 0;
    bool resultWritten = false;
};

// Takes the matched lines; a line is asked when its certainty is below
// `below`.
void StartReview(ReviewState& state, std::vector<ReviewLine> lines, int below,
                 TextEncoding encoding, double holdSeconds);

// A session name: 1 to 64 of [A-Za-z0-9_-].
bool IsSessionName(const std::string& session);

enum class NextState { Ask, Busy, Done };
struct NextQuestion {
    NextState state = NextState::Done;
    int line = -1; // from 0, for Ask
};

// The question for `session` at time `now` (seconds): the one it holds (its
// hold renewed), else the first open one nobody else holds, now held by it.
NextQuestion HandOut(ReviewState& state, const std::string& session, double now);

enum class AnswerCheck { Ok, Answered, Unwritable };

// The line a question id (from 1) names, -1 when it names no question.
int QuestionLine(const ReviewState& state, int64_t id);

// Applies the answer rule to `typed` for `line` without keeping it:
// `result` the result text's bytes and `kind` what it is.  Unwritable for
// a text holding CR, LF or NUL or a character the encoding cannot write.
AnswerCheck CheckAnswer(const ReviewState& state, int line, const std::string& typed,
                        std::string& result, AnswerKind& kind);

// Keeps an answer checked (or read from the journal) for `line`; false when
// the line has one already.
bool KeepAnswer(ReviewState& state, int line, const std::string& typed, const std::string& result,
                AnswerKind kind, const std::string& session, int64_t sequence);

// The line of `session`'s latest answer still standing, -1 when none.
int UndoLine(const ReviewState& state, const std::string& session);

// Takes back the answer of `line`; with `now` >= 0 the question is then
// held by `session` (its other question let go).
void TakeBack(ReviewState& state, int line, const std::string& session, double now);

// The result line of `line` (70 bytes, without its line end); a question
// without an answer gives an empty string.
std::string ResultLine(const ReviewState& state, int line);

// The result file up to the first open question (the whole file when every
// question has an answer), lines ended by CR LF.
std::string ResultFile(const ReviewState& state);

bool ReviewDone(const ReviewState& state);

// {"answered","total","open","lines","done","result_written"}
std::string ProgressJson(const ReviewState& state);

// What the answers say of the certainty on these names.
struct CertaintyCounts {
    int lines = 0, asked = 0, answered = 0;
    int first = 0, other = 0, noMatch = 0, corrected = 0, error = 0;
};
struct ThresholdCounts {
    int taken = 0, checked = 0, answeredOtherwise = 0;
};
struct ReviewReport {
    int lines = 0, asked = 0, answered = 0;
    int below = 8; // the review's --below: thresholds from it on are not measured
    CertaintyCounts byCertainty[11];
    ThresholdCounts thresholds[12]; // C = 0 to 11
};

ReviewReport MakeReport(const ReviewState& state);
std::string ReportJson(const ReviewReport& report);
// The report as a table for a terminal.
std::string ReportTable(const ReviewReport& report, int below);
