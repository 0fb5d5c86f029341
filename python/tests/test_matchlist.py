"""MatchList against the C library, and its handling of Python's values."""

import json
import os
import pickle
import re
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

import pytest

import kestrel
import support


@pytest.mark.parametrize("max_choices", [0, 1, 5, 20])
def test_answers_are_the_c_librarys(names, list_file, queries, max_choices):
    c_answers = support.c_answers(list_file, max_choices, queries)
    built = kestrel.MatchList(names, max_choices=max_choices)
    loaded = kestrel.MatchList.load(list_file, max_choices=max_choices, encoding="latin-1")
    assert list(built) == [item.encode("latin-1") for item in loaded]
    for query, (status, certainty, candidates) in zip(queries, c_answers):
        if status == kestrel._core.STATUS_EMPTY_QUERY:
            with pytest.raises(ValueError):
                built.match(query)
            continue
        assert status == 0
        match = built.match(query)
        assert (match.certainty, match.candidates) == (certainty, candidates), query
        assert [built[p] for p in match.positions] == candidates
        assert match.exact == (certainty == 10)
        assert loaded.match(query.decode("latin-1")).candidates == [
            c.decode("latin-1") for c in candidates
        ]


def test_match_many_is_match_on_any_number_of_threads(names, queries):
    match_list = kestrel.MatchList(names, max_choices=5)
    asked = [q for q in queries if q.strip(b" ")]
    one_by_one = [match_list.match(q) for q in asked]
    for threads in (1, 3, 8, None):
        assert match_list.match_many(asked, threads=threads) == one_by_one
    # A batch longer than the core's block of 16384 queries.
    assert match_list.match_many(asked * 12, threads=8) == one_by_one * 12
    with ThreadPoolExecutor(8) as pool:  # match itself from several threads at once
        assert list(pool.map(match_list.match, asked)) == one_by_one


def test_match_many_names_the_empty_query_and_refuses_bad_thread_counts(names):
    match_list = kestrel.MatchList(names, encoding="latin-1")
    with pytest.raises(ValueError, match=r"query 1 .*empty or holds only spaces"):
        match_list.match_many(["smith john", "   ", "x"])
    with pytest.raises(ValueError, match="threads"):
        match_list.match_many(["smith john"], threads=0)
    with pytest.raises(TypeError, match="all be str or all be bytes"):
        match_list.match_many(["smith john", b"smith john"])
    assert match_list.match_many([]) == []


def _error(call):
    try:
        return call()
    except Exception as error:  # noqa: BLE001 - the table states which
        return error


SMITH = ["Müller Jürgen", "Smith John", "  Jansen   Pieter  "]
LONG = b"Smith " + b"x" * 249  # a name of 255 bytes

