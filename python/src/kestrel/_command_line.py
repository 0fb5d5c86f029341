"""The command line of python -m kestrel, and its usage and help texts.

The command is the C package's `kestrel match`: the same options, values,
messages and precedence.  Options may come before or after the files,
short ones may be grouped (-qt) and take their value attached or as the
next word (-n5, -n 5), long ones as --top=5 or --top 5; "--" ends the
options.  Arguments are read as bytes, as the operating system gave them.
"""

from __future__ import annotations

import re
from dataclasses import dataclass, field
from typing import List, Optional, Tuple

MAX_THREADS = 256
MAX_TOP = 20

USAGE_LINE = b"Usage: python -m kestrel [options] LIST [QUERIES]\n"
TRY_HELP = b"Try 'python -m kestrel --help' for more.\n"

HELP_TEXT = USAGE_LINE + b"""\
Match every line of QUERIES against the reference list LIST and write the
candidates of each, best first, in the order of the queries.

LIST holds one name per line; leading and trailing spaces are dropped, blank
lines skipped, at most 16000 names.  QUERIES (standard input when absent or
-) holds one query per line, ended by CR LF, CR or LF, taken as it stands up
to its first 255 bytes; an empty line is a query without candidates; a
Ctrl-Z byte ends the queries.

Options:
  -n, --top N            candidates per query, 1 to 20 (default 5)
  -j, --threads N        matching threads, 1 to 256 (default: one per core
                         this process may run on)
  -o, --output FILE      write to FILE (default, or -: standard output); FILE
                         appears only when the run is complete
  -f, --format FORMAT    tsv, csv or jsonl (default tsv)
      --min-certainty C  write only the queries of certainty C (0 to 10) or more
      --explain          with -f jsonl: give each candidate the explanation of
                         its score (see kestrel explain --help)
  -t, --trim             match each query without its leading and trailing
                         blanks, its tabs as spaces and its runs of spaces as
                         one, as the list's names are compared; the output
                         still shows the query as read
      --progress         show a progress line on standard error
      --no-progress      do not (by default it is shown when standard error
                         is a terminal and the output goes elsewhere)
  -q, --quiet            no progress line, only error messages
  -h, --help             show this help and exit
  -V, --version          show the version and exit

Output:
  tsv    a header line, then one line per candidate:
         line, query, certainty, rank, position, candidate
         separated by tabs; a query without candidates gives one line of
         rank 0 whose last two fields are empty.  A tab inside a text is
         written \\t and a backslash \\\\; other bytes as read.
  csv    the same columns, quoted as RFC 4180 says, lines ended by CR LF.
  jsonl  one object per query:
         {"line":1,"query":"...","certainty":9,
          "candidates":[{"position":12,"name":"..."}]}
         with --explain a candidate is {"position":12,"name":"...",
         "explain":{...}}, as kestrel explain -f jsonl writes it.
         texts are read as UTF-8 where they are valid UTF-8, byte by byte
         as Latin-1 where they are not.
  Lines count the queries from 1; a position is the candidate's place in
  LIST, from 1 for the first name stored.  The certainty runs from 0 (a
  guess) to 10 (the same name).  Queries are compared as they stand, only
  upper-cased: extra blanks lower their scores unless --trim is given.

Exit status: 0 when every query was answered, 1 when a file cannot be read
or written or LIST holds no names or more than 16000, 2 for a wrong command
line or an output that is LIST or QUERIES.  A signal ends the run as it
ends any program (Ctrl+C: 130).  On failure no output file is left behind;
written to standard output, a cut run is told by its exit status.

How one query's answer came about, entry by entry: kestrel explain --help.
"""

FORMATS = (b"tsv", b"csv", b"jsonl")


@dataclass
class MatchOptions:
    list: bytes = b""
    queries: bytes = b"-"  # b"-": standard input
    output: bytes = b""  # empty: standard output
    top: int = 5
    threads: int = 0  # 0: one per core the process may use
    format: bytes = b"tsv"
    min_certainty: int = 0
    quiet: bool = False
    trim: bool = False
    progress: Optional[bool] = None  # None: shown when it does not mix with the answers
    explain: bool = False  # each candidate's explanation (JSON lines)


# What a command line asks for.
MATCH, HELP, VERSION, USAGE_ERROR = "match", "help", "version", "usage error"


@dataclass
class CommandLine:
    command: str = MATCH
    options: MatchOptions = field(default_factory=MatchOptions)
    error: bytes = b""  # what is wrong, for a usage error


