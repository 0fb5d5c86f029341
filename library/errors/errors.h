// Error reporting: message resources and the fatal-error dialog.
#pragma once

#include <cstdint>
#ifdef KESTREL_TEST_BUILD
#include <string>
#include <vector>
#endif

#include "compat.h"
#include "nametext.h"

// String-table entry `id` (at most 254 characters).  A missing or empty
// entry ends the process through TerminatingError.
PString LoadMessage(int16_t id);

// What follows the error dialog once the operator has dismissed it.
enum class AfterDialog { Return, EndProcess };

// Shows the error dialog with `message` until the operator dismisses it,
// then returns or ends the process with FatalExitCode.
void ShowFatalError(const PString& message, AfterDialog after);

// Shows the error dialog, then ends the process.
[[noreturn]] void TerminatingError(const PString& message);

#ifdef KESTREL_TEST_BUILD
// Every message ShowFatalError was given, oldest first; tests clear it.
std::vector<std::string>& ShownMessages();
#endif
