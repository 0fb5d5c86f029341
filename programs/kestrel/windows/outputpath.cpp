// Telling devices, links and inputs apart by the output's name on Windows.
// A file's identity is its volume's serial number and its index there.
#include "outputpath.h"

#include <cerrno>
#include <io.h>

#include <windows.h>

#include "system.h"
#include "system_internal.h"

namespace {

struct FileIdentity {
    DWORD volume = 0, high = 0, low = 0;
};

// The identity of a plain file open as `handle`; false for anything else.
bool PlainFileIdentity(HANDLE handle, FileIdentity& id) {
    BY_HANDLE_FILE_INFORMATION info;
    if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    id = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    return true;
}

// `name` empty: the standard stream `standardFd`.
bool PlainFileIdentity(const std::string& name, int standardFd, FileIdentity& id) {
    if (name.empty())
        return PlainFileIdentity(reinterpret_cast<HANDLE>(_get_osfhandle(standardFd)), id);
    std::wstring wide;
    if (!WideFromUtf8(name, wide) || wide.empty())
        return false;
    const HANDLE handle = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    const bool plain = PlainFileIdentity(handle, id);
    if (handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
    return plain;
}

} // namespace

// Windows has no folder whose entries stand for descriptors; its devices
// (CON, NUL) are told apart where the output is opened.
bool NamesDescriptor(const std::string&, DescriptorName&) {
    return false;
}

bool FollowLinks(const std::string& path, std::string& final, int& error) {
    final = path;
    std::wstring wide;
    if (!WideFromUtf8(path, wide) || wide.empty()) {
        error = ENOENT;
        return false;
    }
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return true;
    // The system follows the whole chain in opening the name.
    const HANDLE handle = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return true; // a dangling link: replaced itself
    std::wstring resolved(32768, L'\0');
    const DWORD length = GetFinalPathNameByHandleW(
        handle, resolved.data(), static_cast<DWORD>(resolved.size()), FILE_NAME_NORMALIZED);
    CloseHandle(handle);
    if (length > 0 && length < resolved.size())
        final = Utf8FromWide(resolved.data(), length);
    return true;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos)
        return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : ".";
    // A folder at the root keeps its separator: "C:\", "\".
    if (slash == 0 || (slash == 2 && path[1] == ':'))
        return path.substr(0, slash + 1);
    return path.substr(0, slash);
}

int OutputIsInput(const std::string& output, const std::vector<std::string>& inputs) {
    FileIdentity out;
    if (!PlainFileIdentity(output, StandardOutput, out))
        return -1;
    for (size_t i = 0; i < inputs.size(); ++i) {
        FileIdentity in;
        if (PlainFileIdentity(inputs[i] == "-" ? "" : inputs[i], StandardInput, in) &&
            in.volume == out.volume && in.high == out.high && in.low == out.low)
            return static_cast<int>(i);
    }
    return -1;
}
