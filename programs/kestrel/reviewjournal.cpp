// The review journal on SQLite.
#include "reviewjournal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Keeps the review's answers in an SQLite database that also records which inputs and options it
// was made for. Inspecting or opening for writing compares that record with the caller's identity,
// so answers are not mixed between different reviews. A new journal gets its tables and identity
// rows in one transaction. Afterwards each answer or undo is one transaction that adds a row to
// the events log and changes the answers table, which holds only the answers now standing. Calls
// after an open share the connection in Journal, until CloseJournal ends it.
constexpr const char* Application = "kestrel review";
constexpr const char* Format = "1";

// A prepared statement, finalized when it goes.
struct Statement {
    // Null when the SQL could not be prepared, for example because a table is missing; callers
    // test this through operator bool. Finalizing null does nothing, so the destructor needs no
    // check.
    sqlite3_stmt* s = nullptr;
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &s, nullptr); }
    ~Statement() { sqlite3_finalize(s); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    explicit operator bool() const { return s != nullptr; }
    void Text(int at, const std::string& value) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes during the call. Callers pass temporaries
        // such as Now(), which are gone by the time the statement is stepped.
        sqlite3_bind_text(s, at, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    }
    void Blob(int at, const std::string& value) {
        sqlite3_bind_blob(s, at, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    }
    void Int(int at, int64_t value) { sqlite3_bind_int64(s, at, value); }
    std::string Column(int at) {
        // Read as a blob with its byte count, so that a result holding zero bytes comes back
        // whole. SQLite gives a null pointer for NULL and for a blob of length zero; both become
        // an empty string.
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(s, at));
        return bytes == nullptr
                   ? std::string()
                   : std::string(bytes, static_cast<size_t>(sqlite3_column_bytes(s, at)));
    }
};

// Runs the statements of sql in order and stops at the first that fails. A transaction begun
// earlier in the same text may then still be open, so the caller has to roll back or close the
// connection.
bool Exec(sqlite3* db, const char* sql, std::string& message) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) == SQLITE_OK)
        return true;
    message = error != nullptr ? error : sqlite3_errmsg(db);
    sqlite3_free(error);
    return false;
}

