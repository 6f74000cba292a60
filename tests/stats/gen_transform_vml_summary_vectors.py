#!/usr/bin/python3
"""Writes data/transform_vml_summary_vectors.txt: numpy/scipy values for
transform_vml_summary_exports_test.cpp (transforms, vector math, convolution and
correlation, and weighted summary statistics over two blocks).

Each line is a name, a count and the values (repr of doubles); complex
values are interleaved (re, im). Matrices are column-major.

Run with Debian's interpreter: /usr/bin/python3 gen_transform_vml_summary_vectors.py
"""
import os

import numpy as np
from scipy import special, stats

rng = np.random.default_rng(6)
lines = []


def put(name, values):
    v = np.asarray(values)
    if np.iscomplexobj(v):
        v = np.column_stack([v.real.ravel(), v.imag.ravel()]).ravel()
    v = [float(t) for t in np.ravel(v)]
    lines.append(name + " " + str(len(v)) + " " + " ".join(repr(t) for t in v))


def cplx(n, scale=1.0):
    return scale * (rng.uniform(-1, 1, n) + 1j * rng.uniform(-1, 1, n))


# ---- transforms ------------------------------------------------------------
# Real 1-D of length 8 over two pages; full spectra of each page.
r8 = rng.uniform(-1, 1, (2, 8))
put("fft.r8.in", r8)
put("fft.r8.out", np.fft.fft(r8, axis=1))
# Real 2-D of lengths 4 x 6, row-major input; full 4 x 6 spectrum column-major.
r46 = rng.uniform(-1, 1, (4, 6))
put("fft.r46.in", r46)
put("fft.r46.out", np.fft.fft2(r46).T)
# Complex 2-D of lengths 4 x 3 read from a 4-row matrix (column-major).
c43 = cplx(12).reshape(4, 3)
put("fft.c43.in", c43.T)
put("fft.c43.out", np.fft.fft2(c43).T)

# Real 3-D of lengths 2 x 3 x 5, row-major in and out (last index fastest).
r235 = rng.uniform(-1, 1, (2, 3, 5))
put("fft.r235.in", r235)
put("fft.r235.out", np.fft.fftn(r235))

# ---- vector math -----------------------------------------------------------
a = np.array([0.3, -0.7, 0.55])
b = np.array([0.9, 1.7, -2.5])
pos = np.array([0.25, 1.5, 3.75])
unit = np.array([0.05, 0.5, 0.975])
real_unary = {
    "Acos": (a, np.arccos), "Asin": (a, np.arcsin), "Atan": (b, np.arctan),
    "Acosh": (pos + 1, np.arccosh), "Asinh": (b, np.arcsinh), "Atanh": (a, np.arctanh),
    "Cos": (b, np.cos), "Cosh": (b, np.cosh), "Exp": (b, np.exp), "Ln": (pos, np.log),
    "Log10": (pos, np.log10), "Sin": (b, np.sin), "Sinh": (b, np.sinh), "Sqrt": (pos, np.sqrt),
    "Tan": (b, np.tan), "Tanh": (b, np.tanh), "Abs": (b, np.abs), "Cbrt": (b, np.cbrt),
    "CdfNorm": (b, special.ndtr), "CdfNormInv": (unit, special.ndtri), "Erf": (b, special.erf),
    "ErfInv": (a, special.erfinv), "Erfc": (b, special.erfc), "ErfcInv": (unit * 2, special.erfcinv),
    "Expm1": (a * 1e-3, np.expm1), "Inv": (b, lambda t: 1 / t), "InvCbrt": (b, lambda t: 1 / np.cbrt(t)),
    "InvSqrt": (pos, lambda t: 1 / np.sqrt(t)), "LGamma": (b, lambda t: special.gammaln(t)),
    "Log1p": (a * 1e-3, np.log1p), "Pow2o3": (b, lambda t: np.cbrt(t) ** 2),
    "Pow3o2": (pos, lambda t: t ** 1.5), "Sqr": (b, np.square), "TGamma": (b, special.gamma),
}
for name, (x, f) in real_unary.items():
    put("vml.d." + name + ".x", x)
    put("vml.d." + name + ".y", f(x))
real_binary = {
    "Add": np.add, "Sub": np.subtract, "Mul": np.multiply, "Div": np.divide,
    "Atan2": np.arctan2, "Hypot": np.hypot,
}
for name, f in real_binary.items():
    put("vml.d." + name + ".y", f(a, b))
put("vml.d.Pow.y", np.power(pos, b))

za = cplx(3)
zb = cplx(3, 2.0)
put("vml.z.a", za)
put("vml.z.b", zb)
complex_unary = {
    "Acos": np.arccos, "Acosh": np.arccosh, "Asin": np.arcsin, "Asinh": np.arcsinh,
    "Atan": np.arctan, "Atanh": np.arctanh, "Cos": np.cos, "Cosh": np.cosh, "Exp": np.exp,
    "Ln": np.log, "Log10": np.log10, "Sin": np.sin, "Sinh": np.sinh, "Sqrt": np.sqrt,
    "Tan": np.tan, "Tanh": np.tanh, "Conj": np.conj,
}
for name, f in complex_unary.items():
    put("vml.z." + name + ".y", f(za))
