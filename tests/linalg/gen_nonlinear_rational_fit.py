#!/usr/bin/python3
"""A rational fit whose smallest parameter is about -1.2e-7, for the
finite-difference Jacobian's step.

y = (b1 + b2 x + b3 x^2 + b4 x^3) / (1 + b5 x + b6 x^2 + b7 x^3) at 236
points x in [24, 880], with a fixed wobble of 0.08 sin(2.1 i) added and y
rounded to 3 decimals, so the minimum has a non-zero residual. scipy's
least_squares (analytic Jacobian) finds the minimum; mpmath refines it by
Gauss-Newton at 50 digits on the data as stored in doubles. Writes
data/nonlinear_rational_fit.txt: rational_x, rational_y, and rational_minimum
(b1..b7, then ||F||_2)."""
import math
import os

import mpmath as mp
import numpy as np
from scipy.optimize import least_squares

mp.mp.dps = 50

shape = [1.0776351733, -0.12269296921, 4.0863750610e-3, -1.4262662514e-6, -5.7609940901e-3, 2.4053735503e-4,
         -1.2314450199e-7]


def model(b, x):
    return (b[0] + x * (b[1] + x * (b[2] + x * b[3]))) / (1 + x * (b[4] + x * (b[5] + x * b[6])))


xs = [round(24 + (880 - 24) * i / 235, 2) for i in range(236)]
ys = [round(model(shape, x) + 0.08 * math.sin(2.1 * i), 3) for i, x in enumerate(xs)]
X, Y = np.array(xs), np.array(ys)


def jacobian(b, x, lib):
    num = b[0] + x * (b[1] + x * (b[2] + x * b[3]))
    den = 1 + x * (b[4] + x * (b[5] + x * b[6]))
    return [x ** k / den for k in range(4)] + [-num * x ** k / den ** 2 for k in range(1, 4)]


sol = least_squares(lambda b: model(b, X) - Y, shape, jac=lambda b: np.array(jacobian(b, X, np)).T, xtol=1e-15,
                    ftol=1e-15, gtol=1e-15, x_scale="jac")
b = [mp.mpf(v) for v in sol.x]
mx, my = [mp.mpf(v) for v in xs], [mp.mpf(v) for v in ys]
for _ in range(30):
    J = mp.matrix([[c for c in jacobian(b, x, mp)] for x in mx])
    F = mp.matrix([model(b, x) - y for x, y in zip(mx, my)])
    step = mp.lu_solve(J.T * J, J.T * F)
    b = [b[k] - step[k] for k in range(7)]
    if max(abs(step[k] / b[k]) for k in range(7)) < mp.mpf(10) ** -40:
        break
norm = mp.sqrt(sum((model(b, x) - y) ** 2 for x, y in zip(mx, my)))

lines = ["rational_x " + " ".join(repr(v) for v in xs), "rational_y " + " ".join(repr(v) for v in ys),
         "rational_minimum " + " ".join(mp.nstr(v, 17) for v in b + [norm])]
out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "nonlinear_rational_fit.txt")
with open(out, "w") as fh:
    fh.write("\n".join(lines) + "\n")
print(lines[2], sol.x)