// The time in UTC at a fixed width of 20 characters, so that times compare in order as plain text.
std::string Now() {
    const std::time_t t = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// Packs the certainties into one character each, so that the character at index i belongs to line
// i + 1. Values above 10 count as 10, which becomes ':', the character after '9': 3, 9, 12 gives
// "39:".
std::string CertaintyText(const std::vector<int>& certainties) {
    std::string text;
    for (const int c : certainties)
        text += static_cast<char>('0' + std::min(c, 10));
    return text;
}

// Takes the pointer by reference and sets it to null, so a second call does no harm. Every
// Statement on the connection must be gone first, since sqlite3_close refuses while one is left.
void Close(sqlite3*& db) {
    sqlite3_close(db);
    db = nullptr;
}

// What the journal says it was made for, against `identity`.
JournalStatus Compare(sqlite3* db, const std::string& path, const JournalIdentity& identity,
                      std::string& message) {
    Statement read(db, "SELECT key, value FROM review");
    if (!read) {
        // SQLite reads the file only when the first statement needs it, so a file that is no
        // database is found out here and not at the open. SQLITE_ERROR means a real database
        // without this table or these columns.
        const int code = sqlite3_errcode(db);
        if (code == SQLITE_NOTADB) {
            message = path + ": not an SQLite database";
            return JournalStatus::NotSqlite;
        }
        if (code == SQLITE_ERROR) {
            message = path + ": an SQLite database that is no review journal";
            return JournalStatus::NotJournal;
        }
        message = path + ": cannot read: " + sqlite3_errmsg(db);
        return JournalStatus::Failed;
    }
    // A key that the table lacks leaves its string empty, and so counts as a mismatch below. Rows
    // with other keys, such as library_version, are passed over and do not make a journal differ.
    std::string application, format, list, trial, below, encoding;
    int step = 0;
    while ((step = sqlite3_step(read.s)) == SQLITE_ROW) {
        const std::string key = read.Column(0);
        const std::string value = read.Column(1);
        if (key == "application")
            application = value;
        else if (key == "format")
            format = value;
        else if (key == "list_sha256")
            list = value;
        else if (key == "trial_sha256")
            trial = value;
        else if (key == "below")
            below = value;
        else if (key == "encoding")
            encoding = value;
    }
    if (step != SQLITE_DONE) {
        message = path + ": cannot read: " + sqlite3_errmsg(db);
        return step == SQLITE_NOTADB ? JournalStatus::NotSqlite : JournalStatus::Failed;
    }
    // Application and format are judged before the identity, since the other values mean something
    // only in a journal of this format.
    if (application != Application) {
        message = path + ": an SQLite database that is no review journal";
        return JournalStatus::NotJournal;
    }
    if (format != Format) {
        message = path + ": a review journal of another format (" + format + ")";
        return JournalStatus::NotJournal;
    }
    std::string differs;
    // Collects every difference, so that one message names them all. For options it gives the
    // journal's own value: a journal made with 7 and opened with 5 is reported as made for
    // "--below 7".
    const auto differ = [&](const std::string& what) {
        differs += (differs.empty() ? "" : ", ") + what;
    };
    if (list != identity.listDigest)
        differ("another LIST");
    if (trial != identity.trialDigest)
        differ("another TRIAL");
    if (below != std::to_string(identity.below))
        differ("--below " + below);
    if (encoding != identity.encoding)
        differ("--encoding " + encoding);
    if (!differs.empty()) {
        message = path + ": a journal made for " + differs +
                  "; give another --journal, or the files and options it was made for";
        return JournalStatus::Differs;
    }
    return JournalStatus::Ok;
}

bool Create(sqlite3* db, const JournalIdentity& identity, std::string& message) {
    // The journal mode is set before BEGIN because SQLite cannot switch to WAL inside a
    // transaction. With synchronous=FULL each commit is synced to disk before it returns. The
    // transaction begun here stays open until the COMMIT at the end of Create; on an early return
    // the caller's closing of the connection drops it.
    if (!Exec(db,
              "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; BEGIN IMMEDIATE;"
              "CREATE TABLE review(key TEXT PRIMARY KEY, value TEXT NOT NULL);"
              "CREATE TABLE lines(id INTEGER PRIMARY KEY, certainty INTEGER NOT NULL);"
              "CREATE TABLE answers(id INTEGER PRIMARY KEY, answer TEXT NOT NULL,"
              " result BLOB NOT NULL, session TEXT NOT NULL, sequence INTEGER NOT NULL,"
              " time TEXT NOT NULL);"
              "CREATE TABLE events(sequence INTEGER PRIMARY KEY, kind TEXT NOT NULL,"
              " id INTEGER NOT NULL, answer TEXT, result BLOB, session TEXT NOT NULL,"
              " time TEXT NOT NULL);",
              message))
        return false;
    const std::pair<const char*, std::string> values[] = {
        {"application", Application},
        {"format", Format},
        {"list_sha256", identity.listDigest},
        {"trial_sha256", identity.trialDigest},
        {"below", std::to_string(identity.below)},
        {"encoding", identity.encoding},
        {"library_version", std::to_string(identity.libraryVersion)},
        {"lines", std::to_string(identity.certainties.size())},
        {"certainties", CertaintyText(identity.certainties)},
        {"created", Now()},
    };
    {
        Statement put(db, "INSERT INTO review(key, value) VALUES(?, ?)");
        for (const auto& [key, value] : values) {
            put.Text(1, key);
            put.Text(2, value);
            if (sqlite3_step(put.s) != SQLITE_DONE) {
                message = sqlite3_errmsg(db);
                return false;
            }
            // A stepped statement must be reset before new values can be bound to it.
            sqlite3_reset(put.s);
        }
        Statement line(db, "INSERT INTO lines(id, certainty) VALUES(?, ?)");
        for (size_t i = 0; i < identity.certainties.size(); ++i) {
            // Line ids count from 1, the vector from 0: certainties[0] is stored under id 1.
            line.Int(1, static_cast<int64_t>(i + 1));
            line.Int(2, identity.certainties[i]);
            if (sqlite3_step(line.s) != SQLITE_DONE) {
                message = sqlite3_errmsg(db);
                return false;
            }
            sqlite3_reset(line.s);
        }
    }
    return Exec(db, "COMMIT", message);
}

} // namespace

