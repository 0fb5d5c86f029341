"""Match a Dask Series of names against a reference list, on a cluster.

        from kestrel.dask import match_series

    frame = match_series(dd.from_pandas(queries, npartitions=16), names)
    frame.compute()

The reference list travels to each worker once, as the stored names, and is
built there once per worker process, whatever the number of partitions; each
partition is then matched as kestrel.pandas.match_series matches it, so the
answers are those of a single process.  Needs dask[dataframe] (and
distributed for a cluster).
"""

from __future__ import annotations

import threading
from collections import OrderedDict
from typing import Any, Iterable, Tuple, Union

import dask.base
import pandas as pd
from dask.dataframe.core import DataFrame as DaskDataFrame
from dask.dataframe.core import Series as DaskSeries
from dask.delayed import delayed

from . import pandas as kestrel_pandas
from ._matchlist import MatchList, Name

__all__ = ["match_series"]

# Lists this process has built, by the token of what they were built from;
# a few are kept, the least recently used is dropped first.
_KEPT_LISTS = 4
_lists: "OrderedDict[str, MatchList]" = OrderedDict()
_lists_lock = threading.Lock()
_built = 0  # lists built by this process, for the tests


def _keep(token: str, match_list: MatchList) -> None:
    _lists[token] = match_list
    while len(_lists) > _KEPT_LISTS:
        _lists.popitem(last=False)


def _list_for(token: str, recipe: Tuple[Any, Any]) -> MatchList:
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
    """How many lists this process has built (the tests ask each worker)."""
    return _built


def _match_partition(
    part: pd.Series, recipe: Tuple[Any, Any], token: str, threads: int, trim: bool
) -> pd.DataFrame:
    return kestrel_pandas.match_series(part, _list_for(token, recipe), threads=threads, trim=trim)


def match_series(
    series: DaskSeries,
    names: Union[MatchList, Iterable[Name]],
    max_choices: int = 5,
    *,
    encoding: str = "utf-8",
    trim: bool = False,
    threads: int = 1,
) -> DaskDataFrame:
    """Matches every value of a Dask Series against `names`, lazily.

    The list is built here first, so that a bad name fails now and not on a
    worker.  Arguments and result are those of kestrel.pandas.match_series;
    `threads` is per task (1: the cluster's own workers give the
    parallelism; raise it when a worker process has fewer threads than
    cores).
    """
    match_list = kestrel_pandas.as_match_list(names, max_choices, encoding)
    recipe = match_list.__reduce__()
    token: str = dask.base.tokenize(recipe)  # type: ignore[no-untyped-call]
    with _lists_lock:  # a scheduler in this process uses this very list
        _keep(token, match_list)
    shipped = delayed(recipe, pure=True, traverse=False)
    meta = kestrel_pandas.empty_frame(series._meta.index)
    frame: DaskDataFrame = series.map_partitions(  # type: ignore[no-untyped-call]
        _match_partition, shipped, token, threads, trim, meta=meta, align_dataframes=False
    )
    return frame
