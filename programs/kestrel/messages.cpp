// Messages of the commands.
#include "messages.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "index.h"
#include "isa.h"
#include "kestrel.h"
#include "listload.h"
#include "system.h"

bool Show(int fd, const std::string& text) {
    int ignored = 0;
    return WriteAll(fd, text.data(), text.size(), ignored);
}

std::string VersionText() {
    std::string text = "kestrel " + std::to_string(KestrelVersion() / 10000) + "." +
                       std::to_string(KestrelVersion() / 100 % 100) + "." +
                       std::to_string(KestrelVersion() % 100) + "\n";
    // The library makes the same choice from the same environment.
    const IsaChoice& isa = ProcessInstructionSet();
    text += std::string("instruction set: ") + isa.name;
    if (isa.ignored)
        text += std::string(" (KESTREL_ISA=") + isa.requested + " ignored: " + isa.reason + ")";
    return text + "\n";
}

void Say(const std::string& message) {
    Show(StandardError, "kestrel: " + message + "\n");
}

namespace {

// The command as its user called it; one run at a time sets it.
std::string commandProgram = "kestrel";
bool commandSubcommandNamed = true;

const SubcommandSpec& SpecOf(Command subcommand) {
    const std::span<const SubcommandSpec> all = Subcommands();
    for (const SubcommandSpec& spec : all)
        if (spec.command == subcommand)
            return spec;
    return all.front();
}

// The words that call `subcommand`: "kestrel match".
std::string CalledAs(Command subcommand) {
    return commandSubcommandNamed ? commandProgram + " " + SpecOf(subcommand).name : commandProgram;
}

// Why a list file was not loaded: KestrelListLoad's status and errno.
std::string ListFailure(int16_t status, int error) {
    switch (status) {
    case KestrelStatusReadError:
        return std::string("cannot read: ") + std::strerror(error != 0 ? error : EIO);
    case KestrelStatusNoData:
        return "the list holds no names";
    case KestrelStatusTooManyItems:
        return "the list holds more names than a list may";
    default:
        return KestrelStatusText(status);
    }
}

} // namespace

void NameCommand(const std::string& program, bool subcommandNamed) {
    commandProgram = program;
    commandSubcommandNamed = subcommandNamed;
}

std::string UsageLine(Command subcommand) {
    return "Usage: " + CalledAs(subcommand) + " " + SpecOf(subcommand).arguments + "\n";
}

int UsageError(const std::string& message, Command subcommand) {
    Say(message);
    Show(StandardError,
         UsageLine(subcommand) + "Try '" + CalledAs(subcommand) + " --help' for more.\n");
    return ExitUsage;
}

KestrelList* LoadListOrSay(const MatchOptions& options) {
    // Any number of names (a 32-bit build's address space allows fewer);
    // the threads serve an explanation, a batch matches on its own.
    KestrelListOptions made{};
    made.size = sizeof made;
    made.maxChoices = static_cast<int16_t>(options.top);
    made.maxItems = sizeof(void*) < 8 ? int32_t{KestrelMaxItems32} : INT32_MAX;
    made.threads = options.threads > 0 ? options.threads : std::min(CoresAvailable(), MaxThreads);
    // The line is erased before anything else is written.
    const bool progress = !options.quiet && options.progress != ProgressMode::Off &&
                          (options.progress == ProgressMode::On || IsTerminal(StandardError));
    KestrelList* list = nullptr;
    int error = 0;
    int16_t status;
    // A saved list file is told from a names file by its magic.
    if (IsSavedListFile(options.list)) {
        KestrelListOptions open{};
        open.size = sizeof open;
        open.maxChoices = static_cast<int16_t>(options.top);
        open.threads = made.threads;
        errno = 0;
        status = KestrelListOpen(options.list.c_str(), &open, &list);
        error = errno;
    } else {
        status = LoadListFile(options.list, made, progress, &list, error);
    }
    if (status != KestrelStatusOk) {
        Say(options.list + ": " + ListFailure(status, error));
        return nullptr;
    }
    return list;
}
