"""Benchmark of the frame front ends: pandas on one thread against Dask on a
local cluster, each writing the whole result to files.

    .venv/bin/python python/tools/dask_bench.py [--queries 200000] [--workers 8]
                                               [--partitions 32] [--rounds 5]

- pandas: kestrel.pandas.match_series on one thread, the frame written to
  one CSV file;
- Dask: kestrel.dask.match_series over dd.from_pandas(queries, npartitions)
  on a LocalCluster of `workers` processes of one thread each, every
  partition written by its worker to its own CSV file (to_csv of a folder).
  The cluster is started before the clock; the lists the workers and this
  process keep (and the list file saved for them) are dropped between
  rounds, so that every round saves, ships and opens the list again;
  --warm keeps them from round to round.

The list is the benchmarks' (16000 generated names, seed 1989), the
queries labelled queries made from it (python/tools/support.py).  Rounds
of pandas and Dask alternate; the medians and their ratio are printed.
--profile DIR writes a cProfile of every Dask task of the last round to DIR
(one file per worker process) and prints the functions that took longest.
"""

import argparse
import glob
import os
import shutil
import statistics
import tempfile
import time
from pathlib import Path

import dask.dataframe as dd
import distributed
import pandas as pd

import kestrel
import kestrel.dask
import kestrel.pandas
import support


def _profile_start() -> None:
    import cProfile

    import kestrel.dask as worker_side

    profile = cProfile.Profile()
    original = worker_side._match_partition

    def profiled(*arguments, **keywords):
        profile.enable()
        try:
            return original(*arguments, **keywords)
        finally:
            profile.disable()

    worker_side._match_partition = profiled
    worker_side._bench_profile = profile  # type: ignore[attr-defined]


def _profile_dump(folder: str) -> None:
    import kestrel.dask as worker_side

    profile = getattr(worker_side, "_bench_profile", None)
    if profile is not None:
        profile.dump_stats(os.path.join(folder, f"worker-{os.getpid()}.prof"))


def _forget_lists() -> None:
    import kestrel.dask as kept

    kept._lists.clear()
    getattr(kept, "_saved", {}).clear()


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--queries", type=int, default=200000)
    parser.add_argument("--workers", type=int, default=8)
    parser.add_argument("--partitions", type=int, default=32)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--warm", action="store_true")
    parser.add_argument("--skip-pandas", action="store_true")
    parser.add_argument("--profile", metavar="DIR")
    options = parser.parse_args()

    names = support.generated_names(16000, 1989)
    texts = [name.decode("latin-1") for name in names]
    queries = pd.Series(
        [q.text.decode("latin-1") for q in support.labelled_queries(names, options.queries, 2026)])
    scratch = Path(tempfile.mkdtemp(prefix="kestrel-dask-bench-"))

    pandas_times, dask_times = [], []
    with distributed.LocalCluster(
        n_workers=options.workers, processes=True, threads_per_worker=1, host="127.0.0.1",
        dashboard_address="127.0.0.1:0", worker_dashboard_address="127.0.0.1:0",
    ) as cluster, distributed.Client(cluster) as client:
        try:
            for round_number in range(options.rounds):
                if not options.skip_pandas:
                    start = time.perf_counter()
                    match_list = kestrel.MatchList(texts)
                    kestrel.pandas.match_series(queries, match_list, threads=1).to_csv(
                        scratch / "pandas.csv")
                    pandas_times.append(time.perf_counter() - start)

                if not options.warm:
                    _forget_lists()
                    client.run(_forget_lists)
                last = round_number == options.rounds - 1
                if options.profile and last:
                    client.run(_profile_start)
                shutil.rmtree(scratch / "dask", ignore_errors=True)
                start = time.perf_counter()
                match_list = kestrel.MatchList(texts)
                lazy = kestrel.dask.match_series(
                    dd.from_pandas(queries, npartitions=options.partitions), match_list)
                lazy.to_csv(str(scratch / "dask" / "part-*.csv"))
                dask_times.append(time.perf_counter() - start)
                if options.profile and last:
                    os.makedirs(options.profile, exist_ok=True)
                    client.run(_profile_dump, options.profile)
            files = len(glob.glob(str(scratch / "dask" / "part-*.csv")))
        finally:
            shutil.rmtree(scratch, ignore_errors=True)

    print(f"{options.queries} queries x {len(texts)} names, {options.workers} workers of one thread, "
          f"{files} files, medians of {options.rounds} rounds ({'warm' if options.warm else 'cold'} lists)")
    dask_median = statistics.median(dask_times)
    print(f"dask:   {dask_median:.3f} s  ({', '.join(f'{t:.2f}' for t in dask_times)})")
    if pandas_times:
        pandas_median = statistics.median(pandas_times)
        print(f"pandas: {pandas_median:.3f} s  ({', '.join(f'{t:.2f}' for t in pandas_times)})")
        print(f"speedup: {pandas_median / dask_median:.2f} x")
    if options.profile:
        import pstats

        stats = pstats.Stats(*glob.glob(os.path.join(options.profile, "*.prof")))
        stats.sort_stats("tottime").print_stats(15)


if __name__ == "__main__":
    main()
