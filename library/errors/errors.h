// Error reporting: the report-only marker, message resources and the
// fatal-error dialog.
#pragma once

#include <cstdint>

// The error dialog returns to its caller only while this holds
// ReportOnlyValue; any other value makes it end the process.
extern uint32_t ReportOnlyMarker;
constexpr uint32_t ReportOnlyValue = 60606;
