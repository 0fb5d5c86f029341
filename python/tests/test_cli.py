"""python -m kestrel is the kestrel command: one table of inputs, two
commands, the same bytes out, the same messages, signals and exit codes;
python -m kestrel without a subcommand is `kestrel match`."""

import os
import re
import resource
import select
import signal
import stat
import subprocess
import sys
import textwrap
import time

import pytest

LIST = (b"Smith John\nSmyth Joan\n  Jansen   Pieter  \nM\xfcller J\xfcrgen\nM\xc3\xbcller J\xc3\xbcrgen\n"
        b'O"Brien, Pat\nback\\slash\ttab\n')
# Every odd line at once: line ends of each kind, blank and empty lines, NUL
# bytes, texts to escape or quote, bytes that are not UTF-8 and sequences
# that only look like it, control characters, lines over 255 bytes, and a
# Ctrl-Z that ends the queries in the middle of a line.
ODD = (b"smith john\r\nsmyth jon\rjansen\tpieter\n\n  \nmu\x00ller\n\x00smith john\nback\\slash\n"
       b'"q,x"\n\xff\xfeab\n\xc3\xbc\xe0\x80\xed\xa0\x80\xf4\x90\x80\x80\xc3 \x01\x1f\x7f\x85\x1b[2J\n'
       + b"x" * 300 + b"\n" + b"smith john" + b"y" * 245 + b"tail\n" + b"smith john\x1aignored\nmore\n")

# (name, arguments, queries file, standard input)
CASES = [
    ("tsv", ["list.txt", "q.txt"], ODD, b""),
    ("csv", ["-f", "csv", "list.txt", "q.txt"], ODD, b""),
    ("jsonl", ["--format=jsonl", "list.txt", "q.txt"], ODD, b""),
    ("jsonl with explanations", ["--explain", "-f", "jsonl", "-t", "-j", "2", "list.txt", "q.txt"],
     ODD, b""),
    ("grouped options, trim", ["-qtn1", "-j", "1", "list.txt", "q.txt"],
     b" smith \t john \n\tjansen  pieter\x00x \nSMYTH   JOAN\n\t\n", b""),
    ("options after the files", ["list.txt", "q.txt", "--min-certainty", "9", "--top=20", "-j3"], ODD, b""),
    ("-- ends the options", ["-n", "2", "--", "list.txt", "-"], None, b"smith jon\n"),
    ("standard input", ["-f", "jsonl", "list.txt"], None, ODD),
    ("last line without line end", ["list.txt", "q.txt"], b"smyth joan", b""),
    ("ends with CR", ["list.txt", "q.txt"], b"smith john\r", b""),
    ("CR, then Ctrl-Z", ["list.txt", "q.txt"], b"smith john\r\x1a\nsmyth joan\n", b""),
    ("Ctrl-Z first", ["list.txt", "q.txt"], b"\x1asmith john\n", b""),
    ("empty file", ["list.txt", "q.txt"], b"", b""),
    ("one line end", ["-f", "csv", "list.txt", "q.txt"], b"\r\n", b""),
    # the first read ends between CR and LF
    ("lines longer than a read", ["list.txt", "q.txt"], b"smith john" + b"z" * 65525 + b"\r\n"
     + b"z" * 200000 + b"\r" + b"\n" * 70000 + b"smyth joan\n", b""),
    # only the first byte-order mark is skipped: one further on is part of its query
    ("byte-order marks", ["list.txt", "q.txt"], b"\xef\xbb\xbfsmith john\n\xef\xbb\xbfsmith john\n", b""),
    ("a byte-order mark alone", ["list.txt", "q.txt"], b"\xef\xbb\xbf", b""),
    ("part of a byte-order mark", ["list.txt", "q.txt"], b"\xef\xbbsmith john\n", b""),
    ("to a file", ["-o", "out.txt", "list.txt", "q.txt"], ODD, b""),
    ("to a device", ["-o", "/dev/null", "list.txt", "q.txt"], ODD, b""),
    ("to a full device", ["-o", "/dev/full", "list.txt", "q.txt"], ODD, b""),
    # the command line
    ("help", ["--help"], None, b""),
    ("help wins over version", ["-V", "-h"], None, b""),
    ("version", ["--version", "list.txt"], None, b""),
    ("explanations need jsonl", ["--explain", "-f", "csv", "list.txt"], None, b""),
    ("no threads", ["-j", "0", "list.txt", "q.txt"], ODD, b""),
    ("too many threads", ["--threads=257", "list.txt"], None, b""),
    ("no candidates", ["-n0", "list.txt"], None, b""),
    ("too many candidates", ["--top", "21", "list.txt"], None, b""),
    ("a number with a sign", ["-n", "+3", "list.txt"], None, b""),
    ("not a number", ["-n", "3x", "list.txt"], None, b""),
    ("certainty above 10", ["--min-certainty=11", "list.txt"], None, b""),
    ("unknown format", ["-f", "xml", "list.txt"], None, b""),
    ("a value attached by =", ["-f=csv", "list.txt"], None, b""),
    ("value missing", ["list.txt", "-n"], None, b""),
    ("long value missing", ["list.txt", "--top"], None, b""),
    ("value for a switch", ["--trim=yes", "list.txt"], None, b""),
    ("unknown short option", ["-qx", "list.txt"], None, b""),
    ("unknown long option", ["--bogus=1", "list.txt"], None, b""),
    ("an error after help", ["-h", "--bogus"], None, b""),
    ("no list", [], None, b""),
    ("three files", ["list.txt", "q.txt", "more.txt"], None, b""),
    ("output without a name", ["-o", "", "list.txt"], None, b""),
    # files
    ("missing list", ["none.txt", "q.txt"], ODD, b""),
    ("list is a folder", [".", "q.txt"], ODD, b""),
    ("list without names", ["blank.txt", "q.txt"], ODD, b""),
    ("more than 16000 names", ["big.txt", "q.txt"], ODD, b""),
    ("missing queries", ["list.txt", "none.txt"], None, b""),
    ("queries are a folder", ["list.txt", "."], None, b""),
    ("output in a missing folder", ["-o", "none/out.txt", "list.txt", "q.txt"], ODD, b""),
]


