// Mapped and replaced files on Windows: a read-only view of a file mapping
// object; a new file made beside its final name, flushed and moved over it.
// Windows will not replace a file while a view of it is mapped (nor, on
// some versions, while it is open): the move then fails, and that is
// answered as InUse, leaving the old file whole and the new one removed.
#include "filemap.h"

#include <climits>
#include <cstring>
#include <cwchar>

#include <windows.h>

#include "heap.h"

namespace {

// The UTF-16 form of a UTF-8 name, on the heap, or null: for a name no
// file can have, or when memory runs out (noMemory).
wchar_t* WideName(const char* name, bool& noMemory) {
    // Cleared first, so that a null answer with noMemory still false means the name itself is
    // unusable.
    noMemory = false;
    const size_t bytes = std::strlen(name);
    // The conversion takes its length as an int and fails on a length of 0.
    if (bytes == 0 || bytes > INT_MAX / 2)
        return nullptr;
    const int size = static_cast<int>(bytes);
    // The first call only measures, and answers 0 for malformed UTF-8 instead of substituting
    // characters. As the length is passed explicitly, units leaves out the terminator: "a.txt"
    // gives 5, so 6 are allocated and the last is set by hand.
    const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, size, nullptr, 0);
    if (units <= 0)
        return nullptr;
    auto* wide = static_cast<wchar_t*>(HeapTryNew(sizeof(wchar_t) * (units + 1)));
    noMemory = wide == nullptr;
    if (wide == nullptr)
        return nullptr;
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, size, wide, units);
    wide[units] = L'\0';
    return wide;
}

HANDLE HandleOf(const NewFile& file) {
    return reinterpret_cast<HANDLE>(file.handle);
}

wchar_t* Temp(const NewFile& file) {
    return static_cast<wchar_t*>(file.tempName);
}
const wchar_t* Final(const NewFile& file) {
    return static_cast<const wchar_t*>(file.finalName);
}

// Frees the names and drops the handle without closing it, so callers close it first. A
// half-filled NewFile is fine, since HeapRelease ignores null.
void Forget(NewFile& file) {
    HeapRelease(file.finalName);
    HeapRelease(file.tempName);
    file = NewFile{-1, nullptr, nullptr};
}

} // namespace

