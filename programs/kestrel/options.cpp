// Reading the command line.  Options may come before or after the files,
// short ones may be grouped (-qt) and take their value attached or as the
// next word (-n5, -n 5), long ones as --top=5 or --top 5; "--" ends the
// options.
#include "options.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

// The words that may follow `kestrel` here, looked up by ParseCommandLine through FindSubcommand.
// UsageLine in messages.cpp prints the third column after the command's name. That file's SpecOf
// falls back to the first row for a Command without a row of its own, such as Help or Version, so
// match has to stay first.
constexpr SubcommandSpec SubcommandTable[] = {
    {"match", Command::Match, "[options] LIST [QUERIES]"},
    {"explain", Command::Explain, "[options] LIST QUERY [ENTRY...]"},
};

} // namespace

// Defined outside the unnamed namespace because options.h declares it extern; a const pointer at
// namespace scope would otherwise be local to this file. Unlike match's help, this text is written
// by hand: a change to ExplainOptionNames, or to the rows it names, has to be repeated here.
const char* const ExplainHelpText =
    "Explain how QUERY is answered on the reference list LIST: how the query was\n"
    "decided and its certainty, then for each candidate, or for each ENTRY named,\n"
    "how its score came about (the rule of the word pass and its points, the\n"
    "parts of the similarity score), its rank among all the entries of LIST and\n"
    "where the certainty came from.  An entry that was not proposed is explained\n"
    "as well as a candidate.\n"
    "\n"
    "LIST is read as kestrel match reads it.  QUERY is taken as it stands, as a\n"
    "line of kestrel match's queries is, up to its first 255 bytes.  ENTRY names\n"
    "the first entry of LIST that is the same name once letter case, tabs and\n"
    "runs of spaces are set aside, as the list compares its names.\n"
    "\n"
    "Options:\n"
    "  -n, --top N            candidates of the query, 1 to 20 (default 5)\n"
    "  -f, --format FORMAT    text or jsonl (default text)\n"
    "  -t, --trim             explain the query without its leading and trailing\n"
    "                         blanks, its tabs as spaces and its runs of spaces as\n"
    "                         one, as kestrel match --trim matches it\n"
    "  -h, --help             show this help and exit\n"
    "  -V, --version          show the version and exit\n"
    "\n"
    "Output:\n"
    "  text   the query, its outcome and certainty, then for each entry an empty\n"
    "         line, its position and the explanation.\n"
    "  jsonl  one object:\n"
    "         {\"query\":\"...\",\"outcome\":\"ranked\",\"certainty\":7,\n"
    "          \"entries\":[{\"position\":12,\"name\":\"...\",\"explain\":{...}}]}\n"
    "         where explain holds rank, outcome, certainty, best_score,\n"
    "         second_score, score, word_rule, word_points, similarity,\n"
    "         matched_chars, longest_run, first_letter_bonus, prefix_bonus,\n"
    "         second_word_bonus and length_penalty; outcome is none, exact, words\n"
    "         or ranked; word_rule is not_run, head_absent, head_only,\n"
    "         first_differs, all_equal, second_empty, second_initial,\n"
    "         second_particle, second_equal or second_differs.\n"
    "  A position is the entry's place in LIST, from 1; a rank its place from 1\n"
    "  in the query's whole ranking, 0 when the query was not ranked.\n"
    "\n"
    "Exit status: 0 when every entry was explained, 1 when LIST cannot be read,\n"
    "holds no names or does not fit in memory, or an ENTRY is no entry of it, or the\n"
    "output cannot be written, 2 for a wrong command line (an empty QUERY\n"
    "included).\n";

