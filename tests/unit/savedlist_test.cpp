// Saved lists: the answers of a list reopened from its file are those of
// the list it was saved from, on every instruction set and threads value;
// a file that is not whole and sound is refused with a status, whatever
// was done to it; the key data check refuses what a crafted file could
// make a match read outside it; saving over a mapped file.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "filemap.h"
#include "heap.h"
#include "instructionsets.h"
#include "kestrel.h"
#include "keys.h"
#include "listformat.h"
#include "listgen.h"
#include "runutil.h"
#include "testutil.h"

namespace {

using namespace runutil;

using namespace listgen;

// Owns one list handle and frees it at the end of the scope, also when an ASSERT leaves the test
// early. Copying is deleted because two owners would free the same handle.
struct Owned {
    KestrelList* list = nullptr;
    Owned() = default;
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() { KestrelListFree(list); }
};

// Returns the list through `made` because gtest's ASSERT macros need a function that returns void.
// A failed ASSERT leaves only this function, so the calling test goes on with whatever list was
// made by then.
void Build(Owned& made, const std::vector<std::string>& names, int16_t maxChoices = 5) {
    ASSERT_EQ(KestrelListNew(maxChoices, &made.list), KestrelStatusOk);
    for (const std::string& name : names)
        ASSERT_EQ(KestrelListAdd(made.list, name.c_str()), KestrelStatusOk);
}

std::vector<unsigned char> Bytes(const std::string& path) {
    const std::string text = ReadFile(path);
    return std::vector<unsigned char>(text.begin(), text.end());
}

std::string Put(const Folder& dir, const std::string& name,
                const std::vector<unsigned char>& bytes) {
    // The string is built from a range, not from a C string, so zero bytes in the file's contents
    // are kept.
    return dir.Write(name, std::string(bytes.begin(), bytes.end()));
}

// Sets the header's checksums as the writer would for the bytes as they
// now are: a crafted file, not a damaged one.
void Reseal(std::vector<unsigned char>& file) {
    // The file must hold at least ListFileHeaderBytes, or the subtraction below wraps around. The
    // header is copied out and back because a byte vector is no ListFileHeader object. Its own
    // checksum comes last, over h as it will be written, and stops short of headerChecksum, which
    // cannot cover itself.
    ListFileHeader h;
    std::memcpy(&h, file.data(), sizeof h);
    h.contentsChecksum =
        Crc32c(0, file.data() + ListFileHeaderBytes, file.size() - ListFileHeaderBytes);
    h.headerChecksum = Crc32c(0, &h, offsetof(ListFileHeader, headerChecksum));
    std::memcpy(file.data(), &h, sizeof h);
}

// Takes the built list's batch answers as the reference and holds two things against them: the
// opened list's batch and its single matches. A difference in either the file or the batch path
// thus shows up. The first mismatch ends the comparison, and `how` tells which instruction set or
// thread setting was in use.
void ExpectSameAnswers(KestrelList* built, KestrelList* opened, const std::vector<std::string>& q,
                       const char* how) {
    ASSERT_EQ(KestrelListCount(opened), KestrelListCount(built));
    for (int32_t i = 0; i < KestrelListCount(built); ++i)
        ASSERT_STREQ(KestrelListItem(opened, i), KestrelListItem(built, i)) << how;
    // These pointers borrow the strings in `q`, which must stay unchanged until the last call
    // below.
    std::vector<const char*> queries;
    for (const std::string& s : q)
        queries.push_back(s.c_str());
    std::vector<KestrelResult> a(q.size()), b(q.size());
    std::vector<int16_t> sa(q.size()), sb(q.size());
    ASSERT_EQ(KestrelMatchMany(built, queries.data(), static_cast<int32_t>(q.size()), a.data(),
                               sa.data()),
              KestrelStatusOk);
    ASSERT_EQ(KestrelMatchMany(opened, queries.data(), static_cast<int32_t>(q.size()), b.data(),
                               sb.data()),
              KestrelStatusOk);
    for (size_t k = 0; k < q.size(); ++k) {
        KestrelResult one;
        ASSERT_EQ(KestrelMatch(opened, queries[k], &one), sa[k]) << how << ": " << q[k];
        ASSERT_EQ(sb[k], sa[k]);
        // Where matching failed, the statuses have already been found equal and the results are
        // not looked at.
        if (sa[k] != KestrelStatusOk)
            continue;
        for (const KestrelResult* r : {&b[k], &one}) {
            ASSERT_EQ(r->certainty, a[k].certainty) << how << ": " << q[k];
            ASSERT_EQ(r->count, a[k].count) << how << ": " << q[k];
            // Only the first `count` slots are compared; nothing is assumed about the rest.
            for (int c = 0; c < a[k].count; ++c) {
                ASSERT_EQ(r->position[c], a[k].position[c]) << how << ": " << q[k];
                ASSERT_STREQ(r->text[c], a[k].text[c]);
            }
        }
    }
    // Explanations of a few entries, as text too.
    for (size_t k = 0; k < q.size(); k += 7) {
        // Wraps the query's number into the list, so short lists work too: query 42 of a 37-name
        // list explains position 5, and a list of one name gets position 0 each time.
        const int32_t position = static_cast<int32_t>(k) % KestrelListCount(built);
        KestrelExplanation x, y;
        if (KestrelExplain(built, queries[k], position, &x) != KestrelStatusOk)
            continue;
        ASSERT_EQ(KestrelExplain(opened, queries[k], position, &y), KestrelStatusOk);
        char tx[8192], ty[8192];
        // The return values are compared before the texts, so a difference in the call's outcome
        // is reported as such.
        ASSERT_EQ(KestrelExplainText(built, &x, tx, sizeof tx),
                  KestrelExplainText(opened, &y, ty, sizeof ty));
        ASSERT_STREQ(tx, ty) << how << ": " << q[k];
    }
}

TEST(SavedList, ReopenedAnswersAsBuiltOnEveryPathAndThreads) {
    Folder dir;
    PathGuard guard;
    for (int size : {1, 37, 1500, 16000}) {
        // Each size has a fixed seed of its own, so a failure can be repeated and the sizes do not
        // share one random sequence.
        Rng rng(0x5A7Eu + static_cast<uint64_t>(size));
        const std::vector<std::string> names = MakeList(rng, size);
        std::vector<std::string> queries;
        for (int k = 0; k < (size > 2000 ? 20 : 60); ++k)
            queries.push_back(MakeQuery(rng, names));
        // Besides the random queries, one is sure to equal an entry and one is nothing but blanks.
        queries.push_back(names[0]);
        queries.push_back("   ");
        Owned built;
        Build(built, names, 7);
        const std::string path = dir.root.string() + "/list-" + std::to_string(size);
        ASSERT_EQ(KestrelListSave(built.list, path.c_str()), KestrelStatusOk);
        for (int32_t threads : {0, 1, 3}) {
            // The 7 equals the maxChoices the list was built with. For threads 0 the options are
            // not passed at all and the open takes the saved value, so the answers must agree
            // either way.
            const KestrelListOptions options{sizeof options, 7, 0, threads};
            Owned opened;
            ASSERT_EQ(
                KestrelListOpen(path.c_str(), threads == 0 ? nullptr : &options, &opened.list),
                KestrelStatusOk);
            // Every instruction set once; threads on the automatic one.
            for (const Variant& v : FastVariants()) {
                if (threads != 0)
                    break;
                // Both lists match on the same forced instruction set, so the comparison isolates
                // the effect of saving and reopening.
                Use(v);
                ExpectSameAnswers(built.list, opened.list, queries, v.name);
            }
            // The loop above leaves its last variant in force. Without this call the automatic
            // choice would go untested and the next size's list would be built on that variant.
            ForceInstructionSet(InstructionSet::Automatic);
            ExpectSameAnswers(built.list, opened.list, queries, "automatic");
        }
    }
}

TEST(SavedList, TheFileIsTheSameWhateverBuiltIt) {
    Folder dir;
    PathGuard guard;
    Rng rng(0xB17Eu);
    const std::vector<std::string> names = MakeList(rng, 900);
    std::string first;
    for (const Variant& v : FastVariants()) {
        Use(v);
        Owned built;
        Build(built, names);
        const std::string path = dir.root.string() + "/" + v.name;
        ASSERT_EQ(KestrelListSave(built.list, path.c_str()), KestrelStatusOk);
        const std::string bytes = ReadFile(path);
        if (first.empty())
            first = bytes;
        // The first variant is compared with itself; the real check starts with the second.
        // Comparing inside EXPECT_TRUE makes a failure print the variant's name instead of two
        // binary files.
        EXPECT_TRUE(bytes == first) << v.name;
        // And a saved list saved again is the same file.
        Owned opened;
        ASSERT_EQ(KestrelListOpen(path.c_str(), nullptr, &opened.list), KestrelStatusOk);
        // The second save goes to another path, so it does not replace the file that `opened` was
        // opened from, and both copies can be compared.
        ASSERT_EQ(KestrelListSave(opened.list, (path + ".again").c_str()), KestrelStatusOk);
        EXPECT_TRUE(ReadFile(path + ".again") == first) << v.name;
    }
}

TEST(SavedList, OptionsOfTheOpenAndAnOpenedListsRules) {
    Folder dir;
    Owned built;
    Build(built,
          {"Smith John", "Smyth Joan", "Smith Jon", "Smithe Johan", "Smit Jan", "Jones Mary"}, 4);
    const std::string path = dir.root.string() + "/list";
    ASSERT_EQ(KestrelListSave(built.list, path.c_str()), KestrelStatusOk);
    KestrelResult r;
    {
        Owned opened;
        ASSERT_EQ(KestrelListOpen(path.c_str(), nullptr, &opened.list), KestrelStatusOk);
        ASSERT_EQ(KestrelMatch(opened.list, "smith jo", &r), KestrelStatusOk);
        KestrelResult b;
        ASSERT_EQ(KestrelMatch(built.list, "smith jo", &b), KestrelStatusOk);
        // The block with maxChoices 2 proves a limit only if the query has more than two results
        // without it.
        ASSERT_GT(b.count, 2);
        EXPECT_EQ(r.count, b.count); // the saved maxChoices
        EXPECT_EQ(KestrelListAdd(opened.list, "New Name"), KestrelStatusListClosed);
        EXPECT_EQ(KestrelListSeal(opened.list), KestrelStatusOk);
    }
    {
        const KestrelListOptions exact{sizeof exact, 0, 0, 0}; // exact matches only
        Owned opened;
        ASSERT_EQ(KestrelListOpen(path.c_str(), &exact, &opened.list), KestrelStatusOk);
        ASSERT_EQ(KestrelMatch(opened.list, "smith jo", &r), KestrelStatusOk);
        EXPECT_EQ(r.count, 0);
    }
    {
        // The 5 is below the six names in the file, and the open must succeed all the same; the 2
        // must replace the saved maxChoices of 4.
        const KestrelListOptions options{sizeof options, 2, 5, 2}; // maxItems is ignored
        Owned opened;
        ASSERT_EQ(KestrelListOpen(path.c_str(), &options, &opened.list), KestrelStatusOk);
        ASSERT_EQ(KestrelMatch(opened.list, "smith jo", &r), KestrelStatusOk);
        EXPECT_EQ(r.count, 2);
    }
    // Each row breaks one rule: the struct's size, then maxChoices below and above its range, then
    // threads below and above its range.
    const KestrelListOptions wrong[] = {
        {8, 0, 0, 0},
        {sizeof(KestrelListOptions), -1, 0, 0},
        {sizeof(KestrelListOptions), KestrelMaxResults + 1, 0, 0},
        {sizeof(KestrelListOptions), 0, 0, -1},
        {sizeof(KestrelListOptions), 0, 0, KestrelMaxThreads + 1},
    };
    for (const KestrelListOptions& options : wrong) {
        // Starting from a non-null pointer shows that a refused open writes null itself, so a
        // caller never keeps an old handle. The pointer is only compared, never followed.
        KestrelList* list = &*reinterpret_cast<KestrelList*>(&r); // any non-null
        EXPECT_EQ(KestrelListOpen(path.c_str(), &options, &list), KestrelStatusFailed);
        EXPECT_EQ(list, nullptr);
    }
    KestrelList* list = nullptr;
    EXPECT_EQ(KestrelListOpen(nullptr, nullptr, &list), KestrelStatusFailed);
    EXPECT_EQ(KestrelListOpen(path.c_str(), nullptr, nullptr), KestrelStatusFailed);
    EXPECT_EQ(KestrelListSave(nullptr, path.c_str()), KestrelStatusFailed);
    EXPECT_EQ(KestrelListSave(built.list, nullptr), KestrelStatusFailed);
    // A list without names cannot be saved, and that counts as a wrong call (Failed), unlike the
    // two paths below that cannot be written (WriteError).
    Owned empty;
    ASSERT_EQ(KestrelListNew(5, &empty.list), KestrelStatusOk);
    EXPECT_EQ(KestrelListSave(empty.list, (dir.root.string() + "/empty").c_str()),
              KestrelStatusFailed);
    EXPECT_EQ(KestrelListSave(built.list, (dir.root.string() + "/no/folder/list").c_str()),
              KestrelStatusWriteError);
    EXPECT_EQ(KestrelListSave(built.list, dir.root.string().c_str()), KestrelStatusWriteError);
    EXPECT_STRNE(KestrelStatusText(KestrelStatusBadListFile), KestrelStatusText(9999));
}

// Every way a file can be wrong, each refused with its status and no list.
TEST(SavedList, DamageTable) {
    Folder dir;
    Rng rng(0xDA3Au);
    const std::vector<std::string> names = MakeList(rng, 300);
    Owned built;
    Build(built, names);
    const std::string good = dir.root.string() + "/good";
    ASSERT_EQ(KestrelListSave(built.list, good.c_str()), KestrelStatusOk);
    const std::vector<unsigned char> file = Bytes(good);
    ListFileHeader h;
    std::memcpy(&h, file.data(), sizeof h);

    // Made after the list is built and saved, so that what they hold is not blamed on the refused
    // opens.
    const LeakCheck leaks;
    auto refused = [&](const std::vector<unsigned char>& bytes, int16_t status,
                       const std::string& what) {
        const std::string path = Put(dir, "bad", bytes);
        // Only a copy of the handle: `built` still owns the list, so the open overwriting `list`
        // with null loses nothing.
        KestrelList* list = built.list; // must come back null
        EXPECT_EQ(KestrelListOpen(path.c_str(), nullptr, &list), status) << what;
        EXPECT_EQ(list, nullptr) << what;
    };
    // Truncated anywhere: at every byte of the header, at a spread of
    // places after it, and short by one.
    for (size_t size = 0; size < file.size(); size += size < 256 ? 1 : 997)
        refused({file.begin(), file.begin() + static_cast<long>(size)},
                size == 0 ? KestrelStatusBadListFile : KestrelStatusBadListFile,
                "truncated to " + std::to_string(size));
    // The loop above tries 0 to 256 one by one, then 1253, 2250 and so on in steps of 997, so it
    // could pass over this size.
    refused({file.begin(), file.end() - 1}, KestrelStatusBadListFile, "short by one");
    std::vector<unsigned char> longer = file;
    longer.push_back(0);
    refused(longer, KestrelStatusBadListFile, "a byte more");
    // Any byte of the header changed, and bytes of every section.
    for (size_t at = 0; at < ListFileHeaderBytes; ++at) {
        // The header is not resealed here, so most bytes end as a damaged file. The two version
        // bytes still give FileVersion, which means the version is judged before the header's
        // checksum: a reader must be able to name a later format even if it cannot check the rest.
        std::vector<unsigned char> changed = file;
        changed[at] ^= 0x20;
        const bool versionByte = at == offsetof(ListFileHeader, formatVersion) ||
                                 at == offsetof(ListFileHeader, formatVersion) + 1;
        const bool orderByte = at >= 8 && at < 12;
        KestrelList* list = built.list;
        const int16_t status = KestrelListOpen(Put(dir, "bad", changed).c_str(), nullptr, &list);
        EXPECT_EQ(status, versionByte ? KestrelStatusFileVersion : KestrelStatusBadListFile)
            << "header byte " << at;
        (void)orderByte;
        EXPECT_EQ(list, nullptr);
    }
    // One flipped bit at the edges and inside of the sections, again without resealing, must be
    // caught by the contents checksum.
    for (uint64_t at : {h.namesAt, h.namesAt + h.namesBytes - 1, h.keysAt + 3, h.dataAt,
                        h.dataAt + h.dataBytes / 2, h.fileBytes - 1}) {
        std::vector<unsigned char> changed = file;
        changed[at] ^= 0x01;
        refused(changed, KestrelStatusBadListFile, "contents byte " + std::to_string(at));
    }
    // A later format, another key layout, the other byte order, each with
    // its header's checksum as a writer would make it.
    std::vector<unsigned char> later = file;
    // From here on the changed files are resealed, so their checksums agree and the refusal has to
    // come from the field itself.
    later[offsetof(ListFileHeader, formatVersion)] = 2;
    Reseal(later);
    refused(later, KestrelStatusFileVersion, "format 2");
    std::vector<unsigned char> layout = file;
    layout[offsetof(ListFileHeader, keyLayout)] ^= 0x40;
    Reseal(layout);
    refused(layout, KestrelStatusFileVersion, "another key layout");
    std::vector<unsigned char> counted = file; // more names than its sections hold
    // The sections keep their sizes, so the count has to be measured against them before anything
    // is read by it.
    const int32_t many = 0x7FFFFFFF;
    std::memcpy(counted.data() + offsetof(ListFileHeader, count), &many, sizeof many);
    Reseal(counted);
    refused(counted, KestrelStatusBadListFile, "a count its sections cannot hold");
    std::vector<unsigned char> swapped = file;
    // Bytes 8 to 11 mark the byte order. Reversed and resealed, they read as a file from a machine
    // of the other order and give FileVersion; a single changed bit there, in the loop above,
    // gives BadListFile.
    std::reverse(swapped.begin() + 8, swapped.begin() + 12);
    Reseal(swapped);
    refused(swapped, KestrelStatusFileVersion, "the other byte order");
    // Not a saved list at all.
    const std::string text = "Smith John\nJones Mary\n";
    refused({text.begin(), text.end()}, KestrelStatusBadListFile, "a names file");
    refused({}, KestrelStatusBadListFile, "empty");
    // A path that cannot be read is told apart from a file with wrong contents, and here too the
    // old handle must be replaced by null.
    KestrelList* list = built.list;
    EXPECT_EQ(KestrelListOpen((dir.root.string() + "/missing").c_str(), nullptr, &list),
              KestrelStatusReadError);
    EXPECT_EQ(KestrelListOpen(dir.root.string().c_str(), nullptr, &list), KestrelStatusReadError);
    EXPECT_EQ(list, nullptr);
    EXPECT_TRUE(leaks.Clean());
}

// A file whose checksums were made for what it holds: any change to a key,
// a name or the key data must leave the open refused or a list that
// matches without reading outside it (the sanitizer builds tell).
TEST(SavedList, CraftedFilesAreRefusedOrHarmless) {
    Folder dir;
    Rng rng(0xC4AFu);
    const std::vector<std::string> names = MakeList(rng, 200);
    Owned built;
    Build(built, names);
    const std::string good = dir.root.string() + "/good";
    ASSERT_EQ(KestrelListSave(built.list, good.c_str()), KestrelStatusOk);
    const std::vector<unsigned char> file = Bytes(good);
    int refusedCount = 0;
    // Starts behind the header, which Reseal rewrites anyway, and moves on by random gaps to reach
    // into each stretch of the file without trying every byte.
    for (size_t at = ListFileHeaderBytes; at < file.size(); at += 1 + rng.Below(150)) {
        std::vector<unsigned char> changed = file;
        changed[at] = static_cast<unsigned char>(rng.Below(256));
        // A draw equal to the old byte would leave the good file, whose acceptance says nothing.
        if (changed[at] == file[at])
            continue;
        Reseal(changed);
        Owned opened;
        const int16_t status =
            KestrelListOpen(Put(dir, "crafted", changed).c_str(), nullptr, &opened.list);
        if (status != KestrelStatusOk) {
            EXPECT_EQ(status, KestrelStatusBadListFile);
            ++refusedCount;
            continue;
        }
        // Some changes leave a list that is valid but different, so the answers are not compared
        // with anything. The matches run only to make reads happen.
        KestrelResult r;
        for (int k = 0; k < 3; ++k)
            KestrelMatch(opened.list, MakeQuery(rng, names).c_str(), &r);
    }
    // Guards the test itself: if each changed file were accepted, the loop above would never have
    // seen a refusal.
    EXPECT_GT(refusedCount, 0);
}

TEST(SavedList, KeySetHoldsOnlyWhatTheBuilderMakes) {
    Rng rng(0x4E75u);
    std::vector<std::string> names = MakeList(rng, 500);
    names.push_back(std::string(70, 'X')); // a long key
    Owned built;
    Build(built, names);
    Folder dir;
    const std::string path = dir.root.string() + "/list";
    ASSERT_EQ(KestrelListSave(built.list, path.c_str()), KestrelStatusOk);
    MappedFile mapped;
    ASSERT_EQ(MapFileForReading(path.c_str(), mapped), FileMapStatus::Ok);
    ListFileHeader h;
    ASSERT_EQ(ReadListFileHeader(mapped.bytes, mapped.size, h), ListFileCheck::Ok);
    // The keys as the file holds them, and a copy of its key data to change.
    std::vector<char*> keys;
    // The keys lie one after another, each ended by a zero byte, and an empty key is just that
    // byte. "AB", empty, "C" becomes "AB", null, "C" with lengths 2, 0, 1. The loop stops by the
    // header's count, not at the section's end. The pointers lead into the mapping, so it must
    // outlive them.
    for (const char* k = reinterpret_cast<const char*>(mapped.bytes + h.keysAt);
         keys.size() < static_cast<size_t>(h.count); k += std::strlen(k) + 1)
        keys.push_back(*k == 0 ? nullptr : const_cast<char*>(k));
    std::vector<uint8_t> lengths;
    for (const char* k : keys)
        lengths.push_back(static_cast<uint8_t>(k == nullptr ? 0 : std::strlen(k)));
    const auto bytes = static_cast<size_t>(h.dataBytes);
    // The copy must start on a 64-byte boundary. An address 16 past one is moved up by 48, and one
    // already on it by 0 thanks to the outer % 64. The shift is at most 63, which the 64 spare
    // bytes cover.
    auto* data = static_cast<unsigned char*>(HeapNew(bytes + 64));
    auto* aligned = data + (64 - reinterpret_cast<uintptr_t>(data) % 64) % 64;
    // Copies the file's key data afresh on each call, so a row's change is tested alone and the
    // mapping is never written to.
    auto check = [&](const std::function<void(KeyData&)>& change) {
        std::memcpy(aligned, mapped.bytes + h.dataAt, bytes);
        change(*reinterpret_cast<KeyData*>(aligned));
        return KeySetHolds(keys.data(), lengths.data(), h.count,
                           reinterpret_cast<const KeyData*>(aligned), bytes);
    };
    // The unchanged copy has to pass, or the refusals below would prove nothing.
    EXPECT_TRUE(check([](KeyData&) {}));
    const struct {
        const char* what;
        std::function<void(KeyData&)> change;
    } changes[] = {
        {"count", [](KeyData& d) { d.count -= 1; }},
        {"an offset", [](KeyData& d) { d.groups32 += 64; }},
        {"a shape's length", [](KeyData& d) { ++const_cast<KeyShape*>(d.Shapes())[3].length; }},
        {"a word past its key's end",
         [](KeyData& d) {
             // Looks for a key of at least two characters, then lets its second word begin where
             // the key ends: with length 10 the word would cover 10 and 11, both outside the key.
             KeyShape* shape = const_cast<KeyShape*>(d.Shapes());
             while (shape->length < 2)
                 ++shape;
             shape->word2Start = shape->length;
             shape->word2Length = 2;
         }},
        {"a blank past its key's end",
         [](KeyData& d) {
             auto& shape = const_cast<KeyShape*>(d.Shapes())[3];
             shape.firstBlank = static_cast<uint8_t>(shape.length + 1);
         }},
        {"an exact slot's item",
         [](KeyData& d) {
             // The table has exactMask + 1 slots, and item 0 means a free one. Items count from 1,
             // so count + 1 is the first number that names no key.
             auto* slots = const_cast<ExactSlot*>(d.At<ExactSlot>(d.exactSlots));
             for (uint32_t s = 0; s <= d.exactMask; ++s)
                 if (slots[s].item != 0)
                     slots[s].item = static_cast<uint16_t>(d.count + 1);
         }},
        {"no free exact slot",
         [](KeyData& d) {
             // Item 1 exists, so a range check on the numbers alone would let this pass; what is
             // broken is that no slot is left free.
             auto* slots = const_cast<ExactSlot*>(d.At<ExactSlot>(d.exactSlots));
             for (uint32_t s = 0; s <= d.exactMask; ++s)
                 if (slots[s].item == 0)
                     slots[s].item = 1;
         }},
        {"a lane's item", [](KeyData& d) { const_cast<Group16*>(d.Groups16())[0].item[2] = 9; }},
        {"a lane's length",
         [](KeyData& d) { const_cast<Group16*>(d.Groups16())[1].lengthIndex[0] = 200; }},
        {"a bit past a key's end",
         [](KeyData& d) { const_cast<Group32*>(d.Groups32())[0].lo[3][1] |= 1u << 31; }},
        {"an unused lane",
         [](KeyData& d) {
             // Whether lane 3 of the last group is in use depends on the number of keys, so both
             // cases are covered. An unused lane (item 0) gets a character bit and a length it
             // must not have; a used one keeps its character and gets length index 99.
             auto& last = const_cast<Group64*>(d.Groups64())[d.groupCount64 - 1];
             last.firstChar[3] |= last.item[3] == 0 ? 1 : 0;
             last.lengthIndex[3] = last.item[3] == 0 ? 1 : 99;
         }},
        {"a lane slot", [](KeyData& d) { const_cast<uint16_t*>(d.LaneSlots())[5] ^= 1; }},
        {"a long key", [](KeyData& d) { const_cast<uint16_t*>(d.LongKeys())[0] = 1; }},
        {"an index bucket",
         [](KeyData& d) {
             // Bucket 100 now starts one past the start of bucket 101, so the starts no longer
             // ascend.
             auto& index = const_cast<PrefixIndex&>(d.HeadIndex());
             index.first[100] = static_cast<uint16_t>(index.first[101] + 1);
         }},
        {"an index entry",
         [](KeyData& d) { const_cast<uint32_t*>(d.RestIndex().Entries())[0] |= 0xFFFFu; }},
    };
    for (const auto& c : changes)
        EXPECT_FALSE(check(c.change)) << c.what;
    // The block is released by the pointer HeapNew gave, not by the aligned one. The mapping goes
    // last, since `keys` points into it.
    HeapRelease(data);
    UnmapFile(mapped);
}

// A 32-bit build refuses a file of more names than its address space
// holds before it reads them; a 64-bit one reads on and finds the
// sections, long enough for them, to hold other texts.
TEST(SavedList, MoreNamesThanTheBuildCanNumberAreRefused) {
    Folder dir;
    Owned built;
    Build(built, {"Smith John", "Jones Mary"});
    const std::string path = dir.root.string() + "/list";
    ASSERT_EQ(KestrelListSave(built.list, path.c_str()), KestrelStatusOk);
    const std::vector<unsigned char> file = Bytes(path);
    ListFileHeader h;
    std::memcpy(&h, file.data(), sizeof h);
    ListFileHeader many = h;
    many.count = KestrelMaxItems32 + 1;
    // Rounds up to a multiple of 64, as the sections' offsets need: 1 and 64 give 64, 65 gives
    // 128.
    auto alignUp = [](uint64_t n) { return (n + 63) / 64 * 64; };
    // Two bytes for each name and one for each key make the sections long enough for the count;
    // otherwise the file would be refused for that, as in DamageTable. Widening to 64 bits first
    // keeps the doubling from overflowing.
    many.namesBytes = 2 * uint64_t{static_cast<uint32_t>(many.count)};
    many.keysBytes = static_cast<uint32_t>(many.count);
    many.keysAt = alignUp(many.namesAt + many.namesBytes);
    many.partsAt = alignUp(many.keysAt + many.keysBytes);
    many.dataAt = alignUp(many.partsAt + many.partsBytes);
    many.fileBytes = many.dataAt + many.dataBytes;
    // The vector starts as zeros, so the names and keys sections hold no real text. The part table
    // and key data are the small file's own, copied to their new offsets.
    std::vector<unsigned char> changed(static_cast<size_t>(many.fileBytes));
    std::memcpy(changed.data(), &many, sizeof many);
    std::memcpy(changed.data() + many.partsAt, file.data() + h.partsAt, h.partsBytes);
    std::memcpy(changed.data() + many.dataAt, file.data() + h.dataAt, h.dataBytes);
    Reseal(changed);
    KestrelList* list = nullptr;
    EXPECT_EQ(KestrelListOpen(Put(dir, "many", changed).c_str(), nullptr, &list),
              sizeof(void*) < 8 ? KestrelStatusTooManyItems : KestrelStatusBadListFile);
    EXPECT_EQ(list, nullptr);
}

TEST(SavedList, SavedOverAMappedFileLeavesOneWholeFile) {
    Folder dir;
    Owned first, second;
    Build(first, {"Smith John", "Jones Mary"});
    Build(second, {"Dupont Marie", "Garcia Lopez Maria", "Kowalski Jan"});
    const std::string path = dir.root.string() + "/list";
    ASSERT_EQ(KestrelListSave(first.list, path.c_str()), KestrelStatusOk);
    Owned opened;
    ASSERT_EQ(KestrelListOpen(path.c_str(), nullptr, &opened.list), KestrelStatusOk);
    // Saves over the path while `opened` still uses the file there. Windows may refuse to replace
    // a file in use; elsewhere the save has to succeed.
    const int16_t saved = KestrelListSave(second.list, path.c_str());
#ifdef _WIN32
    ASSERT_TRUE(saved == KestrelStatusOk || saved == KestrelStatusFileInUse) << saved;
#else
    ASSERT_EQ(saved, KestrelStatusOk);
#endif
    // The list opened before still matches its own names.
    KestrelResult r;
    ASSERT_EQ(KestrelMatch(opened.list, "jones mary", &r), KestrelStatusOk);
    EXPECT_EQ(r.certainty, 10);
    EXPECT_STREQ(r.text[0], "Jones Mary");
    Owned reopened;
    ASSERT_EQ(KestrelListOpen(path.c_str(), nullptr, &reopened.list), KestrelStatusOk);
    // Either the new list's three names or, where the save was refused, the old list's two, but
    // never a mixture. The folder must also hold no leftover second file.
    EXPECT_EQ(KestrelListCount(reopened.list), saved == KestrelStatusOk ? 3 : 2);
    EXPECT_EQ(dir.Names().size(), 1u);
}

TEST(SavedList, OutOfMemoryOnEveryAllocation) {
    Folder dir;
    Owned built;
    Build(built, {"Smith John", "Jones Mary", "Kowalski Jan"});
    ASSERT_EQ(KestrelListSeal(built.list), KestrelStatusOk); // its keys are no leak
    const std::string path = dir.root.string() + "/list";
    for (bool save : {true, false}) {
        // Fails the first allocation, then the second, and so on until a run succeeds. A call that
        // makes four allocations fails for n = 1 to 4 and succeeds at 5, which ends the loop
        // without knowing the number beforehand.
        for (unsigned n = 1;; ++n) {
            const LeakCheck leaks;
            HeapTryFailNth(n);
            Owned opened;
            const int16_t status = save ? KestrelListSave(built.list, path.c_str())
                                        : KestrelListOpen(path.c_str(), nullptr, &opened.list);
            // Zero turns the failing off again and gives the number of allocations tried. Success
            // with `made` at n or more would mean that a failed allocation had been passed over in
            // silence.
            const unsigned made = HeapTryFailNth(0);
            if (status == KestrelStatusOk) {
                EXPECT_LT(made, n);
                break;
            }
            EXPECT_TRUE(status == KestrelStatusFailed || status == KestrelStatusWriteError)
                << n << ": " << status;
            EXPECT_EQ(opened.list, nullptr);
            EXPECT_TRUE(leaks.Clean()) << n << (save ? " save " : " open ") << status;
        }
    }
}

} // namespace

