// Reading the command line of kestrel review, by the rules of kestrel
// match's: options before or after the files, --name=value or --name value,
// -o FILE or -oFILE, "--" ends the options.
#include "reviewoptions.h"

#include <algorithm>
#include <charconv>
#include <cstring>

// Turns the words of the command line into either a command with its options or a usage error with
// its text. ParseReviewCommandLine sorts the words into files and options, looks each option up in
// one table, fetches a value when its row names an argument, and hands both to Apply, which checks
// the value and stores it. The first error ends the parse through Refuse. Because the help text
// and the manual's list are made from the same table, a row serves three readers at once. Whether
// the files exist is not looked at here.
const char* const ReviewUsageLine = "Usage: kestrel review [options] LIST TRIAL\n";

namespace {

// A row holds the long name, the short letter (0 for none), the argument's name (nullptr for a
// flag), the help text and the manual text in roff. The argument's name also steers the parser:
// nullptr means no value is read. A new row needs a branch of its own in Apply, which otherwise
// accepts the option and does nothing. Ranges and defaults are written out again in these texts,
// so they must change together with Apply and with the initial values in ReviewOptions.
const OptionSpec Options[] = {
    {"bind", 0, "ADDR",
     "serve on ADDR, an IP address or localhost (default\n"
     "127.0.0.1); any other than loopback makes the page\n"
     "reachable from other machines\n",
     "Serve on\n"
     ".IR ADDR ,\n"
     "an IP address or\n"
     ".B localhost\n"
     "(default 127.0.0.1).\n"
     "Any address but a loopback one makes the page reachable from other machines,\n"
     "and a warning says so; the wildcard addresses 0.0.0.0 and :: need a\n"
     ".BR \\-\\-host .\n"},
    {"host", 0, "NAME",
     "a name other machines reach the server by (its DNS\n"
     "name or address); repeatable\n",
     "A name or address by which other machines reach the server (its DNS name, its\n"
     "address); repeatable.\n"
     "A request whose Host header names neither one of these, the bound address nor\n"
     "a loopback name is refused, against DNS rebinding.\n"
     "With a wildcard\n"
     ".BR \\-\\-bind ,\n"
     "the address printed uses the first.\n"},
    {"port", 0, "N", "the port, 0 to 65535 (default 0: any free port)\n",
     "The port to serve on, 0 to 65535; 0 (the default) takes any free port.\n"},
    {"journal", 0, "FILE",
     "the journal of the answers (default TRIAL's name\n"
     "followed by .review.sqlite)\n",
     "The journal, an SQLite database holding every answer as soon as the page says\n"
     "it is saved (default: the name of\n"
     ".I TRIAL\n"
     "followed by\n"
     ".BR .review.sqlite ).\n"
     "See JOURNAL.\n"},
    {"output", 'o', "FILE", "the result file (default MTCHTEST.txt)\n",
     "The result file (default\n"
     ".BR MTCHTEST.txt ),\n"
     "written beside its final name and renamed into place when the last answer is\n"
     "in; until then an older file of that name stays as it was.\n"
     "It may not be\n"
     ".IR LIST ,\n"
     ".I TRIAL\n"
     "or the journal.\n"},
    {"below", 0, "C",
     "ask the lines of certainty below C, 0 to 11 (default\n"
     "8); the others take candidate 1\n",
     "Ask about the lines of certainty below\n"
     ".IR C ,\n"
     "0 to 11 (default 8, as kestrun asks): 0 asks nothing, 11 every line.\n"
     "The others take candidate 1.\n"},
    {"hold", 0, "S",
     "seconds a question handed to one tab stays with it\n"
     "unanswered, 1 to 86400 (default 300)\n",
     "Seconds, 1 to 86400 (default 300), that a question handed to one browser tab\n"
     "stays with it without an answer; the page renews it every minute while it is\n"
     "open.  After that another tab may get it.\n"},
    {"encoding", 0, "E",
     "latin-1 or utf-8: how the files' texts are shown and\n"
     "a correction written (default utf-8 when both files\n"
     "are valid UTF-8, else latin-1)\n",
     ".B latin\\-1\n"
     "or\n"
     ".BR utf\\-8 :\n"
     "how the texts of the files are shown and a typed correction is written.\n"
     "By default utf-8 when\n"
     ".I LIST\n"
     "and\n"
     ".I TRIAL\n"
     "are both valid UTF-8, else latin-1.\n"
     "Under utf-8 a text that is not valid UTF-8 shows byte by byte as Latin-1;\n"
     "a correction holding a character the encoding cannot write is refused.\n"},
    {"stay", 0, nullptr, "keep serving once the result file is written\n",
     "Keep serving once the result file is written.\n"
     "An undo then reopens its question; the file stays as it was until that\n"
     "question is answered again, and is then written anew.\n"},
    {"report", 0, nullptr, "print the journal's report without serving, and exit\n",
     "Print the report of the journal (see REPORT) as a table, without serving, and\n"
     "exit.  The journal must exist and have been made for\n"
     ".IR LIST ,\n"
     ".I TRIAL\n"
     "and\n"
     ".BR \\-\\-below .\n"},
    {"help", 'h', nullptr, "show this help and exit\n", "Show the usage and exit.\n"},
    {"version", 'V', nullptr, "show the version and exit\n", "Show the version and exit.\n"},
};

// Ends with the "Options:" heading, because the text made from the table follows directly.
const char* const HelpHead =
    "Usage: kestrel review [options] LIST TRIAL\n"
    "Match every line of TRIAL against the reference list LIST, as kestrun does,\n"
    "and serve the review of the uncertain ones to a web browser: the page shows\n"
    "each question with its candidates and their explanations, for one operator\n"
    "or several, and every answer is kept in a journal as soon as the page says\n"
    "it is saved.  Once every question has an answer, the result file is written,\n"
    "byte for byte as kestrun writes it for the same answers.\n"
    "\n"
    "Once listening, one line on standard error gives the page's address:\n"
    "  review: http://127.0.0.1:PORT/?token=TOKEN\n"
    "\n"
    "Options:\n";

// Begins with an empty line to set it off from the last option of the table.
const char* const HelpTail =
    "\n"
    "A start with the same LIST, TRIAL, --below and --encoding resumes from the\n"
    "journal: what was answered is not asked again.\n"
    "\n"
    "Exit status: 0 when every question is answered and the result written, 1\n"
    "when a file cannot be read or written, TRIAL is empty or has a blank line,\n"
    "the journal is no review journal, or the port cannot be bound, 2 for a\n"
    "wrong command line or a journal made for other files or options.  A signal\n"
    "ends the review as it ends any program (Ctrl+C: 130); every saved answer\n"
    "stays in the journal.\n"
    "\n"
    "More in kestrel-review(1).\n";

// Checks one value and stores it. Returns false with line.error filled in when a rule is broken. A
// repeated option overwrites the earlier value, except --host, which collects. Flags arrive with
// an empty value, which their branches do not read.
bool Apply(const OptionSpec& option, const std::string& value, ReviewCommandLine& line) {
    ReviewOptions& o = line.options;
    const std::string name = option.longName;
    // Errors name the option by its short letter where it has one, even if the long form was
    // typed: --output with an empty value is reported as "-o: the result file needs a name, not
    // ''".
    const std::string shown =
        option.shortName != 0 ? std::string("-") + option.shortName : "--" + name;
    // Returns false so that a branch can record the error and leave in one statement.
    const auto wrong = [&](const char* rule) {
        line.error = shown + ": " + rule + ", not '" + value + "'";
        return false;
    };
    if (name == "bind") {
        if (value.empty())
            return wrong("an address is needed");
        o.bind = value;
    } else if (name == "host") {
        // A colon is let through, so a bare IPv6 address such as ::1 is accepted while [::1] is
        // refused for its brackets. A slash or an @ would mean a URL was given in place of a host.
        if (value.empty() || value.find_first_of(" \t\r\n/[]@") != std::string::npos)
            return wrong("a host is a name or an address");
        o.hosts.push_back(value);
    } else if (name == "port") {
        // The right side of || runs only when the number was not accepted, so the error is set on
        // failure alone.
        return ReadOptionNumber(value, 0, 65535, o.port) || wrong("a port is 0 to 65535");
    } else if (name == "journal") {
        if (value.empty())
            return wrong("the journal needs a name");
        o.journal = value;
    } else if (name == "output") {
        if (value.empty())
            return wrong("the result file needs a name");
        o.output = value;
    } else if (name == "below") {
        return ReadOptionNumber(value, 0, 11, o.below) ||
               wrong("a certainty to ask below is 0 to 11");
    } else if (name == "hold") {
        return ReadOptionNumber(value, 1, 86400, o.hold) || wrong("a hold is 1 to 86400 seconds");
    } else if (name == "encoding") {
        if (value == "latin-1")
            o.encoding = ReviewEncoding::Latin1;
        else if (value == "utf-8")
            o.encoding = ReviewEncoding::Utf8;
        else
            return wrong("the encodings are latin-1 and utf-8");
    } else if (name == "stay") {
        o.stay = true;
    } else if (name == "report") {
        o.report = true;
    } else if (name == "help") {
        line.command = ReviewCommand::Help;
    } else if (name == "version") {
        // Help wins over version in either order: --help overwrites Version, but --version
        // replaces only Run.
        if (line.command == ReviewCommand::Run)
            line.command = ReviewCommand::Version;
    }
    return true;
}

// Takes the line by value, so the caller's own error string can be passed as `error` without being
// overwritten while it is read. It also replaces a Help or Version seen earlier: "--help --bogus"
// is a usage error.
ReviewCommandLine Refuse(ReviewCommandLine line, const std::string& error) {
    line.command = ReviewCommand::UsageError;
    line.error = error;
    return line;
}

} // namespace

