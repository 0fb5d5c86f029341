// Matching a stream of queries on several threads and writing the answers
// in the order of the queries.
//
// A reader fills chunks of queries, the matching threads answer whole
// chunks through KestrelMatchMany, and the calling thread writes them in
// turn.  Only a fixed number of chunks is in flight, so memory does not
// grow with the number of queries, and the output does not depend on the
// number of threads.
#pragma once

#include <cstdint>
#include <string>

#include "kestrel.h"
#include "output.h"
#include "progress.h"
#include "queryreader.h"

struct BatchSettings {
    int threads = 1;
    OutputFormat format = OutputFormat::Tsv;
    int minCertainty = 0;
    bool trim = false;    // match each query trimmed, blanks squeezed
    bool explain = false; // explain each candidate (JSON lines)
    // The queries' name in the warnings of lines cut at a NUL byte.
    std::string queriesName = "standard input";
};

// MatchFailed: the library ran out of memory (matching or explaining); NoThread: no thread could be
// started.
enum class BatchEnd { Done, ReadFailed, WriteFailed, MatchFailed, NoThread };

struct BatchReport {
    BatchEnd end = BatchEnd::Done;
    int error = 0;       // errno of a failed read or write
    int64_t queries = 0; // queries answered and written
};

// Matches every query of `input` against the sealed `list` and writes the
// table to `outputFd`.  `progress` is updated as chunks are written.  A
// line holding a NUL byte is matched and written up to it, with a warning
// on standard error naming its line.
BatchReport RunBatch(KestrelList* list, QueryReader& input, int outputFd,
                     const BatchSettings& settings, ProgressLine& progress);

// The query as it is matched with --trim: squeezed by the list's spacing
// rule (blanks.h).  `text`, a C string, is changed in place.
void TrimQuery(char* text);
