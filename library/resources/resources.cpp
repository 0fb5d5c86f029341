// Resource data: message texts by number, the template of the fatal-error
// dialog and its icon.
#include "resources.h"

#include <algorithm>
#include <cstring>

namespace {

struct StringEntry {
    int16_t id;
    const char* text;
};

// Messages carry a "^" at each place where a value is inserted.
constexpr StringEntry stringTable[] = {
    {241, "The file designated as ^ could not be found (i/o error #^)"},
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

constexpr IconImage fataldIcon = {
    32,
    32,
    {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
     0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF},
    fataldIconRows,
};

constexpr uint32_t ChildVisible = StyleChild | StyleVisible;

constexpr DialogItem fataldItems[] = {
    {1, ControlClass::Button, 86, 103, 26, 12, ChildVisible | StyleTabStop | ButtonDefaultPush,
     "&OK", nullptr},
    {2, ControlClass::Static, 7, 7, 171, 49, ChildVisible | StaticLeft, "", nullptr},
    {3, ControlClass::Static, 7, 56, 184, 4, ChildVisible | StaticGreyRect, nullptr, nullptr},
    {4, ControlClass::Static, 35, 61, 129, 41, ChildVisible | StaticCentre,
     "An error has occurred that was unexpected and the application cannot continue. The "
     "message above shows the cause. Please copy down the message and report it to Ardwick.",
     nullptr},
    {5, ControlClass::Static, 178, 5, 16, 16, ChildVisible | StaticIcon, "FATALD", &fataldIcon},
};

// A pop-up with a caption, a system menu, a minimize box and a modal frame,
// hidden when created (0x80CA0080).
constexpr DialogTemplate fataldTemplate = {
    "FATALD",    StylePopup | StyleCaption | StyleSystemMenu | StyleMinimizeBox | StyleModalFrame,
    "FATALD",    "Terminating Error",
    39,          51,
    199,         119,
    fataldItems, sizeof fataldItems / sizeof fataldItems[0],
};

static_assert(fataldTemplate.style == 0x80CA0080);
static_assert(fataldItems[0].style == 0x50010001 && fataldItems[1].style == 0x50000000 &&
              fataldItems[2].style == 0x50000005 && fataldItems[3].style == 0x50000001 &&
              fataldItems[4].style == 0x50000003);

bool SameName(const char* a, const char* b) {
    return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
}

} // namespace

int LoadString(int16_t id, char* buffer, int bufferSize) {
    if (buffer == nullptr || bufferSize <= 0)
        return 0;
    buffer[0] = '\0';
    for (const StringEntry& entry : stringTable) {
        if (entry.id != id)
            continue;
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

const IconImage* FindIcon(const char* name) {
    return SameName(name, "FATALD") ? &fataldIcon : nullptr;
}
