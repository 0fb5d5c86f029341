// The journal of a review: an SQLite database that holds every answer and
// undo once it is committed with synchronous=FULL, so that what the page
// showed as saved survives a crash, and a restart resumes where the review
// stood.  It records what it was made for (the digests of LIST and TRIAL,
// --below, the encoding, the library's version and each line's certainty)
// and refuses to serve other files.
//
// Tables:
//   review(key TEXT PRIMARY KEY, value TEXT)   what it was made for:
//     application = "kestrel review", format = "1", list_sha256,
//     trial_sha256, below, encoding, library_version, lines
//   lines(id INTEGER PRIMARY KEY, certainty INTEGER)   each TRIAL line
//   answers(id INTEGER PRIMARY KEY, answer TEXT, result BLOB, session TEXT,
//           sequence INTEGER, time TEXT)   the answers standing
//   events(sequence INTEGER PRIMARY KEY, kind TEXT, id INTEGER, answer TEXT,
//          result BLOB, session TEXT, time TEXT)   every answer and undo
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct sqlite3;

struct JournalIdentity {
    std::string listDigest;
    std::string trialDigest;
    int below = 8;
    std::string encoding; // "latin-1" or "utf-8"
    int64_t libraryVersion = 0;
    std::vector<int> certainties; // per TRIAL line
};

struct JournalAnswer {
    int64_t id = 0; // the question, its line from 1
    std::string answer;
    std::string result;
    std::string session;
    int64_t sequence = 0;
};

enum class JournalStatus {
    Ok,
    Missing,    // no file of that name
    NotSqlite,  // a file that is not an SQLite database
    NotJournal, // an SQLite database that is no review journal
    Differs,    // a journal made for other files or options: `message` says what
    Failed,     // cannot be read, made or written: `message` says why
};

struct Journal {
    sqlite3* db = nullptr;
    std::string path;
};

// Looks at the journal `path` without changing a byte of it.  Ok when it
// is a review journal made for `identity`.
JournalStatus InspectJournal(const std::string& path, const JournalIdentity& identity,
                             std::string& message);

// Opens the journal inspected as Ok, or makes a new one for `identity`
// when it was Missing, and makes sure it can be written.  On failure a
// journal made here is removed.
JournalStatus OpenJournal(Journal& journal, const std::string& path,
                          const JournalIdentity& identity, bool create, std::string& message);

// Opens a journal inspected as Ok only to read it.
JournalStatus OpenJournalForReading(Journal& journal, const std::string& path,
                                    std::string& message);

void CloseJournal(Journal& journal);

// The answers standing, in the order they were given.
bool ReadAnswers(Journal& journal, std::vector<JournalAnswer>& answers, std::string& message);

// Commits one answer, durably, and gives it its sequence number; false
// when it could not be (then nothing of it is kept).
bool JournalKeepAnswer(Journal& journal, JournalAnswer& answer, std::string& message);

// Commits the undo of question `id`'s answer by `session`.
bool JournalTakeBack(Journal& journal, int64_t id, const std::string& session,
                     std::string& message);
