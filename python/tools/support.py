"""Shared by the Python package's tests, benchmark and certainty study.

The helper programs (generated names, the C library's own answers) are
built once with CMake from the repository, in python/build/tools; the
labelled queries are generated names corrupted the ways people mistype
them.
"""

from __future__ import annotations

import os
import random
import shutil
import subprocess
import tempfile
import threading
from dataclasses import dataclass
from pathlib import Path
from typing import List, Optional, Sequence, Tuple

ROOT = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("KESTREL_TOOLS_BUILD", ROOT / "python" / "build" / "tools"))

_built = False
_build_lock = threading.Lock()


def tool(name: str) -> Path:
    """The path of a helper program, built first if need be."""
    global _built
    with _build_lock:
        if not _built:
            configure = [
                "cmake", "-S", str(ROOT), "-B", str(BUILD),
                "-DCMAKE_BUILD_TYPE=Release", "-DKESTREL_BUILD_TESTS=OFF",
                "-DKESTREL_BUILD_PYTHON_TOOLS=ON", "-DKESTREL_WERROR=ON",
            ]
            if not (BUILD / "CMakeCache.txt").exists() and shutil.which("ninja"):
                configure += ["-G", "Ninja"]
            for command in (
                configure,
                ["cmake", "--build", str(BUILD), "--target", "kestrel_names", "kestrel_perform"],
            ):
                subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
            _built = True
    return BUILD / "python" / "tools" / name


