"""kestrel: match personal names against a reference list.

A :class:`MatchList` holds any number of reference names; matching a query
gives the few entries that most likely mean the same person, best first,
with a certainty from 0 to 10 (a :class:`Match`)::

    import kestrel

    names = kestrel.MatchList(["Smith John", "Smyth Joan", "Jansen Pieter"])
    m = names.match("smith jon")
    m.certainty, m.candidates, m.positions

``match_many`` matches a batch on every core; ``kestrel.pandas`` and
``kestrel.dask`` match a column of a data frame.  ``explain`` tells how an
entry's score came about (an :class:`Explanation`)::

    print(names.explain("smith jon", m.positions[0]))
"""

from ._core import instruction_set as _instruction_set
from ._core import library_version as _library_version
from ._explain import Explanation, Outcome, WordRule
from ._matchlist import MAX_ITEMS, MAX_NAME_BYTES, MAX_RESULTS, Match, MatchList

__all__ = [
    "Match",
    "MatchList",
    "MAX_ITEMS",
    "MAX_NAME_BYTES",
    "MAX_RESULTS",
    "instruction_set",
    "library_version",
    "Explanation",
    "Outcome",
    "WordRule",
]


def library_version() -> str:
    """The version of the matching library linked into this package."""
    number = _library_version()
    return f"{number // 10000}.{number // 100 % 100}.{number % 100}"


def instruction_set() -> str:
    """The set of vector instructions the matching kernels use.

    One of ``"portable"``, ``"sse41"``, ``"avx2"`` and ``"avx512"``, chosen
    once per process: the best the processor has, or the one the
    environment variable ``KESTREL_ISA`` names when the processor has it (a
    name it lacks, or an unknown one, is ignored).  Every set gives the same
    answers; the name is for reports of speed and of faults.
    """
    return _instruction_set()


__version__: str = library_version()
