// kestrel review, from the command line to the last answer.
#include "review.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "kestrel.h"
#include "messages.h"
#include "outputfile.h"
#include "outputpath.h"
#include "reviewhttp.h"
#include "reviewjournal.h"
#include "reviewoptions.h"
#include "reviewquestions.h"
#include "reviewserver.h"
#include "sha256.h"
#include "shownname.h"
#include "system.h"
#include "trialfile.h"

namespace {

// Candidates per question, as kestrun asks.
constexpr int16_t Candidates = 5;

int ReviewUsage(const std::string& message) {
    Say(message);
    Show(StandardError, std::string(ReviewUsageLine) + "Try 'kestrel review --help' for more.\n");
    return ExitUsage;
}

bool ReadWhole(const std::string& path, std::string& bytes, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // The stream need not set errno when it fails to open, so a zero is reported as a missing
        // file.
        error = std::strerror(errno != 0 ? errno : ENOENT);
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    // An empty file is no error here: inserting nothing marks only `text` as failed, and `bytes`
    // comes out empty. TrialLines then tells that case apart.
    if (in.bad()) {
        error = "read error";
        return false;
    }
    bytes = text.str();
    return true;
}

// The lines of TRIAL, read by kestrun's reader from the bytes already read.
enum class TrialRead { Ok, Empty, Failed };
TrialRead TrialLines(const std::string& bytes, std::vector<std::string>& lines) {
    lines.clear();
    // Taken out before fmemopen, which may refuse a size of zero.
    if (bytes.empty())
        return TrialRead::Empty;
    // The stream reads straight from `bytes`, so the string must outlive it. The cast is harmless
    // to the const string because mode "rb" never writes.
    std::FILE* stream = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
    if (stream == nullptr)
        return TrialRead::Failed;
    TrialFile trial{};
    StartTrialFile(trial, stream);
    if (TrialFileAtEnd(trial)) {
        CloseTrialFile(trial);
        return TrialRead::Empty;
    }
    char line[TrialLineMax + 1];
    // The end was tested above, so there is at least one line to read, and the test at the bottom
    // stops before a read past the last one.
    do {
        if (!ReadTrialLine(trial, line)) {
            CloseTrialFile(trial);
            return TrialRead::Failed;
        }
        lines.emplace_back(line); // as kestrun passes it on: up to a NUL byte
    } while (!TrialFileAtEnd(trial));
    // Asked before the close, while the stream is still there; an end of data caused by a read
    // error would otherwise pass for a complete file.
    const bool failed = TrialFileFailed(trial);
    CloseTrialFile(trial);
    return failed ? TrialRead::Failed : TrialRead::Ok;
}

// Every line matched before anything is served, on the cores the process
// may use, each thread on a chunk of the lines; false when the list
// cannot match (out of memory).
bool MatchAll(KestrelList* list, const std::vector<std::string>& queries,
              std::vector<KestrelResult>& results, std::vector<int16_t>& statuses) {
    // These pointers go into the strings of `queries`, which must stay unchanged until the last
    // thread is joined.
    std::vector<const char*> texts;
    texts.reserve(queries.size());
    for (const std::string& query : queries)
        texts.push_back(query.c_str());
    const size_t count = texts.size();
    // Chunks of at least 64 lines: fewer are not worth a thread.
    const size_t threads = std::clamp<size_t>(
        std::min<size_t>(static_cast<size_t>(CoresAvailable()), (count + 63) / 64), 1, 64);
    // Rounded up so that the chunks cover every line: 130 lines on enough cores make 3 threads
    // with chunks of 44, 44 and 42.
    const size_t chunk = (count + threads - 1) / threads;
    std::atomic<bool> failed{false};
    // Each call works on its own slice of `results` and `statuses`, so the threads need no lock;
    // they share only the atomic flag. The inner min keeps the unsigned subtraction from wrapping
    // if a slice began past the end.
    const auto match = [&](size_t first) {
        const size_t n = std::min(chunk, count - std::min(first, count));
        if (n > 0 &&
            KestrelMatchMany(list, texts.data() + first, static_cast<int32_t>(n),
                             results.data() + first, statuses.data() + first) != KestrelStatusOk)
            failed = true;
    };
    std::vector<std::thread> workers;
    for (size_t t = 1; t < threads; ++t) {
        try {
            workers.emplace_back(match, t * chunk);
        } catch (const std::system_error&) {
            match(t * chunk); // no thread to be had: this one does it
        }
    }
    // The calling thread takes the first chunk itself, so a single chunk starts no thread at all.
    match(0);
    // The joins must come before the return: the threads use locals of this function by reference,
    // and `failed` is final only after the last of them.
    for (std::thread& worker : workers)
        worker.join();
    return !failed;
}

bool SamePath(const std::string& a, const std::string& b) {
    // weakly_canonical resolves as much of a path as exists and tidies the rest, so names of files
    // not made yet can be compared: "x/../out" and "out" are the same.
    std::error_code error;
    const auto one = std::filesystem::weakly_canonical(std::filesystem::absolute(a, error), error);
    const auto two = std::filesystem::weakly_canonical(std::filesystem::absolute(b, error), error);
    return !error && one == two;
}

// Writes the result file beside its final name and renames it into place,
// the file and its folder flushed to the disk.
bool WriteResultFile(const std::string& path, const std::string& bytes, std::string& error) {
    OutputTarget target;
    if (!OpenOutputFile(target, path, error))
        return false;
    int code = 0;
    if (!WriteAll(target.fd, bytes.data(), bytes.size(), code)) {
        error = std::strerror(code);
        AbandonOutput(target);
        return false;
    }
    // Taken before the commit, so that flushing the folder does not depend on what CommitOutput
    // leaves in `target`.
    const std::string finalPath = target.finalPath;
    if (!CommitOutput(target, error))
        return false;
    // The rename is an entry in the folder, and flushing the file alone does not secure it against
    // a power cut. A folder that cannot be opened is passed over, because the result is already in
    // place by then.
    const int folder = open(FolderOf(finalPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return true;
}

// The output's folder is tried at start, so that a whole review never
// ends on a result that cannot be written.
bool OutputWritable(const std::string& path, std::string& error) {
    // Opens the target by the same call as WriteResultFile and then gives it up, so what would
    // stop the opening later is told now.
    OutputTarget target;
    if (!OpenOutputFile(target, path, error))
        return false;
    AbandonOutput(target);
    return true;
}

std::string EncodingName(TextEncoding encoding) {
    return encoding == TextEncoding::Latin1 ? "latin-1" : "utf-8";
}

// Without brackets the colons of an IPv6 address would run into the port of the URL: "::1" becomes
// "[::1]".
std::string Bracketed(const std::string& host) {
    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

// Everything a review starts from: the options, the list, the lines matched.
struct Start {
    ReviewOptions options;
    KestrelList* list = nullptr;
    std::vector<ReviewLine> lines;
    TextEncoding encoding = TextEncoding::Utf8;
    JournalIdentity identity;
    // The list is owned here and lent to the service as a plain pointer, so it has to live as long
    // as the service does. Start is handed on by reference only, since a copy would free the same
    // list twice.
    ~Start() { KestrelListFree(list); }
};

// Reads and matches the files; 0, or the exit code with the message said.
int Prepare(Start& start) {
    const ReviewOptions& o = start.options;
    MatchOptions load;
    load.list = o.list;
    load.top = Candidates;
    start.list = LoadListOrSay(load);
    if (start.list == nullptr)
        return ExitFailed;
    std::string listBytes, trialBytes, error;
    // The list is already loaded at this point; its raw bytes are read as well for the digest and
    // for the guess at the encoding.
    if (!ReadWhole(o.list, listBytes, error)) {
        Say(o.list + ": cannot read: " + error);
        return ExitFailed;
    }
    if (!ReadWhole(o.trial, trialBytes, error)) {
        Say(o.trial + ": cannot read: " + error);
        return ExitFailed;
    }
    std::vector<std::string> queries;
    switch (TrialLines(trialBytes, queries)) {
    case TrialRead::Empty:
        Say(o.trial + ": the trial file holds no lines");
        return ExitFailed;
    case TrialRead::Failed:
        Say(o.trial + ": cannot read");
        return ExitFailed;
    case TrialRead::Ok:
        break;
    }
    std::vector<KestrelResult> results(queries.size());
    // Every status starts as failed, so a line that the matching did not reach cannot pass for a
    // matched one.
    std::vector<int16_t> statuses(queries.size(), KestrelStatusFailed);
    if (!MatchAll(start.list, queries, results, statuses)) {
        Say("out of memory");
        return ExitFailed;
    }
    // The first line that cannot be used ends the run, before the journal or the output is
    // touched. Messages count lines from 1.
    for (size_t i = 0; i < queries.size(); ++i) {
        if (statuses[i] == KestrelStatusEmptyQuery) {
            Say(o.trial + ": TRIAL line " + std::to_string(i + 1) +
                " is empty or only spaces, which is no query (kestrun would stop there)");
            return ExitFailed;
        }
        if (statuses[i] != KestrelStatusOk) {
            Say(o.trial + ": line " + std::to_string(i + 1) + ": " +
                KestrelStatusText(statuses[i]));
            return ExitFailed;
        }
        const KestrelResult& result = results[i];
        ReviewLine line;
        line.query = queries[i];
        line.certainty = result.certainty;
        // Positions and names are filled in step, because QuestionJson takes entry k of both as
        // one candidate.
        for (int k = 0; k < result.count; ++k) {
            line.positions.push_back(result.position[k]);
            line.names.emplace_back(result.text[k]);
        }
        start.lines.push_back(std::move(line));
    }
    switch (o.encoding) {
    case ReviewEncoding::Latin1:
        start.encoding = TextEncoding::Latin1;
        break;
    case ReviewEncoding::Utf8:
        start.encoding = TextEncoding::Utf8;
        break;
    case ReviewEncoding::FromFiles:
        // One invalid sequence in either file makes both Latin-1, such as the single byte E9
        // followed by a space. Files of plain ASCII count as UTF-8.
        start.encoding = IsValidUtf8(listBytes) && IsValidUtf8(trialBytes) ? TextEncoding::Utf8
                                                                           : TextEncoding::Latin1;
        break;
    }
    // The identity ties a journal to this input. The digests are taken over the raw bytes, so even
    // a changed line end makes another identity.
    start.identity.listDigest = Sha256Hex(listBytes);
    start.identity.trialDigest = Sha256Hex(trialBytes);
    start.identity.below = o.below;
    start.identity.encoding = EncodingName(start.encoding);
    start.identity.libraryVersion = KestrelVersion();
    for (const ReviewLine& line : start.lines)
        start.identity.certainties.push_back(line.certainty);
    return 0;
}

// A journal that belongs to other input is a mistake in the command; the other failures count as
// failures of the run.
int JournalExit(JournalStatus status) {
    return status == JournalStatus::Differs ? ExitUsage : ExitFailed;
}

// The journal's answers into the state.
bool Resume(Journal& journal, ReviewState& state) {
    // Puts the saved answers back one by one, each checked against the state as it stands after
    // those before it. Anything but Ok ends the resume, a second answer to the same question
    // included. StartReview must have run on `state` first.
    std::vector<JournalAnswer> answers;
    std::string error;
    if (!ReadAnswers(journal, answers, error)) {
        Say(journal.path + ": cannot read: " + error);
        return false;
    }
    for (const JournalAnswer& a : answers) {
        // The result kept is the one the operator saw saved, whatever a
        // later library would make of the answer.
        const int line = QuestionLine(state, a.id);
        std::string ignored;
        AnswerKind kind = AnswerKind::First;
        if (line < 0 || CheckAnswer(state, line, a.answer, ignored, kind) != AnswerCheck::Ok) {
            Say(journal.path + ": the answer to line " + std::to_string(a.id) +
                " does not fit the trial file");
            return false;
        }
        KeepAnswer(state, line, a.answer, a.result, kind, a.session, a.sequence);
    }
    return true;
}

// Prints the table from the journal alone: nothing is served and no result file is written. Needs
// the identity from Prepare. A missing journal is an error here, whereas a normal run creates one.
int Report(Start& start) {
    std::string message;
    const JournalStatus status = InspectJournal(start.options.journal, start.identity, message);
    if (status == JournalStatus::Missing) {
        Say(start.options.journal + ": no such journal");
        return ExitFailed;
    }
    if (status != JournalStatus::Ok) {
        Say(message);
        return JournalExit(status);
    }
    Journal journal;
    if (const JournalStatus opened = OpenJournalForReading(journal, start.options.journal, message);
        opened != JournalStatus::Ok) {
        Say(message);
        return ExitFailed;
    }
    ReviewState state;
    StartReview(state, start.lines, start.options.below, start.encoding, start.options.hold);
    const bool resumed = Resume(journal, state);
    // Closed before the outcome is looked at, so both ways out leave it closed.
    CloseJournal(journal);
    if (!resumed)
        return ExitFailed;
    return Show(StandardOutput, ReportTable(MakeReport(state), start.options.below)) ? ExitOk
                                                                                     : ExitFailed;
}

} // namespace

int RunReview(const std::vector<std::string>& args) {
    const ReviewCommandLine line = ParseReviewCommandLine(args);
    switch (line.command) {
    case ReviewCommand::UsageError:
        return ReviewUsage(line.error);
    case ReviewCommand::Help:
        return Show(StandardOutput, ReviewHelpText()) ? ExitOk : ExitFailed;
    case ReviewCommand::Version:
        return Show(StandardOutput, VersionText()) ? ExitOk : ExitFailed;
    case ReviewCommand::Run:
        break;
    }
    // Declared before the service and the server, and so destroyed after them: the service uses
    // its list, and `o` and the writeResult function refer to its options.
    Start start;
    start.options = line.options;
    const ReviewOptions& o = start.options;

    bool loopback = false, wildcard = false, v6 = false;
    if (!ParseBindAddress(o.bind, loopback, wildcard, v6))
        return ReviewUsage("--bind: an IP address or localhost, not '" + o.bind + "'");
    // A wildcard address is no name a browser could send, so without --host only the loopback
    // names would be accepted.
    if (wildcard && o.hosts.empty())
        return ReviewUsage("--bind " + o.bind +
                           " serves every address: name the server with --host");
    // The answer is the index of the input that would be overwritten, 0 for the list and 1 for the
    // trial file, or negative for none.
    if (const int input = OutputIsInput(o.output, {o.list, o.trial}); input >= 0)
        return ReviewUsage(o.output + ": the result file would replace the " +
                           (input == 0 ? "list " + o.list : "trial file " + o.trial));
    if (const int input = OutputIsInput(o.journal, {o.list, o.trial}); input >= 0)
        return ReviewUsage(o.journal + ": the journal would replace the " +
                           (input == 0 ? "list " + o.list : "trial file " + o.trial));
    // The paths are compared by name as well, which works while neither file exists yet.
    if (OutputIsInput(o.output, {o.journal}) >= 0 || SamePath(o.output, o.journal))
        return ReviewUsage(o.output + ": the result file would replace the journal");

    if (const int code = Prepare(start); code != 0)
        return code;
    if (o.report)
        return Report(start);

    std::string message;
    // A journal of other input is refused before anything is created. Missing is only remembered
    // here; the new journal is made further down.
    const JournalStatus found = InspectJournal(o.journal, start.identity, message);
    if (found != JournalStatus::Ok && found != JournalStatus::Missing) {
        Say(message);
        return JournalExit(found);
    }
    if (!OutputWritable(o.output, message)) {
        Say(o.output + ": cannot write: " + message);
        return ExitFailed;
    }
    InstallInterruptHandlers();

    ReviewService service;
    // The lines move into the state, so `start.lines` must not be used from here on. The
    // certainties in the identity were copied before.
    StartReview(service.state, std::move(start.lines), o.below, start.encoding, o.hold);
    // One slot per line for the question's JSON, empty until QuestionJson fills it. Sized after
    // StartReview, which brings the lines, and not resized later, since references to the slots
    // are handed out.
    service.questions.resize(service.state.lines.size());
    service.list = start.list;
    service.stay = o.stay;
    const auto started = std::chrono::steady_clock::now();
    // Seconds on a steady clock, so a change of the system time neither ends nor prolongs a hold.
    service.now = [started] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    // The path goes in front of the error here, so that Complete can keep the text as the failure
    // that is said at the end.
    service.writeResult = [&o](const std::string& bytes, std::string& error) {
        if (WriteResultFile(o.output, bytes, error))
            return true;
        error = o.output + ": cannot write: " + error;
        return false;
    };

    Journal journal;
    const auto closeJournal = [&journal] { CloseJournal(journal); };
    // An existing journal is read back before the port is opened, so the first request already
    // sees the earlier answers.
    if (found == JournalStatus::Ok) {
        if (const JournalStatus opened =
                OpenJournal(journal, o.journal, start.identity, false, message);
            opened != JournalStatus::Ok) {
            Say(message);
            return JournalExit(opened);
        }
        if (!Resume(journal, service.state)) {
            closeJournal();
            return ExitFailed;
        }
    }

    ReviewServer server;
    // With every question answered and no --stay there is nothing to serve, and no port is taken.
    const bool serve = !ReviewDone(service.state) || o.stay;
    if (serve && !ListenForReview(server, o.bind, o.port, message)) {
        Say(message);
        closeJournal();
        return ExitFailed;
    }
    // Created only once the port is held: a start that fails on a busy port leaves no new journal
    // behind.
    if (found == JournalStatus::Missing) {
        if (const JournalStatus made =
                OpenJournal(journal, o.journal, start.identity, true, message);
            made != JournalStatus::Ok) {
            Say(message);
            return ExitFailed;
        }
    }
    service.journal = &journal;

    // Reached when no line needs asking, or when an earlier run ended after its last answer but
    // before its result was written.
    if (!serve) {
        std::string error;
        const bool written = service.writeResult(ResultFile(service.state), error);
        closeJournal();
        if (!written) {
            Say(error);
            return ExitFailed;
        }
        Say(std::to_string(service.state.answered) + " of " + std::to_string(service.state.total) +
            " questions answered: " + o.output + " written");
        return ExitOk;
    }

    // Made anew at each start, so a link from an earlier run no longer opens the review.
    if (!MakeToken(service.address.token)) {
        Say("no random bytes for the token");
        closeJournal();
        return ExitFailed;
    }
    service.address.bind = o.bind;
    service.address.wildcard = wildcard;
    service.address.hosts = o.hosts;
    // The port the server holds, because CheckRequest compares the Host and Origin headers with
    // it.
    service.address.port = server.port;
    if (ReviewDone(service.state) && !service.state.resultWritten) {
        // --stay with nothing to ask: the result is written before serving.
        std::string error;
        if (!service.writeResult(ResultFile(service.state), error)) {
            Say(error);
            closeJournal();
            return ExitFailed;
        }
        // Tells Complete that this result needs no second writing.
        service.state.resultWritten = true;
    }
    if (service.state.answered > 0)
        Say(std::to_string(service.state.answered) + " of " + std::to_string(service.state.total) +
            " questions answered already");
    if (!loopback)
        Say("warning: the review is reachable from other machines on " + o.bind + " port " +
            std::to_string(server.port));
    const std::string shownHost = wildcard ? o.hosts.front() : o.bind;
    Show(StandardError, "review: http://" + Bracketed(shownHost) + ":" +
                            std::to_string(server.port) + "/?token=" + service.address.token +
                            "\n");

    // Returns when the serving is over; the journal has to stay open until then, as each answer
    // goes into it.
    ServeReview(server, service);
    closeJournal();
    // Set by Complete when the result file could not be written.
    if (service.exitCode != 0) {
        Say(service.failure);
        return service.exitCode;
    }
    Say(o.output + " written");
    return ExitOk;
}
