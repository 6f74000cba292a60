#!/usr/bin/python3
"""Writes data/exports_cases.txt for exports_test.cpp.

Rows, fields split by '|', results in the library's exponential text:
  add|MODE|WORDS|A|B|N|RESULT       A + B into a record of WORDS words, then n digits
  sub|MODE|WORDS|A|B|N|RESULT
  mul|MODE|WORDS|A|B|N|RESULT       product (exact, then n digits)
  div|MODE|QWORDS|A|B|RWORDS|Q|R    truncated quotient and remainder (a remainder
                                    record of few words ends the division early)
  sqrt|MODE|WORDS|X|N|ROOT          root rounded to n digits (n well below the record's)
  mid|MODE|WORDS|X|NF|RESULT        rounding in place at 10^-NF
  parse|MODE|WORDS|TEXT|RESULT      TEXT read into a record of WORDS words
  fixed|MODE|WORDS|X|TEXT           X in fixed form

Sums, differences and in-place rounding decide by the first dropped digit
only (of the exact sum frame's first dropped word), so they come from a small
word model of that rule; exact values are checked against Python's decimal
module where the rule and exact rounding must agree (mode 2, and cases where
nothing is dropped). Products, quotients, roots, parsing and fixed text come
from decimal and mpmath directly. Run: /usr/bin/python3 gen_exports_cases.py
"""
import os
import random
from decimal import Decimal, getcontext, localcontext, MAX_EMAX, MIN_EMIN, ROUND_DOWN, ROUND_HALF_UP

import mpmath

BASE = 10000
getcontext().Emax = MAX_EMAX
getcontext().Emin = MIN_EMIN


# A finite number: (sign, words, exponent), value sign * 0.w0 w1 ... * BASE^exponent.
def from_decimal(d):
    with localcontext() as ctx:
        ctx.prec = 100000
        return from_decimal_exact(d)


def from_decimal_exact(d):
    sign = -1 if d < 0 else 1
    d = abs(d)
    exp = 0
    while d >= 1:
        d /= BASE
        exp += 1
    while d < Decimal(1) / BASE:
        d *= BASE
        exp -= 1
    words = []
    while d:
        d *= BASE
        w = int(d)
        words.append(w)
        d -= w
    return sign, words, exp


def to_decimal(x):
    sign, words, exp = x
    if not words:
        return Decimal(sign).copy_sign(Decimal(sign)) * 0
    with localcontext() as ctx:
        ctx.prec = 100000
        v = Decimal(0)
        for i, w in enumerate(words):
            v += Decimal(w).scaleb(4 * (exp - i - 1))
        return sign * v


def etext(d):
    """The library's exponential form of a decimal value."""
    if d.is_nan():
        return "NaN"
    if d.is_infinite():
        return "-Infinity" if d < 0 else " Infinity"
    if d.is_zero():
        return "-0.0" if d.is_signed() else " 0.0"
    with localcontext() as ctx:
        ctx.prec = 100000
        t = d.normalize()
    digits = "".join(str(c) for c in t.as_tuple().digits)
    n = t.adjusted() + 1
    return ("-" if d < 0 else " ") + "0." + digits + ("E%d" % n if n < 0 else "E+%d" % n)


def rtext(x):
    if not x[1]:
        return zero_text(x[0])
    return etext(to_decimal(x))


def decide(mode, sign, d, last_odd):
    return {1: d != 0, 2: False, 3: d >= 5, 4: d >= 6, 5: d != 0 and sign > 0, 6: d != 0 and sign < 0,
            7: d >= 6 or (d == 5 and last_odd)}.get(mode, False)


def normalize(sign, words, exp):
    while words and words[-1] == 0:
        words.pop()
    if not words:
        return sign, [], 0  # the zero of the sign
    k = 0
    while words[k] == 0:
        k += 1
    return sign, words[k:], exp - k


def increment(sign, words, exp, pos):
    words = list(words[:pos])
    i = pos - 1
    words[i] += 1
    while i >= 0 and words[i] == BASE:
        words[i] = 0
        i -= 1
        if i >= 0:
            words[i] += 1
    if i < 0:
        return sign, [1], exp + 1
    return normalize(sign, words, exp)


