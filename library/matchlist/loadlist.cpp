// INITLOAD: a Closed list from a text file that holds one name per line.
//
// The file is read as listfile.h says.  A file
// that cannot be read and a file without names are shown to the operator in
// the report-only error dialog and returned as status codes.  A load that
// fails leaves nothing behind: the file is closed, the blocks and strings
// are released and the caller's handle variable holds 0.
#include <cstdio>
#include <cstring>

#include "compat.h"
#include "errors.h"
#include "heap.h"
#include "kestrel.h"
#include "listfile.h"
#include "loadlist.h"
#include "matchlist.h"
#include "nametext.h"

namespace {

constexpr int16_t ReadErrorMessageId = KESTREL_READ_ERROR_MESSAGE_ID;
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
    ShowFatalError(message, AfterDialog::Return);
}

void ReportNoData(const PString& fileName) {
    ShowFatalError(Concatenate("No data to process in ", fileName), AfterDialog::Return);
}

// Reads the file into the list's ItemTable and builds its KeyTable; answers
// true for a complete list with its ItemTable unlocked again.
bool FillList(MatchList& list, const char* fileName, const PString& name, int16_t& status) {
    BlockLock itemLock(list.itemTableHandle);
    if (!itemLock)
        return false;
    list.itemTable = itemLock.As<char*>();

    // The name is in the system's own coding, as every caller has always
    // given it.
    ListFileReader file(fileName, FileNameCoding::System);
    PString line;
    while (file.NextName(line)) {
        if (list.itemCount >= KestrelMaxItems) {
            status = KestrelStatusTooManyItems;
            return false;
        }
        list.itemTable[list.itemCount] = HeapCopy(line.Chars(), static_cast<size_t>(line.Length()));
        ++list.itemCount;
    }
    if (file.Error() != 0) {
        ReportReadError(name, file.Error());
        status = KestrelStatusReadError;
        return false;
    }

    if (list.itemCount == 0) {
        ReportNoData(name);
        status = KestrelStatusNoData;
        return false;
    }
    list.state.count = list.itemCount;
    list.keyTableHandle = BuildKeyTable(list.itemCount, list.itemTable);
    if (list.keyTableHandle == 0)
        return false;
    return !itemLock.Unlock();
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
    *status = KestrelStatusFailed;
    if (handle == nullptr)
        return 0;
    const PString name = MakePString(fileName);

    NewList created(handle, maxChoices);
    if (created.list == nullptr)
        return 0;
    if (!FillList(*created.list, fileName, name, *status) || created.listLock.Unlock()) {
        DiscardList(handle, created.listLock, created.list);
        return 0;
    }
    RegisterList(*handle);
    *status = KestrelStatusOk;
    return 1;
}
