// INITLOAD: a Closed list from a text file that holds one name per line.
//
// Lines end at a carriage return, a carriage return and line feed, or a
// line feed alone; a byte 26 or the end of the file ends the data.  A file
// that cannot be read and a file without names are shown to the operator in
// the report-only error dialog and returned as status codes.  A load that
// fails leaves nothing behind: the file is closed, the blocks and strings
// are released and the caller's handle variable holds 0.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "errors.h"
#include "heap.h"
#include "kestrel.h"
#include "loadlist.h"
#include "matchlist.h"
#include "nametext.h"
#include "rawfile.h"

namespace {

constexpr int16_t ReadErrorMessageId = 241;
constexpr int CarriageReturn = 13;
constexpr int LineFeed = 10;
constexpr int EndOfData = 26;

// The list file, read through a buffer of our own.  `error` holds the
// first failure of opening or reading until it is taken.
struct ListFile {
    int fd = -1;
    int error = 0;
    bool exhausted = false; // the physical end was reached, or reading failed
    size_t next = 0;
    size_t end = 0;
    unsigned char buffer[8192];

    explicit ListFile(const char* name) {
        fd = OpenRawForReading(name == nullptr ? "" : name);
        if (fd < 0) {
            error = errno;
            exhausted = true;
        }
    }
    ListFile(const ListFile&) = delete;
    ListFile& operator=(const ListFile&) = delete;
    ~ListFile() { Close(); }

