// The command line of `kestrel review`.  Each option has one definition, in
// the table behind ReviewOptionSpecs, from which the parser, the help text
// and the option list of the manual page kestrel-review(1) are made.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "options.h"

enum class ReviewEncoding { FromFiles, Latin1, Utf8 };

struct ReviewOptions {
    std::string list;
    std::string trial;
    std::string bind = "127.0.0.1";
    std::vector<std::string> hosts;
    int port = 0;
    std::string journal; // empty: TRIAL's name + ".review.sqlite"
    std::string output = "MTCHTEST.txt";
    int below = 8;
    int hold = 300;
    ReviewEncoding encoding = ReviewEncoding::FromFiles;
    bool stay = false;
    bool report = false;
};

enum class ReviewCommand { Run, Help, Version, UsageError };

struct ReviewCommandLine {
    ReviewCommand command = ReviewCommand::UsageError;
    ReviewOptions options;
    std::string error;
};

// Reads the words after "review".
ReviewCommandLine ParseReviewCommandLine(const std::vector<std::string>& args);

std::span<const OptionSpec> ReviewOptionSpecs();

extern const char* const ReviewUsageLine;

// The help text of `kestrel review --help`.
const std::string& ReviewHelpText();

// The manual page's option list: a tagged paragraph per option.
std::string ReviewManualOptions();
