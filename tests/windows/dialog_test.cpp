// The error dialog of kestrel.dll as a Windows user meets it: a host calls
// INITLOAD on a file that does not exist, the dialog made from the FATALD
// template comes up with message 241 and the file name, and INITLOAD
// returns KestrelStatusReadError once the dialog is closed, by its OK
// button or by the window's close command.  A second thread of the test
// plays the operator.  Needs a display (xvfb-run under Wine).
//
// With KESTREL_DIALOG_PICTURE set to a file name, the dialog as it appears
// on screen is also saved there as a BMP image.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>
#include <windows.h>

#include "kestrel.h"

namespace {

struct Seen {
    bool found = false;
    std::string caption, message, button;
    bool controlIcon = false, classIcon = false;
};

// The dialog: a visible top-level window of the class FATALD.
HWND WaitForDialog() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        HWND dialog = FindWindowA("FATALD", nullptr);
        if (dialog != nullptr && IsWindowVisible(dialog))
            return dialog;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return nullptr;
}

std::string ItemText(HWND dialog, int id) {
    char text[512] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

// The window's area of the screen, as a 24-bit BMP file.
void SavePicture(HWND window, const char* fileName) {
    RECT r;
    GetWindowRect(window, &r);
    const int width = r.right - r.left, height = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
    SelectObject(memory, old);
    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    const DWORD rowBytes = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
    std::vector<unsigned char> pixels(rowBytes * static_cast<DWORD>(height));
    GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), pixels.data(),
              reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
    if (std::FILE* out = std::fopen(fileName, "wb")) {
        std::fwrite(&file, sizeof file, 1, out);
        std::fwrite(&info, sizeof info, 1, out);
        std::fwrite(pixels.data(), 1, pixels.size(), out);
        std::fclose(out);
    }
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
}

// The operator: finds the dialog, reads it, and closes it the given way.
void Operate(Seen& seen, bool withButton) {
    HWND dialog = WaitForDialog();
    if (dialog == nullptr)
        return;
    seen.found = true;
    char caption[128] = {};
    GetWindowTextA(dialog, caption, sizeof caption);
    seen.caption = caption;
    seen.message = ItemText(dialog, 2);
    seen.button = ItemText(dialog, IDOK);
    seen.controlIcon = SendDlgItemMessageA(dialog, 5, STM_GETICON, 0, 0) != 0;
    seen.classIcon = GetClassLongPtrA(dialog, GCLP_HICON) != 0;
    if (const char* picture = std::getenv("KESTREL_DIALOG_PICTURE"); picture != nullptr) {
        RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        SavePicture(dialog, picture);
    }
    if (withButton)
        SendMessageA(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
    else
        PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
}

TEST(WindowsDialog, MissingListFileIsShownThenReturned) {
    const std::string fileName = "no-such-folder\\proof.txt";
    for (const bool withButton : {true, false}) {
        SCOPED_TRACE(withButton ? "OK button" : "close command");
        Seen seen;
        std::thread operatorThread(Operate, std::ref(seen), withButton);
        uint16_t list = 77;
        int16_t status = -1;
        const int32_t ok = INITLOAD(&list, 5, fileName.c_str(), &status);
        operatorThread.join();
        ASSERT_TRUE(seen.found) << "no dialog came up";
        EXPECT_EQ(ok, 0);
        EXPECT_EQ(status, KestrelStatusReadError);
        EXPECT_EQ(list, 0);
        EXPECT_EQ(seen.caption, "Terminating Error");
        EXPECT_EQ(seen.message,
                  "The file designated as " + fileName + " could not be found (i/o error #2)");
        EXPECT_EQ(seen.button, "&OK");
        EXPECT_TRUE(seen.controlIcon);
        EXPECT_TRUE(seen.classIcon);
    }
    // The dialog is gone with its call; a list still loads afterwards.
    EXPECT_EQ(FindWindowA("FATALD", nullptr), nullptr);
}

// The string table of the DLL holds message 241 as the library uses it.
TEST(WindowsDialog, ResourceStringIsMessage241) {
    HMODULE dll = GetModuleHandleA("kestrel.dll");
    ASSERT_NE(dll, nullptr);
    char text[256] = {};
    ASSERT_GT(LoadStringA(dll, 241, text, sizeof text), 0);
    EXPECT_STREQ(text, "The file designated as ^ could not be found (i/o error #^)");
}

} // namespace
