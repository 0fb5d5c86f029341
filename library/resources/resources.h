// The library's own resources: its string table, the fatal-error dialog
// template and the dialog's icon.
#pragma once

#include <cstdint>

#include "dialog.h"

// Copies string-table entry `id` into `buffer`: at most bufferSize - 1
// characters and a terminating zero.  Answers the number of characters
// copied, 0 when there is no such entry.
int CopyStringEntry(int16_t id, char* buffer, int bufferSize);

// The dialog template and the icon of that name; null when there is none.
const DialogTemplate* FindDialogTemplate(const char* name);
const IconImage* FindIcon(const char* name);
