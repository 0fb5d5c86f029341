"""The answer table of a batch, written as bytes: tab-separated,
comma-separated (RFC 4180) or one JSON object per line.

Tab-separated: a header line, then one line per candidate:
  line  query  certainty  rank  position  candidate
(a query without candidates gives one line of rank 0, the last two fields
empty); a tab in a text is written \\t and a backslash \\\\.
Comma-separated: the same columns, quoted as RFC 4180 says, lines ended by
CR LF.
JSON lines: {"line":1,"query":"...","certainty":9,"candidates":
[{"position":12,"name":"..."}]}; each text is decoded as UTF-8 where it is
valid UTF-8 and byte by byte as Latin-1 where it is not.
Lines and positions count from 1.
"""

from __future__ import annotations

import codecs
import json
from typing import Callable, Dict, List, Sequence, Tuple

_HEADERS: Dict[bytes, bytes] = {
    b"tsv": b"line\tquery\tcertainty\trank\tposition\tcandidate\n",
    b"csv": b"line,query,certainty,rank,position,candidate\r\n",
    b"jsonl": b"",
}


def _latin1_byte(error: UnicodeError) -> Tuple[str, int]:
    # One byte at a time: the decoding starts again right after it, so a
    # valid sequence that follows is read as UTF-8.
    if not isinstance(error, UnicodeDecodeError):
        raise error
    return chr(error.object[error.start]), error.start + 1


codecs.register_error("kestrel.latin1byte", _latin1_byte)


def header(format: bytes) -> bytes:
    """The first line of the table (nothing for JSON lines)."""
    return _HEADERS[format]


def tsv_field(text: bytes) -> bytes:
    return text.replace(b"\\", b"\\\\").replace(b"\t", b"\\t")


def csv_field(text: bytes) -> bytes:
    if any(c in text for c in (b",", b'"', b"\r", b"\n")):
        return b'"' + text.replace(b'"', b'""') + b'"'
    return text


def json_string(text: bytes) -> bytes:
    decoded = text.decode("utf-8", "kestrel.latin1byte")
    return json.dumps(decoded, ensure_ascii=False).encode("utf-8")


def _lines(field: Callable[[bytes], bytes], separator: bytes, end: bytes) -> Callable[..., None]:
    def append(
        out: List[bytes], line: int, query: bytes, certainty: int,
        candidates: Sequence[bytes], positions: Sequence[int],
    ) -> None:
        start = b"%d%s%s%s%d%s" % (line, separator, field(query), separator, certainty, separator)
        if not candidates:
            out.append(start + b"0" + separator + separator + end)
            return
        for rank, (candidate, position) in enumerate(zip(candidates, positions), 1):
            out.append(b"%s%d%s%d%s%s%s" % (
                start, rank, separator, position + 1, separator, field(candidate), end))

    return append


def _append_json(
    out: List[bytes], line: int, query: bytes, certainty: int,
    candidates: Sequence[bytes], positions: Sequence[int],
) -> None:
    listed = b",".join(
        b'{"position":%d,"name":%s}' % (position + 1, json_string(candidate))
        for candidate, position in zip(candidates, positions)
    )
    out.append(b'{"line":%d,"query":%s,"certainty":%d,"candidates":[%s]}\n' % (
        line, json_string(query), certainty, listed))


# append(out, line, query, certainty, candidates, positions) adds the lines
# of one answered query to `out`.
APPENDERS: Dict[bytes, Callable[..., None]] = {
    b"tsv": _lines(tsv_field, b"\t", b"\n"),
    b"csv": _lines(csv_field, b",", b"\r\n"),
    b"jsonl": _append_json,
}
