// Runs of the built kestrun.exe that only Windows has: built for Windows only.
#include "kestrunrun.h"

namespace {

// The NUL device is a character device, as a console is, but nobody types
// at it: its end is Enter and the answer is echoed, as for a file.
TEST(KestrunWindows, NulDeviceAsInputIsNoConsole) {
    Folder folder;
    WriteFile(folder.Run() / "proof.txt", FiveNames);
    WriteFile(folder.Run() / "trial.txt", "JONAS\r\n");
    const Outcome outcome = RunWithInput(folder, "NUL");
    EXPECT_EQ(outcome.console,
              Header + Prompt + Question("JONAS", 5, JonasCandidates, "") + Done());
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.result, Line("JONAS", "JONES PETER"));
}

} // namespace
