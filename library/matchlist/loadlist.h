// Loading a list from a text file of names.
#pragma once

#include "nametext.h"

// Fills the two "^" of the unreadable-file message `messageTemplate`: the
// file name at the first, then the error number in decimal at the first
// that remains.  A name too long for the whole message to fit in 255
// characters is cut in the message.  Answers false when an insertion finds
// no "^".
bool ComposeReadErrorMessage(const PString& messageTemplate, const PString& fileName,
                             int errorNumber, PString& message);
