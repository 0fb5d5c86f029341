"""MatchList and Match: a reference list of names and the answer to a query.

The compiled core (``kestrel._core``) only sees bytes; this module turns
Python's text into them and back, checks arguments, and turns the library's
status codes into exceptions that carry its own status text.
"""

from __future__ import annotations

import operator
import os
import re
from collections.abc import Iterable, Iterator, Sequence
from dataclasses import dataclass
from typing import Any, AnyStr, Generic, List, Optional, Tuple, Union, overload

from . import _core
from ._explain import Explanation, make_explanation

__all__ = ["Match", "MatchList", "MAX_ITEMS", "MAX_RESULTS", "MAX_NAME_BYTES"]

#: The most names a list can hold.
MAX_ITEMS: int = _core.MAX_ITEMS
#: The most candidates a match can return.
MAX_RESULTS: int = _core.MAX_RESULTS
#: Names and queries are taken up to this many bytes, once encoded.
MAX_NAME_BYTES: int = _core.MAX_TEXT

Name = Union[str, bytes]
# One answer of the core: (certainty, candidates, positions).
_Answer = Tuple[int, List[Any], List[int]]

@dataclass(frozen=True, slots=True)
class Match(Generic[AnyStr]):
    """The answer to one query, best candidate first.

    Attributes:
        certainty: 10 for an exact match, otherwise 0 to 9 graded from the
            best score against the second-best; 8 or more is what the
            library's own batch program accepts without asking.
        candidates: the list entries that most likely mean the same person,
            best first, as stored (trimmed, cut to 255 bytes); ``str`` for a
            ``str`` query, ``bytes`` for a ``bytes`` query.
        positions: each candidate's place in the list, from 0, so that an
            answer joins back to the caller's own records (duplicates
            included).
        exact: the query equals a list entry, letter case and the entry's
            spacing aside (certainty 10, one candidate).
    """

    certainty: int
    candidates: List[AnyStr]
    positions: List[int]
    exact: bool

    @property
    def best(self) -> Optional[AnyStr]:
        """The first candidate, or None when there is none."""
        return self.candidates[0] if self.candidates else None


def _status_text(status: int) -> str:
    return _core.status_text(status)


def _failure(status: int, what: str) -> Exception:
    """The exception for a status code other than success."""
    text = _status_text(status)
    if status == _core.STATUS_FAILED:
        return MemoryError(f"{what}: {text}")
    if status in (_core.STATUS_NO_DATA, _core.STATUS_TOO_MANY_ITEMS, _core.STATUS_EMPTY_QUERY):
        return ValueError(f"{what}: {text}")
    return RuntimeError(f"{what}: {text} (status {status})")


def _choices(max_choices: int) -> int:
    # The library takes 0 or less as "exact matches only" and more than 20 as
    # 20; clamping first keeps any Python int inside its 16-bit argument.
    return min(max(int(_index(max_choices, "max_choices")), 0), MAX_RESULTS)


def _index(value: object, what: str) -> int:
    if isinstance(value, bool) or not hasattr(value, "__index__"):
        raise TypeError(f"{what} must be an int, not {type(value).__name__}")
    return operator.index(value)


def _fit_text(name: str, data: bytes, encoding: str, errors: str) -> bytes:
    """The longest prefix of `name` whose encoding fits in 255 bytes.

    The library cuts a name at 255 bytes; cutting the text instead never
    splits a character, so every stored name decodes again.
    """
    low, high = 0, len(name)
    while low < high:
        middle = (low + high + 1) // 2
        if len(name[:middle].encode(encoding, errors)) <= MAX_NAME_BYTES:
            low = middle
        else:
            high = middle - 1
    return name[:low].encode(encoding, errors)


def _decode_item(item: bytes, encoding: str, errors: str) -> str:
    """A stored name as text.  The library cuts a longer name of a file at
    255 bytes, possibly inside a character: the text leaves that part out."""
    try:
        return item.decode(encoding, errors)
    except UnicodeDecodeError as error:
        if len(item) == MAX_NAME_BYTES and error.reason == "unexpected end of data":
            return item[: error.start].decode(encoding, errors)
        raise