# (call, expected result or exception type, text the message holds)
CASES = [
    ("str in, str out", lambda: kestrel.MatchList(SMITH).match("müller jürgen"),
     kestrel.Match(10, ["Müller Jürgen"], [0], True), None),
    ("bytes in, bytes out", lambda: kestrel.MatchList(SMITH).match("müller jürgen".encode()),
     kestrel.Match(10, ["Müller Jürgen".encode()], [0], True), None),
    ("names trimmed, not squeezed", lambda: kestrel.MatchList(SMITH)[2], "Jansen   Pieter", None),
    ("bytes names give bytes items", lambda: list(kestrel.MatchList([b"A b", b" C d "])),
     [b"A b", b"C d"], None),
    ("latin-1 list", lambda: kestrel.MatchList(SMITH, encoding="latin-1").match(b"M\xfcller J\xfcrgen"),
     kestrel.Match(10, [b"M\xfcller J\xfcrgen"], [0], True), None),
    ("name not encodable", lambda: kestrel.MatchList(["Smith", "Wang 王"], encoding="latin-1"),
     UnicodeEncodeError, "name 1: 'Wang 王'"),
    ("stored name not decodable", lambda: kestrel.MatchList([b"ok", b"\xff"]).match("ok"),
     UnicodeDecodeError, r"stored name 1: b'\\xff'"),
    ("query not encodable", lambda: kestrel.MatchList(SMITH, encoding="latin-1").match("王"),
     UnicodeEncodeError, "the query: '王'"),
    ("errors='replace'", lambda: list(kestrel.MatchList(["Wang 王"], encoding="latin-1", errors="replace")),
     ["Wang ?"], None),
    ("str cut between characters", lambda: kestrel.MatchList(["é" * 200])[0], "é" * 127, None),
    ("bytes cut at 255", lambda: kestrel.MatchList([b"x" * 300])[0], b"x" * 255, None),
    ("a query cut at 255 bytes", lambda: kestrel.MatchList([LONG]).match(LONG + b"abc").certainty, 10, None),
    ("a str query cut between characters", lambda: kestrel.MatchList(["é" * 127]).match("é" * 130).exact,
     True, None),
    ("cut once trimmed", lambda: kestrel.MatchList([LONG]).match(b"  " + LONG + b"y", trim=True).exact,
     True, None),
    ("match_many cuts too", lambda: [m.exact for m in kestrel.MatchList(["é" * 127]).match_many(
        ["é" * 128, "é" * 126 + "x"])], [True, False], None),
    ("match_many cuts bytes at 255", lambda: kestrel.MatchList([LONG]).match_many([b"x", LONG + b"abc"])[1].exact,
     True, None),
    ("match_many names a NUL query", lambda: kestrel.MatchList(SMITH).match_many(["x", "a\0b"]), ValueError,
     "^query 1 holds a NUL character"),
    ("match_many names a query not encodable", lambda: kestrel.MatchList(SMITH, encoding="latin-1").match_many(
        ["x", "王"]), UnicodeEncodeError, "in query 1: '王'"),
    ("NUL in a name", lambda: kestrel.MatchList(["a\0b"]), ValueError, "NUL"),
    ("NUL in a query", lambda: kestrel.MatchList(SMITH).match("a\0b"), ValueError, "NUL"),
    ("a name of another type", lambda: kestrel.MatchList(["a", 3]), TypeError, "name 1"),
    ("one name for a list", lambda: kestrel.MatchList("Smith John"), TypeError, "not one name"),
    ("one query for a batch", lambda: kestrel.MatchList(SMITH).match_many("smith"), TypeError, "not one query"),
    ("a query of another type", lambda: kestrel.MatchList(SMITH).match(3), TypeError, "query"),
    ("empty query", lambda: kestrel.MatchList(SMITH).match(""), ValueError,
     "The query is empty or holds only spaces."),
    ("blank query", lambda: kestrel.MatchList(SMITH).match("    "), ValueError, "empty"),
    ("tabs are no blanks", lambda: kestrel.MatchList(SMITH).match("\t"), kestrel.Match(0, [], [], False), None),
    ("query as it stands", lambda: kestrel.MatchList(SMITH).match(" smith  john").exact, False, None),
    ("trim=True tidies it", lambda: kestrel.MatchList(SMITH).match(" smith \t john ", trim=True),
     kestrel.Match(10, ["Smith John"], [1], True), None),
    ("no names", lambda: kestrel.MatchList(["", "   "]), ValueError, "no names"),
    ("16000 names", lambda: len(kestrel.MatchList(["x"] * 16000)), 16000, None),
    ("any number of names", lambda: len(kestrel.MatchList(["x"] * 40001)), 40001, None),
    ("max_choices above 20", lambda: kestrel.MatchList(SMITH, max_choices=99).max_choices, 20, None),
    ("missing file", lambda: kestrel.MatchList.load("/nonexistent/names.txt"), FileNotFoundError,
     r"\[Errno 2\] The list file could not be opened or read.*'/nonexistent/names.txt'"),
    ("directory", lambda: kestrel.MatchList.load("/"), IsADirectoryError, "could not be opened or read"),
]


