"""Explanation: how the answer to a query came about for one list entry.

The fields are those of the library's explanation record, in its order and
in snake_case; ``str()`` gives the library's English text of them.
"""

from __future__ import annotations

from dataclasses import dataclass, field
from enum import IntEnum
from typing import Tuple

__all__ = ["Explanation", "Outcome", "WordRule", "FIELDS"]


class Outcome(IntEnum):
    """How a query was answered."""

    #: No candidate: the query has no first word, or no entry scored above 0.
    NONE = 0
    #: An entry's match key equals the query (certainty 10).
    EXACT = 1
    #: The word pass decided (its best score above 400).
    WORDS = 2
    #: Word points plus the similarity score, ranked.
    RANKED = 3


class WordRule(IntEnum):
    """The step of the word pass that gave an entry its word points, in the
    order the steps are tried."""

    #: An exact match, or a query without a first word: no word pass.
    NOT_RUN = 0
    #: The query's first word is not in the entry's key: 0 points.
    HEAD_ABSENT = 1
    #: The first word found, the key has more than three words: 15.
    HEAD_ONLY = 2
    #: The first words differ: 35.
    FIRST_DIFFERS = 3
    #: The second and third words equal too: 35 + 1500.
    ALL_EQUAL = 4
    #: The second words equal and empty: 35 + 175.
    SECOND_EMPTY = 5
    #: The second words equal, one letter: 35 + 300.
    SECOND_INITIAL = 6
    #: The second words equal, a particle: 35 + 100.
    SECOND_PARTICLE = 7
    #: The second words equal: 35 + 700.
    SECOND_EQUAL = 8
    #: The first words equal, the second differ: 35 + the bonuses of their
    #: comparison.
    SECOND_DIFFERS = 9


@dataclass(frozen=True)
class Explanation:
    """The explanation of one list entry's score for one query.

    Attributes:
        position: the entry explained, from 0 (as ``Match.positions``).
        rank: its place from 1 in the query's whole ranking, every entry
            ranked, not only the candidates; 0 when the query was not ranked
            (outcome NONE; for EXACT every entry but the one that matched,
            which has rank 1).
        outcome: how the query was answered.
        certainty: the query's certainty, as ``match`` answers it.
        best_score, second_score: the two scores the certainty was graded
            from; 0 and 0 for NONE and EXACT.
        score: the entry's score as ranked, or as it stood when nothing was
            ranked.
        word_rule: the word pass's rule that gave the entry its word points.
        word_points: those points.
        similarity: the similarity score added to them, 0 to 30000; it and
            its parts below are 0 unless the similarity pass ran.
        matched_chars: the query's characters found in the entry's key (4
            points each).
        longest_run: the longest run of them found in a row.
        first_letter_bonus: 40 when the first letters agree, else 0.
        prefix_bonus: the bonus for the key's first ``longest_run``
            characters found in the query.
        second_word_bonus: the same for the key's second word.
        length_penalty: 46, 24 or 0 for the difference in length (before
            the score's floor at 0).
        text: the explanation as English text, as ``str()`` gives it.
    """

    position: int
    rank: int
    outcome: Outcome
    certainty: int
    best_score: int
    second_score: int
    score: int
    word_rule: WordRule
    word_points: int
    similarity: int
    matched_chars: int
    longest_run: int
    first_letter_bonus: int
    prefix_bonus: int
    second_word_bonus: int
    length_penalty: int
    text: str = field(default="", repr=False, compare=False)

    def __str__(self) -> str:
        return self.text


#: The fields of an Explanation that are the library's, in its order.
FIELDS: Tuple[str, ...] = (
    "position", "rank", "outcome", "certainty", "best_score", "second_score", "score",
    "word_rule", "word_points", "similarity", "matched_chars", "longest_run",
    "first_letter_bonus", "prefix_bonus", "second_word_bonus", "length_penalty",
)


def make_explanation(explained: Tuple[Tuple[int, ...], bytes], encoding: str) -> Explanation:
    """The Explanation of the core's (fields, text); names in the text are
    decoded with `encoding`, a byte that does not decode shown as U+FFFD."""
    values, text = explained
    (position, rank, outcome, certainty, best, second, score, rule, points, similarity,
     matched, run, first, prefix, second_word, penalty) = values
    return Explanation(
        position, rank, Outcome(outcome), certainty, best, second, score, WordRule(rule), points,
        similarity, matched, run, first, prefix, second_word, penalty,
        text.decode(encoding, "replace"),
    )
