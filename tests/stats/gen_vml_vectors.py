#!/usr/bin/python3
"""Reference values of the vector-math functions from mpmath at 50 digits
(more where an argument near 1 must keep its last bits), rounded to double.

Each line: variant (d or z), function, then the arguments and the expected
result as hexadecimal doubles (complex numbers as two doubles, real part
first). Run: /usr/bin/python3 gen_vml_vectors.py > data/vml_vectors.txt
"""
import math

import mpmath as mp

mp.mp.dps = 50
INF = float("inf")


def d(v):
    """Nearest double of an mpf (overflow to infinity, subnormals rounded once)."""
    v = mp.mpf(v)
    if mp.isinf(v):
        return float(v)
    if abs(v) > mp.mpf("1.7976931348623158e308") * (1 + mp.mpf(2) ** -54):
        return INF if v > 0 else -INF
    if abs(v) < mp.mpf(2) ** -1022:
        return math.copysign(float(mp.nint(v * mp.mpf(2) ** 1074)) * 2.0 ** -1074, v)
    return float(v)


def h(x):
    return float(x).hex()


def cdf(x):
    return mp.erfc(-mp.mpf(x) / mp.sqrt(2)) / 2


def cdf_inv(p):
    with mp.workdps(400):
        return mp.sqrt(2) * mp.erfinv(2 * mp.mpf(p) - 1)


def erfc_inv(x):
    with mp.workdps(400):
        return mp.erfinv(1 - mp.mpf(x))


def lgamma(x):
    return mp.log(abs(mp.gamma(x)))


def cbrt(x):
    x = mp.mpf(x)
    return mp.sign(x) * mp.cbrt(abs(x))


ORD = [0.5, 0.75, -0.3, 1.25, 2.0, 3.7, -2.6, 10.5, 0.1, 1e-3]
# The edges of the double range.
MAX = 1.7976931348623157e308  # largest finite
MINN = 2.2250738585072014e-308  # smallest normal
SUB = 5e-324  # smallest subnormal
BELOW1 = 1 - 2.0 ** -53
ABOVE1 = 1 + 2.0 ** -52
TINY = [1e-10, -3e-200, 2.5e-308, 5e-324]
HUGE = [1e10, -7.5e15, 1e100, 1e300]

