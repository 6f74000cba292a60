#!/usr/bin/python3
"""Minima of the classic least-squares problems the nonlinear tests solve.

scipy's least_squares finds each minimum from the test's start; mpmath then
refines it as a root of the gradient J^T F at 40 digits. Writes
data/nonlinear_classics.txt: one line per problem, its name, the point and
the norm ||F||_2 there (17 significant digits)."""
import os

import mpmath as mp
import numpy as np
from scipy.optimize import least_squares

mp.mp.dps = 40


def freudenstein_roth(x, lib=np):
    return [-13 + x[0] + ((5 - x[1]) * x[1] - 2) * x[1], -29 + x[0] + ((x[1] + 1) * x[1] - 14) * x[1]]


def rosenbrock(x, lib=np):
    return [10 * (x[1] - x[0] ** 2), 1 - x[0]]


problems = [("rosenbrock", rosenbrock, [-1.2, 1.0]), ("freudenstein_roth", freudenstein_roth, [0.5, -2.0])]

lines = []
for name, f, start in problems:
    sol = least_squares(lambda x: np.array(f(x)), start, xtol=1e-15, ftol=1e-15, gtol=1e-15)

    def gradient(*x):
        return [mp.diff(lambda *y: sum(v ** 2 for v in f(y, mp)) / 2, x, tuple(int(i == k) for i in range(2)))
                for k in range(2)]

    x = mp.findroot(gradient, [mp.mpf(v) for v in sol.x])
    norm = mp.sqrt(sum(v ** 2 for v in f(list(x), mp)))
    lines.append(" ".join([name] + [mp.nstr(v, 17) for v in x] + [mp.nstr(norm, 17)]))

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "nonlinear_classics.txt")
with open(out, "w") as fh:
    fh.write("\n".join(lines) + "\n")
print("\n".join(lines))
