// kestrel review's parts without a browser or a socket: the answer rule as
// the review applies it, the questions and their holds, the journal, the
// request checks, the texts and the JSON reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>

#include "reviewhttp.h"
#include "reviewjournal.h"
#include "reviewquestions.h"
#include "reviewtext.h"
#include "sha256.h"

namespace {

// Checks the kestrel review piece by piece, in memory or on files in a temporary folder. Line and
// Sample build a review of four lines. The answer tests pass typed text to CheckAnswer, and the
// question tests move the state on through HandOut, KeepAnswer, UndoLine and TakeBack, with the
// time given as a plain number so that no test has to wait. ReviewJournalTest sets up a folder and
// an identity for the journal tests. The request and text tests need neither fixture.
ReviewLine Line(const std::string& query, int certainty, std::vector<std::string> names) {
    ReviewLine line;
    line.query = query;
    line.certainty = certainty;
    line.names = std::move(names);
    for (size_t i = 0; i < line.names.size(); ++i)
        line.positions.push_back(static_cast<int32_t>(i));
    return line;
}

// With the limit of 8, the lines of certainty 10 and 9 are taken as they are, and those of 4 and 1
// become the two questions, at indexes 1 and 2. The last argument is how long a hold lasts, in the
// unit of the times given to HandOut. Nobody has no names, yet its 9 keeps it from being asked.
ReviewState Sample(TextEncoding encoding = TextEncoding::Utf8) {
    ReviewState state;
    StartReview(state,
                {Line("Smith John", 10, {"Smith John"}),
                 Line("Jansen P", 4, {"Jansen Piet", "Janssen Pieter", "Jansens P"}),
                 Line("Meier H", 1, {"Meier Hans"}), Line("Nobody", 9, {})},
                8, encoding, 300);
    return state;
}

std::string Result(ReviewState& state, int line, const std::string& typed) {
    std::string result;
    AnswerKind kind = AnswerKind::First;
    EXPECT_EQ(CheckAnswer(state, line, typed, result, kind), AnswerCheck::Ok) << typed;
    return result;
}

TEST(ReviewAnswer, TheRuleIsKestruns) {
    ReviewState state = Sample();
    struct Case {
        std::string typed, result;
        AnswerKind kind;
    } cases[] = {
        {"", "Jansen Piet", AnswerKind::First},
        {"1", "Jansen Piet", AnswerKind::First},
        {"02", "Janssen Pieter", AnswerKind::Other},
        {"9", "*nm*", AnswerKind::NoMatch},
        {"4", "*ERROR*", AnswerKind::Error},
        {"0", "*ERROR*", AnswerKind::Error},
        {" 1", " 1", AnswerKind::Corrected},
        {"100", "100", AnswerKind::Corrected},
        {"Jansen Pieter", "Jansen Pieter", AnswerKind::Corrected},
        // A console line takes 126 bytes; the rest of the answer is dropped.
        {std::string(130, 'x'), std::string(126, 'x'), AnswerKind::Corrected},
    };
    // CheckAnswer records nothing, so the same line can be tried case after case without becoming
    // Answered; that takes KeepAnswer.
    for (const Case& c : cases) {
        std::string result;
        AnswerKind kind = AnswerKind::First;
        ASSERT_EQ(CheckAnswer(state, 1, c.typed, result, kind), AnswerCheck::Ok) << c.typed;
        EXPECT_EQ(result, c.result) << c.typed;
        EXPECT_EQ(kind, c.kind) << c.typed;
    }
    std::string result;
    AnswerKind kind;
    for (const std::string& bad : {std::string("a\nb"), std::string("a\r"), std::string("a\0b", 3)})
        EXPECT_EQ(CheckAnswer(state, 1, bad, result, kind), AnswerCheck::Unwritable);
}

TEST(ReviewAnswer, TheEncodingWritesTheCorrection) {
    ReviewState latin = Sample(TextEncoding::Latin1);
    EXPECT_EQ(Result(latin, 1, "M\xC3\xBCller"), "M\xFCller");
    std::string result;
    AnswerKind kind;
    // E2 82 AC is U+20AC, above the last Latin-1 character U+00FF, so the answer is refused rather
    // than written with a substitute.
    EXPECT_EQ(CheckAnswer(latin, 1, "\xE2\x82\xAC", result, kind), AnswerCheck::Unwritable);
    ReviewState utf8 = Sample(TextEncoding::Utf8);
    EXPECT_EQ(Result(utf8, 1, "M\xC3\xBCller"), "M\xC3\xBCller");
}

TEST(ReviewQuestions, HoldsBusyAndUndo) {
    ReviewState state = Sample();
    EXPECT_EQ(state.total, 2);
    EXPECT_EQ(QuestionLine(state, 1), -1); // certain
    // Question numbers count from 1 and line indexes from 0: number 2 is index 1, and 5 is past
    // the four lines.
    EXPECT_EQ(QuestionLine(state, 2), 1);
    EXPECT_EQ(QuestionLine(state, 5), -1);
    NextQuestion a = HandOut(state, "a", 0);
    NextQuestion b = HandOut(state, "b", 0);
    EXPECT_EQ((std::pair{a.state, a.line}), (std::pair{NextState::Ask, 1}));
    EXPECT_EQ((std::pair{b.state, b.line}), (std::pair{NextState::Ask, 2}));
    EXPECT_EQ(HandOut(state, "c", 299).state, NextState::Busy);
    EXPECT_EQ(HandOut(state, "a", 200).line, 1); // renews a's hold to 500
    EXPECT_EQ(HandOut(state, "c", 400).line, 2); // b's lapsed at 300
    EXPECT_EQ(HandOut(state, "b", 400).state, NextState::Busy);

    ASSERT_TRUE(KeepAnswer(state, 1, "2", "Janssen Pieter", AnswerKind::Other, "c", 1));
    EXPECT_FALSE(KeepAnswer(state, 1, "1", "Jansen Piet", AnswerKind::First, "a", 2));
    std::string result;
    AnswerKind kind;
    EXPECT_EQ(CheckAnswer(state, 1, "1", result, kind), AnswerCheck::Answered);
    EXPECT_EQ(UndoLine(state, "a"), -1);
    EXPECT_EQ(UndoLine(state, "c"), 1);
    TakeBack(state, 1, "c", 400);
    EXPECT_EQ(state.answered, 0);
    EXPECT_EQ(HandOut(state, "c", 401).line, 1); // its question again; line 2 let go
    EXPECT_EQ(HandOut(state, "b", 401).line, 2);
}

TEST(ReviewQuestions, ResultFileUpToTheFirstOpenQuestion) {
    ReviewState state = Sample();
    const std::string first =
        "Smith John" + std::string(20, ' ') + "Smith John" + std::string(30, ' ') + "\r\n";
    EXPECT_EQ(ResultFile(state), first);
    // The second question is answered first. Its line stays out of the file while the line before
    // it is open, so what the file holds is in trial order without a gap.
    KeepAnswer(state, 2, "9", "*nm*", AnswerKind::NoMatch, "a", 1);
    EXPECT_EQ(ResultFile(state), first);
    KeepAnswer(state, 1, "x", "x", AnswerKind::Corrected, "a", 2);
    EXPECT_TRUE(ReviewDone(state));
    EXPECT_EQ(ResultFile(state), first + "Jansen P" + std::string(22, ' ') + "x" +
                                     std::string(39, ' ') + "\r\n" + "Meier H" +
                                     std::string(23, ' ') + "*nm*" + std::string(36, ' ') + "\r\n" +
                                     "Nobody" + std::string(64, ' ') + "\r\n");
    const ReviewReport report = MakeReport(state);
    // Entry t counts the lines of certainty t or more: all four at 0, two at 9 (10 and 9). At 2
    // the question of certainty 1 drops out, leaving one checked. Both answers, a correction and a
    // no match, count as answered otherwise.
    EXPECT_EQ(report.thresholds[0].taken, 4);
    EXPECT_EQ(report.thresholds[0].checked, 2);
    EXPECT_EQ(report.thresholds[0].answeredOtherwise, 2);
    EXPECT_EQ(report.thresholds[2].checked, 1);
    EXPECT_EQ(report.thresholds[9].taken, 2);
    EXPECT_EQ(report.byCertainty[4].corrected, 1);
    EXPECT_EQ(report.byCertainty[1].noMatch, 1);
}

class ReviewJournalTest : public testing::Test {
  protected:
    // The process id and the test name keep test programs that run side by side out of each
    // other's folders. No journal is made here, since the first test expects it to be missing.
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("kestrel-journal-" + std::to_string(getpid()) + "-" +
                   testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        path_ = (folder_ / "j.sqlite").string();
        identity_ = {"aa", "bb", 8, "utf-8", 10300, {10, 4, 1}};
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::string Bytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::filesystem::path folder_;
    std::string path_;
    JournalIdentity identity_;
};

TEST_F(ReviewJournalTest, AnswersAndUndosSurviveAReopen) {
    std::string message;
    EXPECT_EQ(InspectJournal(path_, identity_, message), JournalStatus::Missing);
    Journal journal;
    ASSERT_EQ(OpenJournal(journal, path_, identity_, true, message), JournalStatus::Ok) << message;
    JournalAnswer one{2, "2", "Janssen Pieter", "tab", 0};
    // The byte FC alone is not valid UTF-8. The result must come back as these six bytes and the
    // answer as it was typed, so neither can be derived from the other on reading.
    JournalAnswer two{3, "M\xC3\xBCller", std::string("M\xFCller", 6), "tab", 0};
    ASSERT_TRUE(JournalKeepAnswer(journal, one, message)) << message;
    ASSERT_TRUE(JournalKeepAnswer(journal, two, message)) << message;
    EXPECT_LT(one.sequence, two.sequence);
    ASSERT_TRUE(JournalTakeBack(journal, 2, "tab", message));
    EXPECT_FALSE(JournalTakeBack(journal, 2, "tab", message)); // nothing standing
    CloseJournal(journal);

    EXPECT_EQ(InspectJournal(path_, identity_, message), JournalStatus::Ok) << message;
    ASSERT_EQ(OpenJournal(journal, path_, identity_, false, message), JournalStatus::Ok);
    std::vector<JournalAnswer> answers;
    ASSERT_TRUE(ReadAnswers(journal, answers, message));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].id, 3);
    EXPECT_EQ(answers[0].result, std::string("M\xFCller", 6));
    EXPECT_EQ(answers[0].answer, "M\xC3\xBCller");
    CloseJournal(journal);
}

