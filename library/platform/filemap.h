// Whole files as the saved lists use them: mapped read-only, so that every
// process that maps the same file shares its pages, and written beside
// their final name, then renamed over it, so that a reader sees the old
// file or the new one, never a part.
//
// Names are UTF-8 (Windows opens them by their UTF-16 form).  Nothing here
// keeps state between calls or starts a thread.
#pragma once

#include <cstddef>
#include <cstdint>

enum class FileMapStatus {
    Ok,
    CannotOpen, // missing, a folder, or not readable
    TooLarge,   // larger than this process can map (a 32-bit build)
    Failed,     // the system refused the mapping (out of address space)
};

struct MappedFile {
    const unsigned char* bytes; // null for an empty file
    uint64_t size;
    void* mapping; // the system's handle of the mapping, where it has one
};

// Maps the whole of a file read-only.  An empty file is Ok with no bytes.
FileMapStatus MapFileForReading(const char* name, MappedFile& file);
// Unmaps what MapFileForReading mapped; a zeroed record is ignored.
void UnmapFile(MappedFile& file);

enum class FileWriteStatus {
    Ok,
    CannotWrite, // the file beside it could not be made, written or renamed
    InUse,       // the system will not replace a file that a process maps
};

// A file being written beside its final name.
struct NewFile {
    intptr_t handle; // the system's, -1 when there is none
    // The names in the system's form, on the library's heap, made before
    // the file so that nothing after it needs memory.
    void* finalName;
    void* tempName;
};

// Makes an empty file beside `name` (same folder, a name of its own that
// no other writer takes).
FileWriteStatus NewFileBeside(const char* name, NewFile& file);
// Writes `bytes` at `offset` of the new file.
FileWriteStatus NewFileWrite(NewFile& file, uint64_t offset, const void* bytes, size_t size);
// Makes the new file durable and renames it over its final name; the new
// file is gone afterwards, whatever the answer.
FileWriteStatus NewFileCommit(NewFile& file);
// Removes the new file unfinished; a zeroed record is ignored.
void NewFileAbandon(NewFile& file);
