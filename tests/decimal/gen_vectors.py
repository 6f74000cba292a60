#!/usr/bin/env python3
"""Writes data/vectors.txt: decimal cases with results from Python's decimal
module (and exact integer arithmetic), for oracle_test.cpp.

Each line: an operation, its parameters, operands and expected results; the
numbers are texts the library reads, the results texts in the library's
exponential form (" 0.12345E+5", "-0.0").

  add MODE WORDS A B RESULT      A + B into a record of WORDS words
  sub MODE WORDS A B RESULT      A - B
  mul A B RESULT                 exact product
  div QWORDS RWORDS A B Q R      truncated quotient and its remainder
  sqrt WORDS X ROOT              root rounded half up at the record's last word
  parse MODE WORDS TEXT RESULT   TEXT read into a record of WORDS words
  fixed X TEXT                   X written in fixed form

Modes 2 (down) and 3 (half up) are the ones where deciding by the first
dropped digit equals rounding the exact value. Run: python3 gen_vectors.py
"""
import os
import random
from decimal import Decimal, localcontext, ROUND_DOWN, ROUND_HALF_UP, MAX_PREC

BIG = 100000
ROUNDING = {2: ROUND_DOWN, 3: ROUND_HALF_UP}


def etext(d):
    if d.is_zero():
        return "-0.0" if d.is_signed() else " 0.0"
    with localcontext() as ctx:
        ctx.prec = BIG
        t = d.normalize().as_tuple()
    digits = "".join(map(str, t.digits))
    n = d.adjusted() + 1
    return "%s0.%sE%s%d" % ("-" if d.is_signed() else " ", digits, "+" if n >= 0 else "-", abs(n))


def word_exponent(d):
    return d.adjusted() // 4 + 1


def word_count(d):
    with localcontext() as ctx:
        ctx.prec = BIG
        low = d.normalize().as_tuple().exponent
    return word_exponent(d) - low // 4


def round_at(d, exp10, mode):
    with localcontext() as ctx:
        ctx.prec = BIG
        ctx.Emin, ctx.Emax = -MAX_PREC, MAX_PREC
        return d.quantize(Decimal((0, (1,), exp10)), rounding=ROUNDING[mode])


def exact(op, a, b):
    with localcontext() as ctx:
        ctx.prec = BIG
        return op(a, b)


def number(rng, max_digits=40, spread=40):
    kind = rng.random()
    n = rng.randint(1, max_digits)
    if kind < 0.1:
        digits = "9" * n
    elif kind < 0.2:
        digits = "1" + "0" * (n - 1)
    elif kind < 0.3:
        digits = "5" * n
    else:
        digits = str(rng.randint(1, 9)) + "".join(rng.choice("0123456789") for _ in range(n - 1))
    sign = "-" if rng.random() < 0.5 else ""
    return Decimal("%s%sE%d" % (sign, digits, rng.randint(-spread, spread)))


def text(d):
    return str(d)


def add_case(rng, subtract):
    a = number(rng)
    if rng.random() < 0.3:  # close operands: long carries and cancellation
        delta = number(rng, 8, 0).scaleb(a.adjusted() - rng.randint(2, 30))
        b = exact(lambda x, y: x + y, a, delta)
        b = b.copy_negate() if rng.random() < 0.5 else b
    else:
        b = number(rng)
    mode = rng.choice((2, 3))
    words = rng.randint(1, 14)
    eff = b.copy_negate() if subtract else b
    total = exact(lambda x, y: x + y, a, eff)
    if a.copy_abs() == eff.copy_abs() and a.is_signed() != eff.is_signed():
        result = Decimal(0)
    elif a.is_zero() or b.is_zero():
        return None
    else:
        big, small = (a, eff) if a.copy_abs() >= eff.copy_abs() else (eff, a)
        eL, eS = word_exponent(big), word_exponent(small)
        s = eL - eS
        frame = max(word_count(big), word_count(small) + s) + 1
        if frame <= words:
            result = total
        elif s >= words:
            result = round_at(big, 4 * (eL - words), mode)
        elif words == 1:
            carry = total.copy_abs() >= Decimal(10000) ** eL
            result = round_at(total, 4 * (eL if carry else eL - 1), mode)
        else:
            result = round_at(total, 4 * (eL + 1 - words), mode)
        if result.is_zero():
            result = result.copy_sign(total)
    return "%s %d %d %s %s %s" % ("sub" if subtract else "add", mode, words, text(a), text(b), etext(result))


