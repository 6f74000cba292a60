#!/usr/bin/python3
"""Writes data/summary_vectors.txt: summary statistics of fixed data sets from
numpy and scipy, for summary_oracle_test.cpp.

Each line is a name and its values (repr of doubles). Data are column-major
(variable k's n observations together). Matrices are packed upper triangles:
element (i, j), i <= j, 0-based, at j(j+1)/2 + i.

  x, w, n, p               data set and weights
  <stat>.<u|w>             unweighted / weighted estimates
  q.orders, q.values, ...  quantiles (unweighted, numpy's linear method)
  partial.idx, partial.cov S_YY - S_YZ S_ZZ^-1 S_ZY from the unweighted cov
  pooled.*                 groups, pooled mean and covariance, group estimates

Run with Debian's interpreter: /usr/bin/python3 gen_summary_vectors.py
"""
import os

import numpy as np
from scipy import stats

rng = np.random.default_rng(20240611)
n, p = 200, 4
mix = np.array([[1.0, 0.0, 0.0, 0.0], [0.6, 0.8, 0.0, 0.0], [-0.3, 0.2, 0.9, 0.0], [0.1, -0.5, 0.3, 0.8]])
z = rng.standard_normal((n, p)) @ mix.T
x = z * np.array([1.0, 3.0, 0.5, 10.0]) + np.array([5.0, -2.0, 100.0, 0.0])
x[:, 3] = np.abs(x[:, 3]) ** 1.3  # a skewed variable
w = rng.uniform(0.5, 2.0, n)


def packed(m):
    return [m[i, j] for j in range(m.shape[0]) for i in range(j + 1)]


def estimates(x, w):
    W, W2 = w.sum(), (w * w).sum()
    m = (w[:, None] * x).sum(0) / W
    d = x - m
    c = [(w[:, None] * d ** k).sum(0) / W for k in (2, 3, 4)]
    s2 = (w[:, None] * d * d).sum(0) / (W - W2 / W)
    cov = np.cov(x, rowvar=False, aweights=w, ddof=1)
    sd = np.sqrt(np.diag(cov))
    return {
        "sum": (w[:, None] * x).sum(0),
        "mean": m,
        "raw2": (w[:, None] * x ** 2).sum(0) / W,
        "raw3": (w[:, None] * x ** 3).sum(0) / W,
        "raw4": (w[:, None] * x ** 4).sum(0) / W,
        "central2": s2,
        "central3": c[1],
        "central4": c[2],
        "variation": np.sqrt(s2) / m,
        "skewness": c[1] / c[0] ** 1.5,
        "kurtosis": c[2] / c[0] ** 2 - 3.0,
        "cov": packed(cov),
        "cor": packed(cov / np.outer(sd, sd)),
        "min": x.min(0),
        "max": x.max(0),
    }


out = {"n": [n], "p": [p], "x": x.T.ravel(), "w": w}
unit = estimates(x, np.ones(n))
# Cross-check the unweighted definitions against numpy's and scipy's own.
assert np.allclose(unit["central2"], np.var(x, axis=0, ddof=1), rtol=1e-14)
assert np.allclose(unit["skewness"], stats.skew(x, bias=True), rtol=1e-12)
assert np.allclose(unit["kurtosis"], stats.kurtosis(x, bias=True), rtol=1e-12)
assert np.allclose(unit["cor"], packed(np.corrcoef(x, rowvar=False)), rtol=1e-14)
assert np.allclose(unit["mean"], np.average(x, axis=0), rtol=1e-15)
weighted = estimates(x, w)
assert np.allclose(weighted["mean"], np.average(x, axis=0, weights=w), rtol=1e-14)
for key, v in unit.items():
    out[key + ".u"] = v
for key, v in weighted.items():
    out[key + ".w"] = v

orders = np.array([0.0, 0.05, 0.25, 0.5, 0.73, 0.9, 1.0])
out["q.orders"] = orders
out["q.values"] = np.quantile(x, orders, axis=0).T.ravel()
out["q.orderstats"] = np.sort(x, axis=0).T.ravel()
out["q.mad"] = stats.median_abs_deviation(x, axis=0)
out["q.meanad"] = np.mean(np.abs(x - x.mean(0)), axis=0)

idx = np.array([1, -1, 1, -1])
s = np.cov(x, rowvar=False)
y, zz = idx == 1, idx == -1
pc = s[np.ix_(y, y)] - s[np.ix_(y, zz)] @ np.linalg.solve(s[np.ix_(zz, zz)], s[np.ix_(zz, y)])
out["partial.idx"] = idx
out["partial.cov"] = packed(pc)
d = np.sqrt(np.diag(pc))
out["partial.cor"] = packed(pc / np.outer(d, d))

groups = rng.integers(0, 3, n)
G = groups.max() + 1
pooled = sum((np.sum(groups == g) - 1) * np.cov(x[groups == g], rowvar=False) for g in range(G)) / (n - G)
out["pooled.groups"] = groups
out["pooled.mean"] = x.mean(0)
out["pooled.cov"] = packed(pooled)
out["pooled.requested"] = [1, 0, 1]
out["pooled.gmeans"] = np.concatenate([x[groups == g].mean(0) for g in (0, 2)])
out["pooled.gcovs"] = np.concatenate([packed(np.cov(x[groups == g], rowvar=False)) for g in (0, 2)])

path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "summary_vectors.txt")
with open(path, "w") as f:
    for key, v in out.items():
        f.write(key + " " + " ".join(repr(float(e)) for e in np.ravel(v)) + "\n")