TEST_F(ReviewJournalTest, RefusalsNameTheDifferenceAndChangeNothing) {
    std::string message;
    Journal journal;
    ASSERT_EQ(OpenJournal(journal, path_, identity_, true, message), JournalStatus::Ok);
    CloseJournal(journal);
    const std::string made = Bytes(path_);
    struct Case {
        void (*change)(JournalIdentity&);
        const char* named;
    } cases[] = {
        {[](JournalIdentity& i) { i.listDigest = "cc"; }, "another LIST"},
        {[](JournalIdentity& i) { i.trialDigest = "cc"; }, "another TRIAL"},
        {[](JournalIdentity& i) { i.below = 11; }, "--below 8"},
        {[](JournalIdentity& i) { i.encoding = "latin-1"; }, "--encoding utf-8"},
    };
    // Each case changes one field of a fresh copy. For below and encoding the message quotes the
    // journal's value, not the caller's: with below changed to 11 it names --below 8.
    for (const Case& c : cases) {
        JournalIdentity other = identity_;
        c.change(other);
        EXPECT_EQ(InspectJournal(path_, other, message), JournalStatus::Differs);
        EXPECT_NE(message.find(c.named), std::string::npos) << message;
        EXPECT_NE(message.find(path_), std::string::npos) << message;
        EXPECT_EQ(OpenJournal(journal, path_, other, false, message), JournalStatus::Differs);
    }
    EXPECT_EQ(Bytes(path_), made);

    const std::string text = (folder_ / "text.sqlite").string();
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before it is inspected.
    std::ofstream(text) << "no database at all, but long enough to have a header of sorts\n";
    EXPECT_EQ(InspectJournal(text, identity_, message), JournalStatus::NotSqlite);
    EXPECT_EQ(InspectJournal(folder_.string(), identity_, message), JournalStatus::NotSqlite);
    // A journal is made only where no file is.
    EXPECT_EQ(OpenJournal(journal, text, identity_, true, message), JournalStatus::Failed);
    EXPECT_EQ(Bytes(text), "no database at all, but long enough to have a header of sorts\n");
    const std::string nowhere = (folder_ / "none" / "j.sqlite").string();
    EXPECT_EQ(OpenJournal(journal, nowhere, identity_, true, message), JournalStatus::Failed);
}

