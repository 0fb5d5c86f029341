// The library's internal headers compile beside <windows.h>: none of their
// names is one of the Windows API's, so a file may include both.
#include <windows.h>

#include <gtest/gtest.h>

#include "blockmem.h"
#include "dialog.h"
#include "errors.h"
#include "heap.h"
#include "listfile.h"
#include "quietpipe.h"
#include "rawfile.h"
#include "resources.h"

namespace {

TEST(WindowsNames, LibraryHeadersBesideTheWindowsApi) {
    const BlockHandle block = AllocBlock(4);
    ASSERT_NE(block, 0);
    EXPECT_NE(LockBlock(block), nullptr);
    EXPECT_EQ(UnlockBlock(block), 0);
    EXPECT_EQ(FreeBlock(block), 0);
    void* memory = HeapNew(8);
    EXPECT_NE(memory, nullptr);
    HeapRelease(memory);
    char text[80];
    EXPECT_GT(CopyStringEntry(KESTREL_READ_ERROR_MESSAGE_ID, text, sizeof text), 0);
    // The Windows API's own names still mean what Windows says.
    HGLOBAL global = GlobalAlloc(GMEM_MOVEABLE, 4);
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(GlobalFree(global), nullptr);
}

} // namespace
