// kestrel review: kestrun's review of the uncertain matches, served to a web
// browser, with every answer kept in a journal (reviewjournal.h) and the
// result file written byte for byte as kestrun writes it.
#pragma once

#include <string>
#include <vector>

// Runs `kestrel review` on the words after "review"; answers the exit code.
int RunReview(const std::vector<std::string>& args);
