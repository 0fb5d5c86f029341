// The answer table of a batch, written as text: tab-separated, comma-
// separated (RFC 4180) or one JSON object per line.
//
// Tab-separated: a header line, then one line per candidate:
//   line  query  certainty  rank  position  candidate
// (a query without candidates gives one line of rank 0, the last two fields
// empty); a tab in a text is written \t and a backslash \\.
// Comma-separated: the same columns, quoted as RFC 4180 says, lines ended
// by CR LF.
// JSON lines: {"line":1,"query":"...","certainty":9,"candidates":
// [{"position":12,"name":"..."}]}; each text is decoded as UTF-8 where it is
// valid UTF-8 and byte by byte as Latin-1 where it is not.  With
// explanations a candidate is {"position":12,"name":"...","explain":{...}}.
// Lines and positions count from 1.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kestrel.h"

enum class OutputFormat { Tsv, Csv, Jsonl };

// The first line of the output (empty for JSON lines).
void AppendHeader(std::string& out, OutputFormat format);

// The lines of one answered query.  `result` holds the query's candidates
// (count 0 for one that got none); `explanations`, when not null, those of
// its candidates in their order (JSON lines only).
void AppendAnswer(std::string& out, OutputFormat format, int64_t line, std::string_view query,
                  const KestrelResult& result, const KestrelExplanation* explanations = nullptr);

// An explanation as a JSON object of its fields in snake_case (the position
// left out: the object it belongs to gives it), the outcome and the word
// rule by the names below.
void AppendExplanationObject(std::string& out, const KestrelExplanation& explanation);

// "none", "exact", "words", "ranked"; a value this program does not know
// as its number.
std::string OutcomeName(int outcome);
// "not_run", "head_absent", ... "second_differs", in KestrelWordRule's order.
std::string WordRuleName(int rule);

// The parts, for the tests.
void AppendTsvField(std::string& out, std::string_view text);
void AppendCsvField(std::string& out, std::string_view text);
void AppendJsonString(std::string& out, std::string_view text);