ServerAddress Address() {
    ServerAddress address;
    address.bind = "127.0.0.1";
    address.port = 8123;
    address.token = "abcdefghijklmnopqrstuv";
    return address;
}

TEST(ReviewRequests, HostAndOrigin) {
    ServerAddress local = Address();
    ServerAddress wide = Address();
    wide.bind = "0.0.0.0";
    wide.wildcard = true;
    wide.hosts = {"Review.Example", "10.0.0.7"};
    struct Case {
        const char* host;
        bool local, wide;
    } hosts[] = {
        {"127.0.0.1:8123", true, true},
        {"localhost", true, true},
        {"LOCALHOST:8123", true, true},
        {"[::1]:8123", true, true},
        {"[::1]", true, true},
        {"127.0.0.1:8124", false, false},
        {"127.0.0.1:", false, false},
        {"127.0.0.1:x", false, false},
        {"::1", false, false},
        {"evil.example", false, false},
        {"", false, false},
        {"review.example:8123", false, true},
        {"10.0.0.7", false, true},
        {"0.0.0.0:8123", false, false},
        {"127.0.0.1:008123", false, false},
    };
    // A port may be left out, but one that is given must be written exactly as 8123: an empty,
    // different or zero-padded port fails. An IPv6 address needs its brackets, because its colons
    // could not be told from the one before the port.
    for (const Case& c : hosts) {
        EXPECT_EQ(HostAccepted(c.host, local), c.local) << c.host;
        EXPECT_EQ(HostAccepted(c.host, wide), c.wide) << c.host;
    }
    struct OriginCase {
        const char* origin;
        bool accepted;
    } origins[] = {
        {"http://127.0.0.1:8123", true},
        {"http://localhost:8123", true},
        {"http://[::1]:8123", true},
        {"http://127.0.0.1:8124", false},
        {"http://127.0.0.1", false},
        {"https://127.0.0.1:8123", false},
        {"null", false},
        {"", false},
        {"http://evil.example:8123", false},
    };
    // An origin is held to more than a host: the scheme must be http and the port must be there,
    // since an http origin without one means port 80.
    for (const OriginCase& c : origins)
        EXPECT_EQ(OriginAccepted(c.origin, local), c.accepted) << c.origin;
}