unary = {
    "Acos": (mp.acos, [0.5, -0.75, 0.999, -1e-8, 1e-300, 1.0, -1.0] + [-0.0, BELOW1, -BELOW1, SUB]),
    "Acosh": (mp.acosh, [1.0, 1.5, 10.0, 1e10, 1e300, 1.0000001] + [MAX, ABOVE1, 1e155, 2.0 ** 511, 2.0 ** 512, 2.0 ** 600]),
    "Asin": (mp.asin, [0.5, -0.75, 0.999, 1e-8, 1e-300, 1.0] + [-0.0, BELOW1, -BELOW1, SUB, -SUB]),
    "Asinh": (mp.asinh, ORD + TINY + HUGE + [MAX, -MAX, -0.0, SUB, 2.0 ** 511, 2.0 ** 512, -(2.0 ** 513)]),
    "Atan": (mp.atan, ORD + TINY + HUGE + [MAX, -MAX, -0.0, SUB, -SUB]),
    "Atanh": (mp.atanh, [0.5, -0.75, 0.999, 1e-8, 1e-300, -0.1] + [-0.0, BELOW1, -BELOW1, SUB]),
    "Cbrt": (cbrt, ORD + TINY + HUGE + [27.0, -8.0] + [MAX, -MAX, -0.0, SUB, MINN]),
    "CdfNorm": (cdf, ORD + TINY + [-5.0, -10.0, -20.0, -37.5, 5.0, 8.0, 0.6, -0.7, 5.7, -6.0] + [-0.0, -37.5, -38.4, -37.0, -26.5, 8.3, 38.0]),
    "CdfNormInv": (cdf_inv, [0.5, 0.3, 0.9, 0.01, 0.975, 1e-5, 1e-20, 1e-100, 1e-300, 0.075, 0.925, 0.9999] + [SUB, MINN, BELOW1, 1 - 2.0 ** -40, 0.02425, 0.97575, 0.5 + 2.0 ** -53]),
    "Cos": (mp.cos, ORD + TINY + [1e5, 100.0, -1e10] + [MAX, -0.0, SUB, 1e22]),
    "Cosh": (mp.cosh, ORD + TINY + [20.0, -700.0, 710.0] + [710.4758600739439, -710.4758600739439, 709.9, -0.0, SUB, 709.1, 709.5, 710.0,
                                                            710.475860073944]),
    "Erf": (mp.erf, ORD + TINY + [4.0, -5.5, 6.0, 0.84] + [-0.0, SUB, -SUB, MINN, 1e-300, MAX, -MAX]),
    "ErfInv": (mp.erfinv, [0.5, -0.3, 0.9, 0.99, -0.999999, 1e-10, 1e-300, 0.0625] + [-0.0, SUB, -SUB, BELOW1, -BELOW1, 1 - 2.0 ** -30]),
    "Erfc": (mp.erfc, ORD + TINY + [4.0, 10.0, 26.0, -5.0, 0.84] + [-0.0, 26.5, 26.55, 27.2, 27.25, -MAX, 1e5]),
    "ErfcInv": (erfc_inv, [0.5, 1.3, 0.1, 1e-5, 1e-20, 1e-100, 1.9, 1.999999, 1.0] + [SUB, MINN, 2 - 2.0 ** -52, 1e-310, 2.0 ** -53]),
    "Exp": (mp.exp, ORD + TINY + [100.0, -100.0, 700.0, -700.0, 709.7] + [709.782712893384, 709.78271114955, 709.7827, -708.39, -708.4, -745.13, -740.0, -0.0, SUB,
                                                                    709.7827128933841, -745.14]),
    "Expm1": (mp.expm1, ORD + TINY + [30.0, -40.0, 1e-5, 700.0] + [709.782712893384, 709.78271114955, -0.0, SUB, -SUB, -745.0,
                                                                  709.7827128933841]),
    "Inv": (lambda x: 1 / mp.mpf(x), ORD + TINY[:3] + HUGE + [MAX, -MAX, MINN, 1e-308, 5.6e-309]),
    "InvCbrt": (lambda x: 1 / cbrt(x), ORD + TINY + HUGE + [MAX, SUB, -SUB, MINN]),
    "InvSqrt": (lambda x: 1 / mp.sqrt(x), [0.5, 2.0, 3.0, 10.5, 1e-10, 3e-200, 5e-324, 1e300, 7.0] + [MAX, MINN, 2.0 ** -1070]),
    "LGamma": (lgamma, [0.5, 3.7, -2.6, 10.5, 0.1, 1e-3, 1e-10, 100.0, 1e10, 1e300, -0.5, 30.0, 3.0] + [1e305, 2.5e305, SUB, MINN, 171.6243769563027, -0.5 + 2.0 ** -40]),
    "Ln": (mp.log, [0.5, 2.0, 3.7, 10.5, 0.1, 1e-10, 3e-200, 5e-324, 1e300, 1.0000001, 0.999] + [MAX, MINN, BELOW1, ABOVE1]),
    "Log10": (mp.log10, [0.5, 2.0, 3.7, 10.5, 0.1, 1e-10, 3e-200, 5e-324, 1e300, 1000.0] + [MAX, MINN, BELOW1, ABOVE1]),
    "Log1p": (mp.log1p, [0.5, 0.75, -0.3, 1.25, 2.0, 3.7, 10.5, 0.1, 1e-3, 1e-10, -3e-200, 5e-324, 1e300, -0.999] + [1e307, 1e308, MAX, -0.0, SUB, -SUB, -BELOW1, 2.0 ** -60]),
    "Pow2o3": (lambda x: cbrt(x) ** 2, ORD + TINY + HUGE + [MAX, -MAX, SUB, -0.0]),
    "Pow3o2": (lambda x: mp.mpf(x) ** 1.5, [0.5, 0.75, 1.25, 2.0, 3.7, 10.5, 0.1, 1e-3, 1e-10, 3e-200, 1e10, 1e200] + [4.4e205, 4.5e205, 1e-215, 1e-300, SUB, MINN]),
    "Sin": (mp.sin, ORD + TINY + [1e5, 100.0, -1e10, 3.0] + [MAX, -0.0, SUB, -SUB, 1e22]),
    "Sinh": (mp.sinh, ORD + TINY + [20.0, -700.0, 710.0] + [710.4758600739439, -710.4758600739439, 709.9, -0.0, SUB, -SUB, 709.1, -709.5, 710.0]),
    "Sqr": (lambda x: mp.mpf(x) ** 2, ORD + [1.3407807929942596e154, 1.35e154, 1e-160, -1e-160, 1e-170, MAX]),
    "Sqrt": (mp.sqrt, [0.5, 2.0, 3.0, 1e-10, 3e-200, 5e-324, 1e300] + [MAX, MINN, -0.0]),
    "Tan": (mp.tan, ORD + TINY + [1e5, 100.0, 1.5] + [MAX, -0.0, SUB, -SUB, 1e22]),
    "Tanh": (mp.tanh, ORD + TINY + [20.0, -30.0] + [-0.0, SUB, -SUB, MAX, 19.0625]),
    "TGamma": (mp.gamma, [0.5, 3.7, -2.6, 10.5, 0.1, 1e-3, 1e-10, 100.0, 170.5, -0.5, -10.5, 3.0, 30.0] + [171.6243769563027, 171.62437695630274, 171.5, 171.0, 1e-308, -1e-308, -184.5, -177.5, -170.5]),
}

