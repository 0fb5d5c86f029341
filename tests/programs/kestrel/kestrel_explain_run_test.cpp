// `kestrel explain` and `kestrel match --explain`: naming entries by their
// match keys, the explanation's JSON fields, and whole runs of the built
// program, whose explanations must be the library's for the same list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "explain.h"
#include "kestrel.h"
#include "options.h"
#include "output.h"
#include "runutil.h"

namespace {

using namespace runutil;

// The functions that find entries, name fields and parse options are called directly, and the
// built program is run as a child. For the runs, Names is the one source: List loads it into the
// library in this process and ListFile writes it out as the program's list, so both hold the same
// entries at the same positions. Explained asks the library, TextOf and FieldsOf turn its answer
// into the printed form, and the tests compare that with standard output byte by byte. Positions
// count from 0 in the library and from 1 in print.
const std::string Program = KESTREL_PATH;

// 250 + 1 + 4 = 255 bytes, exactly the length at which names are cut, so anything added to it is
// dropped and the longer name still finds this entry.
const std::string Long = std::string(250, 'X') + " ABCD";

// Positions 1 to 8: a name twice under other spacing and case, a
// Latin-1 letter, a name of tabs only (an empty key), a 255-byte name.
const std::vector<std::string> Names = {
    "Smith John",     "Smyth Joan", "Jones Peter",         "SMITH  john",
    "M\xFCller Anna", "\t\t",       "Jansen Pieter Karel", Long,
};

// Owns a library list filled from Names, and frees it at the end of the test. Pass it by
// reference: a copy would free the same list a second time.
struct List {
    KestrelList* list = nullptr;
    List() {
        KestrelListNew(5, &list);
        for (const std::string& name : Names)
            KestrelListAdd(list, name.c_str());
        // Sealed after the last name is added and before any test matches against the list.
        KestrelListSeal(list);
    }
    ~List() { KestrelListFree(list); }
};

// One name a line, in the order of Names. The order has to stay the same as in List, because the
// runs compare positions and not just names.
std::string ListFile() {
    std::string text;
    for (const std::string& name : Names)
        text += name + "\n";
    return text;
}

TEST(ExplainEntries, AreFoundByTheListsOwnKeys) {
    const List list;
    struct Case {
        std::string name;
        int32_t position; // from 0; -1: none
    } cases[] = {
        {"smith john", 0},        // the first of two equal keys
        {"\tSMITH \t JOHN  ", 0}, // tabs and runs of spaces as one
        {"Jones Peter", 2},       //
        {"m\xFCller anna", 4},    // a-z folded, the Latin-1 letter as it is
        {"m\xDCller anna", -1},   //   so its capital is another name
        {" ", 5},                 // blanks only: the name of tabs only
        {Long + "EFGH", 7},       // cut at 255 bytes, as the list cuts
        {"jansen pieter", -1},    // part of a name is no name
        {"smith johnx", -1},      //
    };
    std::vector<std::string> keys;
    for (const Case& c : cases) {
        // The same `keys` goes into each call, so the searches after the first start with what the
        // earlier ones left in it. It belongs to this one list and must not be used with another.
        const int32_t position = FindEntry(list.list, keys, c.name);
        EXPECT_EQ(position, c.position) << testing::PrintToString(c.name);
        // The library's exact search agrees: the same first entry.
        const std::string key = MatchKey(c.name);
        KestrelResult result{};
        // Names that are no entry have nothing to compare, and the blank query has an empty key,
        // so neither is given to the exact search.
        if (position >= 0 && !key.empty()) {
            ASSERT_EQ(KestrelMatch(list.list, key.c_str(), &result), KestrelStatusOk);
            EXPECT_EQ(result.certainty, 10) << key;
            // For "\tSMITH \t JOHN  " both searches must give 0 and not 3, where the same name
            // stands again in other case and spacing.
            EXPECT_EQ(result.position[0], position) << key;
        }
    }
}

TEST(ExplainFields, NamesAndOrder) {
    // The values are given in the order of the struct's members. The first, 7, is the position: it
    // does not appear in the object below, and FieldsOf writes it outside.
    const KestrelExplanation e{7,
                               2,
                               KestrelOutcomeRanked,
                               5,
                               301,
                               280,
                               290,
                               KestrelWordFirstDiffers,
                               35,
                               255,
                               40,
                               6,
                               40,
                               18,
                               6,
                               24};
    std::string out;
    // Appends to the string it gets, which lets FieldsOf build the object inside a larger one.
    AppendExplanationObject(out, e);
    EXPECT_EQ(out, "{\"rank\":2,\"outcome\":\"ranked\",\"certainty\":5,\"best_score\":301,"
                   "\"second_score\":280,\"score\":290,\"word_rule\":\"first_differs\","
                   "\"word_points\":35,\"similarity\":255,\"matched_chars\":40,\"longest_run\":6,"
                   "\"first_letter_bonus\":40,\"prefix_bonus\":18,\"second_word_bonus\":6,"
                   "\"length_penalty\":24}");
    EXPECT_EQ(OutcomeName(KestrelOutcomeNone), "none");
    EXPECT_EQ(OutcomeName(KestrelOutcomeExact), "exact");
    EXPECT_EQ(OutcomeName(KestrelOutcomeWords), "words");
    EXPECT_EQ(WordRuleName(KestrelWordNotRun), "not_run");
    EXPECT_EQ(WordRuleName(KestrelWordSecondDiffers), "second_differs");
    // A value without a name is shown as its number.
    EXPECT_EQ(WordRuleName(10), "10");
}

TEST(ExplainCommandLine, Forms) {
    // Options may stand between the operands until "--". After it everything is an entry, so
    // "-dashed" and "-tn3" are names here although they look like options.
    CommandLine line = ParseCommandLine(
        {"explain", "list", "-f", "jsonl", "smiht jon", "--", "-dashed", "Jones Peter", "-tn3"});
    ASSERT_EQ(line.command, Command::Explain) << line.error;
    EXPECT_EQ(line.options.list, "list");
    EXPECT_EQ(line.options.query, "smiht jon");
    EXPECT_EQ(line.options.entries, (std::vector<std::string>{"-dashed", "Jones Peter", "-tn3"}));
    EXPECT_TRUE(line.options.fields);
    // Shows that the "-tn3" after "--" was not also read as options.
    EXPECT_FALSE(line.options.trim);

    // Here "-tn3" stands before any "--" and is read as two options in one word: -t, and -n with
    // the value 3.
    line = ParseCommandLine({"explain", "-tn3", "--format=text", "list", "q"});
    ASSERT_EQ(line.command, Command::Explain) << line.error;
    EXPECT_TRUE(line.options.trim);
    EXPECT_EQ(line.options.top, 3);
    EXPECT_FALSE(line.options.fields);
    EXPECT_TRUE(line.options.entries.empty());

    EXPECT_EQ(ParseCommandLine({"explain", "--help"}).command, Command::Help);
    // `command` says that help is wanted, `subcommand` whose help it is.
    EXPECT_EQ(ParseCommandLine({"explain", "--help"}).subcommand, Command::Explain);
    ASSERT_TRUE(ParseCommandLine({"match", "--explain", "-f", "jsonl", "list"}).options.explain);
    struct Refused {
        std::vector<std::string> args;
        std::string error;
    } refused[] = {
        {{"explain", "list"}, "the query is missing"},
        {{"explain", "-f", "tsv", "list", "q"},
         "-f: the formats of explain are text and jsonl, not 'tsv'"},
        {{"explain", "-j", "2", "list", "q"}, "-j is not an option of explain"},
        {{"explain", "--explain", "list", "q"}, "--explain is not an option of explain"},
        {{"explain", "--bogus", "list", "q"}, "unknown option '--bogus'"},
        {{"match", "--explain", "list"}, "--explain needs -f jsonl"},
        {{"match", "--explain", "-f", "csv", "list"}, "--explain needs -f jsonl"},
        {{"match", "-f", "text", "list"}, "-f: the formats are tsv, csv and jsonl, not 'text'"},
    };
    // Each command line must end as a usage error with exactly this message. The same option can
    // be refused in one command and taken in another: text is a format of explain but not of
    // match.
    for (const Refused& r : refused) {
        line = ParseCommandLine(r.args);
        EXPECT_EQ(line.command, Command::UsageError) << r.error;
        EXPECT_EQ(line.error, r.error);
    }
}

// What the library explains of `position` for `query`, as the program shows
// it: the text, or the fields as a member of "entries".
KestrelExplanation Explained(const List& list, const std::string& query, int32_t position) {
    // `position` counts from 0. The query is passed as the library should see it, so a caller that
    // tests -t has to give it already trimmed.
    KestrelExplanation e{};
    EXPECT_EQ(KestrelExplain(list.list, query.c_str(), position, &e), KestrelStatusOk);
    return e;
}

std::string TextOf(const List& list, const KestrelExplanation& e) {
    // The first call, without a buffer, gives the length of the text; one byte more is reserved
    // for the closing zero, which pop_back removes again.
    std::string text(static_cast<size_t>(KestrelExplainText(list.list, &e, nullptr, 0)) + 1, '\0');
    KestrelExplainText(list.list, &e, text.data(), static_cast<int32_t>(text.size()));
    text.pop_back();
    // The library's text does not hold the position, so the blank line and the "Position:" line
    // are put before it here.
    return "\nPosition: " + std::to_string(e.position + 1) + "\n" + text;
}

std::string FieldsOf(const List& list, const KestrelExplanation& e) {
    std::string out = "{\"position\":" + std::to_string(e.position + 1) + ",\"name\":";
    // The name is written as the list holds it, not as the command line spelled it: "smith john"
    // is shown as "Smith John".
    AppendJsonString(out, KestrelListItem(list.list, e.position));
    out += ",\"explain\":";
    AppendExplanationObject(out, e);
    return out + "}";
}

TEST(KestrelExplainRun, CandidatesAndNamedEntries) {
    const List list;
    Folder folder;
    WriteFile(folder / "list.txt", ListFile());

    // The candidates, as text.
    Outcome run = RunProgram(folder, Program, {"explain", "list.txt", "smiht jon"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    KestrelResult result{};
    ASSERT_EQ(KestrelMatch(list.list, "smiht jon", &result), KestrelStatusOk);
    // At least two candidates are needed, or the loop below would not show that several blocks are
    // printed in rank order.
    ASSERT_GE(result.count, 2);
    const KestrelExplanation best = Explained(list, "smiht jon", result.position[0]);
    ASSERT_EQ(best.outcome, KestrelOutcomeRanked);
    std::string expected = "Query: smiht jon\nOutcome: ranked by word points plus similarity, "
                           "certainty " +
                           std::to_string(result.certainty) + "\n";
    // One block for each candidate in the library's order, best first, after the two lines about
    // the query as a whole.
    for (int i = 0; i < result.count; ++i)
        expected += TextOf(list, Explained(list, "smiht jon", result.position[i]));
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(run.err, "");

    // Named entries, one not proposed, as fields; the query trimmed first.
    run = RunProgram(folder, Program,
                     {"explain", "-f", "jsonl", "-t", "list.txt", " smiht \t jon ",
                      "JANSEN pieter "
                      "karel",
                      "smith john"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The query is printed as it was typed, with its tab and outer spaces, though it was trimmed
    // for the match. The entries follow the order of the command line: position 7 comes before 1,
    // and 7 is shown although it was not proposed.
    EXPECT_EQ(run.out, "{\"query\":\" smiht \\t jon \",\"outcome\":\"ranked\",\"certainty\":" +
                           std::to_string(result.certainty) + ",\"entries\":[" +
                           FieldsOf(list, Explained(list, "smiht jon", 6)) + "," +
                           FieldsOf(list, Explained(list, "smiht jon", 0)) + "]}\n");

    // An exact match: the entry that matched, and one that did not.
    run = RunProgram(
        folder, Program,
        {"explain", "-f", "jsonl", "list.txt", "smith john", "Smith John", "Jones Peter"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Written out by hand and not built by FieldsOf, so the printed form is also checked apart
    // from the library. An exact match runs no scoring, hence the zeros; the entry that did not
    // match differs by its rank 0.
    EXPECT_EQ(
        run.out,
        "{\"query\":\"smith john\",\"outcome\":\"exact\",\"certainty\":10,\"entries\":["
        "{\"position\":1,\"name\":\"Smith John\",\"explain\":{\"rank\":1,\"outcome\":\"exact\","
        "\"certainty\":10,\"best_score\":0,\"second_score\":0,\"score\":0,\"word_rule\":"
        "\"not_run\",\"word_points\":0,\"similarity\":0,\"matched_chars\":0,\"longest_run\":0,"
        "\"first_letter_bonus\":0,\"prefix_bonus\":0,\"second_word_bonus\":0,"
        "\"length_penalty\":0}},"
        "{\"position\":3,\"name\":\"Jones Peter\",\"explain\":{\"rank\":0,\"outcome\":\"exact\","
        "\"certainty\":10,\"best_score\":0,\"second_score\":0,\"score\":0,\"word_rule\":"
        "\"not_run\",\"word_points\":0,\"similarity\":0,\"matched_chars\":0,\"longest_run\":0,"
        "\"first_letter_bonus\":0,\"prefix_bonus\":0,\"second_word_bonus\":0,"
        "\"length_penalty\":0}}]}\n");

    // A query without candidates still tells its outcome.
    run = RunProgram(folder, Program, {"explain", "list.txt", "12345"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Query: 12345\nOutcome: no candidate, certainty 0\n");

    // Names that are no entry: each named, nothing written.
    run = RunProgram(folder, Program,
                     {"explain", "list.txt", "smiht jon", "Jones Peter", "Nobody", "Smith Jo"});
    // Exit code 1 is for names not found, 2 for a wrong command line. "Jones Peter" is a real
    // entry, yet nothing is printed for it: one unknown name stops the output for all.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "kestrel: 'Nobody' is no entry of list.txt\n"
                       "kestrel: 'Smith Jo' is no entry of list.txt\n");

    // Blanks alone count as an empty query even without -t, and that is a usage error.
    run = RunProgram(folder, Program, {"explain", "list.txt", "   "});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, "kestrel: the query is empty\n"
                       "Usage: kestrel explain [options] LIST QUERY [ENTRY...]\n"
                       "Try 'kestrel explain --help' for more.\n");
}

TEST(KestrelMatchRun, ExplainGivesEachCandidateTheLibrarysExplanation) {
    const List list;
    Folder folder;
    WriteFile(folder / "list.txt", ListFile());
    const std::vector<std::string> queries = {"smiht jon", "", "jones peter", "12345", "jansen"};
    std::string input, expected;
    for (size_t k = 0; k < queries.size(); ++k) {
        input += queries[k] + "\n";
        KestrelResult result{};
        // The library refuses the empty query. It is then expected as an answer with no
        // candidates, so it keeps its line and the numbers after it do not shift.
        if (KestrelMatch(list.list, queries[k].c_str(), &result) != KestrelStatusOk)
            result = KestrelResult{};
        std::vector<KestrelExplanation> explanations;
        for (int i = 0; i < result.count; ++i)
            explanations.push_back(Explained(list, queries[k], result.position[i]));
        // Query numbers start at 1. The explanations stand in the same order as result.position,
        // one for each candidate.
        AppendAnswer(expected, OutputFormat::Jsonl, static_cast<int64_t>(k + 1), queries[k], result,
                     explanations.data());
    }
    // `expected` is built with the project's own AppendAnswer. If that left the explanations out,
    // both sides could agree without them, so their presence is checked first.
    ASSERT_NE(expected.find("\"explain\":{\"rank\":1,\"outcome\":\"ranked\""), std::string::npos);
    // The output must be the same with one thread and with four: the answers keep the order of the
    // queries whichever is finished first.
    for (const char* threads : {"1", "4"}) {
        const Outcome run =
            RunProgram(folder, Program,
                       {"match", "--explain", "-f", "jsonl", "-j", threads, "list.txt"}, input);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, expected) << threads;
    }

    // Without -f the format is not jsonl, so the run is refused before any query is answered, even
    // though input is waiting.
    const Outcome refused = RunProgram(folder, Program, {"match", "--explain", "list.txt"}, input);
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "kestrel: --explain needs -f jsonl\n"
                           "Usage: kestrel match [options] LIST [QUERIES]\n"
                           "Try 'kestrel match --help' for more.\n");
}

} // namespace
