// Telling descriptors, link chains and inputs apart by the output's name.
#include "outputpath.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// As many links as the system itself follows in one name.
constexpr int MaxLinks = 40;

bool AllDigits(std::string_view text) {
    // At most nine digits, so the largest value, 999999999, fits an int and the later conversions
    // cannot overflow.
    if (text.empty() || text.size() > 9)
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// "/proc/PID/fd" or "/proc/PID/task/TID/fd", with PID given back: the
// folders whose entries are the descriptors of process PID.
bool IsDescriptorFolder(std::string_view folder, long& pid) {
    constexpr std::string_view Proc = "/proc/";
    if (!folder.starts_with(Proc))
        return false;
    folder.remove_prefix(Proc.size());
    const size_t slash = folder.find('/');
    if (slash == std::string_view::npos || !AllDigits(folder.substr(0, slash)))
        return false;
    const std::string number(folder.substr(0, slash));
    // The slash stays at the front, so both forms end in the same comparison. For
    // "/proc/812/task/815/fd" the number is "812", the rest "/task/815/fd", and after the task
    // part is cut "/fd" remains.
    folder.remove_prefix(slash);
    constexpr std::string_view Task = "/task/";
    if (folder.starts_with(Task)) {
        folder.remove_prefix(Task.size());
        const size_t end = folder.find('/');
        if (end == std::string_view::npos || !AllDigits(folder.substr(0, end)))
            return false;
        folder.remove_prefix(end);
    }
    if (folder != "/fd")
        return false;
    pid = std::strtol(number.c_str(), nullptr, 10);
    return true;
}

std::string BaseOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Join(const std::string& folder, const std::string& name) {
    return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

// Where the link `path` points, as a name to open from here; false when
// `path` is no link.
bool LinkTarget(const std::string& path, std::string& target) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return false;
    char buffer[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), buffer, sizeof buffer);
    // readlink adds no terminating zero and cuts a long target without an error, so a full buffer
    // is refused as possibly cut.
    if (length <= 0 || static_cast<size_t>(length) >= sizeof buffer)
        return false;
    target.assign(buffer, static_cast<size_t>(length));
    // A relative target counts from the link's own folder, not from the working directory: /a/b
    // pointing to c gives /a/c.
    if (target[0] != '/')
        target = Join(FolderOf(path), target);
    return true;
}

// Device and inode together identify a file, so hard links and different spellings of a name
// compare equal.
bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool PlainFileInfo(const std::string& name, int standardFd, struct stat& info) {
    const int status = name.empty() ? fstat(standardFd, &info) : stat(name.c_str(), &info);
    return status == 0 && S_ISREG(info.st_mode);
}

} // namespace

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // For "/x" the part before the slash would be empty, so the root is named outright; "a/b"
    // gives "a".
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool NamesDescriptor(const std::string& path, DescriptorName& found) {
    std::string current = path;
    // Each round resolves the folder completely but follows the last part by one link only;
    // realpath on the whole name would pass through the descriptor's entry and lose its number. On
    // Linux /dev/stdout usually points to /proc/self/fd/1: the second round then sees the folder
    // /proc/PID/fd and the base 1.
    for (int hop = 0; hop < MaxLinks; ++hop) {
        const std::string base = BaseOf(current);
        if (base.empty() || base == "." || base == "..")
            return false;
        char* real = realpath(FolderOf(current).c_str(), nullptr);
        if (real == nullptr)
            return false;
        const std::string folder = real;
        std::free(real);
        // The entries of a descriptor folder are links the system resolves
        // to the open file itself: that is where the name stops.
        long pid = 0;
        if (IsDescriptorFolder(folder, pid)) {
            if (!AllDigits(base))
                return false;
            found.fd = std::atoi(base.c_str());
            found.ownProcess = pid == static_cast<long>(getpid());
            return true;
        }
        // False here means that the name is no link, so the chain ended outside a descriptor
        // folder.
        if (!LinkTarget(Join(folder, base), current))
            return false;
    }
    return false;
}

bool FollowLinks(const std::string& path, std::string& final, int& error) {
    std::string current = path;
    for (int hop = 0; hop < MaxLinks; ++hop) {
        std::string target;
        // LinkTarget is also false for a name that does not exist, so a dangling link ends at the
        // name it points to.
        if (!LinkTarget(current, target)) {
            final = current;
            return true;
        }
        current = target;
    }
    error = ELOOP;
    return false;
}

int OutputIsInput(const std::string& output, const std::vector<std::string>& inputs) {
    struct stat out;
    // An output that is no plain file, or cannot be looked at, ends the search before any input is
    // inspected.
    if (!PlainFileInfo(output, STDOUT_FILENO, out))
        return -1;
    for (size_t i = 0; i < inputs.size(); ++i) {
        struct stat in;
        // The empty name makes PlainFileInfo look at the descriptor instead. An input that cannot
        // be inspected simply does not match.
        if (PlainFileInfo(inputs[i] == "-" ? "" : inputs[i], STDIN_FILENO, in) && SameFile(in, out))
            return static_cast<int>(i);
    }
    return -1;
}
