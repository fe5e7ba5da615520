#!/usr/bin/env python3
"""Compares the screenshots of two runs of the GUI test, picture by picture.

Usage: compare_shots.py [--tolerance N] [--share P] EXPECTED_DIR ACTUAL_DIR [NAME ...]

Every picture of ACTUAL_DIR (or only NAME.png for the names given) must be in EXPECTED_DIR with
the same size: a run of a part of the windows compares what it took. Byte-identical files pass at once. Otherwise the pixels are compared: a pixel
differs when one of its colour channels differs by more than N (default 8 of 255), and a picture
passes while at most P per cent (default 0.5) of its pixels differ. A window laid out
differently (a control moved, a text cut) changes its size or whole runs of pixels and fails;
a glyph's edge shaded one step apart does not. Each picture gets a line: identical, within
tolerance (with the figures), or why it fails. Exit status 1 when any fails or is missing.

Only what WIC's PNG encoder writes is read: 8 bits per channel, grey, RGB or RGBA, no
interlacing.
"""
import argparse
import os
import struct
import sys
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"
CHANNELS = {0: 1, 2: 3, 4: 2, 6: 4}


def read_png(path):
    """(width, height, channels, rows): rows is a list of bytes, one per line."""
    with open(path, "rb") as f:
        data = f.read()
    if not data.startswith(SIGNATURE):
        raise ValueError("not a PNG file")
    pos = len(SIGNATURE)
    header = None
    compressed = bytearray()
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            compressed += body
        elif kind == b"IEND":
            break
    if header is None:
        raise ValueError("no IHDR chunk")
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in CHANNELS or interlace != 0:
        raise ValueError(f"unsupported PNG (depth {depth}, colour type {colour}, "
                         f"interlace {interlace})")
    channels = CHANNELS[colour]
    raw = zlib.decompress(bytes(compressed))
    stride = width * channels
    if len(raw) != height * (stride + 1):
        raise ValueError("image data of the wrong size")
    rows = []
    previous = bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind = raw[start]
        line = bytearray(raw[start + 1:start + 1 + stride])
        for x in range(stride):
            left = line[x - channels] if x >= channels else 0
            up = previous[x]
            if kind == 1:
                line[x] = (line[x] + left) & 0xFF
            elif kind == 2:
                line[x] = (line[x] + up) & 0xFF
            elif kind == 3:
                line[x] = (line[x] + ((left + up) >> 1)) & 0xFF
            elif kind == 4:
                upper_left = previous[x - channels] if x >= channels else 0
                guess = left + up - upper_left
                pa, pb, pc = abs(guess - left), abs(guess - up), abs(guess - upper_left)
                near = left if pa <= pb and pa <= pc else up if pb <= pc else upper_left
                line[x] = (line[x] + near) & 0xFF
            elif kind != 0:
                raise ValueError(f"unknown row filter {kind}")
        rows.append(bytes(line))
        previous = line
    return width, height, channels, rows


def compare(expected, actual, tolerance):
    """(differing pixels, all pixels, largest channel difference) or a reason as text."""
    ew, eh, ec, erows = expected
    aw, ah, ac, arows = actual
    if (ew, eh) != (aw, ah):
        return f"size {aw}x{ah}, expected {ew}x{eh}"
    if ec != ac:
        return f"{ac} channels, expected {ec}"
    differing = 0
    largest = 0
    for erow, arow in zip(erows, arows):
        if erow == arow:
            continue
        for x in range(0, len(erow), ec):
            worst = max(abs(erow[x + c] - arow[x + c]) for c in range(ec))
            largest = max(largest, worst)
            if worst > tolerance:
                differing += 1
    return differing, ew * eh, largest


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--tolerance", type=int, default=8)
    parser.add_argument("--share", type=float, default=0.5)
    parser.add_argument("expected")
    parser.add_argument("actual")
    parser.add_argument("names", nargs="*")
    args = parser.parse_args()

    names = args.names or sorted(
        f[:-4] for f in os.listdir(args.actual) if f.endswith(".png"))
    if not names:
        print(f"FAIL: no screenshots in {args.actual}")
        return 1
    failed = 0
    for name in names:
        expected_path = os.path.join(args.expected, name + ".png")
        actual_path = os.path.join(args.actual, name + ".png")
        if not os.path.exists(actual_path) or not os.path.exists(expected_path):
            print(f"FAIL {name}: missing in "
                  f"{args.actual if os.path.exists(expected_path) else args.expected}")
            failed += 1
            continue
        with open(expected_path, "rb") as f, open(actual_path, "rb") as g:
            if f.read() == g.read():
                print(f"{name}: identical")
                continue
        try:
            result = compare(read_png(expected_path), read_png(actual_path), args.tolerance)
        except (ValueError, zlib.error) as error:
            print(f"FAIL {name}: {error}")
            failed += 1
            continue
        if isinstance(result, str):
            print(f"FAIL {name}: {result}")
            failed += 1
            continue
        differing, total, largest = result
        share = 100.0 * differing / total
        line = (f"{differing} of {total} pixels differ by more than {args.tolerance} "
                f"({share:.3f} %), the largest difference {largest}")
        if share > args.share:
            print(f"FAIL {name}: {line}")
            failed += 1
        else:
            print(f"{name}: within tolerance: {line}")
    print(f"screenshots: {len(names) - failed} of {len(names)} alike")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