put("vml.z.Abs.y", np.abs(za))
put("vml.z.Arg.y", np.angle(za))
for name, f in {"Add": np.add, "Sub": np.subtract, "Mul": np.multiply, "Div": np.divide,
                "Pow": np.power}.items():
    put("vml.z." + name + ".y", f(za, zb))
put("vml.z.MulByConj.y", za * np.conj(zb))
zexp = 0.75 - 0.5j
put("vml.z.Powx.e", [zexp])
put("vml.z.Powx.y", za ** zexp)

# ---- convolution and correlation -------------------------------------------
cx = rng.uniform(-1, 1, 3)
cy = rng.uniform(-1, 1, 4)
put("conv.d.x", cx)
put("conv.d.y", cy)
put("conv.d.conv", np.convolve(cx, cy))
# z[k] = sum_i x[i] y[i + k - (nx - 1)], lag -(nx - 1) first, nothing conjugated.
put("conv.d.corr", np.correlate(cy, cx, "full"))
zx = cplx(3)
zy = cplx(4)
put("conv.z.x", zx)
put("conv.z.y", zy)
put("conv.z.conv", np.convolve(zx, zy))
put("conv.z.corr", np.array([sum(zx[i] * zy[i + k - 2] for i in range(3) if 0 <= i + k - 2 < 4)
                             for k in range(6)]))

# ---- weighted summary statistics over two blocks ---------------------------
n, p = 9, 3
x = rng.normal(0.0, 1.0, (n, p)) * np.array([1.0, 4.0, 0.5]) + np.array([2.0, -1.0, 10.0])
w = rng.uniform(0.5, 2.0, n)
put("sum.x", x.T)
put("sum.w", w)


def packed(c):
    return [c[i, j] for j in range(p) for i in range(j + 1)]


def weighted(w):
    W, W2 = w.sum(), (w * w).sum()
    m = (w[:, None] * x).sum(0) / W
    d = x - m
    cov = (w[:, None, None] * d[:, :, None] * d[:, None, :]).sum(0) / (W - W2 / W)
    return m, cov


# Weighted: mean, unbiased 2nd central moment, covariance and correlation.
m, cov = weighted(w)
cor = cov / np.sqrt(np.outer(np.diag(cov), np.diag(cov)))
put("sum.w.mean", m)
put("sum.w.central2", np.diag(cov))
put("sum.w.cov", packed(cov))
put("sum.w.cor", packed(cor))
# Unweighted, from scipy and numpy directly.
put("sum.u.central2", np.var(x, axis=0, ddof=1))
put("sum.u.cov", packed(np.cov(x, rowvar=False)))
put("sum.u.skewness", stats.skew(x, axis=0, bias=True))
put("sum.u.kurtosis", stats.kurtosis(x, axis=0, bias=True))
put("sum.u.variation", np.std(x, axis=0, ddof=1) / x.mean(0))
put("sum.u.mad", np.median(np.abs(x - np.median(x, axis=0)), axis=0))
put("sum.u.meanad", np.mean(np.abs(x - x.mean(0)), axis=0))
# Partial covariance of the variables marked +1 given those marked -1.
idx = np.array([1, 1, -1])
S = np.cov(x, rowvar=False)
y, z = idx == 1, idx == -1
pc = S[np.ix_(y, y)] - S[np.ix_(y, z)] @ np.linalg.solve(S[np.ix_(z, z)], S[np.ix_(z, y)])
put("sum.partial.idx", idx)
put("sum.partial.cov", [pc[0, 0], pc[0, 1], pc[1, 1]])
put("sum.partial.cor", [1.0, pc[0, 1] / np.sqrt(pc[0, 0] * pc[1, 1]), 1.0])
# Pooled covariance over two groups, with each group's means and covariance.
groups = np.array([0, 1, 0, 1, 1, 0, 0, 1, 0])
gcov = [np.cov(x[groups == g], rowvar=False) for g in (0, 1)]
pooled = sum((np.sum(groups == g) - 1) * gcov[g] for g in (0, 1)) / (n - 2)
put("sum.pooled.groups", groups)
put("sum.pooled.means", x.mean(0))
put("sum.pooled.cov", packed(pooled))
put("sum.group.means", np.concatenate([x[groups == g].mean(0) for g in (0, 1)]))
put("sum.group.cov", np.concatenate([packed(c) for c in gcov]))
put("sum.orders", [0.1, 0.5, 0.9])
put("sum.quantiles", np.quantile(x, [0.1, 0.5, 0.9], axis=0).T)
put("sum.orderstats", np.sort(x, axis=0).T)

path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "transform_vml_summary_vectors.txt")
with open(path, "w") as f:
    f.write("\n".join(lines) + "\n")
