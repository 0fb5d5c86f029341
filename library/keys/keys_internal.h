// What the key set's builder and its checker share.
#pragma once

#include "keys.h"

// Where each part of the derived data of these keys goes, the record of
// the KeyData the builder makes for them.
KeyData PlanKeyData(char* const* keys, int count);
