#!/usr/bin/python3
"""Times scipy's eigsh in shift-invert mode on the problems of
linalg_eigen_sparse.cpp: the 20 lowest eigenvalues of the 5-point Laplacian
of a k x k grid, sigma = 0 (the interval's lower end), one thread.

Usage: bench/eigsh_laplacian.py [k ...]   (default 50 100)
Prints the best of several runs per order in milliseconds."""
import os
import sys

for var in ("OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ[var] = "1"

import time  # noqa: E402

import numpy as np  # noqa: E402
import scipy.sparse as sp  # noqa: E402
from scipy.sparse.linalg import eigsh  # noqa: E402

WANTED = 20


def laplacian(k):
    t = sp.diags([-np.ones(k - 1), 2 * np.ones(k), -np.ones(k - 1)], [-1, 0, 1])
    eye = sp.identity(k)
    return (sp.kron(eye, t) + sp.kron(t, eye)).tocsc()


def exact(k):
    c = 2 - 2 * np.cos(np.arange(1, k + 1) * np.pi / (k + 1))
    return np.sort(np.add.outer(c, c).ravel())[:WANTED]


def main():
    orders = [int(a) for a in sys.argv[1:]] or [50, 100]
    for k in orders:
        a = laplacian(k)
        want = exact(k)
        runs = 5 if k <= 100 else 1
        best = float("inf")
        for _ in range(runs):
            start = time.perf_counter()
            w, v = eigsh(a, k=WANTED, sigma=0.0, which="LM")
            best = min(best, time.perf_counter() - start)
        res = np.max(np.linalg.norm(a @ v - v * w, axis=0))
        err = np.max(np.abs(np.sort(w) - want))
        print(f"k={k} n={k * k} eigsh_ms={best * 1e3:.1f} max_value_error={err:.1e} max_residual={res:.1e}")


if __name__ == "__main__":
    main()
