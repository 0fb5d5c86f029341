"""MatchList.explain and match_series(explain=True) against the C library."""

import dataclasses

import pandas as pd
import pytest

import kestrel
import kestrel.pandas
import support
from kestrel._explain import FIELDS


def test_explanations_are_the_c_librarys(names, list_file, queries):
    match_list = kestrel.MatchList(names)
    asked = [q for q in queries[:40] + queries[-7:] if q.strip(b" ")]
    # Each query's candidates, and entries it did not propose: the first,
    # the last, and one that depends on the query.
    pairs = []
    for number, query in enumerate(asked):
        proposed = match_list.match(query).positions
        others = {0, len(names) - 1, number * 37 % len(names)} - set(proposed)
        pairs += [(position, query) for position in proposed + sorted(others)]
    expected = support.c_explanations(list_file, pairs)

    outcomes = set()
    for (position, query), (status, fields, text) in zip(pairs, expected, strict=True):
        assert status == 0
        explanation = match_list.explain(query, position)
        assert tuple(getattr(explanation, name) for name in FIELDS) == fields, (query, position)
        assert str(explanation) == text.decode("utf-8", "replace") and text.endswith(b"\n")
        assert isinstance(explanation.word_rule, kestrel.WordRule)
        outcomes.add(explanation.outcome)
    assert outcomes >= {kestrel.Outcome.EXACT, kestrel.Outcome.RANKED}


def test_explain_record_and_errors():
    match_list = kestrel.MatchList(["Smith John", "Smyth Joan", "Jones Peter"])
    exact = match_list.explain("smith john", 0)
    assert (exact.outcome, exact.rank, exact.certainty, exact.word_rule) == (
        kestrel.Outcome.EXACT, 1, 10, kestrel.WordRule.NOT_RUN)
    assert match_list.explain(" smith \t john ", 0, trim=True) == exact
    assert match_list.explain("smith john", 2).rank == 0
    with pytest.raises(dataclasses.FrozenInstanceError):
        exact.rank = 2  # type: ignore[misc]
    for position in (-1, 3):
        with pytest.raises(IndexError, match=f"position {position}"):
            match_list.explain("smith john", position)
    with pytest.raises(ValueError, match="empty"):
        match_list.explain("   ", 0)
    with pytest.raises(TypeError):
        match_list.explain("smith john", "0")  # type: ignore[arg-type]


def test_match_series_explains_each_rows_first_candidate(names):
    texts = [name.decode("latin-1") for name in names[:300]]
    match_list = kestrel.MatchList(texts, max_choices=3)
    values = [texts[5].lower(), None, "  ", texts[9] + "x", texts[7]]
    series = pd.Series(values, index=[f"r{i}" for i in range(len(values))], dtype=object)
    frame = kestrel.pandas.match_series(series, match_list, explain=True)

    assert list(frame.columns) == list(kestrel.pandas.COLUMNS + kestrel.pandas.EXPLAIN_COLUMNS)
    for label, value in series.items():
        row = frame.loc[label]
        if not row.positions:
            assert all(pd.isna(row[name]) for name in kestrel.pandas.EXPLAIN_COLUMNS)
            continue
        explanation = match_list.explain(value, row.positions[0])
        assert [row[name] for name in kestrel.pandas.EXPLAIN_COLUMNS] == [
            getattr(explanation, name) for name in kestrel.pandas.EXPLAIN_COLUMNS]
    assert list(kestrel.pandas.match_series(series, match_list).columns) == list(
        kestrel.pandas.COLUMNS)
