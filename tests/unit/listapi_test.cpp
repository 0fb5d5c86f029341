// The list API: the same answers as PERFORMMATCH with positions, its
// errors, and running out of memory on every allocation it makes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kestrel.h"
#include "listgen.h"
#include "listutil.h"
#include "outputtrap.h"

namespace {

using namespace listgen;

// Owns a list of the list API.
struct ApiList {
    // Null until a constructor or a test fills it through &list; the destructor may free it while
    // still null.
    KestrelList* list = nullptr;
    ApiList() = default;
    // Leaves the list open, so a test can go on adding. The checks are EXPECT because GoogleTest's
    // ASSERT macros return from the function, which a constructor does not allow.
    explicit ApiList(const std::vector<std::string>& names, int16_t maxChoices = 5) {
        EXPECT_EQ(KestrelListNew(maxChoices, &list), KestrelStatusOk);
        for (const std::string& name : names)
            EXPECT_EQ(KestrelListAdd(list, name.c_str()), KestrelStatusOk);
    }
    // A copy would free the same list a second time.
    ApiList(const ApiList&) = delete;
    ApiList& operator=(const ApiList&) = delete;
    ~ApiList() { KestrelListFree(list); }
};

// Binary mode keeps carriage returns, line feeds and 0x1a bytes exactly as given. An existing file
// of that name is overwritten.
std::string WriteFile(const std::string& name, const std::string& bytes) {
    const std::string path = ::testing::TempDir() + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
}

// Generated lists, matched through both interfaces: the same certainty and
// candidates in the same order, and positions that hold those candidates.
TEST(ListApi, AnswersAsPerformMatchWithPositions) {
    // Declared outside the loops, whose lists are destroyed at the end of each maxChoices turn, so
    // that none is alive when Clean() is asked.
    LeakCheck check;
    OutputTrap trap;
    const int sizes[] = {1, 3, 17, 64, 65, 300, 2000};
    for (size_t l = 0; l < std::size(sizes); ++l) {
        // Each size gets its own seed, so its list does not depend on how many numbers the sizes
        // before it drew.
        Rng rng(0xA91u + l);
        const std::vector<std::string> items = MakeList(rng, sizes[l]);
        for (int16_t maxChoices : {int16_t{-1}, int16_t{1}, int16_t{5}, int16_t{25}}) {
            TestList exports;
            for (const std::string& item : items)
                exports.Add(item.c_str(), maxChoices);
            ApiList api(items, maxChoices);
            for (int n = 0; n < 40; ++n) {
                const std::string query = MakeQuery(rng, items);
                // The exported match may write its "###Perfect match" line. It is trapped and
                // thrown away here, so that the second trap judges the output of the list API
                // alone.
                ASSERT_TRUE(trap.Start());
                const Answer expected = exports.Match(query.c_str());
                trap.Stop();
                trap.Take();
                KestrelResult r;
                // The nonzero fill makes the check of the unused places below mean something: they
                // can only be zero if KestrelMatch cleared them.
                std::memset(&r, 0x5A, sizeof r);
                ASSERT_TRUE(trap.Start());
                const int16_t status = KestrelMatch(api.list, query.c_str(), &r);
                trap.Stop();
                EXPECT_EQ(trap.Take(), "") << "the list API writes nothing";
                const std::string where = "size " + std::to_string(sizes[l]) + ", maxChoices " +
                                          std::to_string(maxChoices) + ", query " + query;
                ASSERT_EQ(status, expected.status) << where;
                if (status != KestrelStatusOk)
                    continue;
                EXPECT_EQ(r.certainty, expected.certainty) << where;
                ASSERT_EQ(r.count, expected.count) << where;
                for (int k = 0; k < r.count; ++k) {
                    EXPECT_EQ(r.text[k], expected.results[static_cast<size_t>(k)]) << where;
                    // Compares pointers, not characters: the result's text must be the list's own
                    // string for that position, so it lives no longer than the list.
                    EXPECT_EQ(KestrelListItem(api.list, r.position[k]), r.text[k]) << where;
                }
                for (int k = r.count; k < KestrelMaxResults; ++k)
                    EXPECT_TRUE(r.position[k] == 0 && r.text[k] == nullptr) << where;
            }
            EXPECT_EQ(KestrelListCount(api.list), exports.Look().itemCount);
        }
    }
    EXPECT_TRUE(check.Clean());
}

TEST(ListApi, MatchManyAnswersAsMatch) {
    Rng rng(0x3A7Eu);
    const std::vector<std::string> items = MakeList(rng, 500);
    ApiList api(items, 7);
    std::vector<std::string> texts;
    // Eight of the 300 queries are blank, spread among real ones: n = 5 is odd and gives three
    // spaces, n = 42 is even and gives the empty string. Each must fail by itself without
    // disturbing its neighbours.
    for (int n = 0; n < 300; ++n)
        texts.push_back(n % 37 == 5 ? std::string(n % 2 ? "   " : "") : MakeQuery(rng, items));
    std::vector<const char*> queries;
    // These pointers lead into the strings of texts, which must not change from here on.
    for (const std::string& t : texts)
        queries.push_back(t.c_str());
    queries[11] = nullptr;
    const auto count = static_cast<int32_t>(queries.size());
    std::vector<KestrelResult> many(queries.size());
    std::vector<int16_t> statuses(queries.size(), -1);
    ASSERT_EQ(KestrelMatchMany(api.list, queries.data(), count, many.data(), statuses.data()),
              KestrelStatusOk);
    for (size_t k = 0; k < queries.size(); ++k) {
        KestrelResult one{};
        EXPECT_EQ(statuses[k], KestrelMatch(api.list, queries[k], &one)) << k;
        if (statuses[k] != KestrelStatusOk)
            one = KestrelResult{}; // a failed query's result is zeroed
        // Compares every byte, so the candidates' text pointers and the unused places must agree
        // too. The pointers can be equal because both calls answer from the same list.
        EXPECT_EQ(std::memcmp(&one, &many[k], sizeof one), 0) << k;
    }
    // With a count of 0 the null arrays are accepted; with a count of 1 each of them is refused,
    // as ErrorsAndNulls shows.
    EXPECT_EQ(KestrelMatchMany(api.list, nullptr, 0, nullptr, nullptr), KestrelStatusOk);
}

TEST(ListApi, BuildingRules) {
    LeakCheck check;
    {
        // Three of the five names are kept. The one of spaces and the empty one are dropped, only
        // spaces are trimmed so the tabs stay, and the 300 characters are cut to 255.
        ApiList api({"  Smith John  ", "   ", "", "\tTab\t", std::string(300, 'x')});
        ASSERT_EQ(KestrelListCount(api.list), 3);
        EXPECT_STREQ(KestrelListItem(api.list, 0), "Smith John");
        EXPECT_STREQ(KestrelListItem(api.list, 1), "\tTab\t");
        EXPECT_EQ(std::strlen(KestrelListItem(api.list, 2)), 255u);
        EXPECT_EQ(KestrelListSeal(api.list), KestrelStatusOk);
        // Sealing a sealed list again is no error, while adding to it is refused and leaves the
        // count as it was.
        EXPECT_EQ(KestrelListSeal(api.list), KestrelStatusOk);
        EXPECT_EQ(KestrelListAdd(api.list, "Jones"), KestrelStatusListClosed);
        EXPECT_EQ(KestrelListCount(api.list), 3);

        // A match seals an open list; an exact match answers one candidate.
        ApiList open({"Smith John", "Smith John"}, 0);
        KestrelResult r{};
        // Case does not count for an exact match. Of the two equal names the first one answers,
        // and it is given even though maxChoices is 0.
        EXPECT_EQ(KestrelMatch(open.list, "smith john", &r), KestrelStatusOk);
        EXPECT_EQ(r.certainty, 10);
        EXPECT_EQ(r.count, 1);
        EXPECT_EQ(r.position[0], 0);
        EXPECT_EQ(KestrelListAdd(open.list, "Jones"), KestrelStatusListClosed);

        // Starts without a list, so that the one made through &full.list is the only one to free.
        ApiList full;
        ASSERT_EQ(KestrelListNew(5, &full.list), KestrelStatusOk);
        for (int i = 0; i < KestrelMaxItems; ++i)
            ASSERT_EQ(KestrelListAdd(full.list, ("N" + std::to_string(i)).c_str()),
                      KestrelStatusOk);
        // The limit counts stored names only. The list is full, so a real name is refused, but a
        // blank one would not be stored and still answers Ok.
        EXPECT_EQ(KestrelListAdd(full.list, "One more"), KestrelStatusTooManyItems);
        EXPECT_EQ(KestrelListAdd(full.list, "  "), KestrelStatusOk); // blank: ignored
        EXPECT_EQ(KestrelListCount(full.list), KestrelMaxItems);
    }
    EXPECT_TRUE(check.Clean());
}

TEST(ListApi, LoadReadsAsInitLoad) {
    LeakCheck check;
    // Lines may end in CR LF, CR or LF, and blank ones are dropped. The 0x1a byte ends the data,
    // so "After the end" is not read and four names remain. The literal is split after \x1a
    // because a hex escape swallows every hex digit that follows, and the A of "After" is one.
    const std::string path =
        WriteFile("listapi-load.txt", "  Smith John \r\nJones Mary\rDe Vries An\n\n \r\nLast"
                                      "\x1a"
                                      "After the end\n");
    KestrelList* list = nullptr;
    ASSERT_EQ(KestrelListLoad(path.c_str(), 5, &list), KestrelStatusOk);
    ASSERT_EQ(KestrelListCount(list), 4);
    EXPECT_STREQ(KestrelListItem(list, 0), "Smith John");
    EXPECT_STREQ(KestrelListItem(list, 2), "De Vries An");
    EXPECT_STREQ(KestrelListItem(list, 3), "Last");
    // A loaded list comes back sealed, unlike one made by KestrelListNew.
    EXPECT_EQ(KestrelListAdd(list, "More"), KestrelStatusListClosed);
    KestrelListFree(list);

    std::string many;
    // The bound is inclusive, which makes one name more than the limit.
    for (int i = 0; i <= KestrelMaxItems; ++i)
        many += "Name " + std::to_string(i) + "\n";
    // In the blank file the only name stands after the 0x1a, so it counts as no data. The file
    // with too many names is refused whole, not cut at the limit.
    const struct {
        std::string path;
        int16_t status;
    } failures[] = {
        {::testing::TempDir() + "listapi-missing.txt", KestrelStatusReadError},
        {::testing::TempDir(), KestrelStatusReadError}, // a directory
        {WriteFile("listapi-blank.txt", "  \r\n\n   \x1aName"), KestrelStatusNoData},
        {WriteFile("listapi-over.txt", many), KestrelStatusTooManyItems},
    };
    for (const auto& f : failures) {
        list = reinterpret_cast<KestrelList*>(&list); // not null before the call
        EXPECT_EQ(KestrelListLoad(f.path.c_str(), 5, &list), f.status) << f.path;
        EXPECT_EQ(list, nullptr) << f.path;
    }
    EXPECT_TRUE(check.Clean());
}

TEST(ListApi, LoadTakesAUtf8FileName) {
    // Written through the system's own form of the name (UTF-16 on
    // Windows), loaded by its UTF-8 bytes; bytes that are no UTF-8 name no
    // file anywhere.
    namespace fs = std::filesystem;
    const fs::path path = fs::path(::testing::TempDir()) / fs::path(u8"listapi-名前.txt");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // it is loaded.
    std::ofstream(path, std::ios::binary) << "Smith John\r\n";
    const std::u8string name = path.u8string();
    KestrelList* list = nullptr;
    ASSERT_EQ(KestrelListLoad(reinterpret_cast<const char*>(name.c_str()), 5, &list),
              KestrelStatusOk);
    ASSERT_EQ(KestrelListCount(list), 1);
    EXPECT_STREQ(KestrelListItem(list, 0), "Smith John");
    KestrelListFree(list);
    fs::remove(path);

    // Cleared first, so that the ENOENT checked below comes from this load.
    errno = 0;
    // 0xE5 opens a three-byte sequence, but the full stop stands where the third byte belongs.
    const std::string invalid = ::testing::TempDir() + "listapi-\xE5\x90.txt";
    EXPECT_EQ(KestrelListLoad(invalid.c_str(), 5, &list), KestrelStatusReadError);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(list, nullptr);
}

TEST(ListApi, ErrorsAndNulls) {
    ApiList api({"Smith John", "Jones Mary"});
    // The vector is spelt out because a bare {} could also mean an ApiList to copy. The result is
    // a real, open list without names, not a null one.
    ApiList empty(std::vector<std::string>{});
    KestrelResult untouched;
    std::memset(&untouched, 0x5A, sizeof untouched);
    const KestrelResult before = untouched;
    const char* queries[] = {"Smith"};
    KestrelResult results[1];
    int16_t statuses[1];
    // The calls run while the table is being filled, in the order written, and the loop below
    // merely compares their statuses. The Match rows share `untouched`, so one comparison after
    // the loop covers them all.
    const struct {
        const char* what;
        int16_t status;
        int16_t expected;
    } cases[] = {
        {"New, null out", KestrelListNew(5, nullptr), KestrelStatusFailed},
        {"Add, null list", KestrelListAdd(nullptr, "x"), KestrelStatusFailed},
        {"Add, null name", KestrelListAdd(empty.list, nullptr), KestrelStatusFailed},
        {"Load, null out", KestrelListLoad("x", 5, nullptr), KestrelStatusFailed},
        {"Seal, null list", KestrelListSeal(nullptr), KestrelStatusFailed},
        {"Match, null list", KestrelMatch(nullptr, "x", &untouched), KestrelStatusFailed},
        {"Match, null result", KestrelMatch(api.list, "x", nullptr), KestrelStatusFailed},
        {"Match, null query", KestrelMatch(api.list, nullptr, &untouched), KestrelStatusEmptyQuery},
        {"Match, empty query", KestrelMatch(api.list, "", &untouched), KestrelStatusEmptyQuery},
        {"Match, spaces", KestrelMatch(api.list, "    ", &untouched), KestrelStatusEmptyQuery},
        {"Match, 256 spaces first",
         KestrelMatch(api.list, (std::string(256, ' ') + "Smith").c_str(), &untouched),
         KestrelStatusEmptyQuery},
        {"Match, no names", KestrelMatch(empty.list, "Smith", &untouched), KestrelStatusFailed},
        {"Many, null list", KestrelMatchMany(nullptr, queries, 1, results, statuses),
         KestrelStatusFailed},
        {"Many, null queries", KestrelMatchMany(api.list, nullptr, 1, results, statuses),
         KestrelStatusFailed},
        {"Many, null results", KestrelMatchMany(api.list, queries, 1, nullptr, statuses),
         KestrelStatusFailed},
        {"Many, null statuses", KestrelMatchMany(api.list, queries, 1, results, nullptr),
         KestrelStatusFailed},
        {"Many, negative count", KestrelMatchMany(api.list, queries, -1, results, statuses),
         KestrelStatusFailed},
        {"Many, no names", KestrelMatchMany(empty.list, queries, 1, results, statuses),
         KestrelStatusFailed},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.status, c.expected) << c.what;
    // A single failed match leaves the caller's result as it was, whereas KestrelMatchMany zeroes
    // the result of a query that fails.
    EXPECT_EQ(std::memcmp(&untouched, &before, sizeof before), 0) << "a failed match wrote";

    // The address serves only as a value that is not null; it is never followed. The call must
    // overwrite it even when the file name is null.
    KestrelList* none = reinterpret_cast<KestrelList*>(&none);
    EXPECT_EQ(KestrelListLoad(nullptr, 5, &none), KestrelStatusFailed);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(KestrelListCount(nullptr), 0);
    EXPECT_EQ(KestrelListItem(nullptr, 0), nullptr);
    EXPECT_EQ(KestrelListItem(api.list, -1), nullptr);
    // Positions count from 0, so with two names 2 is the first one out of range.
    EXPECT_EQ(KestrelListItem(api.list, 2), nullptr);
    KestrelListFree(nullptr);

    const int16_t codes[] = {KestrelStatusOk,         KestrelStatusFailed,
                             KestrelStatusReadError,  KestrelStatusNoData,
                             KestrelStatusListClosed, KestrelStatusTooManyItems,
                             KestrelStatusEmptyQuery};
    std::vector<std::string> texts;
    for (int16_t code : codes) {
        const std::string text = KestrelStatusText(code);
        EXPECT_FALSE(text.empty());
        // texts holds the texts of the codes before this one, so any two codes that share a text
        // are caught.
        EXPECT_EQ(std::count(texts.begin(), texts.end(), text), 0) << text;
        texts.push_back(text);
    }
    EXPECT_STREQ(KestrelStatusText(-7), "Unknown status code.");
}

// Every allocation of every call, made to fail in turn: the call answers
// KestrelStatusFailed, nothing leaks, and a list it was given is as it was.
// Options: their defaults, each field's range, sizes of this and later
// releases, and maxItems as the limit of Add and LoadWith.
TEST(ListApi, OptionsAreCheckedAndLimitTheList) {
    LeakCheck check;
    // The size says which fields the caller knows: too small is refused, larger is accepted. A 0
    // in another field asks for its default, while negative values are refused except for
    // maxChoices. The last two rows depend on the width of a pointer: KestrelMaxItems32 + 1 is
    // refused only where pointers have fewer than 8 bytes.
    const struct {
        const char* what;
        uint32_t size;
        int16_t maxChoices;
        int32_t maxItems;
        int32_t threads;
        int16_t status;
    } cases[] = {
        {"all defaults", sizeof(KestrelListOptions), 0, 0, 0, KestrelStatusOk},
        {"every field", sizeof(KestrelListOptions), 25, 3, KestrelMaxThreads, KestrelStatusOk},
        {"negative maxChoices: exact only", sizeof(KestrelListOptions), -4, 3, 1, KestrelStatusOk},
        {"a later release's size", sizeof(KestrelListOptions) + 40, 5, 3, 2, KestrelStatusOk},
        {"size 0", 0, 5, 3, 1, KestrelStatusFailed},
        {"a size short of the fields", sizeof(KestrelListOptions) - 1, 5, 3, 1,
         KestrelStatusFailed},
        {"negative maxItems", sizeof(KestrelListOptions), 5, -1, 1, KestrelStatusFailed},
        {"negative threads", sizeof(KestrelListOptions), 5, 3, -1, KestrelStatusFailed},
        {"too many threads", sizeof(KestrelListOptions), 5, 3, KestrelMaxThreads + 1,
         KestrelStatusFailed},
        {"beyond a 32-bit address space", sizeof(KestrelListOptions), 5, KestrelMaxItems32 + 1, 1,
         sizeof(void*) < 8 ? KestrelStatusFailed : KestrelStatusOk},
        {"the most names", sizeof(KestrelListOptions), 5,
         sizeof(void*) < 8 ? KestrelMaxItems32 : 2147483647, 1, KestrelStatusOk},
    };
    const std::string path = WriteFile("listapi-options.txt", "Smith John\nJones Mary\nDoe Jane\n");
    for (const auto& c : cases) {
        // A later release's options are longer: its fields past ours are ignored.
        unsigned char bytes[sizeof(KestrelListOptions) + 40];
        // The 40 bytes past the options keep this fill, so code that read them as fields would
        // meet large nonzero values instead of harmless zeros.
        std::memset(bytes, 0x7f, sizeof bytes);
        KestrelListOptions options{};
        options.size = c.size;
        options.maxChoices = c.maxChoices;
        options.maxItems = c.maxItems;
        options.threads = c.threads;
        std::memcpy(bytes, &options, sizeof options);
        const auto* given = reinterpret_cast<const KestrelListOptions*>(bytes);

        // Not null before the call, so that the null expected after a refusal must have been
        // written by it.
        KestrelList* list = reinterpret_cast<KestrelList*>(&options);
        EXPECT_EQ(KestrelListCreate(given, &list), c.status) << c.what;
        KestrelList* loaded = reinterpret_cast<KestrelList*>(&options);
        // The file holds three names, so the rows with a maxItems of 3 just fit.
        EXPECT_EQ(KestrelListLoadWith(path.c_str(), given, &loaded), c.status) << c.what;
        if (c.status != KestrelStatusOk) {
            EXPECT_EQ(list, nullptr) << c.what;
            EXPECT_EQ(loaded, nullptr) << c.what;
            continue;
        }
        for (const char* name : {"Smith John", "Jones Mary", "Doe Jane"})
            EXPECT_EQ(KestrelListAdd(list, name), KestrelStatusOk) << c.what;
        // A maxItems of 3 refuses the fourth name. A 0 stands for the default limit, which is
        // above 3, and so takes it.
        EXPECT_EQ(KestrelListAdd(list, "One more"),
                  c.maxItems == 0 || c.maxItems > 3 ? KestrelStatusOk : KestrelStatusTooManyItems)
            << c.what;
        // The same file loaded without options is the yardstick: for an equal maxChoices, neither
        // maxItems nor the number of threads may change the certainty or the positions.
        KestrelList* plain = nullptr;
        ASSERT_EQ(KestrelListLoad(path.c_str(), c.maxChoices, &plain), KestrelStatusOk);
        KestrelResult r{}, expected{};
        ASSERT_EQ(KestrelMatch(loaded, "s", &r), KestrelStatusOk) << c.what;
        ASSERT_EQ(KestrelMatch(plain, "s", &expected), KestrelStatusOk) << c.what;
        EXPECT_EQ(r.certainty, expected.certainty) << c.what;
        EXPECT_EQ(std::vector<int32_t>(r.position, r.position + r.count),
                  std::vector<int32_t>(expected.position, expected.position + expected.count))
            << c.what;
        KestrelListFree(plain);
        KestrelListFree(list);
        KestrelListFree(loaded);
    }

    // A file of more names than maxItems is refused whole.
    KestrelListOptions two{sizeof two, 5, 2, 0};
    KestrelList* list = nullptr;
    // Three names against a maxItems of 2.
    EXPECT_EQ(KestrelListLoadWith(path.c_str(), &two, &list), KestrelStatusTooManyItems);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(KestrelListCreate(nullptr, &list), KestrelStatusFailed);
    EXPECT_EQ(KestrelListCreate(&two, nullptr), KestrelStatusFailed);
    EXPECT_EQ(KestrelListLoadWith(path.c_str(), nullptr, &list), KestrelStatusFailed);
    EXPECT_EQ(KestrelListLoadWith(nullptr, &two, &list), KestrelStatusFailed);
    EXPECT_EQ(KestrelListLoadWith(path.c_str(), &two, nullptr), KestrelStatusFailed);
    EXPECT_TRUE(check.Clean());
}

// The n-th allocation fails, with n counted up until the operation succeeds, so every allocation
// gets its turn. An operation that makes three fails at n = 1, 2 and 3 and succeeds at 4, when
// only three were tried. Each turn builds its list anew, because the turn before has changed and
// freed it.
TEST(ListApi, OutOfMemoryOnEveryAllocation) {
    std::vector<std::string> names;
    for (int i = 0; i < 150; ++i)
        names.push_back("Name " + std::to_string(i) + (i % 3 ? " Smith" : " de Jong Anna"));
    std::string file;
    for (const std::string& n : names)
        file += n + "\n";
    const std::string path = WriteFile("listapi-oom.txt", file);

    // Each operation answers its status; `list` is what it works on (null
    // when it makes one of its own), and it leaves a list to free in `made`.
    using Operation = int16_t (*)(KestrelList * list, KestrelList * *made);
    const struct {
        const char* what;
        bool needsList; // an open list of the names, made before the fault
        // Looked at only when needsList is set. Sealing beforehand keeps the allocations of the
        // sealing out of the count; the rows on open lists have them inside it.
        bool sealed;
        Operation run;
    } operations[] = {
        {"New", false, false,
         [](KestrelList*, KestrelList** made) { return KestrelListNew(5, made); }},
        {"Load", false, false,
         [](KestrelList*, KestrelList** made) {
             // The path is built again here because a lambda that captures a variable cannot
             // become a plain function pointer like Operation.
             return KestrelListLoad((::testing::TempDir() + "listapi-oom.txt").c_str(), 5, made);
         }},
        {"Create", false, false,
         [](KestrelList*, KestrelList** made) {
             // Asks for more names than KestrelMaxItems and for four threads, neither of which
             // KestrelListNew has a parameter for.
             const KestrelListOptions options{sizeof options, 5, 100000, 4};
             return KestrelListCreate(&options, made);
         }},
        {"LoadWith", false, false,
         [](KestrelList*, KestrelList** made) {
             const KestrelListOptions options{sizeof options, 5, 100000, 4};
             return KestrelListLoadWith((::testing::TempDir() + "listapi-oom.txt").c_str(),
                                        &options, made);
         }},
        {"Add past the growth", true, false,
         [](KestrelList* list, KestrelList**) { return KestrelListAdd(list, "One more name"); }},
        {"Seal", true, false,
         [](KestrelList* list, KestrelList**) { return KestrelListSeal(list); }},
        {"Match", true, true,
         [](KestrelList* list, KestrelList**) {
             KestrelResult r;
             return KestrelMatch(list, "Smith John", &r);
         }},
        {"Match of an open list", true, false,
         [](KestrelList* list, KestrelList**) {
             KestrelResult r;
             return KestrelMatch(list, "Smith John", &r);
         }},
        {"Explain", true, true,
         [](KestrelList* list, KestrelList**) {
             KestrelExplanation e;
             return KestrelExplain(list, "Smith John", 3, &e);
         }},
        {"Explain of an open list", true, false,
         [](KestrelList* list, KestrelList**) {
             KestrelExplanation e;
             return KestrelExplain(list, "Smith John", 3, &e);
         }},
        {"MatchMany", true, true,
         [](KestrelList* list, KestrelList**) {
             const char* q[] = {"Smith John", "JANSEN"};
             KestrelResult r[2];
             int16_t s[2];
             return KestrelMatchMany(list, q, 2, r, s);
         }},
    };
    for (const auto& op : operations) {
        bool succeeded = false;
        for (unsigned n = 1; !succeeded && n < 400; ++n) {
            // A fresh check for each turn ties a leak to the allocation that failed.
            LeakCheck check;
            KestrelList* list = nullptr;
            if (op.needsList) {
                ASSERT_EQ(KestrelListNew(5, &list), KestrelStatusOk);
                // Matched exactly after a failure, to show that the list still works. It is stored
                // first, at position 0.
                ASSERT_EQ(KestrelListAdd(list, "Zyx Exact"), KestrelStatusOk);
                // 127 names after "Zyx Exact" make 128, so the next Add has to grow the room and
                // thereby allocate.
                for (size_t i = 1; i < 128; ++i) // the items' room is full
                    ASSERT_EQ(KestrelListAdd(list, names[i].c_str()), KestrelStatusOk);
                if (op.sealed) {
                    ASSERT_EQ(KestrelListSeal(list), KestrelStatusOk);
                }
            }
            // Counted with the list already built. A block that a failed call left attached to the
            // list shows up against this number, but not in the final leak check, since freeing
            // the list could release it too.
            const size_t afterBuild = HeapLiveCount();
            KestrelList* made = nullptr;
            // Armed only after the list is built, so the count covers the operation alone.
            HeapTryFailNth(n);
            const int16_t status = op.run(list, &made);
            // Passing 0 switches the fault off before the checks below allocate anything, and
            // answers how many allocations were tried.
            const unsigned tries = HeapTryFailNth(0);
            succeeded = status == KestrelStatusOk;
            if (!succeeded) {
                EXPECT_EQ(status, KestrelStatusFailed) << op.what << ", allocation " << n;
                EXPECT_EQ(made, nullptr) << op.what;
                EXPECT_EQ(HeapLiveCount(), afterBuild) << op.what << ", allocation " << n;
                if (list != nullptr) {
                    // As it was: open lists still take names, and match as before.
                    EXPECT_EQ(KestrelListCount(list), 128) << op.what;
                    // For a list still open this match also seals it, so it shows that the sealing
                    // which failed before can be done again.
                    KestrelResult r{};
                    EXPECT_EQ(KestrelMatch(list, "Zyx Exact", &r), KestrelStatusOk);
                    EXPECT_EQ(r.certainty, 10) << op.what;
                }
            } else {
                // A success although an allocation failed would mean that the call hid the failure
                // from its caller.
                EXPECT_GT(n, tries) << op.what; // only when no allocation failed
            }
            KestrelListFree(list);
            // At most one of the two is not null: an operation makes its own list or works on the
            // given one.
            KestrelListFree(made);
            EXPECT_TRUE(check.Clean()) << op.what << ", allocation " << n;
        }
        // Fails when 399 turns pass without a success; the bound keeps a call that never succeeds
        // from looping forever.
        EXPECT_TRUE(succeeded) << op.what;
    }
}

} // namespace
