"""Where the answers of python -m kestrel go, and the signals that clean up
after them.

Standard output (no -o, or -o -), or a file that appears only when the run
is complete: it is written as a temporary file in the same folder and
renamed at the end; a run that fails or is ended by a signal removes the
temporary file and leaves an earlier file of that name as it was.  As for
the shell's >, a symbolic link is followed (a dangling one makes the file
it names) and a file that may not be written is refused.  A name for one of
the process's descriptors (/dev/stdout, /dev/fd/N), a device, a pipe or
anything else that is not a plain file is written through as it is open.
"""

from __future__ import annotations

import errno
import fcntl
import os
import re
import signal
import stat
import sys
from typing import List, Optional, Tuple

# Every signal whose default ends the process and that a handler may catch,
# but for the faults of the program itself (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
# SIGTRAP).  A write to a closed pipe is told by EPIPE, the interpreter
# having SIGPIPE ignored, and ends the run as the signal would.
ENDING_SIGNALS = tuple(
    getattr(signal, name)
    for name in ("SIGHUP", "SIGINT", "SIGQUIT", "SIGTERM", "SIGALRM", "SIGUSR1", "SIGUSR2",
                 "SIGXFSZ", "SIGXCPU", "SIGABRT", "SIGSYS", "SIGPROF", "SIGVTALRM", "SIGPOLL",
                 "SIGPWR", "SIGSTKFLT")
    if hasattr(signal, name)
)
# The interpreter ignores this one itself at start: how it came to the
# process is not known, and it is taken to have been left as it is by
# default.
_IGNORED_BY_PYTHON = tuple(getattr(signal, n) for n in ("SIGXFSZ",) if hasattr(signal, n))

# A short name, whatever the length of the output's own: a name that fits
# the folder gives a temporary name that fits too.
_TEMP_PREFIX = b".kestrel-"
_MAX_LINKS = 40  # as many as the system follows in one name

_pending_temp: Optional[bytes] = None  # the temporary file a signal must remove


class OutputError(Exception):
    """The output cannot be opened or written; args[0] is the errno."""


def _remove_pending() -> None:
    global _pending_temp
    if _pending_temp is not None:
        try:
            os.unlink(_pending_temp)
        except OSError:
            pass
        _pending_temp = None


def _end_by(number: int) -> None:
    """Ends the process as signal `number` does without a handler, so that
    the parent sees which one did."""
    signal.signal(number, signal.SIG_DFL)
    signal.pthread_sigmask(signal.SIG_UNBLOCK, [number])
    os.kill(os.getpid(), number)
    os._exit(128 + number)  # pragma: no cover - the signal ends the process


def _on_signal(number: int, _frame: object) -> None:
    _remove_pending()
    if os.isatty(2):  # a progress line may be open on the terminal
        try:
            os.write(2, b"\n")
        except OSError:
            pass
    _end_by(number)


def install_signal_handlers() -> None:
    for number in ENDING_SIGNALS:
        if number not in _IGNORED_BY_PYTHON and signal.getsignal(number) == signal.SIG_IGN:
            continue  # ignored by whoever started us (nohup, a background job): kept so
        signal.signal(number, _on_signal)


def end_on_closed_pipe() -> None:
    """Ends the process as a write to a closed pipe ends any program: by
    SIGPIPE, with the temporary file removed."""
    _remove_pending()
    _end_by(signal.SIGPIPE)


class _Blocked:
    """Signals wait while the bookkeeping of the temporary file changes."""

    def __enter__(self) -> None:
        self._saved = signal.pthread_sigmask(signal.SIG_BLOCK, ENDING_SIGNALS)

    def __exit__(self, *_: object) -> None:
        signal.pthread_sigmask(signal.SIG_SETMASK, self._saved)


# Names.

def folder_of(path: bytes) -> bytes:
    """The folder a file name is in (b"." for a bare name)."""
    slash = path.rfind(b"/")
    if slash < 0:
        return b"."
    return b"/" if slash == 0 else path[:slash]


def _base_of(path: bytes) -> bytes:
    return path[path.rfind(b"/") + 1 :]


def _join(folder: bytes, name: bytes) -> bytes:
    return folder + name if folder.endswith(b"/") else folder + b"/" + name


def _link_target(path: bytes) -> Optional[bytes]:
    """Where the link `path` points, as a name to open from here; None when
    it is no link."""
    try:
        if not stat.S_ISLNK(os.lstat(path).st_mode):
            return None
        target = os.readlink(path)
    except OSError:
        return None
    if not target:
        return None
    return target if target.startswith(b"/") else _join(folder_of(path), target)


# "/proc/PID/fd" or "/proc/PID/task/TID/fd": the folders whose entries are
# the descriptors of process PID.
_DESCRIPTOR_FOLDER = re.compile(rb"/proc/([0-9]{1,9})(?:/task/[0-9]{1,9})?/fd")
_DIGITS = re.compile(rb"[0-9]{1,9}")


