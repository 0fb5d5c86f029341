// Inside the engine's calls: the start of one match, shared by the call
// for one query and the call for many.
#pragma once

#include "common.h"
#include "keys.h"
#include "scoring.h"

// Sets up the frame of one query (`upper` has room for QueryReach + 1
// bytes) and settles an exact match; answers whether the fuzzy pass is
// still to run.
bool StartMatch(const EngineKeys& keys, int maxChoices, const char* query, char* upper,
                ScoreEntry* scratch, MatchOutcome& outcome, MatchFrame& frame);
