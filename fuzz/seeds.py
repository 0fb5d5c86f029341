#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (fuzz/corpus/<target>/).

The targets read their input through libFuzzer's FuzzedDataProvider, which
takes strings from the front of the input and numbers from the back; the
Input class below lays a seed out the same way, so that each seed is a
readable script of what the target will do with it.  Run it again after
changing the order in which a target reads its input.
"""
import os
import sys


class Input:
    def __init__(self):
        self.front = bytearray()
        self.back = []  # byte strings, in the order they are consumed

    def text(self, s):
        """A string read with ConsumeRandomLengthString."""
        if isinstance(s, str):
            s = s.encode("latin-1")
        self.front += s.replace(b"\\", b"\\\\") + b"\\\x00"
        return self

    def number(self, value, low, high):
        """A number read with ConsumeIntegralInRange(low, high)."""
        span, offset, width = high - low, 0, 0
        while offset < 64 and (span >> offset) > 0:
            width += 1
            offset += 8
        v = value - low
        # the byte consumed first is the most significant
        self.back.append(bytes((v >> (8 * (width - 1 - i))) & 0xFF for i in range(width)))
        return self

    def byte(self, value):
        return self.number(value, 0, 255)

    def bytes(self):
        tail = b"".join(self.back)
        return bytes(self.front) + tail[::-1]


def write(target, name, data):
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# --- calls: op byte = kind (0-1 add, 2 bulk, 3-4 match, 5 destroy, 6 reassign,
# 7 null query) + 8 * variable, + 32 to repeat a match.


def add(seed, var, max_choices, item):
    seed.byte(0 + 8 * var).number(max_choices, -5, 40).byte(0).text(item)


def match(seed, var, query, repeat=False):
    seed.byte(3 + 8 * var + (32 if repeat else 0)).byte(0).text(query)


def match_spaces(seed, var, spaces, tail):
    seed.byte(3 + 8 * var).byte(1 if spaces == 255 else 2).text(tail)


def destroy(seed, var):
    seed.byte(5 + 8 * var)


def calls_seeds():
    s = Input()
    for name in ["Smith John", "  Smith  John ", "Jones Mary", "van der Berg Anna", "Dupont\tMarie"]:
        add(s, 0, 5, name)
    match(s, 0, "smith john", repeat=True)
    match(s, 0, "smyth jon", repeat=True)
    match(s, 0, "van berg")
    match(s, 0, "   ")
    destroy(s, 0)
    destroy(s, 0)
    write("calls", "names", s.bytes())

    s = Input()
    add(s, 1, 20, "A")
    add(s, 1, 20, "\xe9l\xe8ve \x01\x7f")
    match_spaces(s, 1, 255, "A")
    match_spaces(s, 1, 256, "A")
    s.byte(7 + 8)  # null query
    match(s, 1, "\t")
    match(s, 1, "a" * 399)
    write("calls", "limits", s.bytes())

    s = Input()
    s.byte(2).byte(254).text("x")  # bulk: fill variable 0 to 16000 items
    add(s, 0, 5, "One Too Many")
    match(s, 0, "n15999x")
    match(s, 0, "n1234")
    write("calls", "full", s.bytes())

    s = Input()
    add(s, 0, -5, "   ")
    match(s, 0, "Smith")  # no items: refused, stays open
    add(s, 0, -5, "Smith")
    match(s, 0, "smith")
    match(s, 0, "smit")
    s.byte(6 + 8 * 2).byte(2 + 8 * 0).number(1, -3, 3)  # variable 2: a table of list 0
    add(s, 2, 5, "x")
    match(s, 2, "smith")
    destroy(s, 2)
    add(s, 3, 40, "Martin Paul")
    add(s, 3, 40, "Martin Pauline")
    add(s, 3, 40, "Martine Paula")
    match(s, 3, "martin paula")
    destroy(s, 0)
    s.byte(6 + 8 * 1).byte(4)  # variable 1: the released handle
    match(s, 1, "smith")
    write("calls", "handles", s.bytes())


# --- nametext: mode byte, text, character, start, pattern, replacement.


def nametext_seed(name, mode, text, ch=" ", start=1, pattern=" ", replacement=""):
    s = Input().byte(mode).text(text).byte(ord(ch)).number(start, -2, 258)
    s.text(pattern).text(replacement)
    write("nametext", name, s.bytes())


def nametext_seeds():
    nametext_seed("spaces", 0, "  ab  cd   Ef \t", pattern="  ", replacement=" ")
    nametext_seed("words", 0, "  AB  CD EF ", start=4, pattern="CD", replacement="xyz")
    nametext_seed("caret", 0, "a^b^", ch="^", pattern="^", replacement="x")
    nametext_seed("longest", 2, "The file designated as ^", ch="^", pattern="^",
                  replacement="^^")
    nametext_seed("dense", 1 | 8, bytes(range(1, 200)).decode("latin-1"), start=3,
                  pattern="\x01\x02", replacement="")


# --- listfile: a mode byte, then the file's bytes.  Modes 244 to 255 repeat
# the bytes (up to 64 of them): 244/245 15999 times, 246/247 16000 times,
# 248/249 16001 times, 250/251 8000, 252/253 8001, 254/255 three times; an
# odd mode maps the bytes onto line ends, spaces and byte 26.


def listfile_seeds():
    seeds = {
        "format": b"\x04AB\r\n\r\n  CD  \r\n   \r\nEF\nGH\rIJ\n\rKL",
        "end-of-data": b"\x00A\r\nB\r\nC\r\n\x1aD\r\n",
        "long-line": b"\x02" + b"x" * 250 + b" " * 10 + b"yyy\r\nNext\r\n" + b"z" * 300 + b"\x1a",
        "blank": b"\x00  \r\n\r\n\n   ",
        "empty": b"\x00",
        "bytes": b"\x02A\x00B\r\n\x00 \r\n\t\r\nM\xfcller\r\nm\xfcller \t\r\n\x7f\x01",
        "full": b"\xf6Name\r\n",
        "over": b"\xf8 Smith  John \n",
        "byte-order-mark": b"\x00\xef\xbb\xbfSmith John\r\n\xef\xbb\xbfJones\r\n\xef\xbb",
    }
    for name, data in seeds.items():
        write("listfile", name, data)


calls_seeds()
nametext_seeds()
listfile_seeds()
if len(sys.argv) > 1:
    print("unknown arguments", file=sys.stderr)
