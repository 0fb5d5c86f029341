"""python -m kestrel: the batch command `kestrel match`, from Python.

    python -m kestrel [options] LIST [QUERIES]

Matches every line of QUERIES (standard input when absent or -) against the
reference list LIST and writes a table of the candidates, as `kestrel match`
does: the same options, formats, reading of lines, messages and exit codes
(`python -m kestrel --help` tells them).  The queries are read, matched on
every core and written in blocks, so memory does not grow with their number
and the answers to a slow stream go out as they come.
"""

from __future__ import annotations

import errno
import os
import stat
import sys
from concurrent.futures import Future, ThreadPoolExecutor
from typing import Any, List, Optional, Tuple

from . import _answer_table, _core
from ._command_line import (HELP, HELP_TEXT, TRY_HELP, USAGE_ERROR, USAGE_LINE, VERSION,
                            MatchOptions, parse_command_line)
from ._output_file import (OutputError, OutputTarget, end_on_closed_pipe,
                           install_signal_handlers, open_output, output_is_input, standard_output)
from ._progress import ProgressLine
from ._query_reader import QueryReader

EXIT_OK, EXIT_FAILED, EXIT_USAGE = 0, 1, 2

# Queries matched in one call: enough to keep every thread busy, few
# enough to keep memory small and the answers flowing.
_BATCH_QUERIES = 8192
_FLUSH_BYTES = 1 << 18
_NO_ANSWER: Tuple[int, List[Any], List[int]] = (0, [], [])


def _say(message: bytes) -> None:
    try:
        os.write(2, b"kestrel: " + message + b"\n")
    except OSError:
        pass


def _reason(number: Optional[int]) -> bytes:
    return os.strerror(number or errno.EIO).encode()


def _cores_available() -> int:
    try:
        return max(len(os.sched_getaffinity(0)), 1)
    except AttributeError:  # not on every system
        return os.cpu_count() or 1


def _write_all(fd: int, data: bytes) -> None:
    view = memoryview(data)
    while view:
        view = view[os.write(fd, view):]


def _trimmed(text: bytes) -> bytes:
    """The query as --trim matches it: tabs as spaces, no leading or trailing
    spaces, runs of spaces made one."""
    return b" ".join(part for part in text.replace(b"\t", b" ").split(b" ") if part)


def _list_failure(status: int, error: int) -> bytes:
    if status == _core.STATUS_READ_ERROR:
        return b"cannot read: " + _reason(error)
    if status == _core.STATUS_NO_DATA:
        return b"the list holds no names"
    if status == _core.STATUS_TOO_MANY_ITEMS:
        return b"the list holds more than 16000 names"
    return _core.status_text(status).encode()


def _open_queries(name: bytes) -> Tuple[int, int]:
    """The queries' descriptor and, for a plain file, the bytes left in it
    (else -1).  Raises OSError."""
    fd = 0 if name == b"-" else os.open(name, os.O_RDONLY | os.O_CLOEXEC)
    try:
        info = os.fstat(fd)
        if stat.S_ISDIR(info.st_mode):
            raise IsADirectoryError(errno.EISDIR, os.strerror(errno.EISDIR))
    except OSError:
        if fd != 0:
            os.close(fd)
        raise
    size = -1
    if stat.S_ISREG(info.st_mode):
        try:
            at = os.lseek(fd, 0, os.SEEK_CUR)
        except OSError:
            at = 0
        size = info.st_size - max(at, 0)
    return fd, size


def _show_progress(options: MatchOptions) -> bool:
    if options.quiet or options.progress is False:
        return False
    if options.progress:
        return True
    # A line redrawn in place would cut into answers on the same terminal.
    return os.isatty(2) and (bool(options.output) or not os.isatty(1))


class _Failed(Exception):
    """The run stops: args[0] is the message."""


