// Message resources and the dialogs that end the process (run in child
// processes).
#include <gtest/gtest.h>

#include "errors.h"
#include "listutil.h"
#include "loadlist.h"
#include "processutil.h"
#include "testutil.h"

namespace {

// Both message tests share this text: one expects resource 241 to equal it, the other fills it in
// directly, so composing is checked without loading the resource.
const std::string Template241 = "The file designated as ^ could not be found (i/o error #^)";

TEST(Messages, LoadMessage) {
    EXPECT_EQ(S(LoadMessage(241)), Template241);
}

// The name goes in first, then the number replaces the first "^" left. With "a^b" that is the one
// inside the name, so the template's own second "^" stays. Long names are cut to keep the message
// within 255 characters: the fixed text takes 55 and "2)" takes 2, leaving 198 for the name; "21)"
// leaves 197.
TEST(Messages, ReadErrorMessage) {
    const std::string tail = " could not be found (i/o error #";
    struct Case {
        std::string name;
        int error;
        std::string message;
    } cases[] = {
        {"proof.txt", 2, "The file designated as proof.txt" + tail + "2)"},
        {"", 2, "The file designated as " + tail + "2)"},
        {"a^b", 2, "The file designated as a2b" + tail + "^)"},
        {std::string(197, 'p'), 2, "The file designated as " + std::string(197, 'p') + tail + "2)"},
        {std::string(230, 'p'), 2, "The file designated as " + std::string(198, 'p') + tail + "2)"},
        {std::string(255, 'p'), 21,
         "The file designated as " + std::string(197, 'p') + tail + "21)"},
    };
    for (const Case& c : cases) {
        PString message;
        EXPECT_TRUE(ComposeReadErrorMessage(P(Template241), P(c.name), c.error, message));
        EXPECT_EQ(S(message), c.message) << c.name.size();
    }
    // A template without its two "^" cannot be filled.
    for (const char* broken : {"No place for anything", "Only the name: ^"}) {
        PString message;
        // The second template has room for the name but none for the number, which must fail too.
        EXPECT_FALSE(ComposeReadErrorMessage(P(broken), P("proof.txt"), 2, message)) << broken;
    }
}

// A dialog that is not report-only ends the process with 999 (231 to the
// shell) once drawn: what the host wrote is flushed, its exit handlers do
// not run.
TEST(Dialog, TerminatingPaths) {
    struct Case {
        const char* what;
        std::function<void()> body;
        // Only the low eight bits of an exit status reach the parent: 999 - 3 * 256 = 231.
        int exitCode;
        const char* message;
    } cases[] = {
        {"ends the process", [] { ShowFatalError(P("Ends here"), AfterDialog::EndProcess); },
         FatalExitSeen, "Ends here"},
        {"report-only", [] { ShowFatalError(P("Only shown"), AfterDialog::Return); }, 0,
         "Only shown"},
        {"terminating error", [] { TerminatingError(P("Kestrel string substitution error")); },
         FatalExitSeen, "Kestrel string substitution error"},
        {"missing message", [] { LoadMessage(500); }, FatalExitSeen,
         "STRING RESOURCE #500 MISSING"},
    };
    for (const Case& c : cases) {
        const Outcome run = RunInChild([&] {
            // Prints only if the child leaves through exit(); the expected output never contains
            // this line.
            std::atexit([] { std::fputs("exit handler ran\n", stdout); });
            std::fputs("host output\n", stdout); // still in the stdio buffer
            c.body();
            std::fputs("returned\n", stdout);
            // Needed on the report-only path, since _exit neither flushes stdio nor runs exit
            // handlers.
            std::fflush(stdout);
            _exit(0);
        });
        EXPECT_EQ(run.exitCode, c.exitCode) << c.what;
        // "returned" shows whether control came back from the dialog.
        EXPECT_EQ(run.out, c.exitCode == 0 ? "host output\nreturned\n" : "host output\n") << c.what;
        EXPECT_NE(run.err.find("Terminating Error"), std::string::npos) << c.what;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.what << "\n" << run.err;
    }
}

} // namespace
