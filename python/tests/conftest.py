"""Fixtures of the package's tests: a generated reference list and labelled
queries (python/tools/support.py builds the helper programs)."""

import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tools"))

import support  # noqa: E402


@pytest.fixture(scope="session")
def names():
    """2000 generated names, Latin-1 bytes, duplicates included."""
    return support.generated_names(2000, 20261230)


@pytest.fixture(scope="session")
def list_file(names, tmp_path_factory):
    return support.write_lines(tmp_path_factory.mktemp("list") / "names.txt", names)


@pytest.fixture(scope="session")
def queries(names):
    """Corrupted names of the list, names not in it, and the odd cases."""
    made = [q.text for q in support.labelled_queries(names, 1500, 7)]
    odd = [b"\t", b"x", b" smith", b"a" * 300, b"SMITH  JOHN ", b"\xff\xfe", names[0]]
    return made + odd


@pytest.fixture(scope="session")
def kestrel_program():
    """The `kestrel` program python -m kestrel must answer as."""
    path, where = support.kestrel_command()
    if path is None:
        pytest.skip(f"no kestrel program to compare with ({where}); set KESTREL_CLI to one")
    return path