namespace {

// A row alone makes an option parse and appear in the help and the manual page, but its effect is
// in Apply, which picks the option by its long name: a row without a branch there is accepted and
// changes nothing. A null third column means that the option takes no value. Each line of the help
// column must end with a line feed, since OptionsHelp searches for it.
const OptionSpec Options[] = {
    {"top", 'n', "N", "candidates per query, 1 to 20 (default 5)\n",
     "Candidates per query, 1 to 20 (default 5).\n"
     "An exact match always gives exactly one.\n"},
    {"threads", 'j', "N",
     "matching threads, 1 to 256 (default: one per core\n"
     "this process may run on)\n",
     "Matching threads, 1 to 256 (default: one per core the process may run on, as\n"
     "its CPU affinity says).\n"},
    {"output", 'o', "FILE",
     "write to FILE (default, or -: standard output); FILE\n"
     "appears only when the run is complete\n",
     "Write the table to\n"
     ".I FILE\n"
     "instead of standard output\n"
     ".RB ( \\-\n"
     "is standard output).\n"
     "It is written as a temporary file\n"
     ".BI .kestrel\\- XXXXXX\n"
     "in the same directory and renamed to\n"
     ".I FILE\n"
     "when the run is complete, so a\n"
     ".I FILE\n"
     "that exists is complete: a run that fails or is ended by a signal removes\n"
     "the temporary file and leaves an earlier\n"
     ".I FILE\n"
     "as it was.\n"
     "As for the shell's\n"
     ".BR > ,\n"
     "a symbolic link is followed (a dangling one makes the file it names) and a\n"
     "file that may not be written is refused.\n"
     "A name for a descriptor\n"
     ".RB ( /dev/stdout ,\n"
     ".BR /dev/fd/ \\fIN\\fP),\n"
     "a device or a pipe is written through as it is open: appending to a log\n"
     "appends to it.\n"
     ".I FILE\n"
     "may not be\n"
     ".I LIST\n"
     "or\n"
     ".I QUERIES\n"
     "under any name.\n"},
    {"format", 'f', "FORMAT", "tsv, csv or jsonl (default tsv)\n",
     ".BR tsv ,\n"
     ".B csv\n"
     "or\n"
     ".B jsonl\n"
     "(default\n"
     ".BR tsv ),\n"
     "see OUTPUT.\n"},
    {"min-certainty", 0, "C", "write only the queries of certainty C (0 to 10) or more\n",
     "Write only the queries whose certainty is\n"
     ".I C\n"
     "(0 to 10) or more.\n"},
    {"explain", 0, nullptr,
     "with -f jsonl: give each candidate the explanation of\n"
     "its score (see kestrel explain --help)\n",
     "Give each candidate the explanation of its score, as\n"
     ".B kestrel explain\n"
     "gives it (see OUTPUT); only with\n"
     ".BR \"\\-f jsonl\" .\n"
     "Explaining a candidate may cost as much as a sort of the list's scores: a\n"
     "run with\n"
     ".B \\-\\-explain\n"
     "is slower than one without.\n"},
    {"trim", 't', nullptr,
     "match each query without its leading and trailing\n"
     "blanks, its tabs as spaces and its runs of spaces as\n"
     "one, as the list's names are compared; the output\n"
     "still shows the query as read\n",
     "Match each query without its leading and trailing blanks, with its tabs as\n"
     "spaces and its runs of spaces as one, as the list's names are compared.\n"
     "The table still shows the query as read.\n"},
    {"progress", 0, nullptr, "show a progress line on standard error\n",
     "Show a progress line on standard error: the queries answered, their rate and,\n"
     "when the queries come from a file, the share done and the time left; redrawn\n"
     "at most four times a second, and a last line with the total at the end.\n"
     "A list that takes more than a second to load is told on it too while it\n"
     "loads (shown whenever standard error is a terminal).\n"
     "By default it is shown when standard error is a terminal and the table does\n"
     "not go to that terminal.\n"},
    {"no-progress", 0, nullptr,
     "do not (by default it is shown when standard error\n"
     "is a terminal and the output goes elsewhere)\n",
     "Do not show it.\n"},
    {"quiet", 'q', nullptr, "no progress line, only error messages\n",
     "No progress line (whatever else is given); only error messages.\n"},
    {"help", 'h', nullptr, "show this help and exit\n", "Show the usage and exit.\n"},
    {"version", 'V', nullptr, "show the version and exit\n",
     "Show the version and the instruction set the library runs on (see\n"
     "ENVIRONMENT), and exit.\n"},
};

// The help text around the options.
const char* const HelpHead =
    "Match every line of QUERIES against the reference list LIST and write the\n"
    "candidates of each, best first, in the order of the queries.\n"
    "\n"
    "LIST holds one name per line; leading and trailing spaces are dropped, blank\n"
    "lines skipped, any number of names.  QUERIES (standard input when absent or\n"
    "-) holds one query per line, ended by CR LF, CR or LF, taken as it stands up\n"
    "to its first 255 bytes; an empty line is a query without candidates; a\n"
    "Ctrl-Z byte ends the queries.  A LIST saved by 'kestrel index' is opened\n"
    "as it is mapped instead of built (see 'kestrel index --help').\n"
    "\n"
    "Options:\n";

// Added by OptionsHelp straight after the last option's lines, hence the line feed it starts with.
// The exit statuses it lists are ExitOk, ExitFailed and ExitUsage of messages.h.
const char* const HelpTail =
    "\n"
    "Output:\n"
    "  tsv    a header line, then one line per candidate:\n"
    "         line, query, certainty, rank, position, candidate\n"
    "         separated by tabs; a query without candidates gives one line of\n"
    "         rank 0 whose last two fields are empty.  A tab inside a text is\n"
    "         written \\t and a backslash \\\\; other bytes as read.\n"
    "  csv    the same columns, quoted as RFC 4180 says, lines ended by CR LF.\n"
    "  jsonl  one object per query:\n"
    "         {\"line\":1,\"query\":\"...\",\"certainty\":9,\n"
    "          \"candidates\":[{\"position\":12,\"name\":\"...\"}]}\n"
    "         with --explain a candidate is {\"position\":12,\"name\":\"...\",\n"
    "         \"explain\":{...}}, as kestrel explain -f jsonl writes it.\n"
    "         texts are read as UTF-8 where they are valid UTF-8, byte by byte\n"
    "         as Latin-1 where they are not.\n"
    "  Lines count the queries from 1; a position is the candidate's place in\n"
    "  LIST, from 1 for the first name stored.  The certainty runs from 0 (a\n"
    "  guess) to 10 (the same name).  Queries are compared as they stand, only\n"
    "  upper-cased: extra blanks lower their scores unless --trim is given.\n"
    "\n"
    "Exit status: 0 when every query was answered, 1 when a file cannot be read\n"
    "or written or LIST holds no names or does not fit in memory, 2 for a wrong command\n"
    "line or an output that is LIST or QUERIES.  A signal ends the run as it\n"
    "ends any program (Ctrl+C: 130).  On failure no output file is left behind;\n"
    "written to standard output, a cut run is told by its exit status.\n"
    "\n"
    "How one query's answer came about, entry by entry: kestrel explain --help.\n"
    "The review of uncertain matches in a web browser: kestrel review --help.\n";

// The options of explain, of those of match.
const char* const ExplainOptionNames[] = {"top", "format", "trim", "help", "version"};

// Where the descriptions of the help text begin.
constexpr size_t HelpColumn = 25;

// The option's names as the manual page sets them: bold, with its value in
// italics.
std::string ManualTag(const OptionSpec& option) {
    // Writes a backslash before each hyphen, so that roff sets a minus sign, which can be copied
    // into a shell: --min-certainty becomes \-\-min\-certainty.
    const auto roffName = [](const std::string& name) {
        std::string escaped;
        for (const char c : name) {
            if (c == '-')
                escaped += '\\';
            escaped += c;
        }
        return escaped;
    };
    const std::string longName = roffName(std::string("--") + option.longName);
    // .BI sets its arguments in bold and italics by turns and joins them without a space, so the
    // blank before the value has to sit inside the quotes: .BI \-\-min\-certainty " C".
    if (option.shortName == 0) {
        if (option.argument == nullptr)
            return ".B " + longName;
        return ".BI " + longName + " \" " + option.argument + "\"";
    }
    // .BR alternates bold and roman, which leaves the comma between the two names roman. The value
    // would be the fourth argument and so roman too, which is why it carries its own \fI and \fP:
    // .BR \-n ", " \-\-top " \fIN\fP".
    std::string tag =
        ".BR " + roffName(std::string("-") + option.shortName) + " \", \" " + longName;
    if (option.argument != nullptr)
        tag += std::string(" \" \\fI") + option.argument + "\\fP\"";
    return tag;
}

// Applies one option; false with `error` set when its value is wrong.
bool Apply(const OptionSpec& option, const std::string& value, CommandLine& line) {
    MatchOptions& o = line.options;
    const std::string name = option.longName;
    // Errors name the option by its short form when it has one, whichever form was typed: --top=0
    // is answered with "-n: the candidates per query are 1 to 20, not '0'".
    const std::string shown =
        option.shortName != 0 ? std::string("-") + option.shortName : "--" + name;
    // Answers false in every case, so that `ReadOptionNumber(...) || wrong(...)` is true for a
    // good number and otherwise leaves the message in line.error and gives false. The caller
    // passes that message on through Refuse.
    const auto wrong = [&](const char* rule) {
        line.error = shown + ": " + rule + ", not '" + value + "'";
        return false;
    };
    if (name == "top")
        return ReadOptionNumber(value, 1, KestrelMaxResults, o.top) ||
               wrong("the candidates per query are 1 to 20");
    if (name == "threads")
        return ReadOptionNumber(value, 1, MaxThreads, o.threads) || wrong("threads are 1 to 256");
    if (name == "min-certainty")
        return ReadOptionNumber(value, 0, 10, o.minCertainty) || wrong("a certainty is 0 to 10");
    if (name == "output") {
        // An empty name, as --output= gives, is refused because an empty `output` already means
        // standard output in MatchOptions.
        if (value.empty())
            return wrong("an output file needs a name");
        o.output = value == "-" ? "" : value; // "-": standard output, as for the queries
    } else if (name == "format" && line.subcommand == Command::Explain) {
        // explain keeps its choice in `fields` and leaves `format` alone. This branch has to come
        // before the general one for format, which would accept tsv and csv and refuse text.
        if (value == "text")
            o.fields = false;
        else if (value == "jsonl")
            o.fields = true;
        else
            return wrong("the formats of explain are text and jsonl");
    } else if (name == "format") {
        if (value == "tsv")
            o.format = OutputFormat::Tsv;
        else if (value == "csv")
            o.format = OutputFormat::Csv;
        else if (value == "jsonl")
            o.format = OutputFormat::Jsonl;
        else
            return wrong("the formats are tsv, csv and jsonl");
    } else if (name == "trim") {
        o.trim = true;
    } else if (name == "explain") {
        o.explain = true;
    } else if (name == "progress") {
        o.progress = ProgressMode::On;
    } else if (name == "no-progress") {
        o.progress = ProgressMode::Off;
    } else if (name == "quiet") {
        o.quiet = true;
    } else if (name == "help") {
        // Help replaces a version request seen earlier, while the branch for version replaces only
        // Match or Explain. So -h -V and -V -h both end as Help.
        if (line.command != Command::UsageError)
            line.command = Command::Help;
    } else if (name == "version") {
        // Tests for the two subcommands, the values ParseCommandLine starts from, so that a help
        // request already noted is kept.
        if (line.command == Command::Match || line.command == Command::Explain)
            line.command = Command::Version;
    }
    return true;
}

bool TakenBy(const OptionSpec& option, Command command) {
    // explain is the one command whose options are filtered; any other value, Match included, gets
    // the whole table.
    if (command != Command::Explain)
        return true;
    for (const char* name : ExplainOptionNames)
        if (std::strcmp(name, option.longName) == 0)
            return true;
    return false;
}

const OptionSpec* FindLong(const std::string& name, Command command) {
    // Names must be given in full, as no abbreviation is tried. The parser calls this a second
    // time with Command::Match when an option is not found, only to choose the wording of the
    // error.
    for (const OptionSpec& option : Options)
        if (name == option.longName && TakenBy(option, command))
            return &option;
    return nullptr;
}

const OptionSpec* FindShort(char name, Command command) {
    for (const OptionSpec& option : Options)
        if (option.shortName == name && TakenBy(option, command))
            return &option;
    return nullptr;
}

// An option that is not one of `command`'s; `ofMatch`: it is one of match.
std::string Unknown(const std::string& shown, bool ofMatch, Command command) {
    // With explain, -j gives "-j is not an option of explain", since match has it, while -x gives
    // "unknown option '-x'".
    if (ofMatch && command == Command::Explain)
        return shown + " is not an option of explain";
    return "unknown option '" + shown + "'";
}

// Takes the line by value and changes only `command` and `error`, so the subcommand already
// recognised is still there for choosing the usage line to show.
CommandLine Refuse(CommandLine line, const std::string& error) {
    line.command = Command::UsageError;
    line.error = error;
    return line;
}

} // namespace