TEST(ReviewRequests, ChecksComeInOrder) {
    const ServerAddress address = Address();
    HttpRequest good;
    good.method = "POST";
    good.target = "/api/answer";
    good.host = "127.0.0.1:8123";
    good.cookie = "kestrel_review=abcdefghijklmnopqrstuv";
    good.origin = "http://127.0.0.1:8123";
    good.contentType = "application/json; charset=utf-8";
    good.hasContentType = true;
    EXPECT_EQ(CheckRequest(good, address), 0);
    // Each case changes a good request and expects the status of the first check that fails, or 0
    // if it passes. The token is compared with case, so a final V for v gives 403.
    struct Case {
        void (*change)(HttpRequest&);
        int status;
    } cases[] = {
        {[](HttpRequest& r) {
             // Host and cookie are both wrong; 421 and not 403 shows that the host is checked
             // first.
             r.host = "evil:8123";
             r.cookie.clear();
         },
         421},
        {[](HttpRequest& r) { r.cookie = "kestrel_review=abcdefghijklmnopqrstuV"; }, 403},
        {[](HttpRequest& r) { r.cookie = "other=abcdefghijklmnopqrstuv"; }, 403},
        {[](HttpRequest& r) {
             // Origin and content type are both missing; 403 and not 415 shows that the origin
             // comes first.
             r.origin.clear();
             r.hasContentType = false;
         },
         403},
        {[](HttpRequest& r) {
             r.target += "?token=abcdefghijklmnopqrstuv";
             r.cookie.clear();
         },
         403},
        {[](HttpRequest& r) {
             r.origin.clear();
             r.token = "abcdefghijklmnopqrstuv";
         },
         0},
        {[](HttpRequest& r) { r.contentType = "text/plain"; }, 415},
        {[](HttpRequest& r) {
             r.hasContentType = false;
             r.contentType.clear();
         },
         415},
        {[](HttpRequest& r) { r.contentType = "Application/JSON"; }, 0},
        {[](HttpRequest& r) {
             r.method = "GET";
             r.cookie.clear();
             r.target = "/?token=abcdefghijklmnopqrstuv";
         },
         0},
    };
    for (const Case& c : cases) {
        HttpRequest r = good;
        c.change(r);
        EXPECT_EQ(CheckRequest(r, address), c.status)
            << r.host << " " << r.cookie << " " << r.target;
    }
}

