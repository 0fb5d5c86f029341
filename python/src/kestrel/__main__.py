"""python -m kestrel: match a file of names against a list, as tab-separated text.

One output line a query: the query, its certainty and its candidates, best
first.  Bytes pass through as read; a tab in a field is written as \\t and a
backslash as \\\\.  An empty or blank query gets certainty 0 and no
candidate.
"""

import argparse
import re
import sys
from typing import BinaryIO, List, Optional

from ._matchlist import MatchList

_LINE_END = re.compile(rb"\r\n|\r|\n")


def _lines(stream: BinaryIO) -> List[bytes]:
    lines = _LINE_END.split(stream.read())
    if lines and lines[-1] == b"":
        lines.pop()
    return lines


def _field(text: bytes) -> bytes:
    return text.replace(b"\\", b"\\\\").replace(b"\t", b"\\t")


def main(argv: Optional[List[str]] = None) -> int:
    parser = argparse.ArgumentParser(prog="python -m kestrel", description=__doc__.splitlines()[0])
    parser.add_argument("list", help="the reference list, one name a line")
    parser.add_argument("queries", nargs="?", default="-",
                        help="the names to match, one a line (default: standard input)")
    parser.add_argument("-n", "--top", type=int, default=5, help="candidates per query (default 5)")
    parser.add_argument("-j", "--threads", type=int, default=None,
                        help="threads (default: every core this process may use)")
    parser.add_argument("--trim", action="store_true",
                        help="trim each query and squeeze its blanks before matching")
    arguments = parser.parse_args(argv)
    try:
        # Latin-1 decodes any byte: the stored names and answers stay bytes.
        match_list = MatchList.load(arguments.list, max_choices=arguments.top, encoding="latin-1")
        if arguments.queries == "-":
            queries = _lines(sys.stdin.buffer)
        else:
            with open(arguments.queries, "rb") as stream:
                queries = _lines(stream)
        # None for every query the library finds nothing to match in.
        answers, _ = match_list._answers(queries, arguments.threads, arguments.trim)
    except (OSError, ValueError) as error:
        print(f"python -m kestrel: {error}", file=sys.stderr)
        return 1
    out = sys.stdout.buffer
    for query, answer in zip(queries, answers):
        fields = [_field(query)]
        if answer is None:
            fields.append(b"0")
        else:
            certainty, candidates, _positions = answer
            fields += [str(certainty).encode()] + [_field(c) for c in candidates]
        out.write(b"\t".join(fields) + b"\n")
    out.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