std::span<const SubcommandSpec> Subcommands() {
    return SubcommandTable;
}

const SubcommandSpec* FindSubcommand(const std::string& word) {
    // The comparison is exact, case included. The pointer returned leads into a table that lives
    // as long as the program, so callers may keep it.
    for (const SubcommandSpec& subcommand : SubcommandTable)
        if (word == subcommand.name)
            return &subcommand;
    return nullptr;
}

std::span<const OptionSpec> MatchOptionSpecs() {
    return Options;
}

bool ReadOptionNumber(const std::string& text, int low, int high, int& value) {
    int parsed = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, parsed);
    // from_chars accepts neither leading blanks nor a plus sign, and reports a number too large
    // for an int as an error. It stops without error at the first character that is no digit, so
    // `stop != end` is what refuses "5x". A minus sign is read, and the range then decides.
    if (text.empty() || error != std::errc() || stop != end || parsed < low || parsed > high)
        return false;
    // Written only once every test has passed, so a refused value leaves the caller's setting,
    // such as the default of 5 for top, as it was.
    value = parsed;
    return true;
}

std::string OptionsHelp(const char* head, std::span<const OptionSpec> options, const char* tail) {
    std::string out = head;
    for (const OptionSpec& option : options) {
        // The six blanks are as wide as "  -n, ", so the long names line up whether or not an
        // option has a short one.
        std::string names = option.shortName != 0 ? std::string("  -") + option.shortName + ", "
                                                  : std::string(6, ' ');
        names += std::string("--") + option.longName;
        if (option.argument != nullptr)
            names += std::string(" ") + option.argument;
        // Pads to the column of the descriptions but keeps at least two blanks after the names. "
        // --min-certainty C" has 23 characters and just fits in 25; with longer names the first
        // description line moves to the right, and the following ones still start at the column.
        names.resize(std::max(HelpColumn, names.size() + 2), ' ');
        // Each line of the description, the first after the names, the
        // others under it.
        for (const char* line = option.help; *line != '\0';) {
            // Relies on the line feed that ends every help line: without one strchr gives null and
            // the length below is meaningless. An option with an empty help text would not be
            // shown at all, as its names are written with its first line.
            const char* end = std::strchr(line, '\n');
            // Compares pointers, not text: `line` equals option.help only on the first pass, the
            // one that carries the names.
            out += line == option.help ? names : std::string(HelpColumn, ' ');
            out.append(line, static_cast<size_t>(end - line) + 1);
            line = end + 1;
        }
    }
    return out + tail;
}

