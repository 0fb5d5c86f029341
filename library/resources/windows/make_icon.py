#!/usr/bin/python3
"""Writes fatald.ico, the error dialog's icon for Windows, from the pixel rows
and palette of the icon in ../resources.cpp, so both sides show one image.

Run it after changing the icon there: ./make_icon.py
"""
import pathlib
import re
import struct

here = pathlib.Path(__file__).resolve().parent
source = (here.parent / "resources.cpp").read_text()

rows_block = re.search(r"fataldIconRows\[32\] = \{(.*?)\};", source, re.S).group(1)
rows = re.findall(r'"([.0-9A-F]{32})"', rows_block)
icon_block = re.search(r"IconImage fataldIcon = \{(.*?)\};", source, re.S).group(1)
palette = [int(v, 16) for v in re.findall(r"0x([0-9A-Fa-f]{6})", icon_block)]
assert len(rows) == 32 and len(palette) == 16

size = 32
# 4 bits a pixel, rows bottom up, each padded to 4 bytes (32 pixels: 16 bytes).
xor = bytearray()
for row in reversed(rows):
    nibbles = [0 if c == "." else int(c, 16) for c in row]
    xor += bytes((nibbles[i] << 4) | nibbles[i + 1] for i in range(0, size, 2))
# 1 bit a pixel, set where transparent, rows padded to 4 bytes.
mask = bytearray()
for row in reversed(rows):
    bits = 0
    for c in row:
        bits = (bits << 1) | (c == ".")
    mask += struct.pack(">I", bits)

header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 4, 0, len(xor) + len(mask), 0, 0, 16, 0)
colours = b"".join(struct.pack("<BBBB", c & 0xFF, (c >> 8) & 0xFF, c >> 16, 0) for c in palette)
image = header + colours + bytes(xor) + bytes(mask)

directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(image), 22)
(here / "fatald.ico").write_bytes(directory + image)
