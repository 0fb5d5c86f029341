// What the neutral part of the dialogs shares with each system's side.
#pragma once

#include "dialog.h"

// True while tests have ruled out an operator (AssumeNoOperator); always
// false in the shipped build.
bool NoOperatorAssumed();