def div_case(rng):
    a, b = number(rng), number(rng, 30)
    if b.copy_abs() == 1:
        return None
    qwords = rng.randint(3, 14)
    rwords = max(qwords + word_count(b) + 2, word_count(a) + 2)
    E = word_exponent(a) + 2 - word_exponent(b)
    unit = 4 * (E - qwords)  # decimal exponent of the quotient's last word
    # Exact integer arithmetic: |a| / |b| truncated at 10^unit.
    ta, tb = a.copy_abs().as_tuple(), b.copy_abs().as_tuple()
    ia, ib = int("".join(map(str, ta.digits))), int("".join(map(str, tb.digits)))
    shift = ta.exponent - tb.exponent - unit
    num, den = (ia * 10 ** shift, ib) if shift >= 0 else (ia, ib * 10 ** -shift)
    qi = num // den
    negative = a.is_signed() != b.is_signed()
    q = Decimal((1 if negative else 0, tuple(map(int, str(qi))), unit))
    r = exact(lambda x, y: x - y, a, exact(lambda x, y: x * y, q, b))
    if r.is_zero():
        r = Decimal(0).copy_sign(a)
    if q.is_zero():
        q = q.copy_sign(Decimal(-1 if negative else 1))
    return "div %d %d %s %s %s %s" % (qwords, rwords, text(a), text(b), etext(q), etext(r))


def sqrt_case(rng):
    x = number(rng, 40, 60).copy_abs()
    words = rng.randint(1, 16)
    with localcontext() as ctx:
        ctx.prec = 4 * words + 40
        root = x.sqrt()
    ey = word_exponent(root)
    unit = 4 * (ey - words)
    with localcontext() as ctx:
        ctx.prec = BIG
        scaled = root.scaleb(-unit)
        frac = scaled - scaled.to_integral_value(rounding=ROUND_DOWN)
    if abs(frac - Decimal("0.5")) < Decimal("1E-20"):
        return None  # too close to a rounding boundary for a 40-digit oracle
    result = round_at(root, unit, 3)
    return "sqrt %d %s %s" % (words, text(x), etext(result))


def parse_case(rng):
    n = rng.randint(1, 60)
    digits = str(rng.randint(1, 9)) + "".join(rng.choice("0123456789") for _ in range(n - 1))
    point = rng.randint(1, n)
    k = rng.randint(-30, 30)
    t = "%s%s.%sE%d" % ("-" if rng.random() < 0.5 else "", digits[:point], digits[point:], k)
    mode = rng.choice((2, 3))
    words = rng.randint(1, 10)
    h = point + k
    pad = (-h) % 4
    value = Decimal(t)
    result = round_at(value, h + pad - 4 * words, mode)
    if result.is_zero():
        result = result.copy_sign(value)
    return "parse %d %d %s %s" % (mode, words, t, etext(result))


def fixed_case(rng):
    x = number(rng, 30, 30)
    with localcontext() as ctx:
        ctx.prec = BIG
        body = format(x.copy_abs().normalize(), "f")
    return "fixed %s %s" % (text(x), ("-" if x.is_signed() else "_") + body)


# Unary minus and abs() round to the context: use copy_negate and copy_abs.


def main():
    rng = random.Random(20261217)
    lines = []
    makers = [(lambda: add_case(rng, False), 450), (lambda: add_case(rng, True), 450), (lambda: div_case(rng), 300),
              (lambda: sqrt_case(rng), 250), (lambda: parse_case(rng), 300), (lambda: fixed_case(rng), 150)]
    for make, count in makers:
        made = 0
        while made < count:
            line = make()
            if line is not None:
                lines.append(line)
                made += 1
    for _ in range(300):
        a, b = number(rng), number(rng)
        lines.append("mul %s %s %s" % (text(a), text(b), etext(exact(lambda x, y: x * y, a, b))))
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "vectors.txt")
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
