"""The progress line of python -m kestrel on standard error: queries
answered, their rate and, when the size of the input is known, the share
done and the time left.  Redrawn in place at most four times a second."""

from __future__ import annotations

import os
import time

_REDRAW_SECONDS = 0.25


def _duration(seconds: float) -> str:
    whole = int(seconds + 0.5)
    if whole < 60:
        return f"{whole} s"
    if whole < 3600:
        return f"{whole // 60}:{whole % 60:02d}"
    return f"{whole // 3600}:{whole // 60 % 60:02d}:{whole % 60:02d}"


def _rate(queries: int, seconds: float) -> float:
    return queries / seconds if seconds > 0 else 0.0


def progress_text(queries: int, seconds: float, bytes_done: int, total_bytes: int) -> str:
    line = f"kestrel: {queries} queries, {_rate(queries, seconds):.0f}/s"
    if total_bytes > 0 and bytes_done > 0:
        share = bytes_done / total_bytes
        line += f", {share * 100.0:.0f} %"
        if share < 1.0:
            line += ", " + _duration(seconds * (1.0 - share) / share) + " left"
    return line


def final_progress_text(queries: int, seconds: float) -> str:
    return f"kestrel: {queries} queries in {seconds:.1f} s, {_rate(queries, seconds):.0f}/s"


class ProgressLine:
    def __init__(self, shown: bool, fd: int, total_bytes: int) -> None:
        self.shown = shown
        self.fd = fd
        self.total_bytes = total_bytes  # -1: unknown (a pipe)
        self.start = self.last_draw = time.monotonic()
        self.drawn_width = 0

    def _draw(self, text: str, last: bool) -> None:
        line = "\r" + text
        if len(text) < self.drawn_width:
            line += " " * (self.drawn_width - len(text))
        self.drawn_width = len(text)
        if last:
            line += "\n"
        try:  # the line is a courtesy: a failed write changes nothing
            os.write(self.fd, line.encode())
        except OSError:
            pass

    def update(self, queries: int, bytes_done: int) -> None:
        if not self.shown:
            return
        now = time.monotonic()
        if now - self.last_draw < _REDRAW_SECONDS:
            return
        self.last_draw = now
        self._draw(progress_text(queries, now - self.start, bytes_done, self.total_bytes), False)

    def finish(self, queries: int) -> None:
        if self.shown:
            self._draw(final_progress_text(queries, time.monotonic() - self.start), True)

    def break_line(self) -> None:
        """Ends a line drawn so far, so that a message starts on a line of its own."""
        if self.shown and self.drawn_width > 0:
            try:
                os.write(self.fd, b"\n")
            except OSError:
                pass
        self.drawn_width = 0
