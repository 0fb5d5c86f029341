// File names on Windows: INITLOAD reads its name in the ANSI code page, as
// every host of it always has, while KestrelListLoad reads UTF-8; both reach
// the same file.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "kestrel.h"

namespace {

namespace fs = std::filesystem;

// Converts in two passes, one to measure and one to fill; the result is empty when the code page
// lacks a character of the name.
std::string InCodePage(UINT codePage, const std::wstring& wide) {
    BOOL lost = FALSE;
    // WideCharToMultiByte rejects a used-default-character pointer for CP_UTF8, so that code page
    // passes null and `lost` stays FALSE.
    const BOOL* lostFlag = codePage == CP_UTF8 ? nullptr : &lost;
    const int size = WideCharToMultiByte(codePage, 0, wide.c_str(), -1, nullptr, 0, nullptr,
                                         const_cast<BOOL*>(lostFlag));
    std::string text(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(codePage, 0, wide.c_str(), -1, text.data(), size, nullptr, nullptr);
    // The length of -1 makes the size count the terminating null: "ab" measures 3 and is cut to 2.
    text.resize(text.size() - 1);
    return lost ? std::string() : text;
}

TEST(WindowsFileNames, InitLoadInTheAnsiCodePageListLoadInUtf8) {
    const fs::path path = fs::temp_directory_path() / L"names-M\u00FCller.txt";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // either load opens it.
    std::ofstream(path, std::ios::binary) << "Smith John\r\nJones Mary\r\n";
    const std::string ansi = InCodePage(CP_ACP, path.wstring());
    const std::string utf8 = InCodePage(CP_UTF8, path.wstring());
    ASSERT_NE(ansi, utf8);

    KestrelList* list = nullptr;
    ASSERT_EQ(KestrelListLoad(utf8.c_str(), 5, &list), KestrelStatusOk);
    EXPECT_EQ(KestrelListCount(list), 2);
    KestrelListFree(list);

    // GTEST_SKIP returns from the test, so the file has to be removed first; the UTF-8 load has
    // been checked by then.
    if (ansi.empty()) {
        fs::remove(path);
        GTEST_SKIP() << "the ANSI code page here has no u with diaeresis";
    }
    uint16_t handle = 0;
    int16_t status = -1;
    EXPECT_NE(INITLOAD(&handle, 5, ansi.c_str(), &status), 0);
    EXPECT_EQ(status, KestrelStatusOk);
    EXPECT_NE(handle, 0);
    DESTROYMATCH(&handle, &status);
    fs::remove(path);
}

} // namespace
