// kestrel review where it is not built: on Windows, whose cross build has
// no SQLite for the journal, or in a build without SQLite or Boost's
// headers.  The command says so.
#include "messages.h"
#include "review.h"

int RunReview(const std::vector<std::string>&) {
#if defined(_WIN32)
    Say("review is not part of this build for Windows (its journal needs SQLite)");
#else
    Say("review is not part of this build (it needs SQLite and Boost's headers)");
#endif
    return ExitFailed;
}