JournalStatus InspectJournal(const std::string& path, const JournalIdentity& identity,
                             std::string& message) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        // Only a path that does not exist counts as Missing. Other errors, such as a directory
        // that may not be searched, are failures, so that they are not mistaken for leave to
        // create a journal.
        if (errno == ENOENT)
            return JournalStatus::Missing;
        message = path + ": " + std::strerror(errno);
        return JournalStatus::Failed;
    }
    if (!S_ISREG(info.st_mode)) {
        message = path + ": not an SQLite database";
        return JournalStatus::NotSqlite;
    }
    sqlite3* db = nullptr;
    // Read only: a file refused here is left exactly as it was.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        message = path + ": cannot read: " + sqlite3_errmsg(db);
        // SQLite usually hands back a connection even when the open fails. It has to be closed,
        // and only after its error text has been copied into message.
        Close(db);
        return JournalStatus::Failed;
    }
    const JournalStatus status = Compare(db, path, identity, message);
    Close(db);
    return status;
}

JournalStatus OpenJournal(Journal& journal, const std::string& path,
                          const JournalIdentity& identity, bool create, std::string& message) {
    journal.path = path;
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    if (create) {
        // Made anew only where no file is: a file that appeared since it was
        // inspected is not taken over.
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        // Returns without going through fail, which would delete the file that was already there.
        if (fd < 0) {
            message = path + ": cannot write: " + std::strerror(errno);
            return JournalStatus::Failed;
        }
        // The empty file left behind is a valid new database to SQLite, which fills it in Create.
        close(fd);
    }
    // Builds the message before closing, since the error text belongs to the connection. With
    // create set, the file is one this call made, so it is removed together with SQLite's side
    // files and a later attempt can start afresh. An existing journal is never deleted.
    const auto fail = [&](const std::string& why) {
        message = path + ": cannot write: " + why;
        Close(journal.db);
        if (create) {
            unlink(path.c_str());
            unlink((path + "-wal").c_str());
            unlink((path + "-shm").c_str());
            unlink((path + "-journal").c_str());
        }
        return JournalStatus::Failed;
    };
    if (sqlite3_open_v2(path.c_str(), &journal.db, flags, nullptr) != SQLITE_OK)
        return fail(sqlite3_errmsg(journal.db));
    // Waits up to 2000 milliseconds for another connection's lock before a statement fails as
    // busy.
    sqlite3_busy_timeout(journal.db, 2000);
    // When a file is write-protected, SQLite may open it read-only and still report success, so
    // the open alone proves nothing.
    if (sqlite3_db_readonly(journal.db, "main") == 1)
        return fail("the file may not be written");
    std::string why;
    if (create) {
        if (!Create(journal.db, identity, why))
            return fail(why);
    } else {
        // Compared again on this connection, since the file may have changed after it was
        // inspected, and before anything is written to it. Compare has already set the message.
        if (const JournalStatus status = Compare(journal.db, path, identity, message);
            status != JournalStatus::Ok) {
            Close(journal.db);
            return status;
        }
        // The first answer is no time to learn that the file cannot be
        // written: a write lock is taken and given back now.
        if (!Exec(journal.db,
                  "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; BEGIN IMMEDIATE;"
                  " UPDATE review SET value = value WHERE key = 'format'; COMMIT;",
                  why))
            return fail(why);
    }
    return JournalStatus::Ok;
}