# (long name, short name or None, takes a value)
_OPTIONS: Tuple[Tuple[bytes, Optional[int], bool], ...] = (
    (b"top", ord("n"), True),
    (b"threads", ord("j"), True),
    (b"output", ord("o"), True),
    (b"format", ord("f"), True),
    (b"min-certainty", None, True),
    (b"trim", ord("t"), False),
    (b"explain", None, False),
    (b"progress", None, False),
    (b"no-progress", None, False),
    (b"quiet", ord("q"), False),
    (b"help", ord("h"), False),
    (b"version", ord("V"), False),
)

# A decimal number as the C library's from_chars takes it: a minus sign at
# most, no plus, no blanks.
_NUMBER = re.compile(rb"-?[0-9]+\Z")


def _number(text: bytes, low: int, high: int) -> Optional[int]:
    if not _NUMBER.match(text):
        return None
    value = int(text)
    return value if low <= value <= high else None


class _Refused(Exception):
    pass


def _apply(option: Tuple[bytes, Optional[int], bool], value: bytes, line: CommandLine) -> None:
    name, short, _ = option
    o = line.options
    shown = b"-" + bytes([short]) if short is not None else b"--" + name

    def wrong(rule: bytes) -> _Refused:
        return _Refused(shown + b": " + rule + b", not '" + value + b"'")

    if name in (b"top", b"threads", b"min-certainty"):
        low, high, rule = {
            b"top": (1, MAX_TOP, b"the candidates per query are 1 to 20"),
            b"threads": (1, MAX_THREADS, b"threads are 1 to 256"),
            b"min-certainty": (0, 10, b"a certainty is 0 to 10"),
        }[name]
        number = _number(value, low, high)
        if number is None:
            raise wrong(rule)
        if name == b"top":
            o.top = number
        elif name == b"threads":
            o.threads = number
        else:
            o.min_certainty = number
    elif name == b"output":
        if not value:
            raise wrong(b"an output file needs a name")
        o.output = b"" if value == b"-" else value  # "-": standard output, as for the queries
    elif name == b"format":
        if value not in FORMATS:
            raise wrong(b"the formats are tsv, csv and jsonl")
        o.format = value
    elif name == b"trim":
        o.trim = True
    elif name == b"explain":
        o.explain = True
    elif name == b"progress":
        o.progress = True
    elif name == b"no-progress":
        o.progress = False
    elif name == b"quiet":
        o.quiet = True
    elif name == b"help":
        line.command = HELP
    elif name == b"version":
        if line.command == MATCH:  # help wins, wherever it stands
            line.command = VERSION


def parse_command_line(args: List[bytes]) -> CommandLine:
    """Reads `args`, the words after the command's name."""
    line = CommandLine()
    try:
        files = _read(args, line)
    except _Refused as refused:
        return CommandLine(USAGE_ERROR, line.options, refused.args[0])
    if line.command != MATCH:
        return line  # help or version, whatever else is there
    if not files:
        return CommandLine(USAGE_ERROR, line.options, b"the reference list is missing")
    if len(files) > 2:
        return CommandLine(USAGE_ERROR, line.options, b"unexpected argument '" + files[2] + b"'")
    if line.options.explain and line.options.format != b"jsonl":
        return CommandLine(USAGE_ERROR, line.options, b"--explain needs -f jsonl")
    line.options.list = files[0]
    if len(files) == 2:
        line.options.queries = files[1]
    return line


def _read(args: List[bytes], line: CommandLine) -> List[bytes]:
    files: List[bytes] = []
    options_ended = False
    i = 0
    while i < len(args):
        arg = args[i]
        i += 1
        if options_ended or arg == b"-" or len(arg) < 2 or arg[:1] != b"-":
            files.append(arg)
            continue
        if arg == b"--":
            options_ended = True
            continue
        if arg[1:2] == b"-":
            name, equals, attached = arg[2:].partition(b"=")
            option = next((o for o in _OPTIONS if o[0] == name), None)
            if option is None:
                raise _Refused(b"unknown option '--" + name + b"'")
            value = b""
            if option[2]:
                if equals:
                    value = attached
                elif i < len(args):
                    value = args[i]
                    i += 1
                else:
                    raise _Refused(b"--" + name + b" needs a value")
            elif equals:
                raise _Refused(b"--" + name + b" takes no value")
            _apply(option, value, line)
            continue
        k = 1
        while k < len(arg):
            letter = arg[k]
            option = next((o for o in _OPTIONS if o[1] == letter), None)
            if option is None:
                raise _Refused(b"unknown option '-" + bytes([letter]) + b"'")
            value = b""
            if option[2]:
                if k + 1 < len(arg):
                    value = arg[k + 1 :]
                elif i < len(args):
                    value = args[i]
                    i += 1
                else:
                    raise _Refused(b"-" + bytes([letter]) + b" needs a value")
                k = len(arg)
            _apply(option, value, line)
            k += 1
    return files
