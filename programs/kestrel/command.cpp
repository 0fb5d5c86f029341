// The kestrel command: `kestrel match` matches every line of a file of names
// against a reference list on every core and writes a table of the
// candidates; `kestrel explain` tells how one query's answer came about;
// `kestrel review`, where the caller carries it, serves the review of the
// uncertain ones to a web browser.
#include "command.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "batch.h"
#include "explain.h"
#include "index.h"
#include "kestrel.h"
#include "messages.h"
#include "options.h"
#include "outputfile.h"
#include "outputpath.h"
#include "progress.h"
#include "queryreader.h"
#include "system.h"

namespace {

// Opens the queries: a descriptor and, for a plain file, the bytes left in
// it (else -1).
bool OpenQueries(const std::string& name, int& fd, int64_t& size, std::string& error) {
    int reason = 0;
    // The name "-" keeps this value and skips the open; for another name OpenForReading puts its
    // own descriptor in fd.
    fd = StandardInput;
    if (name != "-" && !OpenForReading(name, fd, reason)) {
        error = std::strerror(reason);
        return false;
    }
    // The inspection can fail on a file that did open. The caller closes nothing when it gets
    // false, so the descriptor is closed here, except standard input, which was not opened here.
    if (!InspectInput(fd, size, reason)) {
        if (fd != StandardInput)
            CloseDescriptor(fd);
        fd = -1;
        error = std::strerror(reason);
        return false;
    }
    return true;
}

bool ShowProgress(const MatchOptions& options) {
    // Quiet is tested first, so it wins even over a progress mode of On.
    if (options.quiet || options.progress == ProgressMode::Off)
        return false;
    if (options.progress == ProgressMode::On)
        return true;
    // A line redrawn in place would cut into answers on the same terminal.
    return IsTerminal(StandardError) && (!options.output.empty() || !IsTerminal(StandardOutput));
}

std::string QueriesName(const MatchOptions& options) {
    return options.queries == "-" ? "standard input" : options.queries;
}

// Answers written over an input would destroy it, whatever name reaches
// it; refused before anything is read.
bool RefuseOutputOverInput(const MatchOptions& options, int& code) {
    // The answer is an index into the two names passed, 0 for the list and 1 for the queries, and
    // negative when the output is neither. The message below picks its wording by that index.
    const int input = OutputIsInput(options.output, {options.list, options.queries});
    if (input < 0)
        return false;
    const std::string output = options.output.empty() ? "standard output" : options.output;
    code = UsageError(output + ": the output would replace the " +
                          (input == 0 ? "list " + options.list : "queries " + QueriesName(options)),
                      Command::Match);
    return true;
}

// The output is opened only after the list has loaded and the queries have opened, so a mistyped
// input name ends the run before an output is begun. From then on the target must end in
// CommitOutput or AbandonOutput, and the list is freed on each way out.
int RunMatch(const MatchOptions& options) {
    InstallInterruptHandlers();
    if (int code = ExitUsage; RefuseOutputOverInput(options, code))
        return code;

    KestrelList* const list = LoadListOrSay(options);
    if (list == nullptr)
        return ExitFailed;

    int queriesFd = -1;
    // Stays -1 when the size is unknown, as for a pipe, and is handed to the progress line as it
    // is.
    int64_t queriesSize = -1;
    std::string error;
    if (!OpenQueries(options.queries, queriesFd, queriesSize, error)) {
        Say(QueriesName(options) + ": cannot read: " + error);
        KestrelListFree(list);
        return ExitFailed;
    }

    OutputTarget target;
    if (options.output.empty()) {
        UseStandardOutput(target);
    } else if (!OpenOutputFile(target, options.output, error)) {
        Say(options.output + ": cannot write: " + error);
        KestrelListFree(list);
        return ExitFailed;
    }

    BatchSettings settings;
    // A count given by the user is passed on unchanged; otherwise the cores are used up to
    // MaxThreads, so with a MaxThreads of 64, say, 8 cores give 8 threads and 100 cores give 64.
    settings.threads =
        options.threads > 0 ? options.threads : std::min(CoresAvailable(), MaxThreads);
    settings.format = options.format;
    settings.minCertainty = options.minCertainty;
    settings.trim = options.trim;
    settings.explain = options.explain;
    settings.queriesName = QueriesName(options);

    ProgressLine progress;
    StartProgress(progress, ShowProgress(options), StandardError, queriesSize);
    auto input = std::make_unique<QueryReader>();
    StartQueryReader(*input, queriesFd, nullptr);
    const BatchReport report = RunBatch(list, *input, target.fd, settings, progress);
    // RunBatch has returned, so nothing reads the queries any more. Standard input stays open
    // because this function did not open it.
    if (queriesFd != StandardInput)
        CloseDescriptor(queriesFd);

    const std::string outputName = options.output.empty() ? "standard output" : options.output;
    int code = ExitOk;
    // Each end other than Done prints a message below, so the progress line is broken off first to
    // keep the two apart.
    if (report.end != BatchEnd::Done)
        BreakProgress(progress);
    switch (report.end) {
    case BatchEnd::Done:
        // Only a finished batch is committed. The commit can still fail, which turns the exit code
        // to ExitFailed and sends the target to AbandonOutput below.
        if (!CommitOutput(target, error)) {
            Say(outputName + ": cannot write: " + error);
            code = ExitFailed;
        }
        break;
    case BatchEnd::ReadFailed:
        Say(QueriesName(options) + ": cannot read: " + std::strerror(report.error));
        code = ExitFailed;
        break;
    case BatchEnd::WriteFailed:
        Say(outputName + ": cannot write: " + std::strerror(report.error));
        code = ExitFailed;
        break;
    case BatchEnd::MatchFailed:
        Say("out of memory");
        code = ExitFailed;
        break;
    case BatchEnd::NoThread:
        Say("cannot start a thread");
        code = ExitFailed;
        break;
    }
    // The test is on the code and not on report.end, because a batch that ended as Done may have
    // failed in its commit.
    if (code != ExitOk)
        AbandonOutput(target);
    else
        FinishProgress(progress, report.queries);
    KestrelListFree(list);
    return code;
}

} // namespace

