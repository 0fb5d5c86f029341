// Dialog boxes as real Windows dialogs: the window is made from the dialog
// template of the same name in the resources of the module this code is
// linked into (kestrel.dll), and runs in a message loop of its own until the
// operator closes it.  Where no dialog can be shown (a window station
// without a desktop, as for a service, or a failed creation) the dialog
// counts as dismissed at once, as the text dialog does without an operator.
#include "dialog.h"

#include <cstdio>
#include <cstdlib>
#include <windows.h>

#include "dialog_internal.h"

namespace {

// The module whose resources hold the templates: the one this code is in.
HINSTANCE OwnModule() {
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&OwnModule), &module);
    return module;
}

// A window station that nobody sees (a service's) has no operator to close
// a dialog.
bool DesktopIsVisible() {
    USEROBJECTFLAGS flags{};
    DWORD needed = 0;
    HWINSTA station = GetProcessWindowStation();
    if (station == nullptr ||
        !GetUserObjectInformationA(station, UOI_FLAGS, &flags, sizeof flags, &needed))
        return true; // cannot tell: try to show it
    return (flags.dwFlags & WSF_VISIBLE) != 0;
}

// The OK button and the close command both close the dialog; closing it
// ends its message loop.
INT_PTR CALLBACK DialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            DestroyWindow(window);
            return TRUE;
        }
        return FALSE;
    case WM_CLOSE:
        DestroyWindow(window);
        return TRUE;
    case WM_DESTROY:
        // Closed while a message was being sent to it: the loop waits for
        // a posted one before it sees that the window is gone.
        PostMessageA(nullptr, WM_NULL, 0, 0);
        return FALSE;
    default:
        return FALSE;
    }
}

// Registers the class, once per process, as a dialog class whose windows
// the system's dialog manager runs, with the icon of the same name.  A
// class that is already there, registered first by another thread, will do.
bool RegisterDialogClass(HINSTANCE module, const WindowClass& attributes) {
    WNDCLASSA existing{};
    if (GetClassInfoA(module, attributes.name.c_str(), &existing))
        return true;
    WNDCLASSA c{};
    c.lpfnWndProc = DefDlgProcA;
    c.cbWndExtra = DLGWINDOWEXTRA;
    c.hInstance = module;
    c.hIcon = attributes.icon != nullptr ? LoadIconA(module, attributes.name.c_str()) : nullptr;
    c.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    c.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    c.lpszClassName = attributes.name.c_str();
    return RegisterClassA(&c) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

#ifdef KESTREL_TEST_BUILD
// In test builds a dialog that no window shows leaves its caption and its
// texts on standard error, so that a test can read what it said.
void TraceUnshown(const DialogTemplate& resource, const std::vector<std::string>& texts) {
    std::fprintf(stderr, "%s\n", resource.caption != nullptr ? resource.caption : "");
    for (const std::string& text : texts)
        std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}
#endif

} // namespace

void DialogWindow::CreateSystemWindow() {
    if (NoOperatorAssumed() || !DesktopIsVisible())
        return;
    const HINSTANCE module = OwnModule();
    WindowClass attributes;
    GetWindowClass(attributes);
    if (RegisterDialogClass(module, attributes))
        native_ = CreateDialogParamA(module, resource_->name, nullptr, DialogProcedure, 0);
}

void DialogWindow::SetSystemItemText(int16_t id, const char* text) {
    if (native_ != nullptr)
        SetDlgItemTextA(static_cast<HWND>(native_), id, text);
}

void DialogWindow::Show() {
    if (!created_ || visible_)
        return;
    visible_ = true;
    // What the process wrote before stays before the dialog.
    std::fflush(stdout);
    if (native_ != nullptr)
        ShowWindow(static_cast<HWND>(native_), SW_SHOWNORMAL);
#ifdef KESTREL_TEST_BUILD
    else
        TraceUnshown(*resource_, texts_);
#endif
}

void DialogWindow::RunUntilClosed() {
    auto* window = static_cast<HWND>(native_);
    if (window != nullptr && visible_) {
        MSG message;
        bool quit = false;
        while (IsWindow(window)) {
            const BOOL got = GetMessageA(&message, nullptr, 0, 0);
            if (got == 0) {
                quit = true; // the host's own quit request: kept for its loop
                break;
            }
            if (got < 0)
                break;
            if (!IsDialogMessageA(window, &message)) {
                TranslateMessage(&message);
                DispatchMessageA(&message);
            }
        }
        if (quit)
            PostQuitMessage(static_cast<int>(message.wParam));
    }
    if (window != nullptr && IsWindow(window))
        DestroyWindow(window);
    native_ = nullptr;
    visible_ = false;
}

// Only the C run time's streams are flushed: the DLL carries its own copy of
// the C++ library, whose std::cout is not the host's.  The process is
// terminated rather than exited: an exit would still run the detach code of
// every DLL loaded, the host's and this library's static destructors
// included.
void EndProcessAtOnce(int exitCode) {
    std::fflush(stdout);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(exitCode));
    _exit(exitCode); // not reached
}