    void Close() {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
};

// The next byte, left unread; -1 at the physical end or after a failure.
int Peek(ListFile& file) {
    if (file.next == file.end) {
        if (file.exhausted)
            return -1;
        ssize_t n;
        do {
            n = read(file.fd, file.buffer, sizeof file.buffer);
        } while (n < 0 && errno == EINTR);
        if (n <= 0) {
            if (n < 0)
                file.error = errno;
            file.exhausted = true;
            return -1;
        }
        file.next = 0;
        file.end = static_cast<size_t>(n);
    }
    return file.buffer[file.next];
}

// A failure that Peek met is not the end of the data: the next line read
// meets it again and the caller sees it.
bool AtEndOfData(ListFile& file) {
    const int c = Peek(file);
    return file.error == 0 && (c < 0 || c == EndOfData);
}

int TakeError(ListFile& file) {
    const int error = file.error;
    file.error = 0;
    return error;
}

// The next line, its first 255 characters, and moves past its line end.
PString ReadLine(ListFile& file) {
    char line[MaxText];
    size_t length = 0;
    for (;;) {
        const int c = Peek(file);
        if (c < 0 || c == EndOfData)
            break;
        ++file.next;
        if (c == CarriageReturn) {
            if (Peek(file) == LineFeed)
                ++file.next;
            break;
        }
        if (c == LineFeed)
            break;
        if (length < sizeof line)
            line[length++] = static_cast<char>(c);
    }
    // An item is a zero-terminated string: nothing after a zero byte can
    // be part of it.
    return MakePString(line, strnlen(line, length));
}

PString Concatenate(const char* head, const PString& tail) {
    char text[2 * MaxText];
    const size_t n = std::strlen(head);
    std::memcpy(text, head, n);
    std::memcpy(text + n, tail.Chars(), static_cast<size_t>(tail.Length()));
    return MakePString(text, n + static_cast<size_t>(tail.Length()));
}

void ReportReadError(const PString& fileName, int errorNumber) {
    PString message;
    if (!ComposeReadErrorMessage(LoadMessage(ReadErrorMessageId), fileName, errorNumber, message))
        TerminatingError(MakePString("Kestrel string substitution error"));
    ReportOnlyMarker = ReportOnlyValue;
    ShowFatalError(message);
}

void ReportNoData(const PString& fileName) {
    ReportOnlyMarker = ReportOnlyValue;
    ShowFatalError(Concatenate("No data to process in ", fileName));
}

// Reads the file into the list's ItemTable and builds its KeyTable; answers
// true for a complete list with its ItemTable unlocked again.
bool FillList(MatchList& list, const char* fileName, const PString& name, int16_t& status) {
    list.itemTableHandle = GlobalAlloc(GMEM_MOVEABLE, MaxItems * sizeof(char*));
    if (list.itemTableHandle == 0)
        return false;
    BlockLock itemLock(list.itemTableHandle);
    if (!itemLock)
        return false;
    list.itemTable = itemLock.As<char*>();

    ListFile file(fileName);
    do {
        PString line = ReadLine(file);
        if (const int error = TakeError(file); error != 0) {
            file.Close();
            ReportReadError(name, error);
            status = StatusReadError;
            return false;
        }
        TrimLeadingSpaces(line);
        TrimTrailingSpaces(line);
        if (line.Length() > 0) {
            if (list.itemCount >= MaxItems) {
                status = StatusTooManyItems;
                return false;
            }
            list.itemTable[list.itemCount] =
                HeapCopy(line.Chars(), static_cast<size_t>(line.Length()));
            ++list.itemCount;
        }
    } while (!AtEndOfData(file));
    file.Close();

    if (list.itemCount == 0) {
        ReportNoData(name);
        status = StatusNoData;
        return false;
    }
    list.state.count = list.itemCount;
    list.keyTableHandle = BuildKeyTable(list.itemCount, list.itemTable);
    if (list.keyTableHandle == 0)
        return false;
    return !itemLock.Unlock();
}

// Releases a list that failed to load, with whatever it holds, locked or
// not.
void DiscardList(HGLOBAL handle) {
    BlockLock listLock(handle);
    if (auto* list = listLock.As<MatchList>()) {
        if (list->itemTableHandle != 0) {
            BlockLock itemLock(list->itemTableHandle);
            if (auto* items = itemLock.As<char*>())
                for (int i = 0; i < list->itemCount; ++i)
                    HeapRelease(items[i]);
            itemLock.Forget();
            GlobalFree(list->itemTableHandle);
        }
        ReleaseKeyTable(list->keyTableHandle, list->itemCount);
    }
    listLock.Forget();
    GlobalFree(handle);
}

} // namespace

bool ComposeReadErrorMessage(const PString& messageTemplate, const PString& fileName,
                             int errorNumber, PString& message) {
    char digits[16];
    const int n = std::snprintf(digits, sizeof digits, "%d", errorNumber);
    const PString number = MakePString(digits, static_cast<size_t>(n));
    const PString caret = MakePString("^");
    // Each insertion takes the place of one "^".
    const int room = MaxText - (messageTemplate.Length() - 1) - (number.Length() - 1);
    const PString name =
        fileName.Length() <= room ? fileName : CopyFrom(fileName, 1, room < 0 ? 0 : room);
    message = messageTemplate;
    return ReplaceFirst(name, caret, message) && ReplaceFirst(number, caret, message);
}

extern "C" KESTREL_API int32_t INITLOAD(uint16_t* handle, int16_t maxChoices, const char* fileName,
                                        int16_t* status) {
    if (status == nullptr)
        return 0;
    *status = StatusFailed;
    ReportOnlyMarker = 0;
    if (handle == nullptr)
        return 0;
    const PString name = MakePString(fileName);

    *handle = GlobalAlloc(GMEM_MOVEABLE, sizeof(MatchList));
    if (*handle == 0)
        return 0;
    bool loaded = false;
    {
        BlockLock listLock(*handle);
        auto* list = listLock.As<MatchList>();
        if (list == nullptr) {
            listLock.Forget();
            GlobalFree(*handle);
            *handle = 0;
            return 0;
        }
        std::memset(list, 0, sizeof *list);
        list->state.maxChoices = maxChoices;
        loaded = FillList(*list, fileName, name, *status) && !listLock.Unlock();
    }
    if (!loaded) {
        DiscardList(*handle);
        *handle = 0;
        return 0;
    }
    RegisterList(*handle);
    *status = StatusOk;
    return 1;
}