binary = {
    "Pow": (lambda a, b: mp.mpf(a) ** b,
            [(2.0, 0.5), (0.5, 3.3), (10.0, -20.0), (1.0001, 1e5), (3.0, 200.5), (-2.0, 3.0), (7.5, 1e-10),
             (1e-300, 0.5), (0.1, 7.0), (MAX, 1.0), (MAX, 0.5), (2.0, 1023.9999999), (2.0, 1024 - 2.0 ** -42),
             (2.0, -1074.0), (2.0, -1022.5), (0.5, 1074.0), (10.0, 308.25), (MINN, 0.5), (SUB, 0.5), (2.0, 1024.0),
             (2.0, -1075.0),
             (1e-300, 1.07), (-MAX, 1.0), (MAX, -1.0)]),
    "Atan2": (mp.atan2, [(1.0, 1.0), (-1.0, 0.5), (1e-300, 1e300), (3.0, -4.0), (-2.0, -7.0), (1e10, 1e-10),
                         (SUB, MAX), (MAX, SUB), (SUB, -1.0)]),
    "Hypot": (mp.hypot, [(3.0, 4.0), (1e300, 1e300), (1e-300, 3e-300), (-2.5, 1e-20), (0.1, 0.2), (MAX, 1.0),
                         (1.2e308, 5e307), (SUB, SUB), (MINN, -SUB)]),
    "Div": (lambda a, b: mp.mpf(a) / b, [(1.0, 3.0), (-2.0, 7.0), (1e300, 1e-5), (1e-300, 1e300), (1e-300, 1e10),
                                         (MAX, 0.5), (MAX, 2.0), (SUB, 2.0)]),
    "Mul": (lambda a, b: mp.mpf(a) * b, [(1e-160, 1e-160), (1e-160, -3e-160), (MAX, 0.5), (1e154, 1e154),
                                         (MINN, 0.5), (SUB, 0.5)]),
}

