#!/usr/bin/python3
"""Writes data/sqrt_full_precision.txt for sqrt_full_precision_test.cpp: square roots at the
result record's full precision in every rounding mode, from exact integer
square roots (math.isqrt), cross-checked with mpmath.

Each line: sqrt MODE WORDS X ROOT, ROOT in the library's exponential text.
The root is cut after the record's WORDS base-10000 words and rounded by the
mode on the first dropped digit alone (its last kept digit for half even).
Among the operands: squares of roots whose first dropped digit is exactly 5
followed by zeros (ties), roots just below and above such a tie, perfect
squares and squares plus or minus one unit of their last digit.
Run: /usr/bin/python3 gen_sqrt_full_precision.py
"""
import os
import random
from math import isqrt

import mpmath

BASE = 10000


def rounds_up(mode, negative, d, last_odd):
    return {1: d != 0, 2: False, 3: d >= 5, 4: d >= 6, 5: d != 0 and not negative,
            6: d != 0 and negative, 7: d >= 6 or (d == 5 and last_odd)}[mode]


def root_text(x_int, t, words, mode):
    """sqrt(x_int * 10^(2t)) cut to `words` base-10000 words and rounded."""
    D = 8 * words + 40
    R = isqrt(x_int * 10 ** (2 * D))  # floor(sqrt(x_int) * 10^D)
    n = len(str(R)) + t - D  # the root is 0.ddd * 10^n
    word_exp = -(-n // 4)
    padded = "0" * (4 * word_exp - n) + str(R)
    kept, dropped = padded[: 4 * words], int(padded[4 * words])
    value = int(kept)
    if rounds_up(mode, False, dropped, int(kept[-1]) % 2 == 1):
        value += 1
    if value == BASE ** words:  # the carry left the first word
        value, word_exp = BASE ** (words - 1), word_exp + 1
    full = str(value).rjust(4 * words, "0")
    dec = 4 * word_exp - (len(full) - len(full.lstrip("0")))
    return " 0.%sE%s%d" % (full.strip("0"), "+" if dec >= 0 else "", dec)


def check(x_int, t, text):
    mpmath.mp.dps = 120
    exact = mpmath.sqrt(mpmath.mpf(x_int)) * mpmath.mpf(10) ** t
    mant, exp = text.strip()[2:].split("E")
    approx = mpmath.mpf("0." + mant) * mpmath.mpf(10) ** int(exp)
    assert abs(approx - exact) <= exact * mpmath.mpf(10) ** (-len(mant) + 1), (x_int, t, text)


def main():
    rng = random.Random(20261217)
    rows = []
    for i in range(70):
        words = rng.randint(1, 7)
        mode = 1 + i % 7
        kind = rng.randrange(4)
        if kind < 2:
            # The root K.5 in units of its last kept word: K fills the record's
            # words (the first with p implicit zeros), then the digit 5.
            p = rng.randint(0, 3)
            k = rng.randrange(10 ** (4 * words - p - 1), 10 ** (4 * words - p))
            r = 10 * k + 5
            t = 4 * rng.randint(-3, 2) - 1
            x = r * r + (0 if kind == 0 else rng.choice([-1, 1]))
        else:
            digits = 4 * words + rng.randint(-2, 8)
            r = rng.randrange(10 ** (digits - 1), 10 ** digits)
            x = r * r if kind == 2 else rng.randrange(10 ** (2 * digits - 3), 10 ** (2 * digits))
            t = rng.randint(-12, 6)
        text = root_text(x, t, words, mode)
        check(x, t, text)
        rows.append("sqrt %d %d %dE%d %s" % (mode, words, x, 2 * t, text))
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "sqrt_full_precision.txt")
    with open(path, "w") as out:
        out.write("# Made by gen_sqrt_full_precision.py; see there for the row format.\n")
        out.write("\n".join(rows) + "\n")


if __name__ == "__main__":
    main()