TEST(ReviewRequests, TokensAreNewEachTime) {
    std::string one, two;
    ASSERT_TRUE(MakeToken(one));
    ASSERT_TRUE(MakeToken(two));
    EXPECT_NE(one, two);
    EXPECT_EQ(one.size(), 24u);
    EXPECT_EQ(
        one.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
        std::string::npos);
}

TEST(ReviewText, ShownInTheEncoding) {
    // The literals are split after the escape because the letter a is a hex digit and would be
    // read as part of it.
    EXPECT_EQ(ShownUtf8("Garc\xED"
                        "a",
                        TextEncoding::Latin1),
              "Garc\xC3\xAD"
              "a");
    EXPECT_EQ(ShownUtf8("Garc\xC3\xAD"
                        "a",
                        TextEncoding::Latin1),
              "Garc\xC3\x83\xC2\xAD"
              "a");
    EXPECT_EQ(ShownUtf8("Garc\xC3\xAD"
                        "a",
                        TextEncoding::Utf8),
              "Garc\xC3\xAD"
              "a");
    // ED followed by a is not valid UTF-8; the byte is then shown as the Latin-1 character it
    // would be, U+00ED.
    EXPECT_EQ(ShownUtf8("Garc\xED"
                        "a",
                        TextEncoding::Utf8),
              "Garc\xC3\xAD"
              "a");
    // A character cut by a column's end.
    EXPECT_EQ(ShownColumn("ab\xE2\x82", TextEncoding::Utf8), "ab\xEF\xBF\xBD");
    EXPECT_EQ(ShownColumn("ab\xC3", TextEncoding::Utf8), "ab\xEF\xBF\xBD");
    EXPECT_EQ(ShownColumn("ab\xC3", TextEncoding::Latin1), "ab\xC3\x83");
    // FF cannot begin a UTF-8 character, so it is not a cut one and is shown as Latin-1.
    EXPECT_EQ(ShownColumn("ab\xFF", TextEncoding::Utf8), "ab\xC3\xBF");
    std::string bytes;
    EXPECT_TRUE(EncodeTyped("\xC3\xBF", TextEncoding::Latin1, bytes));
    EXPECT_EQ(bytes, "\xFF");
    EXPECT_FALSE(EncodeTyped("\xC4\x80", TextEncoding::Latin1, bytes));
}

TEST(ReviewText, JsonObjects) {
    std::map<std::string, JsonValue> m;
    ASSERT_TRUE(ParseJsonObject(
        R"( {"session":"a_b","id":12,"answer":"x\"\\\/\u00e9\ud83d\ude00","more":{"k":[1,null,true]},"f":false} )",
        m));
    EXPECT_EQ(m["session"].text, "a_b");
    EXPECT_EQ(m["id"].kind, JsonValue::Kind::Number);
    int64_t id = 0;
    EXPECT_TRUE(JsonInteger(m["id"], 0, 100, id));
    EXPECT_EQ(id, 12);
    // The pair d83d de00 joins into one character: 10000 + 3D * 400 + 200, all in hex, is 1F600,
    // four bytes in UTF-8.
    EXPECT_EQ(m["answer"].text, "x\"\\/\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(m["more"].kind, JsonValue::Kind::Other);
    EXPECT_EQ(m["f"].kind, JsonValue::Kind::Bool);
    // A bare control character, half a surrogate pair, a leading zero and a UTF-8 character cut
    // short each refuse the whole object.
    for (const char* bad :
         {"", "[]", "{", "{\"a\":}", "{\"a\":1,}", "{\"a\":1} x", "{a:1}", "{\"a\":\"\x01\"}",
          "{\"a\":\"\\ud800\"}", "{\"a\":01}", "{\"a\":\"\xC3\"}", "{\"a\":tru}", "{\"a\":1.}"})
        EXPECT_FALSE(ParseJsonObject(bad, m)) << bad;
    JsonValue number{JsonValue::Kind::Number, "3.5"};
    EXPECT_FALSE(JsonInteger(number, 0, 10, id));
    // The brackets balance, so it is the depth of 100 that has to be the reason for the refusal.
    std::string deep(100, '[');
    EXPECT_FALSE(ParseJsonObject("{\"a\":" + deep + std::string(100, ']') + "}", m));
}

TEST(ReviewText, Sha256) {
    EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // A million bytes are exactly 15625 blocks of 64, so the padding takes a block of its own,
    // whereas abc and its padding share one.
    EXPECT_EQ(Sha256Hex(std::string(1000000, 'a')),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

} // namespace
