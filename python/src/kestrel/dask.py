"""Match a Dask Series of names against a reference list, on a cluster.

        from kestrel.dask import match_series

    frame = match_series(dd.from_pandas(queries, npartitions=16), names)
    frame.compute()

Workers open the reference list from a saved list file by its path, once
per worker process whatever the number of partitions, and match from its
mapped pages, which every process on a machine shares; each partition is
then matched as kestrel.pandas.match_series matches it, so the answers are
those of a single process.  A list opened from a file (MatchList.open)
travels as its path; one made in memory is saved once, to `list_file` or to
a temporary file on this machine.  Only when no worker can open that file
(a cluster on other machines, without `list_file` on storage they share)
do the names travel and each worker builds the list itself.  Needs
dask[dataframe] (and distributed for a cluster).
"""

from __future__ import annotations

import atexit
import os
import shutil
import tempfile
import threading
from collections import OrderedDict
from typing import Any, Callable, Dict, Iterable, Optional, Tuple, Union

import dask.base
import dask.config
import pandas as pd
from dask.dataframe.core import DataFrame as DaskDataFrame
from dask.dataframe.core import Series as DaskSeries
from dask.delayed import delayed

from . import pandas as kestrel_pandas
from ._matchlist import MatchList, Name, _rebuild

__all__ = ["match_series"]

PathName = Union[str, "os.PathLike[str]"]
# How a worker makes its list: a function and its arguments.
_Recipe = Tuple[Callable[..., MatchList], Tuple[Any, ...]]
# Which file a path names: size, modification time, inode (as MatchList._stamp).
_Stamp = Tuple[int, int, int]

# Lists this process has made, by the token of what they were made from;
# a few are kept, the least recently used is dropped first.
_KEPT_LISTS = 4
_lists: "OrderedDict[str, MatchList]" = OrderedDict()
_lists_lock = threading.Lock()
_built = 0  # lists made (built or opened) by this process, for the tests

# The temporary list files of lists made in memory, by token, and their
# folder; they stay until the process exits, since a computation may run
# (Client.persist) after the frame that holds their path is gone.
_saved: Dict[str, str] = {}
_saved_folder: Optional[str] = None
_saving_lock = threading.Lock()


def _keep(token: str, match_list: MatchList) -> None:
    _lists[token] = match_list
    while len(_lists) > _KEPT_LISTS:
        _lists.popitem(last=False)


def _list_for(token: str, recipe: _Recipe) -> MatchList:
    global _built
    with _lists_lock:
        match_list = _lists.get(token)
        if match_list is None:
            constructor, arguments = recipe
            match_list = constructor(*arguments)
            _built += 1
            _keep(token, match_list)
        else:
            _lists.move_to_end(token)
        return match_list


def _lists_built() -> int:
    """How many lists this process has made (the tests ask each worker)."""
    return _built


def _stamp(path: str) -> Optional[_Stamp]:
    """Which file `path` names, None when there is none (run on workers)."""
    try:
        facts = os.stat(path)
    except OSError:
        return None
    return (facts.st_size, facts.st_mtime_ns, facts.st_ino)


def _open_saved(
    path: str, max_choices: int, encoding: str, errors: str, stamp: _Stamp, bytes_items: bool
) -> MatchList:
    """The list file at `path`, refused when it is no longer the file the
    frame was made with: a partition must not be matched against another
    list than the others."""
    opened = MatchList._open(path, max_choices, encoding, errors, bytes_items)
    if opened._stamp != stamp:
        raise RuntimeError(
            f"{path} was saved again after the frame was made: its partitions would be "
            "matched against different lists"
        )
    return opened


class _Source:
    """What a worker makes its list from, and the token it keeps it by.  An
    object of its own: Dask would run a tuple that begins with a function."""

    __slots__ = ("recipe", "token")

    def __init__(self, recipe: _Recipe, token: str) -> None:
        self.recipe = recipe
        self.token = token

    def __getstate__(self) -> Tuple[_Recipe, str]:
        return (self.recipe, self.token)

    def __setstate__(self, state: Tuple[_Recipe, str]) -> None:
        self.recipe, self.token = state

    def __dask_tokenize__(self) -> str:
        return self.token


def _match_partition(part: pd.Series, source: _Source, threads: int, trim: bool) -> pd.DataFrame:
    match_list = _list_for(source.token, source.recipe)
    return kestrel_pandas.match_series(part, match_list, threads=threads, trim=trim)


def _current_client() -> Any:
    """The distributed client that would compute, None for Dask's local
    schedulers (whose workers are processes or threads of this machine)."""
    if dask.config.get("scheduler", None) not in (None, "dask.distributed", "distributed"):
        return None
    try:
        import distributed
    except ImportError:
        return None
    try:
        return distributed.default_client()  # type: ignore[no-untyped-call]
    except ValueError:  # no client
        return None