FileMapStatus MapFileForReading(const char* name, MappedFile& file) {
    file = MappedFile{nullptr, 0, nullptr};
    bool noMemory = false;
    wchar_t* wide = WideName(name, noMemory);
    if (wide == nullptr)
        return noMemory ? FileMapStatus::Failed : FileMapStatus::CannotOpen;
    // Without write sharing, the open fails while another handle has the file open for writing.
    // Delete sharing lets others rename or delete it meanwhile.
    const HANDLE handle = CreateFileW(wide, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    HeapRelease(wide);
    if (handle == INVALID_HANDLE_VALUE)
        return FileMapStatus::CannotOpen;
    LARGE_INTEGER size;
    BY_HANDLE_FILE_INFORMATION facts;
    if (!GetFileInformationByHandle(handle, &facts) ||
        (facts.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !GetFileSizeEx(handle, &size)) {
        CloseHandle(handle);
        return FileMapStatus::CannotOpen;
    }
    const auto bytes = static_cast<uint64_t>(size.QuadPart);
    // Matters where size_t has 32 bits: the cast for the view would cut a 5 GiB size down to 1
    // GiB.
    if (bytes > SIZE_MAX) {
        CloseHandle(handle);
        return FileMapStatus::TooLarge;
    }
    // Windows refuses to make a mapping of an empty file, so this is answered as Ok with null
    // bytes and size 0, which UnmapFile accepts.
    if (bytes == 0) {
        CloseHandle(handle);
        return FileMapStatus::Ok;
    }
    const HANDLE mapping = CreateFileMappingW(handle, nullptr, PAGE_READONLY, 0, 0, nullptr);
    CloseHandle(handle); // the mapping keeps the file open
    if (mapping == nullptr)
        return FileMapStatus::Failed;
    void* at = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, static_cast<SIZE_T>(bytes));
    if (at == nullptr) {
        // Read before CloseHandle, which may overwrite the last error.
        const DWORD error = GetLastError();
        CloseHandle(mapping);
        return error == ERROR_NOT_ENOUGH_MEMORY ? FileMapStatus::TooLarge : FileMapStatus::Failed;
    }
    file.bytes = static_cast<const unsigned char*>(at);
    file.size = bytes;
    file.mapping = mapping;
    return FileMapStatus::Ok;
}

void UnmapFile(MappedFile& file) {
    if (file.bytes != nullptr)
        UnmapViewOfFile(file.bytes);
    if (file.mapping != nullptr)
        CloseHandle(static_cast<HANDLE>(file.mapping));
    file = MappedFile{nullptr, 0, nullptr};
}

FileWriteStatus NewFileBeside(const char* name, NewFile& file) {
    file = NewFile{-1, nullptr, nullptr};
    bool noMemory = false;
    wchar_t* final = WideName(name, noMemory);
    const size_t length = final == nullptr ? 0 : std::wcslen(final);
    file.finalName = final;
    // The suffix needs at most 20 units: a dot, 10 digits of process id, a dash, 3 digits of
    // attempt, ".tmp" and the terminator. After a failed conversion length is 0, and Forget
    // releases this block.
    file.tempName = HeapTryNew(sizeof(wchar_t) * (length + 40));
    if (final == nullptr || file.tempName == nullptr) {
        Forget(file);
        return FileWriteStatus::CannotWrite;
    }
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::swprintf(Temp(file), length + 40, L"%ls.%lu-%d.tmp", final,
                      static_cast<unsigned long>(GetCurrentProcessId()), attempt);
        // CREATE_NEW fails if the name exists, so a taken name leads to the next number: for
        // process 4711, "data.4711-0.tmp", then "data.4711-1.tmp". Other errors end the search.
        // Share mode 0 keeps everyone else out until the handle is closed.
        const HANDLE handle = CreateFileW(Temp(file), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            file.handle = reinterpret_cast<intptr_t>(handle);
            return FileWriteStatus::Ok;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            break;
    }
    Forget(file);
    return FileWriteStatus::CannotWrite;
}

FileWriteStatus NewFileWrite(NewFile& file, uint64_t offset, const void* bytes, size_t size) {
    const auto* from = static_cast<const unsigned char*>(bytes);
    while (size > 0) {
        // WriteFile takes a 32-bit length, so large buffers go in pieces: 2.5 GiB as 1, 1 and 0.5.
        const DWORD part = size < (size_t{1} << 30) ? static_cast<DWORD>(size) : DWORD{1} << 30;
        OVERLAPPED at{};
        // The handle was not opened for overlapped use, so this only sets the position and the
        // call still waits for completion. Offset 0x100000010 splits into low 0x10 and high 1.
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD wrote = 0;
        // Success with nothing written counts as failure, or the loop would never end.
        if (!WriteFile(HandleOf(file), from, part, &wrote, &at) || wrote == 0)
            return FileWriteStatus::CannotWrite;
        from += wrote;
        offset += wrote;
        size -= wrote;
    }
    return FileWriteStatus::Ok;
}

FileWriteStatus NewFileCommit(NewFile& file) {
    bool written = FlushFileBuffers(HandleOf(file)) != 0;
    // CloseHandle stands left of the && so that it runs even after a failed flush. The file must
    // be closed before the move, because its handle shares nothing.
    written = CloseHandle(HandleOf(file)) != 0 && written;
    file.handle = -1;
    FileWriteStatus status = FileWriteStatus::CannotWrite;
    if (written) {
        if (MoveFileExW(Temp(file), Final(file),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            status = FileWriteStatus::Ok;
        } else {
            // Saved before GetFileAttributesW can replace it.
            const DWORD error = GetLastError();
            if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
                error == ERROR_USER_MAPPED_FILE || error == ERROR_LOCK_VIOLATION) {
                // A folder of that name is refused the same way: told apart.
                const DWORD attributes = GetFileAttributesW(Final(file));
                if (attributes != INVALID_FILE_ATTRIBUTES &&
                    !(attributes & FILE_ATTRIBUTE_DIRECTORY))
                    status = FileWriteStatus::InUse;
            }
        }
    }
    // After a successful move the temporary name is gone; on any other path the file is removed
    // here, before Forget frees the name.
    if (status != FileWriteStatus::Ok)
        DeleteFileW(Temp(file));
    Forget(file);
    return status;
}

void NewFileAbandon(NewFile& file) {
    // Closing comes first, as the unshared handle would make the deletion fail. After a commit or
    // a failed NewFileBeside the handle is -1 and the names are null, so nothing happens.
    if (file.handle != -1)
        CloseHandle(HandleOf(file));
    if (file.tempName != nullptr)
        DeleteFileW(Temp(file));
    Forget(file);
}
