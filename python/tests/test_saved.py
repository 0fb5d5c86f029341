"""Saved lists: MatchList.save and MatchList.open, pickled as their path."""

import os
import pickle

import pytest

import kestrel


NAMES = ["Smith John", "Smyth Joan", "Jansen Pieter", "de Jong Pieter", "Müller Hans",
         "Kowalski Jan", "Garcia Lopez Maria", "Smith Jon"]
QUERIES = ["smith jon", "JANSEN", "muller hans", "kowalsky jan", "nobody at all", "de jong"]


def test_an_opened_list_answers_as_the_saved_one(tmp_path):
    built = kestrel.MatchList(NAMES, max_choices=4)
    path = tmp_path / "names.kl"
    built.save(path)
    opened = kestrel.MatchList.open(path, max_choices=4)
    assert list(opened) == list(built)
    assert opened.match_many(QUERIES) == built.match_many(QUERIES)
    for query in QUERIES:
        assert opened.match(query) == built.match(query)
    assert opened.explain("kowalsky jan", 5) == built.explain("kowalsky jan", 5)
    # Its own max_choices applies, as for load.
    assert len(kestrel.MatchList.open(path, max_choices=1).match("smith jon").candidates) == 1


def test_an_opened_list_pickles_as_its_path(tmp_path):
    path = tmp_path / "names.kl"
    kestrel.MatchList(NAMES).save(path)
    opened = kestrel.MatchList.open(path)
    shipped = pickle.dumps(opened)
    assert b"Kowalski" not in shipped and os.fsencode(str(path)) in shipped
    copy = pickle.loads(shipped)
    assert list(copy) == list(opened)
    assert copy.match_many(QUERIES) == opened.match_many(QUERIES)
    # Saved again under the same name, it pickles differently.
    kestrel.MatchList(NAMES[:3]).save(path)
    assert pickle.dumps(kestrel.MatchList.open(path)) != shipped


def test_saving_over_an_open_file_and_what_open_refuses(tmp_path):
    path = tmp_path / "names.kl"
    kestrel.MatchList(NAMES).save(path)
    opened = kestrel.MatchList.open(path)
    try:
        kestrel.MatchList(["Other Name"]).save(path)
    except OSError:
        assert os.name == "nt"  # a mapped file is not replaced there
    assert opened.match("smith john").exact
    assert os.listdir(tmp_path) == ["names.kl"]

    names_file = tmp_path / "names.txt"
    names_file.write_text("\n".join(NAMES) + "\n")
    with pytest.raises(ValueError, match="no saved list"):
        kestrel.MatchList.open(names_file)
    damaged = bytearray(path.read_bytes())
    damaged[len(damaged) // 2] ^= 1
    (tmp_path / "damaged.kl").write_bytes(bytes(damaged))
    with pytest.raises(ValueError, match="damaged"):
        kestrel.MatchList.open(tmp_path / "damaged.kl")
    with pytest.raises(FileNotFoundError):
        kestrel.MatchList.open(tmp_path / "missing.kl")
    with pytest.raises(OSError):
        kestrel.MatchList(NAMES).save(tmp_path / "no" / "folder" / "names.kl")
