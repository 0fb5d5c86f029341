"""Match a pandas Series of names against a reference list.

    import pandas as pd
    from kestrel.pandas import match_series

    frame = match_series(pd.Series(["smith jon", None]), ["Smith John", "Jansen Pieter"])

Needs pandas (not a dependency of the package itself).
"""

from __future__ import annotations

from typing import Any, Dict, Iterable, List, Optional, Sequence, Union, overload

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


class _RowLabels(Sequence[object]):
    """The labels of the rows of `present`, by their place among them."""

    def __init__(self, labels: pd.Index, present: List[int]) -> None:
        self._labels = labels
        self._present = present

    def __len__(self) -> int:
        return len(self._present)

    @overload
    def __getitem__(self, number: int) -> object: ...

    @overload
    def __getitem__(self, number: slice) -> Sequence[object]: ...

    def __getitem__(self, number: Union[int, slice]) -> Union[object, Sequence[object]]:
        if isinstance(number, slice):
            return [self._labels[row] for row in self._present[number]]
        label: object = self._labels[self._present[number]]
        return label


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
    # Missing values (None, NaN, pd.NA, NaT) are None here.
    missing = [value is None for value in values.tolist()]
    present: List[int] = [row for row, gone in enumerate(missing) if not gone]
    queries: List[Name] = values[present].tolist() if len(present) < len(values) else values.tolist()
    # A message names a bad value by its row's label, not by its place
    # among the values that are there; the labels are looked up only then.
    answers, _ = match_list._answers(queries, threads, trim, _RowLabels(labels, present))

    rows = len(values)
    if len(present) < rows:
        given = iter(answers)
        answers = [None if gone else next(given) for gone in missing]
    # An empty or blank query has no answer: no candidate, as for a missing value.
    certainty = [0 if answer is None else answer[0] for answer in answers]
    candidates = [[] if answer is None else answer[1] for answer in answers]
    positions = [[] if answer is None else answer[2] for answer in answers]
    best = [chosen[0] if chosen else None for chosen in candidates]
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
