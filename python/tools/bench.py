"""Benchmark of the Python package: medians of repeated runs.

    .venv/bin/python python/tools/bench.py [--rounds N]

- match_many on 2000 different queries against the 16000-name list, with 1
  and 8 threads (wall time of the whole batch);
- the cost of MatchList.match per call over KestrelMatch per call on the
  same list and queries, the C side timed by a C program
  (kestrel_perform time) so that no Python is in its loop; then the same on
  a list of one name, where the difference is the wrapper's own cost.

The list is the benchmarks' (the generated names, seed 1989); the queries
are labelled queries made from it (python/tools/support.py).
"""

import argparse
import statistics
import tempfile
import time
from pathlib import Path

import kestrel
import support


def median_seconds(call, rounds: int) -> float:
    times = []
    for _ in range(rounds):
        start = time.perf_counter()
        call()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=11)
    rounds = parser.parse_args().rounds

    names = support.generated_names(16000, 1989)
    queries = [q.text for q in support.labelled_queries(names, 2000, 2026)]
    texts = [q.decode("latin-1") for q in queries]
    match_list = kestrel.MatchList(names, encoding="latin-1")
    match_list.match_many(texts)  # warm up: decoded items, caches

    print(f"medians of {rounds} rounds, {len(queries)} queries x {len(match_list)} names\n")
    print("| measure | median | per query |")
    print("|---|---|---|")
    single = None
    for threads in (1, 8):
        seconds = median_seconds(lambda: match_list.match_many(texts, threads=threads), rounds)
        single = single or seconds
        speedup = f", {single / seconds:.1f} x 1 thread" if threads > 1 else ""
        print(f"| match_many, {threads} thread{'s' if threads > 1 else ''} | {seconds * 1e3:.1f} ms"
              f" | {seconds / len(texts) * 1e6:.1f} us{speedup} |")

    # The same calls on the 16000 names, then on a list of one name, where
    # the call is almost all overhead: the difference is the wrapper's cost.
    one_name = kestrel.MatchList(names[:1], encoding="latin-1")
    for label, subject, listed in (("16000 names", match_list, names),
                                   ("one name", one_name, names[:1])):
        with tempfile.TemporaryDirectory() as scratch:
            list_path = support.write_lines(Path(scratch) / "names.txt", listed)
            c_call = support.kestrel_match_nanoseconds(list_path, queries, rounds) / 1e9
        python_call = median_seconds(lambda: [subject.match(t) for t in texts], rounds) / len(texts)
        print(f"| {label}: KestrelMatch (C), one call | | {c_call * 1e6:.2f} us |")
        print(f"| {label}: MatchList.match, one call | | {python_call * 1e6:.2f} us |")
        print(f"| {label}: overhead of match over KestrelMatch | | {(python_call - c_call) * 1e6:.2f} us"
              f" ({(python_call - c_call) / c_call * 100:.1f} %) |")


if __name__ == "__main__":
    main()