def names_descriptor(path: bytes) -> Optional[Tuple[int, bool]]:
    """(descriptor, whether it is this process's own) when `path` reaches an
    open descriptor through the system's descriptor folder (/dev/stdout,
    /dev/fd/N, /proc/self/fd/N, or a link to one of them); else None."""
    current = path
    for _ in range(_MAX_LINKS):
        base = _base_of(current)
        if base in (b"", b".", b".."):
            return None
        try:
            folder = os.path.realpath(folder_of(current), strict=True)
        except OSError:
            return None
        # The entries of a descriptor folder are links the system resolves
        # to the open file itself: that is where the name stops.
        found = _DESCRIPTOR_FOLDER.fullmatch(folder)
        if found is not None:
            if not _DIGITS.fullmatch(base):
                return None
            return int(base), int(found.group(1)) == os.getpid()
        target = _link_target(_join(folder, base))
        if target is None:
            return None
        current = target
    return None


def _follow_links(path: bytes) -> bytes:
    """The name of the file the links `path` ends in lead to, which need not
    exist.  Raises OutputError for a chain that does not end."""
    current = path
    for _ in range(_MAX_LINKS):
        target = _link_target(current)
        if target is None:
            return current
        current = target
    raise OutputError(errno.ELOOP)


def _plain_file(name: bytes, standard_fd: int) -> Optional[os.stat_result]:
    try:
        info = os.fstat(standard_fd) if not name else os.stat(name)
    except OSError:
        return None
    return info if stat.S_ISREG(info.st_mode) else None


def output_is_input(output: bytes, inputs: List[bytes]) -> int:
    """The position in `inputs` (b"-": standard input) of the first that is
    the same file as the output (empty: standard output), or -1.  Only
    plain files count: a terminal may well be both."""
    out = _plain_file(output, 1)
    if out is None:
        return -1
    for position, name in enumerate(inputs):
        info = _plain_file(b"" if name == b"-" else name, 0)
        if info is not None and (info.st_dev, info.st_ino) == (out.st_dev, out.st_ino):
            return position
    return -1


# The target.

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


def _new_file_mode() -> int:
    mask = os.umask(0)
    os.umask(mask)
    return 0o666 & ~mask


def _open_descriptor(path: bytes, fd: int, own: bool) -> OutputTarget:
    # That descriptor itself, at its own offset and with its own flags
    # (appending to a log goes on appending); another process's can only be
    # opened anew, and then it is appended to.
    try:
        if own:
            copy = os.dup(fd)  # not inherited by children, as the others
            if fcntl.fcntl(copy, fcntl.F_GETFL) & os.O_ACCMODE == os.O_RDONLY:
                os.close(copy)
                raise OSError(errno.EBADF, os.strerror(errno.EBADF))
            return OutputTarget(copy, owned=True)
        return OutputTarget(os.open(path, os.O_WRONLY | os.O_APPEND | os.O_CLOEXEC | os.O_NOCTTY),
                            owned=True)
    except OSError as error:
        raise OutputError(error.errno) from None


def _create_temporary(final: bytes, replaced: Optional[os.stat_result]) -> OutputTarget:
    """The temporary file beside `final`, with the mode (and where it may,
    the owner) of the file it replaces."""
    global _pending_temp
    folder = folder_of(final)
    while True:
        temp = _join(folder, _TEMP_PREFIX + os.urandom(3).hex().encode())
        with _Blocked():
            try:
                fd = os.open(temp, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_CLOEXEC, 0o600)
            except FileExistsError:
                continue
            except OSError as error:
                raise OutputError(error.errno) from None
            _pending_temp = temp
        break
    target = OutputTarget(fd, temp, final, owned=True)
    try:
        if replaced is not None and (replaced.st_uid, replaced.st_gid) != (os.geteuid(), os.getegid()):
            try:
                os.fchown(fd, replaced.st_uid, replaced.st_gid)
            except OSError:
                pass  # as far as allowed
        os.fchmod(fd, stat.S_IMODE(replaced.st_mode) if replaced is not None else _new_file_mode())
    except OSError as error:
        target.abandon()
        raise OutputError(error.errno) from None
    return target


def open_output(path: bytes) -> OutputTarget:
    """The target for -o PATH (not b"-", which is standard output).  Raises
    OutputError."""
    named = names_descriptor(path)
    if named is not None:
        return _open_descriptor(path, *named)
    try:
        info: Optional[os.stat_result] = os.stat(path)
    except FileNotFoundError:
        info = None
    except OSError as error:
        raise OutputError(error.errno) from None
    if info is not None and stat.S_ISDIR(info.st_mode):
        raise OutputError(errno.EISDIR)
    if info is not None and not stat.S_ISREG(info.st_mode):
        try:
            return OutputTarget(os.open(path, os.O_WRONLY | os.O_CLOEXEC | os.O_NOCTTY), owned=True)
        except OSError as error:
            raise OutputError(error.errno) from None
    # A link, dangling or not, stays: the file it names is made or
    # replaced, as writing through the link would.
    final = _follow_links(path)
    if info is not None:
        # Where the file itself may not be written, neither may its answers
        # replace it.
        try:
            os.close(os.open(final, os.O_WRONLY | os.O_CLOEXEC | os.O_NOCTTY))
        except OSError as error:
            raise OutputError(error.errno) from None
    return _create_temporary(final, info)