// The span points into the static table, so it stays valid for the whole run.
std::span<const OptionSpec> ReviewOptionSpecs() {
    return Options;
}

const std::string& ReviewHelpText() {
    // Built on the first call and kept, which is why a reference can be returned.
    static const std::string text = OptionsHelp(HelpHead, Options, HelpTail);
    return text;
}

std::string ReviewManualOptions() {
    return OptionsManual(Options);
}

ReviewCommandLine ParseReviewCommandLine(const std::vector<std::string>& args) {
    ReviewCommandLine line;
    // The type starts as UsageError, so Run has to be set before Apply looks at the command.
    line.command = ReviewCommand::Run;
    std::vector<std::string> files;
    bool optionsEnded = false;
    // Takes the test as a parameter so that long names and short letters share one search. Returns
    // nullptr when no row fits.
    const auto find = [](auto matches) -> const OptionSpec* {
        for (const OptionSpec& option : Options)
            if (matches(option))
                return &option;
        return nullptr;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" and an empty word count as files, as does everything after "--". The length
        // test also makes arg[1] below valid to read.
        if (optionsEnded || arg == "-" || arg.size() < 2 || arg[0] != '-') {
            files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg[1] == '-') {
            const size_t equals = arg.find('=');
            // Without an equals sign the count wraps to a huge number and substr stops at the end
            // of the word. With "--port=80", equals is 6 and the name is the 4 characters "port".
            const std::string name = arg.substr(2, equals - 2);
            const OptionSpec* option =
                find([&](const OptionSpec& o) { return name == o.longName; });
            if (option == nullptr)
                return Refuse(line, "unknown option '--" + name + "'");
            std::string value;
            // An attached value may be empty, as in "--journal=", and is then judged by Apply.
            // Otherwise the next word is taken whatever it looks like, even one starting with a
            // dash, and ++i keeps the loop from reading it again.
            if (option->argument != nullptr) {
                if (equals != std::string::npos)
                    value = arg.substr(equals + 1);
                else if (i + 1 < args.size())
                    value = args[++i];
                else
                    return Refuse(line, "--" + name + " needs a value");
            } else if (equals != std::string::npos) {
                // Catches forms such as "--stay=1"; even an empty "--stay=" is refused.
                return Refuse(line, "--" + name + " takes no value");
            }
            if (!Apply(*option, value, line))
                return Refuse(line, line.error);
            continue;
        }
        // Letters can be bundled: "-hV" applies h, then V. The first letter that takes a value
        // uses up the rest of the word, so "-hofile" applies h and then sets the output to "file".
        // An equals sign is not special here: "-o=x" names the file "=x".
        for (size_t k = 1; k < arg.size(); ++k) {
            const char letter = arg[k];
            const OptionSpec* option =
                find([&](const OptionSpec& o) { return o.shortName == letter; });
            if (option == nullptr)
                return Refuse(line, std::string("unknown option '-") + letter + "'");
            std::string value;
            if (option->argument != nullptr) {
                if (k + 1 < arg.size())
                    value = arg.substr(k + 1);
                else if (i + 1 < args.size())
                    value = args[++i];
                else
                    return Refuse(line, std::string("-") + letter + " needs a value");
                // Ends the letter loop, since the rest of the word was the value and not more
                // letters.
                k = arg.size();
            }
            if (!Apply(*option, value, line))
                return Refuse(line, line.error);
        }
    }
    // Help and version return before the files are counted, so they work without LIST and TRIAL.
    // It stands after the loop so that a wrong option later in the line is still reported.
    if (line.command != ReviewCommand::Run)
        return line;
    if (files.empty())
        return Refuse(line, "the reference list is missing");
    if (files.size() < 2)
        return Refuse(line, "the trial file is missing");
    if (files.size() > 2)
        return Refuse(line, "unexpected argument '" + files[2] + "'");
    line.options.list = files[0];
    line.options.trial = files[1];
    // The default depends on TRIAL, so it can be filled in only once the files are known. Apply
    // refuses an empty --journal, so empty here means the option was not given.
    if (line.options.journal.empty())
        line.options.journal = line.options.trial + ".review.sqlite";
    return line;
}
