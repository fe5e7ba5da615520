#!/usr/bin/env python3
"""compare_shots.py on pictures made here: the PNG reader against every row filter, and the
verdicts of a comparison (identical, within tolerance, moved, resized, missing)."""
import os
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import compare_shots  # noqa: E402


def paeth(left, up, upper_left):
    guess = left + up - upper_left
    pa, pb, pc = abs(guess - left), abs(guess - up), abs(guess - upper_left)
    return left if pa <= pb and pa <= pc else up if pb <= pc else upper_left


def encode(width, height, pixel, channels=3, filters=(0,), level=6):
    """A PNG of pixel(x, y) -> tuple of channels, row y written with filters[y % len]."""
    colour = {1: 0, 3: 2, 4: 6}[channels]
    raw = bytearray()
    previous = bytes(width * channels)
    for y in range(height):
        line = bytes(c for x in range(width) for c in pixel(x, y))
        kind = filters[y % len(filters)]
        out = bytearray([kind])
        for i, value in enumerate(line):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            upper_left = previous[i - channels] if i >= channels else 0
            predicted = [0, left, up, (left + up) >> 1, paeth(left, up, upper_left)][kind]
            out.append((value - predicted) & 0xFF)
        raw += out
        previous = line

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", width, height, 8, colour, 0, 0, 0)
    return (compare_shots.SIGNATURE + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(raw), level)) + chunk(b"IEND", b""))


def window(x, y):
    """A window-like picture: a grey face, a darker frame, a text-like block of varied pixels."""
    if x < 2 or y < 2 or x > 97 or y > 77:
        return (64, 64, 64)
    if 20 <= x < 60 and 30 <= y < 40:
        return ((x * 37 + y * 11) % 256, (x * 5) % 256, (y * 13) % 256)
    return (240, 240, 240)


class ReaderTest(unittest.TestCase):
    def test_every_row_filter_reads_back_the_pixels(self):
        cases = [(3, (0,)), (3, (1,)), (3, (2,)), (3, (3,)), (3, (4,)), (3, (0, 1, 2, 3, 4)),
                 (4, (4, 3, 2, 1, 0)), (1, (1, 4))]
        with tempfile.TemporaryDirectory() as folder:
            for channels, filters in cases:
                with self.subTest(channels=channels, filters=filters):
                    def pixel(x, y):
                        return window(x, y)[:channels] + (200,) * (channels - 3)
                    path = os.path.join(folder, "p.png")
                    with open(path, "wb") as f:
                        f.write(encode(100, 80, pixel, channels, filters))
                    width, height, got_channels, rows = compare_shots.read_png(path)
                    self.assertEqual((width, height, got_channels), (100, 80, channels))
                    for y in (0, 1, 35, 79):
                        want = bytes(c for x in range(100) for c in pixel(x, y))
                        self.assertEqual(rows[y], want, f"row {y}")

    def test_what_it_cannot_read_is_said(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "p.png")
            with open(path, "wb") as f:
                f.write(b"GIF89a")
            with self.assertRaisesRegex(ValueError, "not a PNG"):
                compare_shots.read_png(path)
            png = bytearray(encode(4, 4, window))
            png[24] = 16  # 16 bits per channel
            with open(path, "wb") as f:
                f.write(png)
            with self.assertRaisesRegex(ValueError, "unsupported"):
                compare_shots.read_png(path)


class CompareTest(unittest.TestCase):
    def run_compare(self, expected, actual, *options):
        with tempfile.TemporaryDirectory() as folder:
            for side, pictures in (("expected", expected), ("actual", actual)):
                os.mkdir(os.path.join(folder, side))
                for name, data in pictures.items():
                    with open(os.path.join(folder, side, name + ".png"), "wb") as f:
                        f.write(data)
            done = subprocess.run(
                [sys.executable, os.path.join(HERE, "compare_shots.py"), *options,
                 os.path.join(folder, "expected"), os.path.join(folder, "actual")],
                capture_output=True, text=True, check=False)
            return done.returncode, done.stdout

    def test_verdicts(self):
        base = encode(100, 80, window)

        def shaded(x, y):  # every text pixel one step lighter, as another rasteriser may draw
            r, g, b = window(x, y)
            return (min(r + 3, 255), g, b) if 20 <= x < 60 and 30 <= y < 40 else (r, g, b)

        def speck(x, y):  # one pixel far off
            return (255, 0, 0) if (x, y) == (50, 50) else window(x, y)

        def moved(x, y):  # the text block three pixels to the right
            return window(x - 3, y) if 23 <= x < 63 and 30 <= y < 40 else \
                (240, 240, 240) if 20 <= x < 23 and 30 <= y < 40 else window(x, y)

        cases = [
            ("the same file", base, [], 0, "w: identical"),
            ("the same pixels, packed otherwise", encode(100, 80, window, filters=(4,), level=1),
             [], 0, "0 of 8000 pixels differ"),
            ("every text pixel a shade apart", encode(100, 80, shaded), [], 0,
             "within tolerance"),
            ("a shade beyond a tolerance of 0", encode(100, 80, shaded), ["--tolerance", "0"], 1,
             "the largest difference 3"),
            ("one pixel far off", encode(100, 80, speck), [], 0, "1 of 8000"),
            ("one pixel, nothing allowed", encode(100, 80, speck), ["--share", "0"], 1, "FAIL w"),
            ("a block moved", encode(100, 80, moved), [], 1, "FAIL w:"),
            ("another size", encode(100, 81, window), [], 1, "FAIL w: size 100x81, expected 100x80"),
            ("not a PNG", b"junk", [], 1, "FAIL w: not a PNG file"),
        ]
        for what, actual, options, status, line in cases:
            with self.subTest(what):
                code, out = self.run_compare({"w": base}, {"w": actual}, *options)
                self.assertEqual(code, status, out)
                self.assertIn(line, out)

    def test_every_picture_taken_must_have_its_counterpart(self):
        base = encode(10, 10, window)
        code, out = self.run_compare({"a": base}, {"a": base, "b": base})
        self.assertEqual(code, 1, out)
        self.assertIn("FAIL b: missing in", out)
        self.assertIn("1 of 2 alike", out)
        # A picture only the expected side has is no failure: a run of part of the windows.
        code, out = self.run_compare({"a": base, "b": base}, {"a": base})
        self.assertEqual(code, 0, out)
        code, out = self.run_compare({"a": base}, {})
        self.assertEqual(code, 1, out)
        self.assertIn("no screenshots", out)


if __name__ == "__main__":
    unittest.main()
