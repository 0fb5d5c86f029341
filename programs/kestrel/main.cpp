// kestrel, the command for unattended batches (command.h).
#include "command.h"

int main(int argc, char** argv) {
    return RunKestrel(argc, argv);
}