std::string OptionsManual(std::span<const OptionSpec> options) {
    std::string out;
    // .TP takes the next input line as its tag, so ManualTag has to answer a single line. Each
    // manual text has to end with a line feed, because roff recognises the following .TP only at
    // the start of a line.
    for (const OptionSpec& option : options)
        out += ".TP\n" + ManualTag(option) + "\n" + option.manual;
    return out;
}

const std::string& HelpText() {
    // Built on the first call and kept until the program ends, so the reference stays valid; the
    // language makes this initialisation happen once even when threads call together.
    static const std::string text = OptionsHelp(HelpHead, Options, HelpTail);
    return text;
}

std::string ManualOptions() {
    // manoptions.cpp compares this text byte for byte with the list in the page, so any edit to a
    // manual text, a name or the order of the table makes its --check fail until the page is
    // written again.
    return OptionsManual(Options);
}

// Prints nothing and opens no file: whatever is wrong comes back as Command::UsageError with a
// message in `error`. The first mistake met ends the reading. What depends on several words, such
// as the number of files, is checked after all of them are read.
CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine line;
    if (args.empty())
        return Refuse(line, "a command is needed");
    size_t i = 0;
    // The program's own options, before any command.
    if (args[0] == "-h" || args[0] == "--help") {
        // Reached only when the option is the very first word; the words after it are not looked
        // at, and `subcommand` keeps its default, Match.
        line.command = Command::Help;
        return line;
    }
    if (args[0] == "-V" || args[0] == "--version") {
        line.command = Command::Version;
        return line;
    }
    const SubcommandSpec* subcommand = FindSubcommand(args[0]);
    if (subcommand == nullptr)
        return Refuse(line, "unknown command '" + args[0] + "'");
    line.subcommand = subcommand->command;
    // Both start out equal, and among the options only help and version change `command`. The test
    // after the loop depends on this.
    line.command = line.subcommand;
    ++i;

    std::vector<std::string> files;
    bool optionsEnded = false;
    for (; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" is a file word, standard input when given as QUERIES. The size test also
        // keeps arg[1] below within a word of one character or none. After "--" every word lands
        // here, which is how explain can take a query that starts with a hyphen: explain LIST --
        // -x.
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
            // For --top=5 `equals` is 5, so three characters from index 2 give "top". Without an
            // equals sign it is npos, the count becomes huge, and substr stops at the end of the
            // word.
            const std::string name = arg.substr(2, equals - 2);
            const OptionSpec* option = FindLong(name, line.subcommand);
            if (option == nullptr)
                return Refuse(line, Unknown("--" + name, FindLong(name, Command::Match) != nullptr,
                                            line.subcommand));
            std::string value;
            if (option->argument != nullptr) {
                // An attached value counts even when empty, and only the first equals sign splits,
                // so a value may contain others. Otherwise the next word is taken whatever it
                // looks like: --output - works, and --top --trim is refused because "--trim" is no
                // number.
                if (equals != std::string::npos)
                    value = arg.substr(equals + 1);
                else if (i + 1 < args.size())
                    value = args[++i];
                else
                    return Refuse(line, "--" + name + " needs a value");
            } else if (equals != std::string::npos) {
                return Refuse(line, "--" + name + " takes no value");
            }
            if (!Apply(*option, value, line))
                return Refuse(line, line.error);
            continue;
        }
        // Walks a group letter by letter: -qtn5 applies q, then t, then n with the value 5.
        for (size_t k = 1; k < arg.size(); ++k) {
            const OptionSpec* option = FindShort(arg[k], line.subcommand);
            if (option == nullptr)
                return Refuse(line, Unknown(std::string("-") + arg[k],
                                            FindShort(arg[k], Command::Match) != nullptr,
                                            line.subcommand));
            std::string value;
            if (option->argument != nullptr) {
                // The rest of the word is the value as it stands, so -n5 gives "5" but -n=5 gives
                // "=5", which is refused. `arg` stays bound to the word being read even when ++i
                // moves on to take the next one.
                if (k + 1 < arg.size())
                    value = arg.substr(k + 1);
                else if (i + 1 < args.size())
                    value = args[++i];
                else
                    return Refuse(line, std::string("-") + arg[k] + " needs a value");
                // Ends the loop over the group, as the characters left belonged to the value and
                // must not be read as options.
                k = arg.size();
            }
            if (!Apply(*option, value, line))
                return Refuse(line, line.error);
        }
    }
    // Comes before the checks on files, so that `match --help` needs no LIST. A wrong option is
    // still refused even after --help, because the loop has by then read every word.
    if (line.command != line.subcommand)
        return line; // help or version, whatever else is there
    if (files.empty())
        return Refuse(line, "the reference list is missing");
    // Any number of words may follow the query, each an entry to explain. With exactly two words
    // the range is empty, which stands for the query's candidates.
    if (line.command == Command::Explain) {
        if (files.size() < 2)
            return Refuse(line, "the query is missing");
        line.options.list = files[0];
        line.options.query = files[1];
        line.options.entries.assign(files.begin() + 2, files.end());
        return line;
    }
    // Checked only now because the two options may come in either order, and a later -f replaces
    // an earlier one.
    if (line.options.explain && line.options.format != OutputFormat::Jsonl)
        return Refuse(line, "--explain needs -f jsonl");
    if (files.size() > 2)
        return Refuse(line, "unexpected argument '" + files[2] + "'");
    line.options.list = files[0];
    // With LIST alone `queries` keeps its default "-", standard input.
    if (files.size() == 2)
        line.options.queries = files[1];
    return line;
}
