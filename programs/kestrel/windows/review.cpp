// kestrel review on Windows: not built there yet (its journal needs SQLite,
// which the cross build does not have); the command says so.
#include "messages.h"
#include "review.h"

int RunReview(const std::vector<std::string>&) {
    Say("review is not part of this build for Windows (its journal needs SQLite)");
    return ExitFailed;
}