def kestrel_command() -> Tuple[Optional[Path], str]:
    """The `kestrel` program that python -m kestrel answers as, and where it
    was looked for: $KESTREL_CLI when set, else the one built from this
    checkout beside the helper programs (or, when that build fails, one a
    preset built).  None when there is none."""
    given = os.environ.get("KESTREL_CLI")
    if given:
        path = Path(given)
        return (path if path.is_file() else None), f"KESTREL_CLI={given}"
    places = [BUILD / "programs" / "kestrel" / "kestrel", BUILD / "cli" / "kestrel"]
    tool("kestrel_names")  # configures the build
    built = subprocess.run(["cmake", "--build", str(BUILD), "--target", "kestrel_cli"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if built.returncode != 0:
        places = sorted(ROOT.glob("build/*/programs/kestrel/kestrel")) + sorted(
            ROOT.glob("build/*/cli/kestrel"))
    for path in places:
        if path.is_file():
            return path, str(path)
    return None, f"the target kestrel_cli in {BUILD}, or build/<preset> of {ROOT}"


def generated_names(count: int, seed: int) -> List[bytes]:
    """The test support's generated names (Latin-1 bytes)."""
    output = subprocess.run(
        [str(tool("kestrel_names")), str(count), str(seed)], check=True, stdout=subprocess.PIPE
    ).stdout
    return output.split(b"\n")[:-1]


def write_lines(path: Path, lines: Sequence[bytes]) -> Path:
    path.write_bytes(b"".join(line + b"\n" for line in lines))
    return path


def c_answers(
    list_path: Path, max_choices: int, queries: Sequence[bytes]
) -> List[Tuple[int, int, List[bytes]]]:
    """PERFORMMATCH's (status, certainty, candidates) for each query."""
    with tempfile.TemporaryDirectory() as scratch:
        query_path = write_lines(Path(scratch) / "queries.txt", queries)
        out_path = Path(scratch) / "answers.txt"
        subprocess.run(
            [str(tool("kestrel_perform")), "answer", str(list_path), str(max_choices),
             str(query_path), str(out_path)],
            check=True, stdout=subprocess.DEVNULL,
        )
        answers = []
        for line in out_path.read_bytes().split(b"\n")[:-1]:
            status, certainty, *candidates = line.split(b"\t")
            answers.append((int(status), int(certainty), candidates))
        return answers


def c_explanations(
    list_path: Path, pairs: Sequence[Tuple[int, bytes]]
) -> List[Tuple[int, Tuple[int, ...], bytes]]:
    """KestrelExplain's (status, the sixteen fields, text) for each (position,
    query)."""
    with tempfile.TemporaryDirectory() as scratch:
        pairs_path = write_lines(
            Path(scratch) / "pairs.txt", [b"%d\t%s" % (position, query) for position, query in pairs]
        )
        out_path = Path(scratch) / "explained.txt"
        subprocess.run(
            [str(tool("kestrel_perform")), "explain", str(list_path), str(pairs_path),
             str(out_path)],
            check=True, stdout=subprocess.DEVNULL,
        )
        data = out_path.read_bytes()
        answers = []
        at = 0
        while at < len(data):
            end = data.index(b"\n", at)
            status, *fields, length = (int(v) for v in data[at:end].split(b"\t"))
            at = end + 1 + length
            answers.append((status, tuple(fields), data[end + 1:at]))
        return answers


def kestrel_match_nanoseconds(list_path: Path, queries: Sequence[bytes], rounds: int) -> float:
    """KestrelMatch's median time per call over `rounds` passes of `queries`."""
    with tempfile.TemporaryDirectory() as scratch:
        query_path = write_lines(Path(scratch) / "queries.txt", queries)
        output = subprocess.run(
            [str(tool("kestrel_perform")), "time", str(list_path), str(query_path), str(rounds)],
            check=True, stdout=subprocess.PIPE,
        ).stdout
        return float(output)


# Labelled queries.

PARTICLES = {"van", "der", "den", "de", "di", "la", "del", "da", "von", "ter"}
LETTERS = "abcdefghijklmnopqrstuvwxyz"


@dataclass(frozen=True)
class Query:
    """A query and what it was made from: `source` is the position of the
    list name it was made from, None for a name not in the list."""

    text: bytes
    kind: str
    source: Optional[int]


def _typo(rng: random.Random, text: str) -> str:
    letters = [i for i, c in enumerate(text) if c.isalpha()]
    if not letters:
        return text
    i = rng.choice(letters)
    edit = rng.randrange(4)
    if edit == 0:  # a wrong letter
        return text[:i] + rng.choice(LETTERS) + text[i + 1:]
    if edit == 1:  # a letter left out
        return text[:i] + text[i + 1:]
    if edit == 2:  # a letter typed twice
        return text[:i] + text[i] + text[i:]
    if i + 1 < len(text) and text[i + 1].isalpha():  # two letters swapped
        return text[:i] + text[i + 1] + text[i] + text[i + 2:]
    return text[:i] + rng.choice(LETTERS) + text[i + 1:]


def _particle_words(words: List[str]) -> int:
    count = 0
    while count < len(words) - 1 and words[count].lower() in PARTICLES:
        count += 1
    return count


def _surname_length(words: List[str]) -> int:
    return _particle_words(words) + 1


def _corrupt(rng: random.Random, name: str, kind: str) -> Optional[str]:
    words = name.split()
    surname = _surname_length(words)
    if kind == "same name":
        return name
    if kind == "letter case":
        return name.upper() if rng.random() < 0.5 else name.lower()
    if kind == "one typo":
        return _typo(rng, name)
    if kind == "two typos":
        return _typo(rng, _typo(rng, name))
    if kind == "dropped word":
        if len(words) < 3:
            return None
        drop = rng.randrange(surname, len(words))
        return " ".join(words[:drop] + words[drop + 1:])
    if kind == "swapped words":
        if len(words) < 2:
            return None
        return " ".join(words[surname:] + words[:surname])
    if kind == "initials":
        given = words[surname:]
        if not given or all(len(w.rstrip(".")) <= 1 for w in given):
            return None
        dot = "." if rng.random() < 0.5 else ""
        return " ".join(words[:surname] + [w[0] + dot for w in given])
    if kind == "particle":
        particles = _particle_words(words)
        if particles == 0:
            return None
        if rng.random() < 0.5:  # left out
            return " ".join(words[particles:])
        glued = "".join(words[: particles + 1])  # written as one word
        return " ".join([glued.capitalize()] + words[particles + 1:])
    if kind == "extra spaces":
        form = rng.randrange(3)
        if form == 0:
            return " " + " ".join(words)
        if form == 1:
            return " ".join(words) + " "
        return "  ".join(words)
    raise ValueError(kind)


KINDS_IN_LIST = (
    "same name", "letter case", "one typo", "two typos", "dropped word", "swapped words",
    "initials", "particle", "extra spaces",
)
NOT_IN_LIST = "not in list"


def _key(text: str) -> str:
    return " ".join(text.upper().split())


def labelled_queries(names: Sequence[bytes], count: int, seed: int) -> List[Query]:
    """`count` queries: names of the list corrupted in each of KINDS_IN_LIST,
    and one in ten a generated name that is not in the list."""
    rng = random.Random(seed)
    texts = [name.decode("latin-1") for name in names]
    keys = {_key(text) for text in texts}
    strangers = [
        text for text in (n.decode("latin-1") for n in generated_names(count, seed + 7919))
        if _key(text) not in keys
    ]
    queries: List[Query] = []
    while len(queries) < count:
        if rng.random() < 0.1 and strangers:
            queries.append(Query(strangers.pop().encode("latin-1"), NOT_IN_LIST, None))
            continue
        source = rng.randrange(len(texts))
        kind = rng.choice(KINDS_IN_LIST)
        text = _corrupt(rng, " ".join(texts[source].split()), kind)
        if text is None or not text.strip():
            continue
        queries.append(Query(text.encode("latin-1"), kind, source))
    return queries
