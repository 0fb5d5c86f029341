"""What the certainty is worth, measured: the tables and plot of docs/certainty.md.

    .venv/bin/python python/tools/certainty.py [--queries N] [--plot docs/certainty.png]
    .venv/bin/python python/tools/certainty.py --unique   (tables only)

A generated reference list of 16000 names (the benchmarks' list, seed
1989) and labelled queries made from it (python/tools/support.py: names of
the list with typos, dropped or swapped words, initials, particles, extra
spaces, letter case, and one in ten a generated name that is not in the
list).  A first candidate is right when it is the name the query was made
from, or an entry equal to it but for letter case and spacing (the same
person entered twice).  Prints the tables in Markdown and writes the plot.
"""

import argparse
from collections import Counter, defaultdict
from pathlib import Path

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

import kestrel  # noqa: E402
import support  # noqa: E402

ROOT = Path(__file__).resolve().parents[2]


def key(name: bytes) -> bytes:
    return b" ".join(name.upper().split())


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--queries", type=int, default=20000)
    parser.add_argument("--seed", type=int, default=2026)
    parser.add_argument("--plot", type=Path, default=ROOT / "docs" / "certainty.png")
    parser.add_argument("--unique", action="store_true",
                        help="keep one entry of each name (by letter case and spacing)")
    arguments = parser.parse_args()

    names = support.generated_names(16000, 1989)
    if arguments.unique:
        seen = set()
        names = [n for n in names if not (key(n) in seen or seen.add(key(n)))]
    queries = support.labelled_queries(names, arguments.queries, arguments.seed)
    match_list = kestrel.MatchList(names, max_choices=5)
    matches = match_list.match_many([q.text for q in queries])

    asked = Counter()  # certainty -> queries made from list names
    right = Counter()  # ... whose first candidate is right
    listed = Counter()  # ... whose right name is among the candidates
    strangers = Counter()  # certainty -> queries of names not in the list
    kinds = defaultdict(Counter)
    for query, match in zip(queries, matches):
        c = match.certainty
        if query.source is None:
            strangers[c] += 1
            kinds[query.kind]["queries"] += 1
            kinds[query.kind]["sure"] += c >= 8
            continue
        wanted = key(names[query.source])
        first = bool(match.candidates) and key(match.candidates[0]) == wanted
        asked[c] += 1
        right[c] += first
        listed[c] += any(key(candidate) == wanted for candidate in match.candidates)
        kinds[query.kind]["queries"] += 1
        kinds[query.kind]["right"] += first
        kinds[query.kind]["sure"] += c >= 8
        kinds[query.kind]["sure right"] += first and c >= 8

    total_in = sum(asked.values())
    print(f"{len(queries)} queries ({total_in} of names in the list, "
          f"{sum(strangers.values())} not in it) against {len(match_list)} names\n")
    print("| certainty | queries of listed names | first candidate right | right among the 5 "
          "| queries of names not in the list |")
    print("|---:|---:|---:|---:|---:|")
    for c in range(10, -1, -1):
        n = asked[c]
        share = f"{right[c] / n * 100:.1f} %" if n else "-"
        among = f"{listed[c] / n * 100:.1f} %" if n else "-"
        print(f"| {c} | {n} | {share} | {among} | {strangers[c]} |")
    for floor in (10, 9, 8, 7):
        n = sum(asked[c] for c in range(floor, 11))
        r = sum(right[c] for c in range(floor, 11))
        s = sum(strangers[c] for c in range(floor, 11))
        print(f"\ncertainty {floor} or more: {n} listed queries, first right {r / n * 100:.2f} %; "
              f"{s} of {sum(strangers.values())} names not in the list")

    print("\n| kind of query | queries | first candidate right | certainty 8 or more "
          "| right, of those at 8 or more |")
    print("|---|---:|---:|---:|---:|")
    for kind in (*support.KINDS_IN_LIST, support.NOT_IN_LIST):
        k = kinds[kind]
        n = k["queries"]
        first = f"{k['right'] / n * 100:.1f} %" if kind != support.NOT_IN_LIST else "-"
        sure_right = (f"{k['sure right'] / k['sure'] * 100:.1f} %"
                      if k["sure"] and kind != support.NOT_IN_LIST else "-")
        print(f"| {kind} | {n} | {first} | {k['sure'] / n * 100:.1f} % | {sure_right} |")

    if arguments.unique:
        return
    certainties = list(range(11))
    figure, (count_axis, share_axis) = plt.subplots(
        2, 1, figsize=(8, 6.5), sharex=True, gridspec_kw={"height_ratios": [1, 1]})
    count_axis.bar(certainties, [asked[c] for c in certainties], color="#4c72b0",
                   label="names in the list")
    count_axis.bar(certainties, [strangers[c] for c in certainties],
                   bottom=[asked[c] for c in certainties], color="#dd8452",
                   label="names not in the list")
    count_axis.set_ylim(0, max(asked[c] + strangers[c] for c in certainties) * 1.12)
    count_axis.set_ylabel("queries")
    count_axis.set_title(f"{len(queries)} labelled queries against {len(match_list)} generated names")
    count_axis.legend(loc="upper center")
    shares = [right[c] / asked[c] * 100 if asked[c] else float("nan") for c in certainties]
    among = [listed[c] / asked[c] * 100 if asked[c] else float("nan") for c in certainties]
    share_axis.plot(certainties, shares, "o-", color="#4c72b0", label="first candidate right")
    share_axis.plot(certainties, among, "s--", color="#55a868", label="right name among the 5")
    share_axis.axvline(7.5, color="grey", linestyle=":", linewidth=1)
    share_axis.text(7.6, 40, "accepted without asking\nby kestrun (8 or more)", fontsize=8)
    share_axis.set_ylim(0, 102)
    share_axis.set_ylabel("% of queries of names in the list")
    share_axis.set_xlabel("certainty")
    share_axis.set_xticks(certainties)
    share_axis.legend(loc="lower left")
    figure.tight_layout()
    figure.savefig(arguments.plot, dpi=100, metadata={"Software": None})
    print(f"\nplot: {arguments.plot}")


if __name__ == "__main__":
    main()
