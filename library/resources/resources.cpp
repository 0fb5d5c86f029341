// Resource data: message texts by number, the template of the fatal-error
// dialog and its icon.
#include "resources.h"

#include <algorithm>
#include <cstring>

#include "compat.h"

namespace {

// Holds the library's messages, dialog and icon as compile-time constants and answers lookups over
// them. CopyStringEntry scans the string table by number and copies into the caller's buffer,
// while the two Find functions compare a name and answer a pointer to static data, which the
// caller must not free. The template is built on the item array and one item points to the icon,
// so the template leads to the whole dialog. Nothing here changes at run time, so calls may come
// in any order.
struct StringEntry {
    int16_t id;
    const char* text;
};

// Messages carry a "^" at each place where a value is inserted.
constexpr StringEntry stringTable[] = {
    {KESTREL_READ_ERROR_MESSAGE_ID, KESTREL_READ_ERROR_MESSAGE},
};

// A red disc with a white exclamation mark and a grey shadow.  Palette
// indices: 1 dark red, 8 grey, 9 red, F white; '.' is transparent.
constexpr const char* fataldIconRows[32] = {
    "................................", "................................",
    "............11111111............", ".........11119999991111.........",
    "........1199999999999911........", "......11199999999999999111......",
    ".....119999999FFFF999999911.....", ".....199999999FFFF9999999918....",
    "....1199999999FFFF9999999911....", "...11999999999FFFF99999999911...",
    "...19999999999FFFF999999999918..", "...19999999999FFFF999999999918..",
    "..119999999999FFFF9999999999118.", "..199999999999FFFF9999999999918.",
    "..199999999999FFFF9999999999918.", "..199999999999FFFF99999999999188",
    "..199999999999FFFF99999999999188", "..199999999999FFFF99999999999188",
    "..199999999999FFFF99999999999188", "..119999999999FFFF99999999991188",
    "...1999999999999999999999999188.", "...1999999999999999999999999188.",
    "...11999999999FFFF9999999991188.", "....1199999999FFFF999999991188..",
    ".....199999999FFFF999999991888..", ".....119999999FFFF99999991188...",
    "......1119999999999999911188....", ".......811999999999999118888....",
    ".........11119999991111888......", "..........881111111188888.......",
    "............88888888888.........", "...............88888............",
};

// A digit in the rows is an index into this palette: '9' takes entry 9, 0xFF0000, and 'F' takes
// entry 15, 0xFFFFFF. Reordering the colours would repaint the icon.
constexpr IconImage fataldIcon = {
    32,
    32,
    {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
     0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF},
    fataldIconRows,
};

constexpr uint32_t ChildVisible = StyleChild | StyleVisible;

// The order matters to the style checks below, which go by position.
constexpr DialogItem fataldItems[] = {
    {KESTREL_DIALOG_OK_ID, ControlClass::Button, KESTREL_DIALOG_OK_RECT,
     ChildVisible | StyleTabStop | ButtonDefaultPush, KESTREL_DIALOG_OK_TEXT, nullptr},
    {KESTREL_DIALOG_MESSAGE_ID, ControlClass::Static, KESTREL_DIALOG_MESSAGE_RECT,
     ChildVisible | StaticLeft, "", nullptr},
    {KESTREL_DIALOG_RULE_ID, ControlClass::Static, KESTREL_DIALOG_RULE_RECT,
     ChildVisible | StaticGreyRect, nullptr, nullptr},
    {KESTREL_DIALOG_NOTICE_ID, ControlClass::Static, KESTREL_DIALOG_NOTICE_RECT,
     ChildVisible | StaticCentre, KESTREL_DIALOG_NOTICE, nullptr},
    {KESTREL_DIALOG_ICON_ID, ControlClass::Static, KESTREL_DIALOG_ICON_RECT,
     ChildVisible | StaticIcon, KESTREL_DIALOG_NAME, &fataldIcon},
};

// A pop-up with a caption, a system menu, a minimize box and a modal frame,
// hidden when created.
constexpr DialogTemplate fataldTemplate = {
    KESTREL_DIALOG_NAME,
    StylePopup | StyleCaption | StyleSystemMenu | StyleMinimizeBox | StyleModalFrame,
    KESTREL_DIALOG_NAME,
    KESTREL_DIALOG_CAPTION,
    KESTREL_DIALOG_RECT,
    fataldItems,
    sizeof fataldItems / sizeof fataldItems[0],
};

// The style names compose the values the hosts' resource tools know.
static_assert(fataldTemplate.style == KESTREL_DIALOG_STYLE);
// Only positions 0 to 4 are compared, so a sixth item would compile unchecked until it gets its
// own line here.
static_assert(fataldItems[0].style == KESTREL_DIALOG_OK_STYLE &&
              fataldItems[1].style == KESTREL_DIALOG_MESSAGE_STYLE &&
              fataldItems[2].style == KESTREL_DIALOG_RULE_STYLE &&
              fataldItems[3].style == KESTREL_DIALOG_NOTICE_STYLE &&
              fataldItems[4].style == KESTREL_DIALOG_ICON_STYLE);

// strcmp must not be given a null pointer, so a null name on either side simply matches nothing.
// Case counts.
bool SameName(const char* a, const char* b) {
    return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
}

} // namespace

// The "^" marks are copied as they stand. A text cut short gives no sign of it beyond a count of
// bufferSize - 1.
int CopyStringEntry(int16_t id, char* buffer, int bufferSize) {
    if (buffer == nullptr || bufferSize <= 0)
        return 0;
    // Terminated before the search, so an unknown number leaves an empty string and not the
    // buffer's old bytes.
    buffer[0] = '\0';
    for (const StringEntry& entry : stringTable) {
        if (entry.id != id)
            continue;
        // The test for a positive size above keeps this from wrapping to a huge value. With
        // bufferSize 10, room is 9, a longer text gives n = 9, and the zero lands in buffer[9],
        // the last byte.
        const size_t room = static_cast<size_t>(bufferSize - 1);
        const size_t n = std::min(std::strlen(entry.text), room);
        std::memcpy(buffer, entry.text, n);
        buffer[n] = '\0';
        return static_cast<int>(n);
    }
    return 0;
}

const DialogTemplate* FindDialogTemplate(const char* name) {
    return SameName(name, fataldTemplate.name) ? &fataldTemplate : nullptr;
}

// The literal equals KESTREL_DIALOG_NAME, so one name finds both the template and the icon.
const IconImage* FindIcon(const char* name) {
    return SameName(name, "FATALD") ? &fataldIcon : nullptr;
}