// Takes no identity and compares nothing. As SQLite reads the file only on first use, one that is
// no database shows up at the first read, not here.
JournalStatus OpenJournalForReading(Journal& journal, const std::string& path,
                                    std::string& message) {
    journal.path = path;
    if (sqlite3_open_v2(path.c_str(), &journal.db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        message = path + ": cannot read: " + sqlite3_errmsg(journal.db);
        Close(journal.db);
        return JournalStatus::Failed;
    }
    sqlite3_busy_timeout(journal.db, 2000);
    return JournalStatus::Ok;
}

void CloseJournal(Journal& journal) {
    Close(journal.db);
}

// Gives the standing answers in the order they were made, not by line. On false, the vector may
// hold the rows read before the failure.
bool ReadAnswers(Journal& journal, std::vector<JournalAnswer>& answers, std::string& message) {
    answers.clear();
    Statement read(journal.db,
                   "SELECT id, answer, result, session, sequence FROM answers ORDER BY sequence");
    if (!read) {
        message = sqlite3_errmsg(journal.db);
        return false;
    }
    int step = 0;
    while ((step = sqlite3_step(read.s)) == SQLITE_ROW)
        answers.push_back({sqlite3_column_int64(read.s, 0), read.Column(1), read.Column(2),
                           read.Column(3), sqlite3_column_int64(read.s, 4)});
    if (step != SQLITE_DONE) {
        message = sqlite3_errmsg(journal.db);
        return false;
    }
    return true;
}

// Adds the event and the standing answer together or not at all. The id is the primary key of
// answers, so a second answer to the same line fails, and its event is rolled back too; the first
// must be taken back before. On success answer.sequence is filled in for the caller.
bool JournalKeepAnswer(Journal& journal, JournalAnswer& answer, std::string& message) {
    if (!Exec(journal.db, "BEGIN IMMEDIATE", message))
        return false;
    const std::string time = Now();
    bool ok = false;
    {
        Statement event(journal.db, "INSERT INTO events(kind, id, answer, result, session, time)"
                                    " VALUES('answer', ?, ?, ?, ?, ?)");
        Statement put(journal.db, "INSERT INTO answers(id, answer, result, session, sequence, time)"
                                  " VALUES(?, ?, ?, ?, ?, ?)");
        if (event && put) {
            event.Int(1, answer.id);
            event.Text(2, answer.answer);
            event.Blob(3, answer.result);
            event.Text(4, answer.session);
            event.Text(5, time);
            ok = sqlite3_step(event.s) == SQLITE_DONE;
            answer.sequence = sqlite3_last_insert_rowid(journal.db);
            put.Int(1, answer.id);
            put.Text(2, answer.answer);
            put.Blob(3, answer.result);
            put.Text(4, answer.session);
            put.Int(5, answer.sequence);
            put.Text(6, time);
            ok = ok && sqlite3_step(put.s) == SQLITE_DONE;
        }
        // Copied while the statements still exist. They are finalized at the end of this block,
        // before the commit or rollback.
        if (!ok)
            message = sqlite3_errmsg(journal.db);
    }
    std::string ignored;
    if (!ok || !Exec(journal.db, "COMMIT", message)) {
        // The rollback's own error goes into ignored, so that message keeps the reason for the
        // failure. Without the rollback the connection would stay in the transaction and the next
        // BEGIN would fail.
        Exec(journal.db, "ROLLBACK", ignored);
        return false;
    }
    return true;
}

// Removes the standing answer but adds an undo event beside the original one, so the log keeps
// both.
bool JournalTakeBack(Journal& journal, int64_t id, const std::string& session,
                     std::string& message) {
    if (!Exec(journal.db, "BEGIN IMMEDIATE", message))
        return false;
    bool ok = false;
    {
        Statement event(journal.db,
                        "INSERT INTO events(kind, id, session, time) VALUES('undo', ?, ?, ?)");
        Statement drop(journal.db, "DELETE FROM answers WHERE id = ?");
        if (event && drop) {
            event.Int(1, id);
            event.Text(2, session);
            event.Text(3, Now());
            drop.Int(1, id);
            // The count is that of the DELETE, the last statement to change rows. It is 0 when the
            // line has no standing answer; the undo event is then rolled back, so the log holds no
            // undo without an answer to match.
            ok = sqlite3_step(event.s) == SQLITE_DONE && sqlite3_step(drop.s) == SQLITE_DONE &&
                 sqlite3_changes(journal.db) == 1;
        }
        if (!ok)
            message = sqlite3_errmsg(journal.db);
    }
    std::string ignored;
    if (!ok || !Exec(journal.db, "COMMIT", message)) {
        Exec(journal.db, "ROLLBACK", ignored);
        return false;
    }
    return true;
}
