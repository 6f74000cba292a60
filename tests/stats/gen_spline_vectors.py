#!/usr/bin/python3
"""Spline reference values from scipy: each line is a case name, then the
values at SITES (and, for cubic cases, the integrals over LIMITS), as
hexadecimal doubles. Run: /usr/bin/python3 gen_spline_vectors.py > data/spline_vectors.txt
"""
import numpy as np
from scipy.interpolate import Akima1DInterpolator, CubicSpline

X = np.array([0.0, 0.7, 1.5, 2.0, 3.1, 4.0, 5.2])
Y = np.array([1.0, 2.2, 0.4, -0.3, 1.7, 2.5, 1.0])
YP = Y.copy()
YP[-1] = YP[0]
SITES = np.array([-0.5, 0.0, 0.35, 1.5, 1.9, 2.6, 4.4, 5.2, 6.0])
LEFT = np.array([0.0, 0.3, 4.0, -0.5, 5.0])
RIGHT = np.array([5.2, 2.9, 1.0, 6.0, 5.0])


def h(a):
    return " ".join(float(v).hex() for v in a)


def line(name, values, integrals=None):
    s = f"{name} {h(values)}"
    if integrals is not None:
        s += f" {h(integrals)}"
    print(s)


cases = {
    "natural": CubicSpline(X, Y, bc_type="natural"),
    "notaknot": CubicSpline(X, Y, bc_type="not-a-knot"),
    "clamped": CubicSpline(X, Y, bc_type=((1, 0.5), (1, -2.0))),
    "second": CubicSpline(X, Y, bc_type=((2, 1.5), (2, -0.25))),
    "periodic": CubicSpline(X, YP, bc_type="periodic", extrapolate=True),
    "akima": Akima1DInterpolator(X, Y),
}
for name, s in cases.items():
    line(name, s(SITES, extrapolate=True), [s.integrate(a, b, extrapolate=True) for a, b in zip(LEFT, RIGHT)])
# Linear: inside the breakpoints numpy.interp; outside, the end pieces extended.
inside = SITES[(SITES >= X[0]) & (SITES <= X[-1])]
line("linear", np.interp(inside, X, Y))
