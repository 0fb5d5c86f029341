// The output file on Windows, and the console's breaks that clean up
// after it.  The temporary file is made beside the output and moved over it
// at the end; it is opened so that it may be deleted while open, so that a
// break removes it whatever the writing thread is doing.
#include "outputfile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>

#include <windows.h>

#include "outputpath.h"
#include "system.h"
#include "system_internal.h"

namespace {

// The temporary file a break must remove, kept in its system form, and the
// lock that keeps its bookkeeping whole while a break comes.
SRWLOCK pendingLock = SRWLOCK_INIT;
wchar_t pendingTemp[32768];
bool havePendingTemp = false;

struct PendingGuard {
    PendingGuard() { AcquireSRWLockExclusive(&pendingLock); }
    ~PendingGuard() { ReleaseSRWLockExclusive(&pendingLock); }
};

// A short name, whatever the length of the output's own: a name that fits
// the folder gives a temporary name that fits too.
constexpr char TempPrefix[] = ".kestrel-";

// Runs on a thread of its own that the system starts for the event.  The
// lock is never given back: the process ends here, and a rename under way
// on another thread finishes first.
BOOL WINAPI OnConsoleBreak(DWORD event) {
    AcquireSRWLockExclusive(&pendingLock);
    if (havePendingTemp)
        DeleteFileW(pendingTemp);
    // A progress line may be open on the console.
    if (IsTerminal(StandardError)) {
        int ignored = 0;
        WriteAll(StandardError, "\n", 1, ignored);
    }
    // Ctrl+C and Ctrl+Break end the run as Ctrl+C does elsewhere; a closed
    // console, a log-off or a shutdown as a hang-up does.
    const UINT code = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? 130 : 129;
    TerminateProcess(GetCurrentProcess(), code);
    return TRUE;
}

std::string Reason(int error) {
    return std::strerror(error);
}

std::string SystemReason() {
    return Reason(ErrnoFromSystem(GetLastError()));
}

// The folder part of `path` with its separator ("dir\", "C:", or nothing
// for a bare name), to which a file name is appended.
std::string FolderPrefix(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    if (slash != std::string::npos)
        return path.substr(0, slash + 1);
    if (path.size() >= 2 && path[1] == ':')
        return path.substr(0, 2);
    return "";
}

// `path` names a device (CON, NUL, COM1, \\.\...) rather than a file: the
// system's full form of such a name is in its device space.
bool NamesDevice(const std::wstring& path) {
    if (path.rfind(L"\\\\.\\", 0) == 0 || path.rfind(L"//./", 0) == 0)
        return true;
    wchar_t full[MAX_PATH];
    const DWORD length = GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
    return length > 0 && length < MAX_PATH && std::wcsncmp(full, L"\\\\.\\", 4) == 0;
}

bool AdoptHandle(OutputTarget& target, HANDLE handle, std::string& error) {
    target.fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), 0);
    if (target.fd < 0) {
        error = Reason(EMFILE);
        CloseHandle(handle);
        return false;
    }
    _setmode(target.fd, _O_BINARY);
    return true;
}

// A device or pipe is written as it is opened, never replaced.
bool OpenInPlace(OutputTarget& target, const std::wstring& path, std::string& error) {
    const HANDLE handle =
        CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = SystemReason();
        return false;
    }
    return AdoptHandle(target, handle, error);
}

enum class Existing { None, File, Folder, Device };