def round_next_word(sign, words, exp, pos, last_kept, dropped, mode):
    if dropped and decide(mode, sign, dropped // 1000, last_kept % 2 == 1):
        return increment(sign, words, exp, pos)
    return normalize(sign, list(words), exp)


def copy_signed(x, sign, m_words, mode):
    _, words, exp = x
    m = min(m_words, len(words))
    if m < len(words):
        return round_next_word(sign, words[:m], exp, m, words[m - 1], words[m], mode)
    return normalize(sign, list(words), exp)


def magnitude_key(x):
    return (x[2], x[1])


def addsub(a, b, op, m_words, mode):
    """Sum frame of the magnitudes, cut to m_words and rounded by the first dropped word."""
    sa, sb = a[0], op * b[0]
    if magnitude_key(a) == magnitude_key(b) and sa != sb:
        return 1, [], 0
    big, small, sign = (a, b, sa) if magnitude_key(a) >= magnitude_key(b) else (b, a, sb)
    _, lw, le = big
    _, sw, se = small
    s = le - se
    n = max(len(lw), len(sw) + s) + 1
    frame_l = [0] * (n + 1)
    frame_s = [0] * (n + 1)
    for i, w in enumerate(lw):
        frame_l[i + 1] = w
    for j, w in enumerate(sw):
        frame_s[s + j + 1] = w
    same = sa == sb
    if n <= m_words:
        if same:
            value = [frame_l[i] + frame_s[i] for i in range(n)]
        else:
            value = [frame_l[i] - frame_s[i] for i in range(n)]
        carry = 0
        for i in range(n - 1, -1, -1):
            value[i] += carry
            carry, value[i] = divmod(value[i], BASE)
        return normalize(sign, value, le + 1)
    if s >= m_words:
        return copy_signed(big, sign, m_words, mode)
    # Carries and borrows from the whole tail reach the first dropped word, so
    # the kept words and the dropped word are those of the exact frame value.
    value = 0
    for i in range(n):
        value = value * BASE + (frame_l[i] + frame_s[i] if same else frame_l[i] - frame_s[i])
    m, e = m_words, le + 1
    if m == 1 and value // BASE ** (n - 1) == 0:  # one word keeps the first position past a zero carry word
        n, e = n - 1, e - 1
    kept_value, rest = divmod(value, BASE ** (n - m))
    dropped = rest // BASE ** (n - m - 1) if n > m else 0
    kept = [(kept_value // BASE ** (m - 1 - i)) % BASE for i in range(m)]
    return round_next_word(sign, kept, e, m, kept[m - 1], dropped, mode)


def vp_exponent(x):
    _, words, exp = x
    return 4 * exp - (4 - len(str(words[0])))


def mid_round(x, mode, nf):
    if not x[1]:
        return x
    sign, words, exp = x
    words = list(words)
    k = nf + 4 * exp
    s = 0
    if k < 0:
        if mode not in (5, 6):
            return sign, [], 0
        s, k = -k, 0
    w, a = divmod(k, 4)
    if w >= len(words):
        return x
    t = words[w] // 10 ** (3 - a)
    v, d = divmod(t, 10)
    if a > 0:
        last = v % 10
    elif w > 0:
        last = words[w - 1] % 10
    else:
        last = 0
    if decide(mode, sign, d, last % 2 == 1):
        v += 1
    v *= 10 ** (4 - a)
    del words[w + 1:]
    if v < BASE:
        words[w] = v
        r = normalize(sign, words, exp)
    elif w > 0:
        words[w] = 0
        r = increment(sign, words, exp, w)
    else:
        r = (sign, [1], exp + 1)
    if s > 0 and r[1]:
        rs, rw, re = r
        re += s // 4
        for _ in range(s % 4):
            rw = [rw[0] * 10]
            if rw[0] >= BASE:
                rw = [rw[0] // BASE]
                re += 1
        r = (rs, rw, re)
    return r


def left_round(x, mode, n):
    if n <= 0 or not x[1]:
        return x
    return mid_round(x, mode, n - vp_exponent(x))


def long_division(a, b, qw, rw):
    """Quotient and remainder texts of the word-by-word division: trial digits
    from the divisor's leading words, ending where the quotient or the
    remainder record runs out of words."""
    aw, ea = a[1], a[2]; bw, eb = b[1], b[2]; pb = len(bw)
    r = [0] + aw + [0] * (rw - 1 - len(aw))
    rint = 0
    for w in r: rint = rint * BASE + w
    cint = 0
    b0 = bw[0]; b1 = bw[1] if pb > 1 else 0
    T1 = b0 * BASE + b1; T2 = T1 + 1 if pb > 2 else T1; F = b0 + 1 if pb > 1 else b0
    bint = 0
    for w in bw: bint = bint * BASE + w
    def rword(k):
        return (rint // BASE ** (rw - 1 - k)) % BASE if k < rw else 0
    j = 1
    while j < min(qw, rw - 1):
        if rword(j) == 0:
            j += 1; continue
        R = rword(j) * BASE + rword(j + 1)
        four = None
        if R == T1:
            four = True
            for k in range(2, pb):
                if rword(j + k) != bw[k]:
                    four = rword(j + k) > bw[k]; break
            q = 1
        elif R >= T2:
            four = True; q = R // T2
        else:
            four = False
        if four:
            if j + pb - 1 >= rw: break
            rint -= q * bint * BASE ** (rw - (j + pb))
            cint += q * BASE ** (qw - 1 - j)
        else:
            if j + 1 >= qw or j + pb >= rw: break
            q = R // F
            rint -= q * bint * BASE ** (rw - (j + 1 + pb))
            cint += q * BASE ** (qw - 1 - (j + 1))
        assert rint >= 0
    cw = [(cint // BASE ** (qw - 1 - i)) % BASE for i in range(qw)]
    rws = [(rint // BASE ** (rw - 1 - i)) % BASE for i in range(rw)]
    q = normalize(a[0] * b[0], cw, ea + 2 - eb)
    rem = normalize(a[0], rws, ea + 1)
    return rtext(q), rtext(rem)


def zero_text(sign):
    return "-0.0" if sign < 0 else " 0.0"


def random_number(rng, max_words, min_words=1):
    """Text and model of a finite number with min_words to max_words significant words."""
    nw = rng.randint(min_words, max_words)
    words = [rng.randrange(1, BASE)] + [rng.randrange(BASE) for _ in range(nw - 1)]
    if nw > 1 and words[-1] == 0:
        words[-1] = rng.randrange(1, BASE)
    if rng.random() < 0.3:  # runs of 9999 and 0 exercise carries and borrows
        for i in range(1, nw - 1):
            words[i] = rng.choice([0, 9999, words[i]])
    exp = rng.randint(-3, 4)
    sign = rng.choice([1, -1])
    x = (sign, words, exp)
    return str(to_decimal(x)), x


def main():
    rng = random.Random(20261217)
    rows = []
    for _ in range(400):
        mode = rng.randint(1, 7)
        m = rng.randint(1, 6)
        ta, a = random_number(rng, 5)
        tb, b = random_number(rng, 5)
        if rng.random() < 0.5:  # close exponents, so the frames overlap
            b = (b[0], b[1], a[2] - rng.randint(0, 2))
            tb = str(to_decimal(b))
        op = rng.choice([1, -1])
        n = rng.choice([0, 0, 0, rng.randint(1, 12)])
        r = left_round(addsub(a, b, op, m, mode), mode, n)
        with localcontext() as ctx:
            ctx.prec = 1000
            exact = Decimal(ta) + op * Decimal(tb)
        if n == 0 and len(a[1]) + len(b[1]) + abs(a[2] - b[2]) + 2 <= m:
            assert to_decimal(r) == exact
        res = rtext(r)
        rows.append("%s|%d|%d|%s|%s|%d|%s" % ("add" if op > 0 else "sub", mode, m, ta, tb, n, res))
    for _ in range(120):
        mode = rng.randint(1, 7)
        ta, a = random_number(rng, 6)
        tb, b = random_number(rng, 6)
        n = rng.choice([0, rng.randint(1, 30)])
        with localcontext() as ctx:
            ctx.prec = 1000
            exact = Decimal(ta) * Decimal(tb)
        r = left_round(from_decimal(exact), mode, n)
        if mode == 2 and n:
            with localcontext() as ctx:
                ctx.prec = n
                ctx.rounding = ROUND_DOWN
                assert to_decimal(r) == +exact
        rows.append("mul|%d|%d|%s|%s|%d|%s" % (mode, len(a[1]) + len(b[1]), ta, tb, n, rtext(r)))
    for _ in range(120):
        ta, a = random_number(rng, 6)
        tb, b = random_number(rng, 4)
        if b[1] == [1] and b[2] == 1:
            continue  # a divisor of magnitude one is a copy, rounded
        qw = rng.randint(2, 8)
        rw = max(qw + len(b[1]) + 2, len(a[1]) + 1)
        unit_exp = 4 * (a[2] + 2 - b[2] - qw)
        with localcontext() as ctx:
            ctx.prec = 1000
            da, db = Decimal(ta), Decimal(tb)
            q = (da / db).scaleb(-unit_exp).to_integral_value(rounding=ROUND_DOWN).scaleb(unit_exp)
            rem = da - q * db
        qt = etext(q) if q != 0 else zero_text(a[0] * b[0])
        rt = etext(rem) if rem != 0 else zero_text(a[0])
        assert long_division(a, b, qw, rw) == (qt, rt)
        rows.append("div|3|%d|%s|%s|%d|%s|%s" % (qw, ta, tb, rw, qt, rt))
    for _ in range(150):  # remainder records too small for every quotient word
        ta, a = random_number(rng, 6)
        tb, b = random_number(rng, 5)
        if b[1] == [1] and b[2] == 1:
            continue
        qw = rng.randint(1, 8)
        rw = rng.randint(len(a[1]) + 1, len(a[1]) + qw + len(b[1]) + 1)
        qt, rt = long_division(a, b, qw, rw)
        rows.append("div|3|%d|%s|%s|%d|%s|%s" % (qw, ta, tb, rw, qt, rt))
    for i in range(80):
        ta, a = random_number(rng, 4)
        ta = ta.lstrip("-")
        if i % 3 == 0:  # far exponents
            ta = str(Decimal(ta).scaleb(rng.randint(-400000000, 400000000)))
        words = rng.randint(4, 12)
        n = rng.randint(1, 4 * words - 14)
        mpmath.mp.dps = 200
        root = mpmath.sqrt(mpmath.mpf(ta))
        with localcontext() as ctx:
            ctx.prec = 200
            exact = Decimal(mpmath.nstr(root, 190, strip_zeros=False))
        digits = exact.normalize().as_tuple().digits
        nxt = digits[n] if len(digits) > n else 0
        rest = digits[n + 1:n + 40] if len(digits) > n + 1 else ()
        if nxt in (4, 5) and all(dd == (9 if nxt == 4 else 0) for dd in rest):
            continue  # too close to the rounding boundary for an iterated root
        with localcontext() as ctx:
            ctx.prec = n
            ctx.rounding = ROUND_HALF_UP
            r = +exact
        rows.append("sqrt|3|%d|%s|%d|%s" % (words, ta, n, etext(r)))
    for _ in range(150):
        mode = rng.randint(1, 7)
        tx, x = random_number(rng, 4)
        nf = rng.randint(-10, 14)
        r = mid_round(x, mode, nf)
        if mode == 2:
            with localcontext() as ctx:
                ctx.prec = 1000
                want = Decimal(tx).quantize(Decimal(1).scaleb(-nf), rounding=ROUND_DOWN) if nf > -8 else None
            if want is not None:
                assert to_decimal(r) == want
        rows.append("mid|%d|30|%s|%d|%s" % (mode, tx, nf, rtext(r)))
    for _ in range(150):
        mode = rng.choice([2, 3])
        words = rng.randint(1, 4)
        ip = "".join(rng.choice("0123456789") for _ in range(rng.randint(0, 12)))
        fp = "".join(rng.choice("0123456789") for _ in range(rng.randint(0, 12)))
        ex = rng.choice(["", "e%d" % rng.randint(-20, 20), "E+%d" % rng.randint(0, 9)])
        sign = rng.choice(["", "-", "+"])
        text = sign + ip + ("." + fp if fp or rng.random() < 0.5 else "") + ex
        s = -1 if sign == "-" else 1
        e = int(ex[1:]) if ex else 0
        h = len(ip) + e
        pad = (-h) % 4
        cap = 4 * words - pad
        digits = ip + fp
        kept, cut = digits[:cap], digits[cap:]
        with localcontext() as ctx:
            ctx.prec = 1000
            v = Decimal(int(kept)) if kept else Decimal(0)
            v = v.scaleb(h - len(kept))
            if cut and mode == 3 and cut[0] >= "5":
                v += Decimal(1).scaleb(h - len(kept))
            v = s * v
        res = etext(v) if v != 0 else zero_text(s)
        rows.append("parse|%d|%d|%s|%s" % (mode, words, text, res))
    for _ in range(60):
        tx, x = random_number(rng, 5)
        d = to_decimal(x)
        with localcontext() as ctx:
            ctx.prec = 100000
            t = "{:f}".format(d.normalize())
        if "." in t:
            t = t.rstrip("0").rstrip(".")
        rows.append("fixed|3|30|%s|%s" % (tx, t if t.startswith("-") else " " + t))
    # Long operands, past the lengths where products and quotients change method.
    for words in (40, 150, 700, 2100):
        ta, a = random_number(rng, words, words)
        tb, b = random_number(rng, words + 7, words - 3)
        mode = rng.randint(1, 7)
        with localcontext() as ctx:
            ctx.prec = 100000
            exact = Decimal(ta) * Decimal(tb)
            n = rng.choice([0, 4 * words])
            r = left_round(from_decimal(exact), mode, n)
        rows.append("mul|%d|%d|%s|%s|%d|%s" % (mode, len(a[1]) + len(b[1]), ta, tb, n, rtext(r)))
    for words in (30, 120, 600, 1500):
        ta, a = random_number(rng, 2 * words, 2 * words)
        tb, b = random_number(rng, words, words // 2)
        qw = words + rng.randint(0, words)
        rw = qw + len(b[1]) + len(a[1]) + 2
        with localcontext() as ctx:
            ctx.prec = 100000
            unit_exp = 4 * (a[2] + 2 - b[2] - qw)
            da, db = Decimal(ta), Decimal(tb)
            q = (da / db).scaleb(-unit_exp).to_integral_value(rounding=ROUND_DOWN).scaleb(unit_exp)
            rem = da - q * db
        rows.append("div|3|%d|%s|%s|%d|%s|%s" % (qw, ta, tb, rw, etext(q), etext(rem)))
    for words in (20, 90, 400):
        for op in (1, -1):
            ta, a = random_number(rng, words, words // 2)
            tb, b = random_number(rng, words, words // 2)
            b = (b[0], b[1], a[2] - rng.randint(0, 3))
            tb = str(to_decimal(b))
            mode = rng.randint(1, 7)
            m = rng.randint(words // 2, words + 4)
            r = addsub(a, b, op, m, mode)
            rows.append("%s|%d|%d|%s|%s|0|%s" % ("add" if op > 0 else "sub", mode, m, ta, tb, rtext(r)))
    for words in (60, 300):
        ta, a = random_number(rng, words // 2, words // 4)
        ta = ta.lstrip("-")
        n = 4 * words - 20
        mpmath.mp.dps = 4 * words + 60
        with localcontext() as ctx:
            ctx.prec = 4 * words + 50
            exact = Decimal(mpmath.nstr(mpmath.sqrt(mpmath.mpf(ta)), 4 * words + 40, strip_zeros=False))
            ctx.prec = n
            ctx.rounding = ROUND_HALF_UP
            r = +exact
        rows.append("sqrt|3|%d|%s|%d|%s" % (words, ta, n, etext(r)))
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "exports_cases.txt")
    with open(path, "w") as f:
        f.write("# Made by gen_exports_cases.py; see there for the row formats.\n")
        f.write("\n".join(rows) + "\n")


if __name__ == "__main__":
    main()
