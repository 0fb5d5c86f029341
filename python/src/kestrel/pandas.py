"""Match a pandas Series of names against a reference list.

    import pandas as pd
    from kestrel.pandas import match_series

    frame = match_series(pd.Series(["smith jon", None]), ["Smith John", "Jansen Pieter"])

Needs pandas (not a dependency of the package itself).
"""

from __future__ import annotations

from typing import Any, Dict, Iterable, List, Optional, Union

import pandas as pd

from ._explain import FIELDS
from ._matchlist import MatchList, Name

__all__ = ["match_series", "COLUMNS", "EXPLAIN_COLUMNS"]

#: The columns of the frames that match_series answers.
COLUMNS = ("certainty", "best", "candidates", "positions")
#: The columns match_series(..., explain=True) adds: the Explanation fields
#: of the first candidate that the other columns do not already give.
EXPLAIN_COLUMNS = tuple(name for name in FIELDS if name not in ("position", "certainty"))


def as_match_list(
    names: Union[MatchList, Iterable[Name]], max_choices: int, encoding: str
) -> MatchList:
    """`names` itself when it is a MatchList, else a MatchList of them."""
    if isinstance(names, MatchList):
        return names
    return MatchList(names, max_choices=max_choices, encoding=encoding)


def empty_frame(index: Optional[pd.Index] = None) -> pd.DataFrame:
    """A frame of no rows with the columns and dtypes of match_series."""
    return pd.DataFrame(
        {
            "certainty": pd.Series([], dtype="int64"),
            "best": pd.Series([], dtype=object),
            "candidates": pd.Series([], dtype=object),
            "positions": pd.Series([], dtype=object),
        },
        index=index,
    )


def match_series(
    series: pd.Series,
    names: Union[MatchList, Iterable[Name]],
    max_choices: int = 5,
    threads: Optional[int] = None,
    *,
    encoding: str = "utf-8",
    trim: bool = False,
    explain: bool = False,
) -> pd.DataFrame:
    """Matches every value of `series` against `names`.

    Args:
        series: queries, ``str`` or ``bytes`` (all of one type); missing
            values (None, NaN, pd.NA) and empty or blank texts get certainty
            0 and no candidate.
        names: the reference names, or a MatchList (then `max_choices` and
            `encoding` are the list's own).
        max_choices: the most candidates per query, 0 to 20.
        threads: threads to match on, None for every core this process may
            use.
        encoding: the encoding of ``str`` names and queries.
        trim: space each query by the list's rule first (see MatchList.match).
        explain: add the columns of EXPLAIN_COLUMNS, the explanation of each
            row's first candidate (see MatchList.explain); ``outcome`` and
            ``word_rule`` hold the values of Outcome and WordRule.  A row
            without a candidate has <NA> in them.  Costs up to a sort of
            the list per row, on `threads` threads.

    Returns:
        A DataFrame indexed like `series` with the columns ``certainty``
        (int), ``best`` (the first candidate or None), ``candidates`` and
        ``positions`` (lists, best first; positions count from 0 in the
        list), and with `explain` those of EXPLAIN_COLUMNS (nullable
        ``Int64``).

    Raises:
        TypeError: a value is neither ``str`` nor ``bytes``, or the values
            mix the two; the message names the row by its label.
        ValueError: a value holds a NUL character (named likewise).
    """
    match_list = as_match_list(names, max_choices, encoding)
    values = series.to_numpy(dtype=object, na_value=None)
    labels = series.index
    present: List[int] = []
    queries: List[Name] = []
    for row, value in enumerate(values):
        if value is None or (isinstance(value, float) and value != value):
            continue
        present.append(row)
        queries.append(value)
    # A message names a bad value by its row's label, not by its place
    # among the values that are there.
    answers, _ = match_list._answers(queries, threads, trim, [labels[row] for row in present])

    rows = len(values)
    certainty = [0] * rows
    best: List[Optional[Name]] = [None] * rows
    candidates: List[List[Any]] = [[] for _ in range(rows)]
    positions: List[List[int]] = [[] for _ in range(rows)]
    for row, answer in zip(present, answers):
        if answer is None:  # empty or blank: no candidate, as for a missing value
            continue
        certainty[row], candidates[row], positions[row] = answer
        if answer[1]:
            best[row] = answer[1][0]
    frame = pd.DataFrame(
        {"certainty": certainty, "best": best, "candidates": candidates, "positions": positions},
        index=series.index,
        columns=list(COLUMNS),
    )
    frame = frame.astype({"certainty": "int64", "best": object})
    if explain:
        explained = [row for row in present if positions[row]]
        firsts = match_list._explain_many(
            [values[row] for row in explained], [positions[row][0] for row in explained],
            threads, trim,
        )
        columns: Dict[str, List[Any]] = {name: [pd.NA] * rows for name in EXPLAIN_COLUMNS}
        for row, explanation in zip(explained, firsts):
            for name in EXPLAIN_COLUMNS if explanation is not None else ():
                columns[name][row] = int(getattr(explanation, name))
        for name in EXPLAIN_COLUMNS:
            frame[name] = pd.array(columns[name], dtype="Int64")
    return frame
