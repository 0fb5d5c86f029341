// What the key set's builder and its checker share.
#pragma once

#include <cstdint>

#include "keys.h"

// Where each part of the derived data of keys of these lengths goes, the
// record of the KeyData the builder makes for them.
KeyData PlanKeyData(const uint8_t* lengths, int count);
