"""Where the answers of python -m kestrel go, and the signals that clean up
after them.

Standard output (no -o, or -o -), or a file that appears only when the run
is complete: a plain file, or a name not yet used, is written as a
temporary file beside it and renamed at the end; a run that fails or is
ended by a signal removes the temporary file and leaves an earlier file of
that name as it was.  A symbolic link is followed, a dangling one to the
file it names.  A name of a descriptor (/dev/stdout, /dev/fd/N) is written
through that descriptor, and a device, a pipe or anything else that is not
a plain file in place, as a shell's > would.
"""

from __future__ import annotations

import errno
import os
import re
import secrets
import signal
import stat
import sys
from typing import Optional

_TEMP_MARK = b".part-"
_NAME_MAX = 255
_DESCRIPTOR_NAME = re.compile(rb"/dev/(stdin|stdout|stderr)|/dev/fd/([0-9]+)|/proc/self/fd/([0-9]+)")
_STANDARD = {b"stdin": 0, b"stdout": 1, b"stderr": 2}

# Signals that end the process and can be caught: each removes the
# temporary file first, unless the process was started with it ignored.
# A closed pipe is told by EPIPE and ends the run as its signal would.
ENDING_SIGNALS = tuple(
    getattr(signal, name)
    for name in ("SIGHUP", "SIGINT", "SIGQUIT", "SIGTERM", "SIGALRM", "SIGUSR1", "SIGUSR2",
                 "SIGXCPU", "SIGXFSZ", "SIGVTALRM", "SIGPROF", "SIGIO")
    if hasattr(signal, name)
)
# The interpreter ignores these itself at start: how they came to it is not
# known, and they are taken to have been left as they are by default.
_IGNORED_BY_PYTHON = tuple(getattr(signal, n) for n in ("SIGPIPE", "SIGXFSZ") if hasattr(signal, n))

_pending_temp: Optional[bytes] = None  # the temporary file a signal must remove


class OutputError(Exception):
    """The output cannot be opened or written; args[0] is the errno."""


def _on_signal(number: int, _frame: object) -> None:
    if _pending_temp is not None:
        try:
            os.unlink(_pending_temp)
        except OSError:
            pass
    if os.isatty(2):  # a progress line may be open on the terminal
        try:
            os.write(2, b"\n")
        except OSError:
            pass
    os._exit(128 + number)


def install_signal_handlers() -> None:
    for number in ENDING_SIGNALS:
        if number not in _IGNORED_BY_PYTHON and signal.getsignal(number) == signal.SIG_IGN:
            continue  # ignored by whoever started us (nohup, a background job): kept so
        signal.signal(number, _on_signal)


def end_on_closed_pipe() -> None:
    """Ends the process as a write to a closed pipe ends kestrel match: by
    SIGPIPE, with the temporary file removed."""
    global _pending_temp
    if _pending_temp is not None:
        try:
            os.unlink(_pending_temp)
        except OSError:
            pass
        _pending_temp = None
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    os.kill(os.getpid(), signal.SIGPIPE)
    os._exit(128 + signal.SIGPIPE)  # pragma: no cover - the signal ends the process


class _Blocked:
    """Signals wait while the bookkeeping of the temporary file changes."""

    def __enter__(self) -> None:
        self._saved = signal.pthread_sigmask(signal.SIG_BLOCK, ENDING_SIGNALS)

    def __exit__(self, *_: object) -> None:
        signal.pthread_sigmask(signal.SIG_SETMASK, self._saved)


def _new_file_mode() -> int:
    mask = os.umask(0)
    os.umask(mask)
    return 0o666 & ~mask


def _temp_name(final: bytes) -> bytes:
    """FINAL.part-XXXXXX, the name cut to stay within a file name's limit."""
    folder, base = os.path.split(final)
    room = _NAME_MAX - len(_TEMP_MARK) - 6
    return os.path.join(folder, base[:room] + _TEMP_MARK + secrets.token_hex(3).encode())


class OutputTarget:
    """A descriptor to write the answers to, and what ends the run."""

    def __init__(self, fd: int, temp: Optional[bytes] = None, final: Optional[bytes] = None,
                 owned: bool = False) -> None:
        self.fd = fd
        self.temp = temp
        self.final = final
        self.owned = owned  # the descriptor is closed at the end

    def commit(self) -> None:
        """Makes the answers the file: to the disk, closed, renamed.  Raises
        OutputError, and then leaves nothing behind."""
        global _pending_temp
        try:
            if self.temp is not None:
                try:
                    os.fsync(self.fd)
                except OSError as error:
                    if error.errno not in (errno.EINVAL, errno.EROFS):
                        raise
            fd, self.fd, owned, self.owned = self.fd, -1, self.owned, False
            if owned:
                os.close(fd)
            if self.temp is not None and self.final is not None:
                with _Blocked():
                    os.rename(self.temp, self.final)
                    self.temp = _pending_temp = None
        except OSError as error:
            self.abandon()
            raise OutputError(error.errno) from None

    def abandon(self) -> None:
        """Closes and removes what a failed run wrote."""
        global _pending_temp
        if self.owned and self.fd >= 0:
            try:
                os.close(self.fd)
            except OSError:
                pass
        self.fd, self.owned = -1, False
        if self.temp is not None:
            with _Blocked():
                try:
                    os.unlink(self.temp)
                except OSError:
                    pass
                self.temp = _pending_temp = None


def standard_output() -> OutputTarget:
    return OutputTarget(sys.stdout.fileno())


def open_output(path: bytes) -> OutputTarget:
    """The target for -o PATH.  Raises OutputError."""
    global _pending_temp
    if path == b"-":
        return standard_output()
    named = _DESCRIPTOR_NAME.fullmatch(path)
    if named is not None:
        number = _STANDARD[named.group(1)] if named.group(1) else int(named.group(2) or named.group(3))
        try:
            return OutputTarget(os.dup(number), owned=True)
        except OSError as error:
            raise OutputError(error.errno) from None
    try:
        try:
            info: Optional[os.stat_result] = os.stat(path)
        except FileNotFoundError:
            info = None
        if info is not None and stat.S_ISDIR(info.st_mode):
            raise OutputError(errno.EISDIR)
        if info is not None and not stat.S_ISREG(info.st_mode):
            return OutputTarget(os.open(path, os.O_WRONLY | os.O_TRUNC | os.O_CLOEXEC), owned=True)
        # The file a link names, made if need be, as > makes it.
        final = os.path.realpath(path)
        if info is not None:
            # Refused as > refuses it, before anything is written.
            os.close(os.open(final, os.O_WRONLY | os.O_CLOEXEC))
            mode = stat.S_IMODE(info.st_mode)
        else:
            mode = _new_file_mode()
        while True:
            temp = _temp_name(final)
            with _Blocked():
                try:
                    fd = os.open(temp, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_CLOEXEC, 0o600)
                except FileExistsError:
                    continue
                _pending_temp = temp
            break
        target = OutputTarget(fd, temp, final, owned=True)
        try:
            os.fchmod(fd, mode)
        except OSError:
            target.abandon()
            raise
        return target
    except OSError as error:
        raise OutputError(error.errno) from None