def _workers_see(path: str, stamp: _Stamp) -> bool:
    """Whether every worker of the computation can open the file at `path`
    as this process sees it.  A cluster without workers yet, or one that
    cannot be asked now, is taken as one that cannot."""
    client = _current_client()
    if client is None:
        return True
    if getattr(client, "asynchronous", False):
        return False  # its run() would have to be awaited
    try:
        seen = client.run(_stamp, path)
    except Exception:  # noqa: BLE001 - any failure to ask means "not known to"
        return False
    return bool(seen) and all(tuple(s) == stamp if s else False for s in seen.values())


def _temporary_file(match_list: MatchList, token: str) -> str:
    """The path of `match_list` saved to a temporary file, once per list."""
    with _saving_lock:  # frames made on several threads at once save once
        return _save_once(match_list, token)


def _save_once(match_list: MatchList, token: str) -> str:
    global _saved_folder
    path = _saved.get(token)
    if path is not None and os.path.exists(path):
        return path
    if _saved_folder is None:
        root = dask.config.get("temporary-directory", None) or tempfile.gettempdir()
        _saved_folder = tempfile.mkdtemp(prefix="kestrel-dask-", dir=root)
        atexit.register(shutil.rmtree, _saved_folder, True)
    path = os.path.join(_saved_folder, f"{token}.kl")
    match_list.save(path)
    _saved[token] = path
    return path


def _file_recipe(match_list: MatchList, path: str) -> Tuple[_Recipe, _Stamp]:
    stamp = _stamp(path)
    if stamp is None:
        raise FileNotFoundError(f"the list file {path} is gone")
    arguments = (
        path, match_list.max_choices, match_list.encoding, match_list.errors, stamp,
        match_list._bytes_items,
    )
    return (_open_saved, arguments), stamp


def _names_recipe(match_list: MatchList) -> _Recipe:
    return (
        _rebuild,
        (match_list._raw, match_list.max_choices, match_list.encoding, match_list.errors,
         match_list._bytes_items),
    )


def match_series(
    series: DaskSeries,
    names: Union[MatchList, Iterable[Name]],
    max_choices: int = 5,
    *,
    encoding: str = "utf-8",
    trim: bool = False,
    threads: int = 1,
    list_file: Optional[PathName] = None,
) -> DaskDataFrame:
    """Matches every value of a Dask Series against `names`, lazily.

    The list is built here first, so that a bad name fails now and not on a
    worker.  Arguments and result are those of kestrel.pandas.match_series;
    `threads` is per task (1: the cluster's own workers give the
    parallelism; raise it when a worker process has fewer threads than
    cores).

    The workers open the list from a file: its own for a list opened by
    MatchList.open; for one made in memory, `list_file` (written now, over
    any file of that name), or else a temporary file on this machine,
    written once per list and removed when this process exits.  When
    `list_file` is None and the workers of the current distributed client
    cannot open that file, the names travel instead and each worker builds
    the list.

    Raises:
        ValueError: the workers of the current distributed client cannot
            open `list_file`, or the list opened from.
        OSError: `list_file` cannot be written.
    """
    match_list = kestrel_pandas.as_match_list(names, max_choices, encoding)
    recipe: Optional[_Recipe] = None
    if match_list._path is not None or list_file is not None:
        if match_list._path is None:
            assert list_file is not None
            path = os.path.abspath(os.fspath(list_file))
            match_list.save(path)
        else:
            path = match_list._path
        recipe, stamp = _file_recipe(match_list, path)
        if match_list._path is not None and match_list._stamp != stamp:
            raise ValueError(f"{path} was saved again after the list was opened from it")
        if not _workers_see(path, stamp):
            raise ValueError(
                f"the workers cannot open {path}: pass a list_file on storage they all share"
            )
    else:
        names_recipe = _names_recipe(match_list)
        names_token: str = dask.base.tokenize(names_recipe)  # type: ignore[no-untyped-call]
        path = _temporary_file(match_list, names_token)
        recipe, stamp = _file_recipe(match_list, path)
        if not _workers_see(path, stamp):
            recipe = names_recipe
    source = _Source(recipe, dask.base.tokenize(recipe))  # type: ignore[no-untyped-call]
    with _lists_lock:  # a scheduler in this process uses this very list
        _keep(source.token, match_list)
    if recipe[0] is _rebuild:
        # The names: once to each worker, as a task of its own that the
        # partitions depend on.
        shipped: Any = delayed(source, pure=True, traverse=False)
    else:
        # A path: a few bytes, in every task itself, so that no task waits
        # for another worker to hand the list over.
        shipped = source
    meta = kestrel_pandas.empty_frame(series._meta.index)
    frame: DaskDataFrame = series.map_partitions(  # type: ignore[no-untyped-call]
        _match_partition, shipped, threads, trim, meta=meta, align_dataframes=False
    )
    return frame
