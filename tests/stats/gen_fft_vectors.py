#!/usr/bin/python3
"""Writes data/fft_vectors.txt and data/conv_vectors.txt from numpy, for
fft_plan_test.cpp and conv_test.cpp.

fft_vectors.txt, one case per block (three pages each; a one-page plan uses
the first page):
  case KIND N L1 .. LN            KIND real or complex
  x COUNT v1 v2 ..                input pages, row-major (complex: re im pairs)
  X COUNT re im ..                numpy.fft.fftn of each page, full spectrum

conv_vectors.txt:
  case KIND XS YS
  x COUNT ..  y COUNT ..          operands (complex: re im pairs)
  conv COUNT ..                   numpy.convolve(x, y)
  corr COUNT ..                   numpy.convolve(x[::-1], y)

Run with Debian's python3 and python3-numpy: /usr/bin/python3 gen_fft_vectors.py
"""
import os

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
PAGES = 3
SHAPES = [(1,), (2,), (7,), (8,), (12,), (97,), (1024,), (4, 6), (5, 7), (3, 4, 5)]
CONV_SHAPES = [(1, 1), (3, 4), (5, 70), (64, 200), (65, 65), (100, 80), (300, 257)]


def numbers(values):
    return " ".join("%.17g" % v for v in values)


def flat(a, kind):
    a = np.asarray(a).ravel()
    if kind == "real":
        return a.real
    return np.column_stack([a.real, a.imag]).ravel()


def draw(rng, shape, kind):
    x = rng.uniform(-1.0, 1.0, shape)
    if kind == "complex":
        x = x + 1j * rng.uniform(-1.0, 1.0, shape)
    return x


def main():
    rng = np.random.default_rng(20261217)
    with open(os.path.join(HERE, "data", "fft_vectors.txt"), "w") as out:
        for kind in ("real", "complex"):
            for shape in SHAPES:
                pages = [draw(rng, shape, kind) for _ in range(PAGES)]
                spectra = [np.fft.fftn(p) for p in pages]
                out.write("case %s %d %s\n" % (kind, len(shape), " ".join(map(str, shape))))
                xs = np.concatenate([flat(p, kind) for p in pages])
                out.write("x %d %s\n" % (len(xs), numbers(xs)))
                ss = np.concatenate([flat(s, "complex") for s in spectra])
                out.write("X %d %s\n" % (len(ss), numbers(ss)))
    with open(os.path.join(HERE, "data", "conv_vectors.txt"), "w") as out:
        for kind in ("real", "complex"):
            for xs, ys in CONV_SHAPES:
                x = draw(rng, xs, kind)
                y = draw(rng, ys, kind)
                out.write("case %s %d %d\n" % (kind, xs, ys))
                for name, v in (("x", x), ("y", y), ("conv", np.convolve(x, y)),
                                ("corr", np.convolve(x[::-1], y))):
                    f = flat(v, kind)
                    out.write("%s %d %s\n" % (name, len(f), numbers(f)))


if __name__ == "__main__":
    main()
