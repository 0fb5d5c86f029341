// Messages of the commands.
#include "messages.h"

#include <cerrno>
#include <cstring>

#include "kestrel.h"
#include "system.h"

bool Show(int fd, const std::string& text) {
    int ignored = 0;
    return WriteAll(fd, text.data(), text.size(), ignored);
}

void Say(const std::string& message) {
    Show(StandardError, "kestrel: " + message + "\n");
}

int UsageError(const std::string& message, Command subcommand) {
    Say(message);
    const bool explain = subcommand == Command::Explain;
    Show(StandardError, std::string(explain ? ExplainUsageLine : UsageLine) + "Try 'kestrel " +
                            (explain ? "explain" : "match") + " --help' for more.\n");
    return ExitUsage;
}

namespace {

// Why a list file was not loaded: KestrelListLoad's status and errno.
std::string ListFailure(int16_t status, int error) {
    switch (status) {
    case KestrelStatusReadError:
        return std::string("cannot read: ") + std::strerror(error != 0 ? error : EIO);
    case KestrelStatusNoData:
        return "the list holds no names";
    case KestrelStatusTooManyItems:
        return "the list holds more than 16000 names";
    default:
        return KestrelStatusText(status);
    }
}

} // namespace

KestrelList* LoadListOrSay(const MatchOptions& options) {
    KestrelList* list = nullptr;
    errno = 0;
    const int16_t status =
        KestrelListLoad(options.list.c_str(), static_cast<int16_t>(options.top), &list);
    if (status != KestrelStatusOk) {
        Say(options.list + ": " + ListFailure(status, errno));
        return nullptr;
    }
    return list;
}
