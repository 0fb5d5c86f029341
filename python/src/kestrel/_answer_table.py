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
valid UTF-8 and byte by byte as Latin-1 where it is not.  With explanations
a candidate is {"position":12,"name":"...","explain":{...}}.
Lines and positions count from 1.
"""

from __future__ import annotations

import codecs
import json
from typing import Dict, List, Optional, Sequence, Tuple

from ._explain import FIELDS, Outcome, WordRule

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


def explain_object(fields: Sequence[int]) -> bytes:
    """An explanation's fields (the core's, in the record's order) as the
    JSON object of `kestrel match --explain`: the position left out, the
    outcome and the word rule by name."""
    parts = []
    for name, value in list(zip(FIELDS, fields))[1:]:
        if name == "outcome" and value in Outcome._value2member_map_:
            text = b'"%s"' % Outcome(value).name.lower().encode()
        elif name == "word_rule" and value in WordRule._value2member_map_:
            text = b'"%s"' % WordRule(value).name.lower().encode()
        else:
            text = b"%d" % value
        parts.append(b'"%s":%s' % (name.encode(), text))
    return b"{" + b",".join(parts) + b"}"


class Table:
    """The lines of the answers against one list.  Each list entry's part of
    a line is made once, whatever the number of queries it answers."""

    def __init__(self, format: bytes, items: Sequence[bytes]) -> None:
        self.format = format
        if format == b"jsonl":
            self._entries = [b'{"position":%d,"name":%s}' % (k + 1, json_string(item))
                             for k, item in enumerate(items)]
            return
        self._field, self._separator, self._end = (
            (tsv_field, b"\t", b"\n") if format == b"tsv" else (csv_field, b",", b"\r\n"))
        sep = self._separator
        # "position<sep>candidate<end>"
        self._entries = [b"%d%s%s%s" % (k + 1, sep, self._field(item), self._end)
                         for k, item in enumerate(items)]
        self._ranks = [b"%d%s" % (rank, sep) for rank in range(1, 21)]

    def append(self, out: List[bytes], line: int, query: bytes, certainty: int,
               positions: Sequence[int],
               explanations: Optional[Sequence[Sequence[int]]] = None) -> None:
        """Adds the lines of one answered query to `out`; `explanations`, when
        given, the fields of each candidate's (JSON lines only)."""
        entries = self._entries
        if self.format == b"jsonl":
            if explanations is None:
                candidates = [entries[p] for p in positions]
            else:
                candidates = [entries[p][:-1] + b',"explain":' + explain_object(e) + b"}"
                              for p, e in zip(positions, explanations)]
            out.append(b'{"line":%d,"query":%s,"certainty":%d,"candidates":[%s]}\n' % (
                line, json_string(query), certainty, b",".join(candidates)))
            return
        sep = self._separator
        start = b"%d%s%s%s%d%s" % (line, sep, self._field(query), sep, certainty, sep)
        if not positions:
            out.append(start + b"0" + sep + sep + self._end)
            return
        ranks = self._ranks
        for rank, position in enumerate(positions):
            out.append(start + ranks[rank] + entries[position])
