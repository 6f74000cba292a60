#!/usr/bin/python3
"""Reference values of the vector-math functions from mpmath at 50 digits
(more where an argument near 1 must keep its last bits), rounded to double.

Each line: variant (d or z), function, then the arguments and the expected
result as hexadecimal doubles (complex numbers as two doubles, real part
first). Run: /usr/bin/python3 gen_vml_vectors.py > data/vml_vectors.txt
"""
import mpmath as mp

mp.mp.dps = 50
INF = float("inf")


def d(v):
    """Nearest double of an mpf (overflow to infinity)."""
    v = mp.mpf(v)
    if mp.isinf(v):
        return float(v)
    if abs(v) > mp.mpf("1.7976931348623158e308") * (1 + mp.mpf(2) ** -54):
        return INF if v > 0 else -INF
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
TINY = [1e-10, -3e-200, 2.5e-308, 5e-324]
HUGE = [1e10, -7.5e15, 1e100, 1e300]

unary = {
    "Acos": (mp.acos, [0.5, -0.75, 0.999, -1e-8, 1e-300, 1.0, -1.0]),
    "Acosh": (mp.acosh, [1.0, 1.5, 10.0, 1e10, 1e300, 1.0000001]),
    "Asin": (mp.asin, [0.5, -0.75, 0.999, 1e-8, 1e-300, 1.0]),
    "Asinh": (mp.asinh, ORD + TINY + HUGE),
    "Atan": (mp.atan, ORD + TINY + HUGE),
    "Atanh": (mp.atanh, [0.5, -0.75, 0.999, 1e-8, 1e-300, -0.1]),
    "Cbrt": (cbrt, ORD + TINY + HUGE + [27.0, -8.0]),
    "CdfNorm": (cdf, ORD + TINY + [-5.0, -10.0, -20.0, -37.5, 5.0, 8.0, 0.6, -0.7, 5.7, -6.0]),
    "CdfNormInv": (cdf_inv, [0.5, 0.3, 0.9, 0.01, 0.975, 1e-5, 1e-20, 1e-100, 1e-300, 0.075, 0.925, 0.9999]),
    "Cos": (mp.cos, ORD + TINY + [1e5, 100.0, -1e10]),
    "Cosh": (mp.cosh, ORD + TINY + [20.0, -700.0, 710.0]),
    "Erf": (mp.erf, ORD + TINY + [4.0, -5.5, 6.0, 0.84]),
    "ErfInv": (mp.erfinv, [0.5, -0.3, 0.9, 0.99, -0.999999, 1e-10, 1e-300, 0.0625]),
    "Erfc": (mp.erfc, ORD + TINY + [4.0, 10.0, 26.0, -5.0, 0.84]),
    "ErfcInv": (erfc_inv, [0.5, 1.3, 0.1, 1e-5, 1e-20, 1e-100, 1.9, 1.999999, 1.0]),
    "Exp": (mp.exp, ORD + TINY + [100.0, -100.0, 700.0, -700.0, 709.7]),
    "Expm1": (mp.expm1, ORD + TINY + [30.0, -40.0, 1e-5, 700.0]),
    "Inv": (lambda x: 1 / mp.mpf(x), ORD + TINY[:3] + HUGE),
    "InvCbrt": (lambda x: 1 / cbrt(x), ORD + TINY + HUGE),
    "InvSqrt": (lambda x: 1 / mp.sqrt(x), [0.5, 2.0, 3.0, 10.5, 1e-10, 3e-200, 5e-324, 1e300, 7.0]),
    "LGamma": (lgamma, [0.5, 3.7, -2.6, 10.5, 0.1, 1e-3, 1e-10, 100.0, 1e10, 1e300, -0.5, 30.0, 3.0]),
    "Ln": (mp.log, [0.5, 2.0, 3.7, 10.5, 0.1, 1e-10, 3e-200, 5e-324, 1e300, 1.0000001, 0.999]),
    "Log10": (mp.log10, [0.5, 2.0, 3.7, 10.5, 0.1, 1e-10, 3e-200, 5e-324, 1e300, 1000.0]),
    "Log1p": (mp.log1p, [0.5, 0.75, -0.3, 1.25, 2.0, 3.7, 10.5, 0.1, 1e-3, 1e-10, -3e-200, 5e-324, 1e300, -0.999]),
    "Pow2o3": (lambda x: cbrt(x) ** 2, ORD + TINY + HUGE),
    "Pow3o2": (lambda x: mp.mpf(x) ** 1.5, [0.5, 0.75, 1.25, 2.0, 3.7, 10.5, 0.1, 1e-3, 1e-10, 3e-200, 1e10, 1e200]),
    "Sin": (mp.sin, ORD + TINY + [1e5, 100.0, -1e10, 3.0]),
    "Sinh": (mp.sinh, ORD + TINY + [20.0, -700.0, 710.0]),
    "Sqrt": (mp.sqrt, [0.5, 2.0, 3.0, 1e-10, 3e-200, 5e-324, 1e300]),
    "Tan": (mp.tan, ORD + TINY + [1e5, 100.0, 1.5]),
    "Tanh": (mp.tanh, ORD + TINY + [20.0, -30.0]),
    "TGamma": (mp.gamma, [0.5, 3.7, -2.6, 10.5, 0.1, 1e-3, 1e-10, 100.0, 170.5, -0.5, -10.5, 3.0, 30.0]),
}

binary = {
    "Pow": (lambda a, b: mp.mpf(a) ** b,
            [(2.0, 0.5), (0.5, 3.3), (10.0, -20.0), (1.0001, 1e5), (3.0, 200.5), (-2.0, 3.0), (7.5, 1e-10),
             (1e-300, 0.5), (0.1, 7.0)]),
    "Atan2": (mp.atan2, [(1.0, 1.0), (-1.0, 0.5), (1e-300, 1e300), (3.0, -4.0), (-2.0, -7.0), (1e10, 1e-10)]),
    "Hypot": (mp.hypot, [(3.0, 4.0), (1e300, 1e300), (1e-300, 3e-300), (-2.5, 1e-20), (0.1, 0.2)]),
    "Div": (lambda a, b: mp.mpf(a) / b, [(1.0, 3.0), (-2.0, 7.0), (1e300, 1e-5)]),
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

out = []
for name, (fn, args) in unary.items():
    for x in args:
        v = fn(mp.mpf(x))
        assert not isinstance(v, mp.mpc), (name, x)
        out.append(f"d {name} {h(x)} {h(d(v))}")
for name, (fn, args) in binary.items():
    for a, b in args:
        out.append(f"d {name} {h(a)} {h(b)} {h(d(fn(mp.mpf(a), mp.mpf(b))))}")
for name, fn in cplx.items():
    for re, im in ZARGS:
        v = fn(mp.mpc(re, im))
        out.append(f"z {name} {h(re)} {h(im)} {h(d(v.real))} {h(d(v.imag))}")
for name, fn in ZBIN.items():
    for (ar, ai), (br, bi) in ZBARGS:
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