// What is at `path`.
Existing Inspect(const std::wstring& path) {
    const HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return Existing::None;
    Existing kind = Existing::File;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(handle) != FILE_TYPE_DISK)
        kind = Existing::Device;
    else if (GetFileInformationByHandle(handle, &info) &&
             (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        kind = Existing::Folder;
    CloseHandle(handle);
    return kind;
}

// Six letters or digits that differ from run to run and from try to try.
std::string Uniquifier(unsigned tries) {
    static const char Letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    unsigned long long x = static_cast<unsigned long long>(now.QuadPart) ^
                           (static_cast<unsigned long long>(GetCurrentProcessId()) << 32) ^
                           (tries * 0x9E3779B97F4A7C15ull);
    std::string text;
    for (int i = 0; i < 6; ++i) {
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        text += Letters[(x >> 33) % 36];
    }
    return text;
}

bool CreateTemporary(OutputTarget& target, const std::wstring& final, std::string& error) {
    target.finalPath = Utf8FromWide(final.data(), final.size());
    const std::string prefix = FolderPrefix(target.finalPath) + TempPrefix;
    for (unsigned tries = 0; tries < 100; ++tries) {
        const std::string temp = prefix + Uniquifier(tries);
        std::wstring wide;
        if (!WideFromUtf8(temp, wide) || wide.size() >= sizeof pendingTemp / sizeof *pendingTemp) {
            error = Reason(ENAMETOOLONG);
            return false;
        }
        PendingGuard guard;
        const HANDLE handle =
            CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD code = GetLastError();
            if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS)
                continue;
            error = Reason(ErrnoFromSystem(code));
            return false;
        }
        std::memcpy(pendingTemp, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
        havePendingTemp = true;
        target.tempPath = temp;
        if (!AdoptHandle(target, handle, error)) {
            DeleteFileW(pendingTemp);
            havePendingTemp = false;
            target.tempPath.clear();
            return false;
        }
        return true;
    }
    error = Reason(EEXIST);
    return false;
}

} // namespace

void InstallInterruptHandlers() {
    // Where Ctrl+C was switched off for this process (a process group of
    // its own), the system calls no handler for it: it stays off.
    SetConsoleCtrlHandler(OnConsoleBreak, TRUE);
}

void UseStandardOutput(OutputTarget& target) {
    target = OutputTarget{};
    target.fd = StandardOutput;
}

bool OpenOutputFile(OutputTarget& target, const std::string& path, std::string& error) {
    target = OutputTarget{};
    target.path = path;
    target.finalPath = path;
    std::wstring wide;
    if (!WideFromUtf8(path, wide) || wide.empty()) {
        error = Reason(ENOENT);
        return false;
    }
    if (NamesDevice(wide))
        return OpenInPlace(target, wide, error);
    const Existing existing = Inspect(wide);
    if (existing == Existing::Folder) {
        error = Reason(EISDIR);
        return false;
    }
    if (existing == Existing::Device)
        return OpenInPlace(target, wide, error);
    // A link to a file stays: the file it names is replaced.
    int linkError = 0;
    std::string finalPath;
    if (!FollowLinks(path, finalPath, linkError)) {
        error = Reason(linkError);
        return false;
    }
    std::wstring final;
    WideFromUtf8(finalPath, final);
    if (existing == Existing::File) {
        // Where the file itself may not be written (read-only, or held
        // open by a program that shares it with nobody), neither may its
        // answers replace it: refused before the run rather than after.
        // The read-only mark is looked at itself, as a user allowed to
        // write anything still may not write over it.
        const DWORD attributes = GetFileAttributesW(final.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
            error = Reason(EACCES);
            return false;
        }
        const HANDLE probe = CreateFileW(final.c_str(), GENERIC_WRITE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (probe == INVALID_HANDLE_VALUE) {
            error = SystemReason();
            return false;
        }
        CloseHandle(probe);
    }
    return CreateTemporary(target, final, error);
}

bool CommitOutput(OutputTarget& target, std::string& error) {
    if (target.tempPath.empty()) {
        if (target.fd != StandardOutput && target.fd >= 0) {
            const int fd = target.fd;
            target.fd = -1;
            if (_close(fd) != 0) {
                error = Reason(errno);
                return false;
            }
        }
        return true;
    }
    if (_commit(target.fd) != 0) {
        error = Reason(errno);
        AbandonOutput(target);
        return false;
    }
    const int fd = target.fd;
    target.fd = -1;
    if (_close(fd) != 0) {
        error = Reason(errno);
        AbandonOutput(target);
        return false;
    }
    std::wstring final;
    WideFromUtf8(target.finalPath, final);
    PendingGuard guard;
    if (!MoveFileExW(pendingTemp, final.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = SystemReason();
        DeleteFileW(pendingTemp);
        havePendingTemp = false;
        target.tempPath.clear();
        return false;
    }
    havePendingTemp = false;
    target.tempPath.clear();
    return true;
}

void AbandonOutput(OutputTarget& target) {
    if (target.fd >= 0 && target.fd != StandardOutput)
        _close(target.fd);
    target.fd = -1;
    if (!target.tempPath.empty()) {
        PendingGuard guard;
        DeleteFileW(pendingTemp);
        havePendingTemp = false;
        target.tempPath.clear();
    }
}
