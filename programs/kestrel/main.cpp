// kestrel, the command for unattended batches (command.h), with `kestrel
// review` (review.h).
#include "command.h"
#include "review.h"

int main(int argc, char** argv) {
    CommandCall call;
    call.review = RunReview;
    return RunKestrel(argc, argv, call);
}