def _run(command, args, folder, stdin, called=b"kestrel match"):
    run = subprocess.run(command + args, cwd=folder, input=stdin, capture_output=True, timeout=120)
    made = {p.name: p.read_bytes() for p in sorted(folder.iterdir()) if p.name.startswith("out")}
    # The two commands are called by different names.
    texts = [t.replace(b"python -m kestrel", called) for t in (run.stdout, run.stderr)]
    return run.returncode, texts[0], texts[1], made


def _folder(path, queries):
    path.mkdir(parents=True)
    (path / "list.txt").write_bytes(LIST)
    (path / "explain").write_bytes(b"Smyth Joan\nJansen Pieter\n")  # a list named like a subcommand
    (path / "blank.txt").write_bytes(b"  \n\n\x1aSmith John\n")
    (path / "big.txt").write_bytes(b"".join(b"Name %d\n" % k for k in range(16001)))
    if queries is not None:
        (path / "q.txt").write_bytes(queries)
    return path


def _both(kestrel_program, tmp_path, args, queries, stdin):
    c = _run([str(kestrel_program), "match"], args, _folder(tmp_path / "c", queries), stdin)
    python = _run([sys.executable, "-m", "kestrel"], args, _folder(tmp_path / "python", queries), stdin)
    return c, python


@pytest.mark.parametrize("args, queries, stdin", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_one_table_two_commands(kestrel_program, tmp_path, args, queries, stdin):
    c, python = _both(kestrel_program, tmp_path, args, queries, stdin)
    assert python == c


# A first word that names a subcommand runs it, as kestrel does; any other
# word starts the command line of match.  (name, arguments of python -m
# kestrel, arguments of kestrel)
SUBCOMMAND_CASES = [
    ("match named", ["match", "-n1", "list.txt", "q.txt"], ["match", "-n1", "list.txt", "q.txt"]),
    ("match's help", ["match", "--help"], ["match", "--help"]),
    ("match without a list", ["match"], ["match"]),
    ("explain", ["explain", "list.txt", "smyth jon"], ["explain", "list.txt", "smyth jon"]),
    ("explain entries, jsonl", ["explain", "-f", "jsonl", "-t", "list.txt", " smith  jon", "smyth joan", "nobody"],
     ["explain", "-f", "jsonl", "-t", "list.txt", " smith  jon", "smyth joan", "nobody"]),
    ("explain's help", ["explain", "-h"], ["explain", "-h"]),
    ("explain's version", ["explain", "-V"], ["explain", "-V"]),
    ("explain without a query", ["explain", "list.txt"], ["explain", "list.txt"]),
    ("an option explain lacks", ["explain", "-j", "2", "list.txt", "x"], ["explain", "-j", "2", "list.txt", "x"]),
    ("a list file named explain", ["./explain", "q.txt"], ["match", "./explain", "q.txt"]),
    ("the list file explain, with match", ["match", "explain", "q.txt"], ["match", "explain", "q.txt"]),
    ("an unknown word is a list file", ["review-later", "q.txt"], ["match", "review-later", "q.txt"]),
    ("options first, then explain", ["-n1", "explain", "q.txt"], ["match", "-n1", "explain", "q.txt"]),
]


@pytest.mark.parametrize("python_args, kestrel_args", [c[1:] for c in SUBCOMMAND_CASES],
                         ids=[c[0] for c in SUBCOMMAND_CASES])
def test_subcommands_as_kestrel_runs_them(kestrel_program, tmp_path, python_args, kestrel_args):
    called = b"kestrel" if python_args[0] == kestrel_args[0] else b"kestrel match"
    c = _run([str(kestrel_program)], kestrel_args, _folder(tmp_path / "c", ODD), b"")
    python = _run([sys.executable, "-m", "kestrel"], python_args, _folder(tmp_path / "python", ODD), b"",
                  called)
    # Its usage lines name python -m kestrel as called: with the subcommand
    # when it was named, without it for match's own form.
    assert python == c


@pytest.mark.parametrize("isa", [None, "portable", "bogus", ""])
def test_version_names_the_instruction_set_as_kestrel_match(kestrel_program, tmp_path, isa):
    environment = {k: v for k, v in os.environ.items() if k != "KESTREL_ISA"}
    if isa is not None:
        environment["KESTREL_ISA"] = isa
    runs = [subprocess.run(command + ["-V"], capture_output=True, env=environment)
            for command in ([str(kestrel_program), "match"], [sys.executable, "-m", "kestrel"])]
    assert [(r.returncode, r.stdout, r.stderr) for r in runs[1:]] == [
        (r.returncode, r.stdout, r.stderr) for r in runs[:1]]
    assert runs[0].stdout.count(b"\n") == 2


def test_generated_queries_on_many_threads(kestrel_program, tmp_path, list_file, queries):
    lines = b"\n".join(queries * 4) + b"\n"
    for args in (["-j", "8"], ["-f", "jsonl", "-t", "-n", "12"]):
        c, python = _both(kestrel_program, tmp_path / args[1], args + [str(list_file), "q.txt"], lines, b"")
        assert python == c and c[0] == 0 and len(c[1]) > len(lines)


def test_byte_order_mark_through_a_pipe_a_byte_at_a_time(tmp_path):
    folder = _folder(tmp_path / "f", None)
    for pieces, expected in (([b"\xef", b"\xbb", b"\xbfsmith john\n"], [b"1\tsmith john\t10\t1\t1\tSmith John"]),
                             ([b"\xef\xbb", b"\xbf"], []),
                             ([b"\xef", b"\xbbx\n"], [b"1\t\xef\xbbx\t0\t0\t\t"])):
        run = subprocess.Popen([sys.executable, "-m", "kestrel", "-n1", "list.txt"], cwd=folder,
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        for piece in pieces:
            run.stdin.write(piece)
            run.stdin.flush()
            time.sleep(0.2)
        out, _ = run.communicate(timeout=60)
        assert (run.returncode, out.split(b"\n")[1:-1]) == (0, expected)


def test_a_closed_pipe_ends_the_run_quietly(kestrel_program, tmp_path, list_file, queries):
    (tmp_path / "q.txt").write_bytes(b"\n".join(queries * 20) + b"\n")
    results = []
    for command in ([str(kestrel_program), "match"], [sys.executable, "-m", "kestrel"]):
        run = subprocess.Popen(command + [str(list_file), "q.txt"], cwd=tmp_path,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        first = run.stdout.readline()
        run.stdout.close()  # as `| head -1` does
        err = run.stderr.read()
        results.append((first, run.wait(timeout=60), err))
    assert results[1] == results[0]
    assert results[0] == (results[0][0], -signal.SIGPIPE, b"")  # ended by the signal, as by `| head`
    assert results[0][0].startswith(b"line\t")


def test_a_failed_write_is_one_line(kestrel_program, list_file):
    for command in ([str(kestrel_program), "match"], [sys.executable, "-m", "kestrel"]):
        with open("/dev/full", "wb") as full:
            run = subprocess.run(command + [str(list_file)], input=b"smith\n" * 50000,
                                 stdout=full, stderr=subprocess.PIPE, timeout=60)
        assert (command[-1], run.returncode, run.stderr) == (
            command[-1], 1, b"kestrel: standard output: cannot write: No space left on device\n")


def test_answers_come_before_the_input_ends(list_file, names):
    run = subprocess.Popen([sys.executable, "-m", "kestrel", "-n1", str(list_file)],
                           stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    try:
        run.stdin.write(names[0] + b"\n")
        run.stdin.flush()
        got = b""
        deadline = time.monotonic() + 60
        while got.count(b"\n") < 2 and time.monotonic() < deadline:
            ready, _, _ = select.select([run.stdout], [], [], 1)
            if ready:
                got += os.read(run.stdout.fileno(), 65536)
        assert got.split(b"\n")[1] == b"1\t" + names[0] + b"\t10\t1\t1\t" + names[0]
    finally:
        run.stdin.close()
        run.wait(timeout=60)


def test_memory_does_not_grow_with_the_queries(tmp_path, list_file, queries):
    many = tmp_path / "many.txt"
    with many.open("wb") as out:
        for _ in range(200):  # 300000 queries, 5 candidates each
            out.write(b"\n".join(queries) + b"\n")
    with many.open("rb") as stdin, open(os.devnull, "wb") as devnull:
        run = subprocess.Popen([sys.executable, "-m", "kestrel", str(list_file)], stdin=stdin, stdout=devnull)
        _, status, usage = os.wait4(run.pid, 0)
    assert os.waitstatus_to_exitcode(status) == 0
    # ru_maxrss is in kB: the interpreter, the list and a block of queries
    # take a few tens of MB, whatever the length of the input.
    assert usage.ru_maxrss < 100_000, usage.ru_maxrss


def test_output_file_keeps_the_mode_of_the_one_it_replaces(tmp_path, list_file):
    out = tmp_path / "out.txt"
    out.write_bytes(b"old")
    out.chmod(0o640)
    run = subprocess.run([sys.executable, "-m", "kestrel", "-o", str(out), str(list_file)],
                         input=b"smith\n", capture_output=True)
    assert run.returncode == 0 and out.read_bytes().startswith(b"line\t")
    assert stat.S_IMODE(out.stat().st_mode) == 0o640
    assert [p.name for p in tmp_path.iterdir()] == ["out.txt"]


def test_an_ignored_hangup_stays_ignored(tmp_path, list_file):
    # nohup starts a command with SIGHUP ignored: the run goes on through one.
    script = ("import os, signal, sys; signal.signal(signal.SIGHUP, signal.SIG_IGN); "
              "os.execv(sys.executable, [sys.executable, '-m', 'kestrel'] + sys.argv[1:])")
    run = subprocess.Popen([sys.executable, "-c", script, "-n1", "-o", str(tmp_path / "out.txt"), str(list_file)],
                           stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    run.stdin.write(b"smith john\n")
    run.stdin.flush()
    time.sleep(1)
    run.send_signal(signal.SIGHUP)
    out, err = run.communicate(b"smyth joan\n", timeout=60)
    assert (run.returncode, err) == (0, b"")
    assert (tmp_path / "out.txt").read_bytes().count(b"\n") == 3


# Ctrl+C too, though the interpreter catches it, and a closed pipe, though
# it ignores it: the run ends as the command's, by the signal.
@pytest.mark.parametrize("ending", [signal.SIGUSR1, signal.SIGINT, signal.SIGTERM, signal.SIGPIPE])
def test_a_signal_removes_the_temporary_file(tmp_path, list_file, ending):
    run = subprocess.Popen([sys.executable, "-m", "kestrel", "-o", str(tmp_path / "out.txt"), str(list_file)],
                           stdin=subprocess.PIPE, stderr=subprocess.PIPE)
    run.stdin.write(b"smith john\n")
    run.stdin.flush()
    deadline = time.monotonic() + 60
    while not list(tmp_path.iterdir()) and time.monotonic() < deadline:
        time.sleep(0.05)
    assert [p.name.startswith(".kestrel-") for p in tmp_path.iterdir()] == [True]
    run.send_signal(ending)
    assert run.wait(timeout=60) == -ending  # ended as the signal ends any program
    assert run.stderr.read() == b""
    assert list(tmp_path.iterdir()) == []


def test_the_interpreter_gets_its_signals_back_and_runs_meanwhile(tmp_path, list_file):
    # In one process: the queries come through a pipe from a Python thread,
    # which can only write while the command runs without the GIL; after
    # the run, the handlers and dispositions of the interpreter are its own
    # again.
    script = textwrap.dedent("""
        import os, signal, sys, threading
        from kestrel.__main__ import main
        caught = []
        signal.signal(signal.SIGUSR1, lambda number, frame: caught.append(number))
        read_end, write_end = os.pipe()
        def feed():
            os.write(write_end, b"smith john\\n" * 100000)  # more than a pipe holds
            os.close(write_end)
        feeder = threading.Thread(target=feed)
        feeder.start()
        code = main(["-q", "-n1", "-o", sys.argv[1], sys.argv[2], "/dev/fd/%d" % read_end])
        feeder.join()
        os.kill(os.getpid(), signal.SIGUSR1)
        try:
            os.kill(os.getpid(), signal.SIGINT)
            signal.pause()
        except KeyboardInterrupt:
            caught.append("KeyboardInterrupt")
        closed_read, closed_write = os.pipe()
        os.close(closed_read)
        try:
            os.write(closed_write, b"x")
        except BrokenPipeError:
            caught.append("EPIPE")
        print(code, caught)
    """)
    out = tmp_path / "out.txt"
    run = subprocess.run([sys.executable, "-c", script, str(out), str(list_file)], capture_output=True,
                         timeout=120)
    assert (run.returncode, run.stdout, run.stderr) == (
        0, b"0 [%d, 'KeyboardInterrupt', 'EPIPE']\n" % signal.SIGUSR1, b"")
    assert out.read_bytes().count(b"\n") == 100001


# (name, -o, queries, exit code, message, files made and how they begin)
OUTPUT_CASES = [
    ("the list itself", "list.txt", "q.txt", 2, b"list.txt: the output would replace the list list.txt", {}),
    ("a link to the queries", "link.txt", "q.txt", 2,
     b"link.txt: the output would replace the queries q.txt", {}),
    ("the file standard input reads", "q.txt", "-", 2,
     b"q.txt: the output would replace the queries standard input", {}),
    ("standard output appended to the queries", None, "q.txt", 2,
     b"standard output: the output would replace the queries q.txt", {}),
    ("- is standard output", "-", "q.txt", 0, b"", {"log.txt": b"old\nline\t"}),
    ("a descriptor", "/dev/stdout", "q.txt", 0, b"", {"log.txt": b"old\nline\t"}),
    ("a dangling link", "dangling.txt", "q.txt", 0, b"", {"made.txt": b"line\t"}),
    ("a name of 250 bytes", "o" * 250, "q.txt", 0, b"", {"o" * 250: b"line\t"}),
]


@pytest.mark.parametrize("output, queries, code, message, made", [c[1:] for c in OUTPUT_CASES],
                         ids=[c[0] for c in OUTPUT_CASES])
def test_output_files_replace_only_what_they_should(kestrel_program, tmp_path, output, queries, code,
                                                     message, made):
    for command in ([str(kestrel_program), "match"], [sys.executable, "-m", "kestrel"]):
        folder = _folder(tmp_path / command[-1], b"smith john\n")
        os.symlink("q.txt", folder / "link.txt")
        os.symlink("made.txt", folder / "dangling.txt")
        before = {p.name: p.read_bytes() for p in folder.iterdir() if not p.is_symlink()}
        (folder / "log.txt").write_bytes(b"old\n")
        log_name = "q.txt" if output is None else "log.txt"
        with open(folder / log_name, "ab") as log, open(folder / "q.txt", "rb") as stdin:
            run = subprocess.run(command + (["-o", output] if output else []) + ["list.txt", queries],
                                 cwd=folder, stdin=stdin, stdout=log, stderr=subprocess.PIPE)
        err = run.stderr.replace(b"python -m kestrel", b"kestrel match")
        expected = b"kestrel: " + message + b"\n" if message else b""
        if code == 2:
            expected += b"Usage: kestrel match [options] LIST [QUERIES]\nTry 'kestrel match --help' for more.\n"
        assert (command[-1], run.returncode, err) == (command[-1], code, expected)
        for kept, text in before.items():
            assert (folder / kept).read_bytes() == text, kept
        for name, start in made.items():
            assert (folder / name).read_bytes().startswith(start), name
        assert not [p.name for p in folder.iterdir() if p.name.startswith(".kestrel-")]


def test_progress_line_is_kestrel_matchs(kestrel_program, tmp_path):
    c, python = _both(kestrel_program, tmp_path, ["--progress", "list.txt", "q.txt"], ODD, b"")
    # Only the figures of time and rate may differ; the lines cut at a NUL
    # byte are named first.
    masked = [(code, out, re.sub(rb"[0-9.]+ s, [0-9]+/s", b"T", err), made) for code, out, err, made in (c, python)]
    assert masked[1] == masked[0] and masked[0][2] == (b"kestrel: q.txt: line 6: query cut at a NUL byte\n"
                                                       b"kestrel: q.txt: line 7: query cut at a NUL byte\n"
                                                       b"\rkestrel: 14 queries in T\n")