namespace {

// A list of several key sets: the parts' boundaries, the 16-bit item
// numbers and lane slots within each part, the ranking over the whole
// table; reopened with every threads value.
TEST(SavedList, ListsOfSeveralPartsReopenAsBuilt) {
    Folder dir;
    Rng rng(0x9A27u);
    // Two full parts and a third of 1234 names, so there are boundaries between full parts and a
    // part that is not full.
    const std::vector<std::string> names = MakeList(rng, 2 * KestrelMaxItems + 1234);
    std::vector<std::string> queries;
    for (int k = 0; k < 12; ++k)
        queries.push_back(MakeQuery(rng, names));
    queries.push_back(names[KestrelMaxItems]); // the second part's first
    queries.push_back(names.back());
    // maxItems has to make room for the whole list when it is created. The same struct serves the
    // opens below, where only threads changes.
    KestrelListOptions options{sizeof options, 5, static_cast<int32_t>(names.size()), 1};
    Owned built;
    ASSERT_EQ(KestrelListCreate(&options, &built.list), KestrelStatusOk);
    for (const std::string& name : names)
        ASSERT_EQ(KestrelListAdd(built.list, name.c_str()), KestrelStatusOk);
    const std::string path = dir.root.string() + "/large";
    ASSERT_EQ(KestrelListSave(built.list, path.c_str()), KestrelStatusOk);
    for (int32_t threads : {1, 4}) {
        options.threads = threads;
        Owned opened;
        ASSERT_EQ(KestrelListOpen(path.c_str(), &options, &opened.list), KestrelStatusOk);
        ExpectSameAnswers(built.list, opened.list, queries, threads == 1 ? "1 thread" : "4");
    }
    // A part table that does not tile the list is refused, checksums or not.
    std::vector<unsigned char> file = Bytes(path);
    ListFileHeader h;
    std::memcpy(&h, file.data(), sizeof h);
    for (size_t field : {size_t{0}, size_t{4}, size_t{8}}) {
        std::vector<unsigned char> changed = file;
        // Changes one bit in the second part's entry, at offsets 0, 4 and 8 in turn. After
        // resealing, only the check of the part table itself can refuse the file.
        changed[h.partsAt + sizeof(ListFilePart) + field] ^= 0x40;
        Reseal(changed);
        KestrelList* list = nullptr;
        EXPECT_EQ(KestrelListOpen(Put(dir, "parts", changed).c_str(), nullptr, &list),
                  KestrelStatusBadListFile)
            << field;
    }
}

} // namespace
