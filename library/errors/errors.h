// Error reporting: the report-only marker, message resources and the
// fatal-error dialog.
#pragma once

#include <cstdint>
#ifdef KESTREL_TEST_BUILD
#include <string>
#include <vector>
#endif

#include "compat.h"
#include "nametext.h"

// The error dialog returns to its caller only while this holds
// ReportOnlyValue; any other value makes it end the process.  Each thread
// has its own: a call sets it for the errors of that call.
extern thread_local uint32_t ReportOnlyMarker;
constexpr uint32_t ReportOnlyValue = 60606;

// String-table entry `id` (at most 254 characters).  A missing or empty
// entry ends the process through TerminatingError.
PString LoadMessage(int16_t id);

// Shows the error dialog with `message` until the operator dismisses it,
// then returns if ReportOnlyMarker holds ReportOnlyValue and ends the
// process otherwise.
void ShowFatalError(const PString& message);

// Shows the error dialog, then ends the process whatever the marker holds.
[[noreturn]] void TerminatingError(const PString& message);

#ifdef KESTREL_TEST_BUILD
// Every message ShowFatalError was given, oldest first; tests clear it.
std::vector<std::string>& ShownMessages();
#endif
