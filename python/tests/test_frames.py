"""kestrel.pandas and kestrel.dask: the same answers as MatchList, by row."""

import math
import pickle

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
    with pytest.raises(UnicodeEncodeError, match="in row 'c': '王'"):
        kestrel.pandas.match_series(pd.Series(["x", None, "王"], index=["a", "b", "c"]), names,
                                    encoding="latin-1")


@pytest.fixture(scope="module")
def client():
    """A local cluster of three worker processes, for every Dask test."""
    distributed = pytest.importorskip("distributed")
    pytest.importorskip("dask.dataframe")
    with distributed.LocalCluster(
        n_workers=3, processes=True, threads_per_worker=1, host="127.0.0.1",
        dashboard_address="127.0.0.1:0", worker_dashboard_address="127.0.0.1:0",
    ) as cluster, distributed.Client(cluster) as client:
        yield client


def _worker_lists():
    """(path or None, bytes items) of each list a worker keeps."""
    import kestrel.dask

    return [(kept._path, kept._bytes_items) for kept in kestrel.dask._lists.values()]


def test_dask_workers_open_a_list_made_in_memory_from_one_saved_file(client):
    import dask.dataframe as dd
    import kestrel.dask

    reference = [r.decode("latin-1") for r in support.generated_names(16000, 4242)]
    queries = pd.Series([q.decode("latin-1") for q in support.generated_names(100000, 99)])
    queries.iloc[::997] = None
    expected = kestrel.pandas.match_series(queries, reference)
    built_before = client.run(kestrel.dask._lists_built)

    lazy = kestrel.dask.match_series(dd.from_pandas(queries, npartitions=16), reference)
    # The graph carries the file's path, not the names.
    assert len(pickle.dumps(dict(lazy.__dask_graph__()))) < 2 * len(pickle.dumps(queries))
    pd.testing.assert_frame_equal(lazy.compute(), expected)
    built = client.run(kestrel.dask._lists_built)
    # once per worker process, not once per partition
    assert all(built[w] - built_before[w] <= 1 for w in built) and built != built_before
    paths = {path for kept in client.run(_worker_lists).values() for path, _ in kept}
    assert len(paths) == 1 and None not in paths
    # The same names again: the same file, not another one.
    again = kestrel.dask.match_series(dd.from_pandas(queries[:100], npartitions=2), reference)
    pd.testing.assert_frame_equal(again.compute(), expected[:100])
    assert {path for kept in client.run(_worker_lists).values() for path, _ in kept} == paths

    # A list of bytes names that do not decode keeps bytes items there.
    raw = [b"M\xfcller J\xfcrgen", b"Smith John"]
    answers = kestrel.dask.match_series(
        dd.from_pandas(pd.Series([b"muller jurgen", b"SMITH JOHN"]), npartitions=2), raw).compute()
    assert list(answers["best"]) == raw


def test_dask_saves_to_list_file_and_refuses_a_file_saved_again(client, tmp_path):
    import dask.dataframe as dd
    import kestrel.dask

    reference = [r.decode("latin-1") for r in support.generated_names(3000, 4243)]
    queries = pd.Series([q.decode("latin-1") for q in support.generated_names(3000, 98)])
    expected = kestrel.pandas.match_series(queries, reference)
    target = tmp_path / "reference.kl"
    lazy = kestrel.dask.match_series(dd.from_pandas(queries, npartitions=4), reference,
                                     list_file=target)
    assert kestrel.MatchList.open(target)[:] == reference
    pd.testing.assert_frame_equal(lazy.compute(), expected)
    assert {path for kept in client.run(_worker_lists).values() for path, _ in kept
            } >= {str(target)}

    # Saved again before the frame is computed: refused, not mixed.
    stale = kestrel.dask.match_series(dd.from_pandas(queries, npartitions=4), reference[:2000],
                                      list_file=target)
    opened = kestrel.MatchList.open(target)
    kestrel.MatchList(reference[:2500]).save(target)
    with pytest.raises(RuntimeError, match="saved again"):
        stale.compute()
    with pytest.raises(ValueError, match="saved again"):
        kestrel.dask.match_series(dd.from_pandas(queries, npartitions=4), opened)


def _see_no_files(blind):
    """Workers that see no file at all, as on other machines, or see again."""
    import kestrel.dask

    kestrel.dask._lists.clear()
    if blind:
        kestrel.dask._seeing = kestrel.dask._stamp
        kestrel.dask._stamp = lambda path: None
    else:
        kestrel.dask._stamp = kestrel.dask._seeing


def test_dask_ships_the_names_when_the_workers_cannot_open_the_file(client, tmp_path):
    import dask.dataframe as dd
    import kestrel.dask

    reference = [r.decode("latin-1") for r in support.generated_names(2000, 4244)]
    queries = pd.Series([q.decode("latin-1") for q in support.generated_names(2000, 97)])
    expected = kestrel.pandas.match_series(queries, reference)
    client.run(_see_no_files, True)
    try:
        lazy = kestrel.dask.match_series(dd.from_pandas(queries, npartitions=4), reference)
        pd.testing.assert_frame_equal(lazy.compute(), expected)
        assert {path for kept in client.run(_worker_lists).values() for path, _ in kept} == {None}
        with pytest.raises(ValueError, match="cannot open .*list_file on storage they all share"):
            kestrel.dask.match_series(dd.from_pandas(queries, npartitions=4), reference,
                                      list_file=tmp_path / "reference.kl")
    finally:
        client.run(_see_no_files, False)


def test_dask_workers_open_a_saved_list_by_its_path(client, tmp_path):
    import dask.dataframe as dd
    import kestrel.dask

    reference = [r.decode("latin-1") for r in support.generated_names(3000, 4243)]
    queries = pd.Series([q.decode("latin-1") for q in support.generated_names(5000, 98)])
    kestrel.MatchList(reference).save(tmp_path / "reference.kl")
    opened = kestrel.MatchList.open(tmp_path / "reference.kl")
    expected = kestrel.pandas.match_series(queries, reference)
    result = kestrel.dask.match_series(dd.from_pandas(queries, npartitions=4), opened).compute()
    pd.testing.assert_frame_equal(result, expected)


def test_dask_without_a_cluster_matches_in_this_process():
    dask = pytest.importorskip("dask")
    dd = pytest.importorskip("dask.dataframe")
    import kestrel.dask

    reference = ["Smith John", "Jansen Pieter", "Müller Hans"]
    queries = pd.Series(["smith jon", None, "muller hans", "nobody"])
    for scheduler in ("sync", "threads"):
        with dask.config.set(scheduler=scheduler):
            lazy = kestrel.dask.match_series(dd.from_pandas(queries, npartitions=2), reference)
            pd.testing.assert_frame_equal(
                lazy.compute(), kestrel.pandas.match_series(queries, reference))
