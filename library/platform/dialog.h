// Dialog boxes for a text terminal: dialog templates and icons as data, a
// dialog window built from a template, an application object that runs one
// main window until it is closed, and the immediate end of the process.
//
// A dialog is drawn on standard error, laid out from its template: 4
// horizontal dialog units make one column, 8 vertical units one row.  A
// control whose text needs more rows than its area holds gets them, and
// everything below it moves down, so no text is ever cut.  The dialog waits
// for the operator only when one is at a terminal (standard error is a
// terminal and the process has a controlling terminal in the foreground);
// otherwise it is dismissed as soon as it is drawn.  It reads the
// operator's key from the terminal itself, never from standard input.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Window styles.
constexpr uint32_t StylePopup = 0x80000000;
constexpr uint32_t StyleChild = 0x40000000;
constexpr uint32_t StyleVisible = 0x10000000;
constexpr uint32_t StyleCaption = 0x00C00000;
constexpr uint32_t StyleSystemMenu = 0x00080000;
constexpr uint32_t StyleMinimizeBox = 0x00020000;
constexpr uint32_t StyleTabStop = 0x00010000;
constexpr uint32_t StyleModalFrame = 0x00000080;
// Kinds of control, in the low bits of a control's style.
constexpr uint32_t ControlKindMask = 0x0000000F;
constexpr uint32_t ButtonDefaultPush = 0x00000001;
constexpr uint32_t StaticLeft = 0x00000000;
constexpr uint32_t StaticCentre = 0x00000001;
constexpr uint32_t StaticIcon = 0x00000003;
constexpr uint32_t StaticGreyRect = 0x00000005;

// An icon image: rows of pixels, one character a pixel, a hexadecimal
// digit naming a palette colour or '.' where the image is transparent.
struct IconImage {
    int16_t width;
    int16_t height;
    uint32_t palette[16]; // 0xRRGGBB
    const char* const* rows;
};

enum class ControlClass { Button, Static };

struct DialogItem {
    int16_t id;
    ControlClass controlClass;
    int16_t x, y, cx, cy; // dialog units
    uint32_t style;
    const char* text;       // an icon control: the icon's name
    const IconImage* image; // an icon control: that icon
};

// A dialog template, in the system font.
struct DialogTemplate {
    const char* name;
    uint32_t style;
    const char* className;
    const char* caption;
    int16_t x, y, cx, cy; // dialog units, relative to the screen
    const DialogItem* items;
    int itemCount;
};

// What a window class is registered with, where the system has classes.
struct WindowClass {
    std::string name;
    const IconImage* icon = nullptr;
};

// A dialog window made from a template, with no parent window.  Created
// hidden unless the template says visible.
class DialogWindow {
  public:
    explicit DialogWindow(const DialogTemplate* resource);
    DialogWindow(const DialogWindow&) = delete;
    DialogWindow& operator=(const DialogWindow&) = delete;
    virtual ~DialogWindow() = default;

    virtual const char* ClassName() const;
    virtual void GetWindowClass(WindowClass& attributes);

    // Makes the window; false when there is no template.
    bool Create();
    void SetItemText(int16_t id, const char* text);
    // Makes the window visible, which draws it.
    void Show();
    // Runs until the window is closed: at once unless an operator is there
    // to press OK or close it.
    void RunUntilClosed();

  private:
    // Each system's side: the system's own window, where there is one.
    void CreateSystemWindow();
    void SetSystemItemText(int16_t id, const char* text);

    const DialogTemplate* resource_;
    std::vector<std::string> texts_; // one per template item
    bool created_ = false;
    bool visible_ = false;
    [[maybe_unused]] void* native_ = nullptr; // the system's own window, where there is one
};

// An application whose main window runs until it is closed.
class Application {
  public:
    Application() = default;
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;
    virtual ~Application() = default;

    // Makes the main window (hidden until shown).
    void Start();
    // Runs the main window until it closes, then releases it.
    void Run();
    DialogWindow* MainWindow() const { return mainWindow.get(); }

  protected:
    virtual void InitMainWindow() = 0;
    std::unique_ptr<DialogWindow> mainWindow;
};

// Ends the process at once with `exitCode`, after flushing what it has
// written to standard output and standard error; the host's own end of
// program (exit handlers, destructors) does not run.
[[noreturn]] void EndProcessAtOnce(int exitCode);

#ifdef KESTREL_TEST_BUILD
// While set, no operator is ever assumed to be at a terminal, whatever the
// terminal; tests set it so that no dialog can wait.
void AssumeNoOperator(bool on);
#endif