@pytest.mark.parametrize("call, expected, message", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_values_and_errors(call, expected, message):
    result = _error(call)
    if isinstance(expected, type) and issubclass(expected, Exception):
        assert isinstance(result, expected), result
        assert re.search(message, str(result)), str(result)
    else:
        assert result == expected


# trim=True spaces a query as the list spaces its names: only spaces and
# tabs are blanks; other whitespace is a character.  (query, as spaced)
TRIM_CASES = [
    (" smith \t john ", "smith john"),
    ("\t\tsmyth\t \tjoan\t", "smyth joan"),
    ("smith\vjohn", "smith\vjohn"),
    ("\fsmith  john\r\n", "\fsmith john\r\n"),
    (" é \u2003 smith\x85 ", "é \u2003 smith\x85"),
]


def test_trim_spaces_a_query_as_the_list_spaces_its_names(tmp_path):
    names = kestrel.MatchList(SMITH)
    for query, spaced in TRIM_CASES:
        for asked, expected in ((query, spaced), (query.encode(), spaced.encode())):
            assert names.match(asked, trim=True) == names.match(expected), repr(asked)
            assert names.match_many([asked], trim=True) == [names.match(expected)]
    assert not names.match("smith\vjohn", trim=True).exact  # CR, LF, VT and FF are no blanks
    # kestrel match --trim, the command's own rule, gives the same answers.
    (tmp_path / "list.txt").write_bytes(b"".join(n.encode() + b"\n" for n in SMITH))
    lines = [q.encode() for q, _ in TRIM_CASES if "\r" not in q and "\n" not in q]
    run = subprocess.run([sys.executable, "-m", "kestrel", "-t", "-f", "jsonl", "list.txt"], cwd=tmp_path,
                         input=b"\n".join(lines) + b"\n", capture_output=True, check=True)
    command = [json.loads(row) for row in run.stdout.splitlines()]
    assert [(row["certainty"], [c["position"] - 1 for c in row["candidates"]]) for row in command] == [
        (m.certainty, m.positions) for m in names.match_many(lines, trim=True)]


def test_load_reads_a_name_cut_inside_a_character(tmp_path):
    names = tmp_path / "names.txt"
    names.write_bytes(("é" * 200 + "\nSmith John\n").encode())
    match_list = kestrel.MatchList.load(names)
    assert match_list[0] == "é" * 127 and match_list.match("é" * 127).candidates[0] == "é" * 127
    # bytes as stored
    assert match_list.match(("é" * 127).encode()).candidates[0] == ("é" * 127).encode() + b"\xc3"


def test_load_reports_a_file_without_names(tmp_path):
    empty = tmp_path / "blank.txt"
    empty.write_bytes(b"  \r\n\n\x1aSmith John\n")  # byte 26 ends the names
    with pytest.raises(ValueError, match="The list file holds no names."):
        kestrel.MatchList.load(empty)


def test_nothing_is_printed(capfd, names):
    match_list = kestrel.MatchList(names)
    match_list.match(names[0])  # exact
    match_list.match_many(names[:50], threads=4)
    with pytest.raises(OSError):
        kestrel.MatchList.load("/nonexistent")
    assert capfd.readouterr() == ("", "")


def test_a_list_is_a_sequence_and_pickles(names):
    texts = [name.decode("latin-1") for name in names[:10]] + ["Müller Jürgen"]
    match_list = kestrel.MatchList(texts, max_choices=3)
    assert len(match_list) == 11 and list(match_list) == [" ".join(t.split(" ")).strip(" ") for t in texts]
    assert match_list[-1] == "Müller Jürgen" and match_list[1:3] == texts[1:3]
    with pytest.raises(IndexError):
        match_list[11]
    copy = pickle.loads(pickle.dumps(match_list))
    assert list(copy) == list(match_list) and copy.max_choices == 3
    assert copy.match("muller jurgen") == match_list.match("muller jurgen")
    # A copy holds the stored bytes, not what the encoding made of them.
    lossy = kestrel.MatchList([b"M\xfcller", "Smith"], errors="replace")
    copy = pickle.loads(pickle.dumps(lossy))
    assert list(copy) == ["M\ufffdller", "Smith"] and copy.match(b"M\xfcller").exact



def _instruction_set_under(value):
    env = {k: v for k, v in os.environ.items() if k != "KESTREL_ISA"}
    if value is not None:
        env["KESTREL_ISA"] = value
    run = subprocess.run([sys.executable, "-c", "import kestrel; print(kestrel.instruction_set())"],
                         capture_output=True, text=True, env=env, check=True)
    return run.stdout.strip()


def test_instruction_set_follows_kestrel_isa():
    best = _instruction_set_under(None)
    assert best in ("portable", "sse41", "avx2", "avx512")
    assert _instruction_set_under("portable") == "portable"
    assert _instruction_set_under("nonesuch") == best  # ignored for the best available


def test_a_list_of_any_size_built_or_loaded(tmp_path):
    names = [f"Name{n:05d} Given{n % 97}" for n in range(40000)]
    built = kestrel.MatchList(names)
    path = tmp_path / "large.txt"
    path.write_text("\n".join(names) + "\n")
    loaded = kestrel.MatchList.load(path)
    assert len(built) == len(loaded) == 40000
    last = built.match("NAME39999 GIVEN35")
    assert (last.certainty, last.positions, last.exact) == (10, [39999], True)
    queries = ["name3999 given3", "nmae12345 given26", "given5", "name39998"]
    assert built.match_many(queries, threads=4) == [loaded.match(q) for q in queries]
