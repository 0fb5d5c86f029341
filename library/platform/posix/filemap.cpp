// Mapped and replaced files on POSIX: mmap of the whole file, shared and
// read-only; a new file opened exclusively beside its final name, synced,
// renamed over it and its folder synced, so that the rename survives a
// crash.  A process that maps the old file keeps its pages: rename only
// changes which file the name stands for.
#include "filemap.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "heap.h"

namespace {

int OpenForReading(const char* name) {
    int fd;
    do
        fd = open(name, O_RDONLY | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// The folder of a name, synced after a rename into it.  A name longer
// than the system takes could not have been renamed.
void SyncFolderOf(const char* name) {
    char folder[PATH_MAX];
    const char* slash = std::strrchr(name, '/');
    const size_t length = slash == nullptr ? 0
                          : slash == name  ? 1
                                           : static_cast<size_t>(slash - name);
    if (length >= sizeof folder)
        return;
    if (length == 0)
        std::strcpy(folder, ".");
    else {
        std::memcpy(folder, name, length);
        folder[length] = '\0';
    }
    const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd); // some file systems refuse it for folders: the rename stands anyway
        close(fd);
    }
}

char* Temp(const NewFile& file) {
    return static_cast<char*>(file.tempName);
}
const char* Final(const NewFile& file) {
    return static_cast<const char*>(file.finalName);
}

void Forget(NewFile& file) {
    HeapRelease(file.finalName);
    HeapRelease(file.tempName);
    file = NewFile{-1, nullptr, nullptr};
}

} // namespace

FileMapStatus MapFileForReading(const char* name, MappedFile& file) {
    file = MappedFile{nullptr, 0, nullptr};
    const int fd = OpenForReading(name);
    if (fd < 0)
        return FileMapStatus::CannotOpen;
    struct stat facts;
    if (fstat(fd, &facts) != 0 || !S_ISREG(facts.st_mode)) {
        close(fd);
        return FileMapStatus::CannotOpen;
    }
    const auto size = static_cast<uint64_t>(facts.st_size);
    if (size > SIZE_MAX) {
        close(fd);
        return FileMapStatus::TooLarge;
    }
    if (size == 0) {
        close(fd);
        return FileMapStatus::Ok;
    }
    int flags = MAP_SHARED;
#ifdef MAP_POPULATE
    flags |= MAP_POPULATE; // every page is read by the checks straight away
#endif
    void* at = mmap(nullptr, static_cast<size_t>(size), PROT_READ, flags, fd, 0);
    close(fd);
    if (at == MAP_FAILED)
        return errno == ENOMEM ? FileMapStatus::TooLarge : FileMapStatus::Failed;
    file.bytes = static_cast<const unsigned char*>(at);
    file.size = size;
    return FileMapStatus::Ok;
}

void UnmapFile(MappedFile& file) {
    if (file.bytes != nullptr)
        munmap(const_cast<unsigned char*>(file.bytes), static_cast<size_t>(file.size));
    file = MappedFile{nullptr, 0, nullptr};
}

FileWriteStatus NewFileBeside(const char* name, NewFile& file) {
    file = NewFile{-1, nullptr, nullptr};
    const size_t length = std::strlen(name);
    if (length == 0)
        return FileWriteStatus::CannotWrite;
    file.finalName = HeapTryCopy(name, length);
    file.tempName = HeapTryNew(length + 40);
    if (file.finalName == nullptr || file.tempName == nullptr) {
        Forget(file);
        return FileWriteStatus::CannotWrite;
    }
    // Other threads and processes may write the same name at once: each
    // takes the first free name of its own process's.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::snprintf(Temp(file), length + 40, "%s.%ld-%d.tmp", name, static_cast<long>(getpid()),
                      attempt);
        const int fd = open(Temp(file), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd >= 0) {
            file.handle = fd;
            return FileWriteStatus::Ok;
        }
        if (errno != EEXIST && errno != EINTR)
            break;
    }
    Forget(file);
    return FileWriteStatus::CannotWrite;
}

FileWriteStatus NewFileWrite(NewFile& file, uint64_t offset, const void* bytes, size_t size) {
    const auto* from = static_cast<const unsigned char*>(bytes);
    while (size > 0) {
        const size_t part = size < (size_t{1} << 30) ? size : size_t{1} << 30;
        const ssize_t wrote =
            pwrite(static_cast<int>(file.handle), from, part, static_cast<off_t>(offset));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return FileWriteStatus::CannotWrite;
        from += wrote;
        offset += static_cast<uint64_t>(wrote);
        size -= static_cast<size_t>(wrote);
    }
    return FileWriteStatus::Ok;
}

FileWriteStatus NewFileCommit(NewFile& file) {
    const int fd = static_cast<int>(file.handle);
    bool written = fsync(fd) == 0;
    written = close(fd) == 0 && written;
    file.handle = -1;
    if (written && rename(Temp(file), Final(file)) == 0) {
        SyncFolderOf(Final(file));
        Forget(file);
        return FileWriteStatus::Ok;
    }
    unlink(Temp(file));
    Forget(file);
    return FileWriteStatus::CannotWrite;
}

void NewFileAbandon(NewFile& file) {
    if (file.handle >= 0)
        close(static_cast<int>(file.handle));
    if (file.tempName != nullptr)
        unlink(Temp(file));
    Forget(file);
}