cplx = {
    "Exp": mp.exp, "Ln": mp.log, "Sqrt": mp.sqrt, "Sin": mp.sin, "Cos": mp.cos, "Tan": mp.tan,
    "Sinh": mp.sinh, "Cosh": mp.cosh, "Tanh": mp.tanh, "Asin": mp.asin, "Acos": mp.acos, "Atan": mp.atan,
    "Asinh": mp.asinh, "Acosh": mp.acosh, "Atanh": mp.atanh, "Log10": mp.log10,
}
ZARGS = [(0.5, 0.25), (-1.5, 2.0), (3.0, -0.7), (-0.3, -0.4), (10.0, 1.0)]
ZBIN = {
    "Pow": lambda a, b: a ** b,
    "Div": lambda a, b: a / b,
    "Mul": lambda a, b: a * b,
}
ZBARGS = [((0.5, 0.25), (2.0, 0.5)), ((-1.5, 2.0), (0.3, -1.2)), ((3.0, -0.7), (1e-5, 2.0)),
          ((1e300, 1e300), (1e300, -1e299))]

# mpmath has no signed zero: a zero result of a zero argument takes its sign,
# except where the function is even there.
EVEN_AT_ZERO = {"Pow2o3"}

out = []
for name, (fn, args) in unary.items():
    for x in args:
        v = fn(mp.mpf(x))
        assert not isinstance(v, mp.mpc), (name, x)
        r = d(v)
        if x == 0 and r == 0 and name not in EVEN_AT_ZERO:
            r = math.copysign(0.0, x)
        out.append(f"d {name} {h(x)} {h(r)}")
for name, (fn, args) in binary.items():
    for a, b in args:
        out.append(f"d {name} {h(a)} {h(b)} {h(d(fn(mp.mpf(a), mp.mpf(b))))}")
for name, fn in cplx.items():
    for re, im in ZARGS:
        v = fn(mp.mpc(re, im))
        out.append(f"z {name} {h(re)} {h(im)} {h(d(v.real))} {h(d(v.imag))}")
# Bases far from 1, where exp(b log a) in doubles loses most digits.
ZPOW = [((1e100, 1e100), (2.0, 0.0)), ((-3e150, 4e150), (2.0, 0.0)), ((1e-120, -2e-120), (2.0, 0.0)),
        ((1e100, 1e100), (0.5, 0.25)), ((-3e150, 4e150), (1.5, -0.5)), ((1e-120, -2e-120), (-2.5, 0.1)),
        ((0.6, 0.8), (1000.0, 0.0)), ((1.5, -2.0), (-3.0, 0.0)), ((0.9, 0.3), (7.0, 0.0)), ((-2.0, 0.0), (0.5, 0.0)),
        ((3.0, 4.0), (0.0, 0.0)), ((1e300, -1e300), (1.0, 0.0)), ((1e-300, 1e-300), (-1.0, 0.0))]
for name, fn in ZBIN.items():
    for (ar, ai), (br, bi) in ZBARGS + (ZPOW if name == "Pow" else []):
        if name == "Pow" and abs(ar) > 1e10:
            continue
        v = fn(mp.mpc(ar, ai), mp.mpc(br, bi))
        out.append(f"z {name} {h(ar)} {h(ai)} {h(br)} {h(bi)} {h(d(v.real))} {h(d(v.imag))}")
for re, im in ZARGS + [(1e300, 1e300), (3e-310, -4e-310)]:
    out.append(f"z Abs {h(re)} {h(im)} {h(d(mp.hypot(re, im)))}")
    out.append(f"z Arg {h(re)} {h(im)} {h(d(mp.atan2(im, re)))}")
for x in ORD + [1e5]:
    out.append(f"z CIS {h(x)} {h(d(mp.cos(x)))} {h(d(mp.sin(x)))}")
print("\n".join(out))
