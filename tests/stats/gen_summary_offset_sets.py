#!/usr/bin/python3
"""Writes data/summary_offset_sets.txt: two data sets of a large offset and a
small spread, and the exact mean and standard deviation (divisor n - 1) of
their values as stored in doubles, from exact fractions (printed to 17
digits, then rounded to the nearest double by the reader).

  offset6: 1000000.2, then 500 pairs 1000000.1, 1000000.3
  offset7: 10000000.2, then 500 pairs 10000000.1, 10000000.3

Each line: <set>.x the data, <set>.mean, <set>.sd.
Run with Debian's interpreter: /usr/bin/python3 gen_summary_offset_sets.py
"""
import os
from fractions import Fraction

import mpmath as mp

mp.mp.dps = 40

lines = []
for name, base in [("offset6", "1000000"), ("offset7", "10000000")]:
    x = [float(base + ".2")] + [float(base + v) for _ in range(500) for v in (".1", ".3")]
    exact = [Fraction(v) for v in x]
    mean = sum(exact) / len(exact)
    var = sum((v - mean) ** 2 for v in exact) / (len(exact) - 1)
    sd = mp.sqrt(mp.mpf(var.numerator) / var.denominator)
    lines.append(f"{name}.x " + " ".join(repr(v) for v in x))
    lines.append(f"{name}.mean " + mp.nstr(mp.mpf(mean.numerator) / mean.denominator, 25))
    lines.append(f"{name}.sd " + mp.nstr(sd, 25))

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "summary_offset_sets.txt")
with open(out, "w") as fh:
    fh.write("\n".join(lines) + "\n")
print("\n".join(l for l in lines if not l.split()[0].endswith(".x")))
