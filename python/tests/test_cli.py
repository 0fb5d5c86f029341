"""python -m kestrel: a line of answers per query line, as MatchList answers."""

import subprocess
import sys

import kestrel


def test_command_answers_every_line_as_match(list_file, names, queries, tmp_path):
    lines = queries[:200] + [b"", b"   ", b"tab\there"]
    query_file = tmp_path / "queries.txt"
    query_file.write_bytes(b"\r\n".join(lines) + b"\n")
    run = subprocess.run(
        [sys.executable, "-m", "kestrel", "-n", "3", "-j", "4", str(list_file), str(query_file)],
        capture_output=True, check=True,
    )
    match_list = kestrel.MatchList(names, max_choices=3)
    for query, line in zip(lines, run.stdout.split(b"\n")[:-1], strict=True):
        fields = line.split(b"\t")
        if not query.strip(b" "):
            assert fields == [query, b"0"]
            continue
        match = match_list.match(query)
        assert fields[0] == query.replace(b"\t", b"\\t")
        assert fields[1:] == [str(match.certainty).encode()] + match.candidates
    assert run.stderr == b""

    missing = subprocess.run([sys.executable, "-m", "kestrel", str(tmp_path / "none.txt")],
                             capture_output=True, stdin=subprocess.DEVNULL)
    assert missing.returncode == 1 and b"could not be opened or read" in missing.stderr
