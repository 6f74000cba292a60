#!/usr/bin/python3
"""Reference values for spline_exports_test.cpp (spline tasks of two
functions) from scipy. Each line of data/spline_exports_vectors.txt is a case
name, then the values at SITES function by function, then the integrals over
(LEFT, RIGHT) function by function, as hexadecimal doubles.
"""
import os

import numpy as np
from scipy.interpolate import CubicSpline, make_interp_spline

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "spline_exports_vectors.txt")

X = np.array([0.0, 0.5, 1.3, 2.0, 3.1, 4.0])
Y1 = np.sin(X)
Y2 = 3.0 * np.exp(-X) - X
# Periodic pair: the last value repeats the first.
P1 = np.sin(np.pi * X / 2.0)
P2 = np.cos(np.pi * X / 2.0)
P1[-1], P2[-1] = P1[0], P2[0]
SITES = np.array([0.0, 0.25, 0.5, 1.0, 1.3, 1.9, 2.5, 3.1, 3.99, 4.0])
LEFT = np.array([0.0, 0.25, 1.0, 2.0])
RIGHT = np.array([4.0, 1.9, 3.5, 2.0])


def h(a):
    return " ".join(float(v).hex() for v in a)


def main():
    cases = {
        "linear": lambda y: make_interp_spline(X, y, k=1),
        "natural": lambda y: CubicSpline(X, y, bc_type="natural"),
        "notaknot": lambda y: CubicSpline(X, y, bc_type="not-a-knot"),
        "clamped": lambda y: CubicSpline(X, y, bc_type=((1, 0.5), (1, -0.25))),
        "second": lambda y: CubicSpline(X, y, bc_type=((2, 1.0), (2, -2.0))),
        "periodic": lambda y: CubicSpline(X, y, bc_type="periodic"),
    }
    lines = [f"x {h(X)}", f"y {h(np.concatenate([Y1, Y2]))}", f"p {h(np.concatenate([P1, P2]))}",
             f"sites {h(SITES)}", f"left {h(LEFT)}", f"right {h(RIGHT)}"]
    for name, make in cases.items():
        ys = (P1, P2) if name == "periodic" else (Y1, Y2)
        splines = [make(y) for y in ys]
        values = np.concatenate([s(SITES) for s in splines])
        integrals = np.concatenate([[s.integrate(a, b) for a, b in zip(LEFT, RIGHT)] for s in splines])
        lines.append(f"{name} {h(values)} {h(integrals)}")
    # Few breakpoints (one cell, two cells), one function.
    conditions = {"natural": "natural", "notaknot": "not-a-knot", "clamped": ((1, 0.5), (1, -0.25)),
                  "second": ((2, 1.0), (2, -2.0))}
    for label, xs, ys in (("few2", [0.0, 1.0], [1.0, 3.0]), ("few3", [0.0, 1.0, 3.0], [1.0, 3.0, 2.0])):
        xs, ys = np.array(xs), np.array(ys)
        sites = np.linspace(xs[0], xs[-1], 7)
        lines += [f"{label}_x {h(xs)}", f"{label}_y {h(ys)}", f"{label}_sites {h(sites)}"]
        splines = {"linear": make_interp_spline(xs, ys, k=1)}
        splines.update({name: CubicSpline(xs, ys, bc_type=bc) for name, bc in conditions.items()})
        for name, spline in splines.items():
            lines.append(f"{label}_{name} {h(spline(sites))} {h([spline.integrate(xs[0], xs[-1])])}")
    with open(OUT, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