def _run_batch(core: _core.ListCore, reader: QueryReader, target: OutputTarget,
               options: MatchOptions, threads: int, progress: ProgressLine,
               output_name: bytes, queries_name: bytes) -> int:
    """Matches and writes every query; answers how many.

    One block of queries is matched (without the GIL, on `threads` threads)
    while the answers of the block before are made into lines and written.
    """
    table = _answer_table.Table(options.format, core.items())
    # The answers' candidates are the positions: the table has the texts.
    positions = list(range(core.count()))
    out: List[bytes] = [_answer_table.header(options.format)]
    out_bytes = len(out[0])
    answered = 0
    reached = 0  # input bytes behind the queries answered
    batch: List[bytes] = []
    in_flight: Optional[Tuple[List[bytes], int, "Future[Any]"]] = None

    def flush() -> None:
        nonlocal out_bytes
        data = b"".join(out)
        out.clear()
        out_bytes = 0
        try:
            _write_all(target.fd, data)
        except BrokenPipeError:
            end_on_closed_pipe()
        except OSError as error:
            raise _Failed(output_name + b": cannot write: " + _reason(error.errno)) from None

    def match(queries: List[bytes]) -> Tuple[Any, Any]:
        """The answers of a block and, with --explain, the explanations of
        their candidates in turn (None when the library ran out of memory)."""
        _, answers = core.match_many(queries, positions, threads)
        if answers is None or not options.explain:
            return answers, []
        asked = [(query, p) for query, answer in zip(queries, answers)
                 if answer is not None for p in answer[2]]
        _, explained = core.explain_many([q for q, _ in asked], [p for _, p in asked], threads)
        return (answers, explained) if explained is not None else (None, [])

    def settle() -> None:
        """The lines of the block being matched, once it is."""
        nonlocal answered, out_bytes, reached, in_flight
        assert in_flight is not None
        texts, consumed, matching = in_flight
        in_flight = None
        answers, explained = matching.result()
        if answers is None:
            raise _Failed(b"out of memory")
        lines: List[bytes] = []
        next_explained = 0
        for text, answer in zip(texts, answers):
            answered += 1
            # None: an empty or blank query, no candidate
            certainty, _, found = _NO_ANSWER if answer is None else answer
            explanations = None
            if options.explain:
                explanations = [fields for fields, _ in
                                explained[next_explained:next_explained + len(found)]]
                next_explained += len(found)
            if certainty >= options.min_certainty:
                table.append(lines, answered, text, certainty, found, explanations)
        block = b"".join(lines)
        out.append(block)
        out_bytes += len(block)
        reached = consumed

    with ThreadPoolExecutor(1) as matcher:
        while True:
            try:
                batch += reader.read_lines()
            except OSError as error:
                raise _Failed(queries_name + b": cannot read: " + _reason(error.errno)) from None
            waiting = not reader.ended and not reader.ready()
            if batch and (reader.ended or waiting or len(batch) >= _BATCH_QUERIES):
                # A query is a C string: it ends at a NUL byte, whatever follows.
                queries = [text.split(b"\0", 1)[0] for text in batch]
                if options.trim:
                    queries = [_trimmed(query) for query in queries]
                matching = matcher.submit(match, queries)
                if in_flight is not None:
                    settle()
                in_flight = (batch, reader.consumed, matching)
                batch = []
            if in_flight is not None and (reader.ended or waiting):
                settle()  # the input is slower than the matching: no holding back
            if reader.ended or waiting or out_bytes >= _FLUSH_BYTES:
                if out_bytes or reader.ended:
                    flush()
            progress.update(answered, reached)
            if reader.ended:
                return answered


def _run_match(options: MatchOptions) -> int:
    install_signal_handlers()
    queries_name = b"standard input" if options.queries == b"-" else options.queries
    output_name = options.output or b"standard output"
    # Answers written over an input would destroy it, whatever name
    # reaches it: refused before anything is read.
    replaced = output_is_input(options.output, [options.list, options.queries])
    if replaced >= 0:
        return _usage_error(output_name + b": the output would replace the "
                            + (b"list " + options.list if replaced == 0 else b"queries " + queries_name))

    status, error, core = _core.load_list(options.list, options.top)
    if core is None:
        _say(options.list + b": " + _list_failure(status, error))
        return EXIT_FAILED

    try:
        queries_fd, queries_size = _open_queries(options.queries)
    except OSError as failure:
        _say(queries_name + b": cannot read: " + _reason(failure.errno))
        return EXIT_FAILED

    try:
        target = open_output(options.output) if options.output else standard_output()
    except OutputError as failure:
        _say(options.output + b": cannot write: " + _reason(failure.args[0]))
        return EXIT_FAILED

    threads = options.threads if options.threads > 0 else min(_cores_available(), 256)
    progress = ProgressLine(_show_progress(options), 2, queries_size)
    code = EXIT_OK
    answered = 0
    try:
        answered = _run_batch(core, QueryReader(queries_fd), target, options, threads, progress,
                              output_name, queries_name)
        target.commit()
    except _Failed as failure:
        progress.break_line()
        _say(failure.args[0])
        code = EXIT_FAILED
    except OutputError as failure:
        _say(output_name + b": cannot write: " + _reason(failure.args[0]))
        code = EXIT_FAILED
    if code != EXIT_OK:
        target.abandon()
    else:
        progress.finish(answered)
    if queries_fd != 0:
        os.close(queries_fd)
    return code


def _print(text: bytes) -> int:
    try:
        _write_all(1, text)
    except BrokenPipeError:
        end_on_closed_pipe()
    except OSError:
        return EXIT_FAILED
    return EXIT_OK


def _usage_error(message: bytes) -> int:
    _say(message)
    try:
        os.write(2, USAGE_LINE + TRY_HELP)
    except OSError:
        pass
    return EXIT_USAGE


def main(argv: Optional[List[str]] = None) -> int:
    args = sys.argv[1:] if argv is None else argv
    line = parse_command_line([os.fsencode(arg) for arg in args])
    if line.command == USAGE_ERROR:
        return _usage_error(line.error)
    if line.command == HELP:
        return _print(HELP_TEXT)
    if line.command == VERSION:
        number = _core.library_version()
        text = b"kestrel %d.%d.%d\n" % (number // 10000, number // 100 % 100, number % 100)
        # The library's own choice, made from the same environment.
        name, requested, reason = _core.instruction_set_choice()
        if requested is not None and reason is not None:
            text += b"instruction set: %s (KESTREL_ISA=%s ignored: %s)\n" % (name.encode(), requested, reason)
        else:
            text += b"instruction set: %s\n" % name.encode()
        return _print(text)
    return _run_match(line.options)


if __name__ == "__main__":
    sys.exit(main())