def _trim_query(query: Name) -> Name:
    """The query squeezed by the list's spacing rule, the library's: tabs as
    spaces, none leading or trailing, each run one space."""
    if isinstance(query, bytes):
        return _core.squeeze_blanks(query)
    if not isinstance(query, str):
        return query  # refused by the caller
    # Spaces and tabs are those bytes in UTF-8 and in no other sequence.
    return _core.squeeze_blanks(query.encode("utf-8", "surrogatepass")).decode("utf-8", "surrogatepass")


class MatchList(Sequence[Name]):
    """A reference list of personal names, of any size, to match queries against.

    ``MatchList(names, max_choices=5, encoding="utf-8", errors="strict")``
    builds the list from an iterable of ``str`` or ``bytes``; each name is
    stored without its leading and trailing spaces (tabs stay) and cut to 255
    bytes once encoded (a ``str`` is cut between characters); empty and
    all-space names are skipped.  ``MatchList.load`` reads a file of names.

    The list is a read-only sequence of its stored names: ``len()``,
    indexing and iteration give them, as ``bytes`` when every name given was
    ``bytes`` and as ``str`` otherwise.

    Queries are compared as they stand, upper-cased (only the letters a to z
    are case-folded): unlike the list's names they are neither trimmed nor
    their spaces squeezed, and a leading, trailing or double space, or a tab,
    lowers the scores.  Pass ``trim=True`` to the match methods to tidy the
    queries first.

    A list is immutable once built: any number of threads may match against
    it at once, and ``match_many`` uses all cores without the GIL.  It can be
    pickled: a list made by ``MatchList.open`` as its file's path (the
    unpickler opens the file, sharing its pages), any other as its stored
    names (the unpickler builds it again).  ``save`` writes a list file that
    ``open`` maps in a fraction of the time a build takes.

    Raises:
        TypeError: a name is neither ``str`` nor ``bytes``.
        UnicodeEncodeError: a ``str`` name cannot be encoded (the message
            says which name).
        ValueError: a name holds a NUL character, or the list holds no names.
        MemoryError: the names do not fit in memory.
    """

    __slots__ = (
        "_core", "_raw", "_text", "_bytes_items", "_max_choices", "_encoding", "_errors", "_path",
        "_stamp",
    )

    def __init__(
        self,
        names: Iterable[Name],
        max_choices: int = 5,
        encoding: str = "utf-8",
        errors: str = "strict",
    ) -> None:
        if isinstance(names, (str, bytes)):
            raise TypeError("names must be an iterable of names, not one name")
        self._settings(max_choices, encoding, errors)
        encoded: List[bytes] = []
        all_bytes = True
        for number, name in enumerate(names):
            if isinstance(name, str):
                all_bytes = False
                data = self._encode(name, f"name {number}")
                if len(data) > MAX_NAME_BYTES:
                    data = _fit_text(name, data, encoding, errors)
            elif isinstance(name, bytes):
                data = name
            else:
                raise TypeError(
                    f"name {number} must be str or bytes, not {type(name).__name__}"
                )
            if b"\0" in data:
                raise ValueError(f"name {number} holds a NUL character: {name!r}")
            encoded.append(data)

        status, core = _core.new_list(self.max_choices)
        if core is None:
            raise _failure(status, "cannot create the list")
        status, taken = core.add_all(encoded)
        if status != _core.STATUS_OK:
            raise _failure(status, f"name {taken} was not added")
        if core.count() == 0:
            # The library lets a list of no names be made, and refuses to match it.
            raise ValueError("no names to match: every name given is empty or blank")
        status = core.seal()
        if status != _core.STATUS_OK:
            raise _failure(status, "cannot build the list's keys")
        self._adopt(core, all_bytes)

    @classmethod
    def load(
        cls,
        path: Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"],
        max_choices: int = 5,
        encoding: str = "utf-8",
        errors: str = "strict",
    ) -> "MatchList":
        """Reads a list from a text file that holds one name per line.

        Lines end at CR, CR LF or LF; a byte 26 or the end of the file ends
        the names; each line is trimmed of spaces and cut to 255 bytes, blank
        lines are skipped, and names are kept in file order, duplicates
        included.  The stored names are decoded with `encoding` (``str``
        items); a name that the cut ended inside a character reads as the
        text before that character (its bytes stay as stored).

        Raises:
            OSError: the file cannot be opened or read (its subclass for the
                reason, e.g. FileNotFoundError, with ``errno`` and
                ``filename`` set).
            ValueError: the file holds no names.
        """
        raw_path = os.fsencode(path)
        if b"\0" in raw_path:
            raise ValueError(f"the path holds a NUL character: {path!r}")
        status, error, core = _core.load_list(raw_path, _choices(max_choices))
        if core is None:
            text = _status_text(status)
            if status == _core.STATUS_READ_ERROR:
                if error:
                    raise OSError(error, f"{text} {os.strerror(error)}", os.fsdecode(raw_path))
                raise OSError(f"{text}: {os.fsdecode(raw_path)!r}")
            raise _failure(status, os.fsdecode(raw_path))
        self = cls.__new__(cls)
        self._settings(max_choices, encoding, errors)
        self._adopt(core, False)
        return self

    @classmethod
    def open(
        cls,
        path: Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"],
        max_choices: int = 5,
        encoding: str = "utf-8",
        errors: str = "strict",
    ) -> "MatchList":
        """Opens a list file written by ``save`` (or ``kestrel index``).

        The file is mapped read-only and checked whole before the call
        returns; its pages are shared with every process that opens it, and
        the list matches from them with the answers of the list that was
        saved.  Its stored names are decoded with `encoding` (``str``
        items).  Pickled, the list is its path: ``pandas`` and ``Dask``
        workers open the file instead of receiving the names.  The file
        must not be written in place while it is open (``save`` replaces a
        file whole, by renaming).

        Raises:
            OSError: the file cannot be opened (its subclass for the reason,
                e.g. FileNotFoundError).
            ValueError: the file is no list file (a names file, say), is
                truncated or damaged, or was written in another format or
                byte order (the message is the library's status text).
        """
        return cls._open(path, max_choices, encoding, errors, False)

    @classmethod
    def _open(
        cls,
        path: Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"],
        max_choices: int,
        encoding: str,
        errors: str,
        bytes_items: bool,
    ) -> "MatchList":
        """open, with ``bytes`` items when `bytes_items` (a list built from
        ``bytes`` names, saved and opened again by kestrel.dask)."""
        raw_path = os.fsencode(path)
        if b"\0" in raw_path:
            raise ValueError(f"the path holds a NUL character: {path!r}")
        status, error, core = _core.open_list(raw_path, _choices(max_choices))
        if core is None:
            text = _status_text(status)
            if status == _core.STATUS_READ_ERROR:
                if error:
                    raise OSError(error, f"{text} {os.strerror(error)}", os.fsdecode(raw_path))
                raise OSError(f"{text}: {os.fsdecode(raw_path)!r}")
            if status in (_core.STATUS_BAD_LIST_FILE, _core.STATUS_FILE_VERSION):
                raise ValueError(f"{os.fsdecode(raw_path)}: {text}")
            raise _failure(status, os.fsdecode(raw_path))
        self = cls.__new__(cls)
        self._settings(max_choices, encoding, errors)
        self._adopt(core, bytes_items)
        self._path = os.path.abspath(os.fsdecode(raw_path))
        # Which file it was, so that a cache keyed by the pickled form (Dask's
        # workers) tells a file saved again under the same name apart.
        facts = os.stat(self._path)
        self._stamp = (facts.st_size, facts.st_mtime_ns, facts.st_ino)
        return self

    def save(self, path: Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]) -> None:
        """Writes the list to a list file that ``MatchList.open`` maps.

        The file is written beside `path` and renamed over it once complete,
        so a process that has the old file open keeps it whole and a new
        opener gets the old file or the new one.  The file holds the stored
        names as bytes and the list's ``max_choices``; its format is
        ``docs/list-file.md``.

        Raises:
            OSError: the file cannot be written, or (Windows) the old file is
                mapped by a process and cannot be replaced.
        """
        raw_path = os.fsencode(path)
        if b"\0" in raw_path:
            raise ValueError(f"the path holds a NUL character: {path!r}")
        status, error = self._core.save(raw_path)
        if status == _core.STATUS_OK:
            return
        text = _status_text(status)
        if status in (_core.STATUS_WRITE_ERROR, _core.STATUS_FILE_IN_USE):
            if error and status == _core.STATUS_WRITE_ERROR:
                raise OSError(error, f"{text} {os.strerror(error)}", os.fsdecode(raw_path))
            raise OSError(f"{text}: {os.fsdecode(raw_path)!r}")
        raise _failure(status, os.fsdecode(raw_path))

    @property
    def max_choices(self) -> int:
        """The most candidates a match returns (0 to 20; 0: exact matches only)."""
        return self._max_choices

    @property
    def encoding(self) -> str:
        """The encoding of ``str`` names, queries and answers."""
        return self._encoding

    @property
    def errors(self) -> str:
        """How encoding and decoding errors are handled, as in ``str.encode``."""
        return self._errors

    def _settings(self, max_choices: int, encoding: str, errors: str) -> None:
        self._max_choices = _choices(max_choices)
        self._encoding = encoding
        self._errors = errors

    def _adopt(self, core: _core.ListCore, all_bytes: bool) -> None:
        self._core = core
        self._path: Optional[str] = None
        self._stamp: Tuple[int, int, int] = (0, 0, 0)
        self._raw: List[bytes] = core.items()
        self._text: Optional[List[str]] = None
        self._bytes_items = all_bytes
        if not all_bytes:
            self._texts()  # a name that does not decode fails here, not in a match

    def _texts(self) -> List[str]:
        if self._text is None:
            texts = []
            for number, item in enumerate(self._raw):
                try:
                    texts.append(_decode_item(item, self.encoding, self.errors))
                except UnicodeDecodeError as error:
                    raise UnicodeDecodeError(
                        error.encoding, error.object, error.start, error.end,
                        f"{error.reason} (in stored name {number}: {item!r})",
                    ) from None
            self._text = texts
        return self._text

    def _encode(self, text: str, what: str) -> bytes:
        try:
            return text.encode(self.encoding, self.errors)
        except UnicodeEncodeError as error:
            raise UnicodeEncodeError(
                error.encoding, error.object, error.start, error.end,
                f"{error.reason} (in {what}: {text!r})",
            ) from None

    def _query_bytes(self, query: Name, what: str, trim: bool) -> bytes:
        if trim:
            query = _trim_query(query)
        if isinstance(query, str):
            data = self._encode(query, what)
        elif isinstance(query, bytes):
            data = query
        else:
            raise TypeError(f"{what} must be str or bytes, not {type(query).__name__}")
        if b"\0" in data:
            raise ValueError(f"{what} holds a NUL character: {query!r}")
        if len(data) > MAX_NAME_BYTES:
            # As a line of a query file is cut; text between characters.
            if isinstance(query, str):
                return _fit_text(query, data, self.encoding, self.errors)
            return data[:MAX_NAME_BYTES]
        return data

    # The read-only sequence of stored names.

    def __len__(self) -> int:
        return len(self._raw)

    @overload
    def __getitem__(self, index: int) -> Name: ...

    @overload
    def __getitem__(self, index: slice) -> List[Name]: ...

    def __getitem__(self, index: Union[int, slice]) -> Union[Name, List[Name]]:
        return self._items()[index]

    def __iter__(self) -> Iterator[Name]:
        return iter(self._items())

    def _items(self) -> List[Any]:
        """The stored names in the type the list gives them."""
        if self._bytes_items:
            return self._raw
        return self._texts()

    def __repr__(self) -> str:
        return f"<kestrel.MatchList of {len(self)} names, max_choices={self.max_choices}>"

    def __reduce__(self) -> Tuple[Any, Tuple[Any, ...]]:
        # An opened list travels as its file, opened again where it lands.
        if self._path is not None:
            return (
                _reopen,
                (self._path, self._max_choices, self._encoding, self._errors, self._stamp),
            )
        # The stored bytes, so that the copy is the same list whatever the
        # encoding did to them.
        return (
            _rebuild,
            (self._raw, self._max_choices, self._encoding, self._errors, self._bytes_items),
        )

    # Matching.

    def match(self, query: AnyStr, *, trim: bool = False) -> Match[AnyStr]:
        """Matches one query; releases the GIL while the library works.

        `query` is passed to the library as it stands (see the class
        documentation), cut to its first 255 bytes once encoded.  With
        ``trim=True`` it is first spaced as the list spaces its names (and
        ``kestrel match --trim`` its queries): tabs count as spaces, none is
        kept at either end and each run inside becomes one space.  Other
        whitespace (vertical tab, form feed, CR, LF) stays as it is.

        Raises:
            ValueError: the query is empty or holds only spaces, or holds a
                NUL character.
            UnicodeEncodeError: a ``str`` query cannot be encoded.
        """
        data = self._query_bytes(query, "the query", trim)
        items = self._raw if isinstance(query, bytes) else self._texts()
        status, answer = self._core.match(data, items)
        if answer is None:
            raise _failure(status, f"query {query!r}")
        return Match(answer[0], answer[1], answer[2], answer[0] == 10)

    def match_many(
        self, queries: Iterable[AnyStr], threads: Optional[int] = None, *, trim: bool = False
    ) -> List[Match[AnyStr]]:
        """Matches every query: the same answers, in the same order, as `match`.

        Runs without the GIL on `threads` threads (None: every core this
        process may use).  The number of threads never changes an answer.

        Raises:
            ValueError: a query is empty or blank (the message says which),
                or `threads` is less than 1.
        """
        answers, texts = self._answers(queries, threads, trim)
        matches: List[Match[AnyStr]] = []
        for number, answer in enumerate(answers):
            if answer is None:
                raise _failure(_core.STATUS_EMPTY_QUERY, f"query {number} ({texts[number]!r})")
            certainty = answer[0]
            matches.append(Match(certainty, answer[1], answer[2], certainty == 10))
        return matches

    def explain(self, query: Name, position: int, *, trim: bool = False) -> Explanation:
        """How the answer to `query` came about for the entry at `position`.

        Explains the entry as ``match(query, trim=trim)`` scored and ranked
        it, whether or not it is among the candidates: its word points and
        similarity score, its rank among every entry, and the query's
        outcome and certainty.  ``str()`` of the answer is the library's
        English text of it.  Costs up to a sort of the whole list; releases
        the GIL while the library works.

        Raises:
            IndexError: `position` is not from 0 to ``len(self) - 1``.
            ValueError: the query is empty or holds only spaces, or holds a
                NUL character.
            UnicodeEncodeError: a ``str`` query cannot be encoded.
        """
        data = self._query_bytes(query, "the query", trim)
        index = self._position(position)
        status, explained = self._core.explain(data, index)
        if explained is None:
            raise _failure(status, f"query {query!r}")
        return make_explanation(explained, self.encoding)

    def _explain_many(
        self, queries: Sequence[Name], positions: Sequence[int], threads: Optional[int],
        trim: bool,
    ) -> List[Optional[Explanation]]:
        """explain(queries[k], positions[k]) for each k on `threads` threads,
        None for an empty query; for the frame modules."""
        count = _thread_count(threads)
        encoded = [self._query_bytes(q, f"query {k}", trim) for k, q in enumerate(queries)]
        indexes = [self._position(position) for position in positions]
        status, answers = self._core.explain_many(encoded, indexes, count)
        if answers is None:
            raise _failure(status, "the queries were not explained")
        return [None if a is None else make_explanation(a, self.encoding) for a in answers]

    def _position(self, position: object) -> int:
        index = _index(position, "position")
        if not 0 <= index < len(self._raw):
            raise IndexError(f"position {index} is outside the list of {len(self._raw)} names")
        return index

    def _answers(
        self,
        queries: Iterable[Name],
        threads: Optional[int],
        trim: bool,
        labels: Optional[Sequence[object]] = None,
    ) -> Tuple[List[Optional[_Answer]], List[Name]]:
        """The core's answers, None for an empty query; candidates of the
        type of the first query (all queries must be of one type).  A
        message names a query by its number, or by its label in `labels`
        when given ("row <label>")."""
        if isinstance(queries, (str, bytes)):
            raise TypeError("queries must be an iterable of queries, not one query")
        count = _thread_count(threads)
        texts = list(queries)
        if not texts:
            return [], texts

        def name(number: int) -> str:
            return f"query {number}" if labels is None else f"row {labels[number]!r}"

        first = texts[0]
        if not isinstance(first, (str, bytes)):
            raise TypeError(f"{name(0)} must be str or bytes, not {type(first).__name__}")
        as_bytes = isinstance(first, bytes)
        encoded = None if trim else self._plain_queries(texts, as_bytes)
        if encoded is None:
            encoded = []
            for number, query in enumerate(texts):
                if isinstance(query, (str, bytes)) and isinstance(query, bytes) != as_bytes:
                    raise TypeError(
                        f"{name(number)} is {type(query).__name__}: queries must all be str or all be bytes"
                    )
                encoded.append(self._query_bytes(query, name(number), trim))
        items: List[Any] = self._raw
        if not as_bytes:
            items = self._texts()
        status, answers = self._core.match_many(encoded, items, count)
        if answers is None:
            raise _failure(status, "the queries were not matched")
        return answers, texts

    def _plain_queries(self, texts: List[Any], as_bytes: bool) -> Optional[List[bytes]]:
        """The queries as _query_bytes gives them (untrimmed), taken as a
        whole; None when one of them needs a message (a type, an encoding or
        a NUL character), which the query by query path then names.  Per
        query it costs a fraction of the match itself."""
        kind = bytes if as_bytes else str
        if not all(type(query) is kind for query in texts):
            return None
        if as_bytes:
            encoded = list(texts)
        else:
            encoding, errors = self.encoding, self.errors
            try:
                encoded = [query.encode(encoding, errors) for query in texts]
            except UnicodeError:
                return None
        for number, data in enumerate(encoded):
            if b"\0" in data:
                return None
            if len(data) > MAX_NAME_BYTES:  # cut as _query_bytes cuts it
                encoded[number] = self._query_bytes(texts[number], "", False)
        return encoded


def _rebuild(
    raw: List[bytes], max_choices: int, encoding: str, errors: str, bytes_items: bool
) -> MatchList:
    """A MatchList of stored names, as pickled."""
    match_list = MatchList(raw, max_choices, encoding, errors)
    match_list._bytes_items = bytes_items
    if not bytes_items:
        match_list._texts()
    return match_list


def _reopen(
    path: str, max_choices: int, encoding: str, errors: str, stamp: Tuple[int, int, int]
) -> MatchList:
    """A MatchList opened from its list file, as pickled (`stamp` only tells
    one file from another of the same name)."""
    return MatchList.open(path, max_choices, encoding, errors)


def _thread_count(threads: Optional[int]) -> int:
    if threads is None:
        try:
            return max(len(os.sched_getaffinity(0)), 1)
        except AttributeError:  # not on every platform
            return os.cpu_count() or 1
    count = _index(threads, "threads")
    if count < 1:
        raise ValueError(f"threads must be at least 1, not {count}")
    return count
