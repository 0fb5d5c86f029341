"""Reading the queries of a batch: one per line, by the trial file's rules.

A carriage return, a carriage return and a line feed, or a line feed alone
end a line; a Ctrl-Z byte ends the data; a UTF-8 byte-order mark at the
very start is skipped.  Each line is taken as it stands, up to its first
255 bytes (the rest of it is skipped, however long it is); empty lines are
queries too.  The last line needs no line end.  Input that ends before its
first byte (or begins with Ctrl-Z) holds no query.

The reader works on a file descriptor in blocks and can tell whether more
input is there without waiting, so that the answers to a slow stream go
out as they come instead of being held back.
"""

from __future__ import annotations

import os
import re
import select
from typing import List

QUERY_LINE_MAX = 255
_BLOCK = 1 << 16
_END_OF_DATA = b"\x1a"
_BYTE_ORDER_MARK = b"\xef\xbb\xbf"
_LINE_END = re.compile(rb"\r\n|\r|\n")


class QueryReader:
    """The lines of a descriptor, block by block."""

    def __init__(self, fd: int) -> None:
        self.fd = fd
        self.consumed = 0  # bytes taken from the descriptor so far
        self.ended = False  # the end of the file or a Ctrl-Z was reached
        self._started = False  # the byte-order mark is behind us
        self._head = b""  # the first bytes, until they tell a mark from a name
        self._pending = b""  # the line being read, at most its first 255 bytes
        self._after_carriage_return = False  # a line feed next still ends that line

    def ready(self) -> bool:
        """True when read_lines would answer without waiting for input."""
        if self.ended:
            return True
        try:
            readable, _, _ = select.select([self.fd], [], [], 0)
        except (OSError, ValueError):
            return True  # the error shows in the read
        return bool(readable)

    def read_lines(self) -> List[bytes]:
        """The lines completed by the next block of input (possibly none);
        at the end, the last line without a line end.  Raises OSError when
        the read fails."""
        if self.ended:
            return []
        while True:
            try:
                block = os.read(self.fd, _BLOCK)
                break
            except InterruptedError:  # pragma: no cover - retried by Python itself
                continue
            except BlockingIOError:
                select.select([self.fd], [], [])
        self.consumed += len(block)
        if not block:
            return self._finish()
        if not self._started:
            self._head += block
            if len(self._head) < len(_BYTE_ORDER_MARK) and _BYTE_ORDER_MARK.startswith(self._head):
                return []
            block, self._head, self._started = self._head, b"", True
            if block.startswith(_BYTE_ORDER_MARK):
                block = block[len(_BYTE_ORDER_MARK) :]
                if not block:
                    return []
        return self._take(block)

    def _take(self, block: bytes) -> List[bytes]:
        if self._after_carriage_return:
            self._after_carriage_return = False
            if block[:1] == b"\n":
                block = block[1:]
                if not block:
                    return []
        stop = block.find(_END_OF_DATA)
        if stop >= 0:
            block = block[:stop]
        parts = _LINE_END.split(block)
        lines = []
        if len(parts) > 1:
            lines.append((self._pending + parts[0])[:QUERY_LINE_MAX])
            lines += [part[:QUERY_LINE_MAX] for part in parts[1:-1]]
            self._pending = parts[-1][:QUERY_LINE_MAX]
        else:
            self._pending = (self._pending + parts[0])[:QUERY_LINE_MAX]
        self._after_carriage_return = block.endswith(b"\r")
        if stop >= 0:
            lines += self._finish()
        return lines

    def _finish(self) -> List[bytes]:
        """The last line, if one was begun, at the end of the data."""
        lines: List[bytes] = []
        if not self._started:  # fewer bytes than a byte-order mark, and no line end
            self._started = True
            head, self._head = self._head, b""
            lines = self._take(head)
        self.ended = True
        last, self._pending = self._pending, b""
        if last:
            lines.append(last)
        return lines
