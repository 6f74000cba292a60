#!/usr/bin/python3
"""Reference values for nonlinear_exports_test.cpp (nonlinear family).

The coordinate search is re-stated here step by step, independently of the
library, and run on the same residual functions as the tests; the trust-region
cases come from numpy's lstsq and scipy's least_squares.
Writes data/nonlinear_exports_vectors.txt: one line per case, a name followed
by numbers.
"""
import math
import os

import numpy as np
from scipy.optimize import least_squares

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "nonlinear_exports_vectors.txt")

# Residual functions shared with the tests (same operations, same order).
PROBLEMS = {
    "line": (1, lambda x: [x[0] - 3.0]),
    "pair": (3, lambda x: [x[0] - 1.0, 2.0 * x[1] + 1.0, x[0] * x[1] - 0.25]),
    "rosen": (2, lambda x: [10.0 * (x[1] - x[0] * x[0]), 1.0 - x[0]]),
    # x[1] has no effect on the residual.
    "idle": (1, lambda x: [x[0] - 3.0]),
}


def search(problem, x, eps, iter1, lower=None, upper=None, fail_at=None, stop_after=None):
    """The derivative-free coordinate search; returns what the host sees."""
    m, fun = PROBLEMS[problem]
    x = list(x)
    eps = list(eps)
    n = len(x)
    info = [0.0] * 4
    state = {"count": 0, "F": [0.0] * m}

    def evaluate():
        state["count"] += 1
        if fail_at is not None and state["count"] == fail_at:
            return None
        if stop_after is not None and state["count"] == stop_after:
            eps[1] = 1e300  # the host's function raises the stop threshold
        state["F"] = fun(x)
        s = 0.0
        for v in state["F"]:
            s += v * v
        return s

    def report(norm, status):
        return dict(norm=norm, status=status, info=info, count=state["count"], x=x, F=state["F"])

    G = evaluate()
    if G is None:
        return report(0.0, 9)
    info[2] = info[3] = math.sqrt(G)
    step = []
    for xi in x:
        s = xi / 1000.0
        if eps[3] > abs(s):
            s = 100.0 * eps[3]
        step.append(s)
    while True:
        if eps[1] > math.sqrt(G):
            info[0] = 3.0
            break
        info[1] += 1.0
        if info[1] > iter1:
            info[0] = 1.0
            break
        successes = 0
        if n <= 0:
            info[0] = 5.0
            break
        for i in range(n):
            saved = x[i]
            while True:
                x[i] = saved + step[i]
                inside = not ((lower is not None and lower[i] > x[i]) or (upper is not None and x[i] > upper[i]))
                if inside:
                    s = evaluate()
                    if s is None:
                        info[3] = math.sqrt(G)
                        return report(math.sqrt(G), 9)
                    if G > s:
                        G = s
                        step[i] = eps[8] * step[i]
                        successes += 1
                        break
                a, b = abs(step[i]), abs(saved)
                ratio = a / (a + b) if a + b != 0 else math.nan
                if (eps[4] > b and a > eps[4]) or ratio > eps[4]:
                    step[i] = step[i] * eps[9]
                    continue
                x[i] = saved
                break
        if successes == 0:
            info[0] = 5.0
            break
    info[3] = math.sqrt(G)
    return report(math.sqrt(G), 0)


EPS = [0.0, 1e-9, 0.0, 1e-12, 1e-6, 0.0, 0.0, 0.0, 2.0, 0.5]

# name, problem, start, iter1, lower, upper, fail_at, stop_after
SEARCHES = [
    ("away", "line", [10.0], 100, None, None, None, None),
    ("toward", "line", [1.0], 100, None, None, None, None),
    ("pair", "pair", [0.2, -0.1], 100, None, None, None, None),
    ("rosen_limit", "rosen", [-1.2, 1.0], 10, None, None, None, None),
    ("pair_upper", "pair", [1.0, -0.1], 100, None, [1.0, 1.0], None, None),
    ("pair_lower", "pair", [0.2, -0.1], 100, [0.1, -0.3], None, None, None),
    ("touch", "line", [1.0], 100, None, [1.001], None, None),
    ("idle", "idle", [1.0, 0.0], 100, None, None, None, None),
    ("fail", "pair", [0.2, -0.1], 100, None, None, 40, None),
    ("host_stop", "pair", [0.2, -0.1], 100, None, None, None, 25),
]


def line(name, values):
    return name + " " + " ".join(repr(float(v)) for v in values)


def main():
    out = []
    for name, problem, start, iter1, lower, upper, fail_at, stop_after in SEARCHES:
        r = search(problem, start, EPS, iter1, lower, upper, fail_at, stop_after)
        # norm, status, info[4], count, then X and F
        out.append(line("cs_" + name, [r["norm"], r["status"], *r["info"], r["count"], *r["x"], *r["F"]]))

    # Linear least squares: F = A x - b.
    A = np.array([[1.0, 2.0, 0.5], [0.0, 1.0, -1.0], [3.0, -1.0, 2.0], [1.0, 1.0, 1.0], [-2.0, 0.5, 0.0]])
    b = np.array([1.0, -2.0, 0.5, 3.0, 1.5])
    x, *_ = np.linalg.lstsq(A, b, rcond=None)
    out.append(line("tr_linear_A", A.flatten(order="F")))
    out.append(line("tr_linear_b", b))
    out.append(line("tr_linear", [*x, np.linalg.norm(A @ x - b)]))

    # Exponential fit a exp(b t) to perturbed data, free and with b >= -1.
    t = np.linspace(0.0, 1.0, 8)
    y = 2.0 * np.exp(-1.3 * t) + 0.01 * np.sin(5.0 * t)
    out.append(line("tr_exp_t", t))
    out.append(line("tr_exp_y", y))

    def res(p):
        return p[0] * np.exp(p[1] * t) - y

    free = least_squares(res, [1.0, 0.0], xtol=1e-15, ftol=1e-15, gtol=1e-15)
    out.append(line("tr_exp_free", [*free.x, np.linalg.norm(res(free.x))]))
    bound = least_squares(res, [1.0, 0.0], bounds=([0.0, -1.0], [10.0, 10.0]), xtol=1e-15, ftol=1e-15, gtol=1e-15)
    out.append(line("tr_exp_bound", [*bound.x, np.linalg.norm(res(bound.x))]))

    with open(OUT, "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