int RunKestrelCommand(const std::vector<std::string>& words, const CommandCall& call) {
    // Review is taken out before any parsing: the front end's function gets the words after
    // "review" untouched and its answer becomes the exit code.
    if (!words.empty() && words[0] == "review") {
        if (call.review != nullptr)
            return call.review({words.begin() + 1, words.end()});
        Say("review is not part of " + call.program + ": run the kestrel program");
        return ExitFailed;
    }
    std::vector<std::string> args = words;
    // RunIndex reads its own options, so these words never reach ParseCommandLine. The word
    // "index" stays in front, and RunIndex starts after it.
    if (!args.empty() && args[0] == "index")
        return RunIndex(args);
    // With matchByDefault, {"names.txt"} becomes {"match", "names.txt"} and an empty command line
    // becomes {"match"}, while {"explain", ...} stays as it is. Without it the words are parsed
    // unchanged.
    const bool named = !args.empty() && FindSubcommand(args[0]) != nullptr;
    if (call.matchByDefault && !named)
        args.insert(args.begin(), "match");
    NameCommand(call.program, named || !call.matchByDefault);
    const CommandLine line = ParseCommandLine(args);
    switch (line.command) {
    case Command::UsageError:
        return UsageError(line.error, line.subcommand);
    case Command::Help:
        return Show(StandardOutput,
                    UsageLine(line.subcommand) +
                        (line.subcommand == Command::Explain ? ExplainHelpText : HelpText()))
                   ? ExitOk
                   : ExitFailed;
    case Command::Version:
        return Show(StandardOutput, VersionText()) ? ExitOk : ExitFailed;
    case Command::Explain:
        return RunExplain(line.options);
    case Command::Match:
        break;
    }
    return RunMatch(line.options);
}

int RunKestrel(int argc, char** argv, const CommandCall& call) {
    // Done here and not in RunKestrelCommand, so a front end that calls that function directly
    // keeps the stream modes it has set itself.
    UseBinaryStandardStreams();
    return RunKestrelCommand(CommandArguments(argc, argv), call);
}
