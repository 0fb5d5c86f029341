"""kestrel.pandas and kestrel.dask: the same answers as MatchList, by row."""

import math

import pandas as pd
import pytest

import kestrel
import kestrel.pandas
import support


def test_pandas_rows_are_matches_and_missing_values_are_no_candidates(names):
    texts = [name.decode("latin-1") for name in names[:300]]
    match_list = kestrel.MatchList(texts, max_choices=3)
    values = [texts[5].lower(), None, math.nan, pd.NA, "", "  ", texts[9] + "x", "zzz"]
    series = pd.Series(values, index=[f"r{i}" for i in range(len(values))], dtype=object)
    frame = kestrel.pandas.match_series(series, texts, max_choices=3, threads=2)

    assert list(frame.columns) == ["certainty", "best", "candidates", "positions"]
    assert frame.index.equals(series.index) and frame["certainty"].dtype == "int64"
    for label, value in series.items():
        row = frame.loc[label]
        if pd.isna(value) or not value.strip():
            assert (row.certainty, row.best, row.candidates, row.positions) == (0, None, [], [])
            continue
        match = match_list.match(value)
        assert (row.certainty, row.candidates, row.positions) == (
            match.certainty, match.candidates, match.positions)
        assert row.best == match.candidates[0]
    # A MatchList is taken as it is, and bytes give bytes.
    raw = kestrel.pandas.match_series(pd.Series([names[3]]), kestrel.MatchList(names))
    assert raw.loc[0, "best"] == names[3] and raw.loc[0, "certainty"] == 10


def test_pandas_cuts_long_queries_and_names_a_bad_value_by_its_row():
    names = ["é" * 127, "Smith John"]
    frame = kestrel.pandas.match_series(pd.Series(["é" * 130, None, "smith john"]), names)
    assert list(frame["certainty"]) == [10, 0, 10]
    # The 4th row, the 3rd value that is there.
    series = pd.Series(["smith", None, "x", 5, "y"], index=[10, 11, 12, 13, 14], dtype=object)
    with pytest.raises(TypeError, match="^row 13 must be str or bytes, not int$"):
        kestrel.pandas.match_series(series, names)
    with pytest.raises(TypeError, match="^row 'b' is bytes: queries must all be str"):
        kestrel.pandas.match_series(pd.Series(["x", b"y"], index=["a", "b"]), names)
    with pytest.raises(ValueError, match="^row 'b' holds a NUL character"):
        kestrel.pandas.match_series(pd.Series([None, "a\0b"], index=["a", "b"]), names)


def test_dask_on_a_local_cluster_answers_as_pandas(names):
    distributed = pytest.importorskip("distributed")
    dd = pytest.importorskip("dask.dataframe")
    import kestrel.dask

    reference = support.generated_names(16000, 4242)
    queries = pd.Series([q.decode("latin-1") for q in support.generated_names(100000, 99)])
    queries.iloc[::997] = None
    expected = kestrel.pandas.match_series(queries, [r.decode("latin-1") for r in reference])

    with distributed.LocalCluster(
        n_workers=4, processes=True, threads_per_worker=1, host="127.0.0.1",
        dashboard_address="127.0.0.1:0", worker_dashboard_address="127.0.0.1:0",
    ) as cluster, distributed.Client(cluster) as client:
        lazy = kestrel.dask.match_series(
            dd.from_pandas(queries, npartitions=16), [r.decode("latin-1") for r in reference])
        result = lazy.compute()
        built = client.run(kestrel.dask._lists_built)
    pd.testing.assert_frame_equal(result, expected)
    # once per worker process, not once per partition
    assert set(built.values()) <= {0, 1} and sum(built.values()) >= 1


def test_dask_workers_open_a_saved_list_by_its_path(tmp_path):
    distributed = pytest.importorskip("distributed")
    dd = pytest.importorskip("dask.dataframe")
    import kestrel.dask

    reference = [r.decode("latin-1") for r in support.generated_names(3000, 4243)]
    queries = pd.Series([q.decode("latin-1") for q in support.generated_names(5000, 98)])
    kestrel.MatchList(reference).save(tmp_path / "reference.kl")
    opened = kestrel.MatchList.open(tmp_path / "reference.kl")
    expected = kestrel.pandas.match_series(queries, reference)
    with distributed.LocalCluster(
        n_workers=2, processes=True, threads_per_worker=1, host="127.0.0.1",
        dashboard_address="127.0.0.1:0", worker_dashboard_address="127.0.0.1:0",
    ) as cluster, distributed.Client(cluster):
        result = kestrel.dask.match_series(dd.from_pandas(queries, npartitions=4), opened).compute()
    pd.testing.assert_frame_equal(result, expected)
