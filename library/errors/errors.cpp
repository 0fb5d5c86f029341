// Error reporting state shared by every caller in the process.
#include "errors.h"

uint32_t ReportOnlyMarker = 0;
