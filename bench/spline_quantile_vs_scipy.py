#!/usr/bin/python3
"""Times the library's spline tasks and quantiles against scipy and numpy,
alternating one call of each per round, and prints the library's mean time,
the peer's and their ratio (library / peer).

  - natural cubic spline, 10^5 breakpoints, evaluated at 10^6 sites (random,
    then an ascending grid, which scipy's search exploits):
    ZelDfEditSpline + ZelDfComputeAt3 on a kept task, and on a fresh task
    (ZelDfAlloc ... ZelDfFree), against CubicSpline(bc_type="natural") and
    its evaluation; the other types against their nearest scipy peers;
  - ZelVslQuantile over 10^6 x 4 at five orders against numpy.quantile.

Run: /usr/bin/python3 bench/spline_quantile_vs_scipy.py [path to libzel.so]
(default build/bench/libzel.so; build it with the bench preset, target zel).
"""
import ctypes as C
import sys
import time

import numpy as np
from scipy.interpolate import Akima1DInterpolator, CubicSpline, PchipInterpolator

LIB = C.CDLL(sys.argv[1] if len(sys.argv) > 1 else "build/bench/libzel.so")

DOUBLE, DENSE, VECTOR, GENERAL = 0x2, 0x110, 0x1100, 0x1010100


class Record(C.Structure):
    """A dense double vector or general matrix over a numpy buffer."""

    _fields_ = [
        ("type", C.c_uint32),
        ("last_error", C.c_int32),
        ("data", C.c_void_p),
        ("size", C.c_int32),
        ("capacity", C.c_int32),
        ("count", C.c_int32),
        ("reserved", C.c_int32),
        ("rows", C.c_int32),
        ("columns", C.c_int32),
        ("extra", C.c_void_p * 3),
    ]


def record(a, rows=0, columns=0):
    r = Record()
    r.data = a.ctypes.data
    r.size = r.capacity = r.count = a.size
    if rows:
        r.type, r.rows, r.columns = GENERAL | DENSE | DOUBLE, rows, columns
    else:
        r.type = VECTOR | DENSE | DOUBLE
    r.keep = a
    return r


class DoubleResult(C.Structure):
    _fields_ = [("value", C.c_double), ("status", C.c_int32)]


P = C.c_void_p
LIB.ZelDfAlloc.restype = P
LIB.ZelDfAlloc.argtypes = [P, P]
LIB.ZelDfEditSpline.argtypes = [P, C.c_int32, C.c_int32, C.c_int32, C.c_double, C.c_double]
LIB.ZelDfComputeAt3.argtypes = [P, P, P]
LIB.ZelDfFree.argtypes = [P]
LIB.ZelVslAlloc.restype = P
LIB.ZelVslAlloc.argtypes = [P]
LIB.ZelVslQuantile.argtypes = [P, P, P, P]
LIB.ZelVslFree.argtypes = [P]


def pair(name, library, peer, rounds):
    library(), peer()  # warm
    lib = ref = 0.0
    for k in range(rounds):
        for first in ((library, peer) if k % 2 == 0 else (peer, library)):
            t = time.perf_counter()
            first()
            d = time.perf_counter() - t
            if first is library:
                lib += d
            else:
                ref += d
    print(f"{name:60s} library {1e3 * lib / rounds:8.2f} ms  peer {1e3 * ref / rounds:8.2f} ms  ratio {lib / ref:.3f}")


def splines(rounds, grid):
    g = np.random.default_rng(7)
    x = np.cumsum(g.uniform(0.1, 1.0, 100000))
    y = np.sin(0.01 * x) + 0.1 * g.uniform(0.1, 1.0, x.size)
    sites = np.linspace(x[0], x[-1], 1000000) if grid else g.uniform(x[0], x[-1], 1000000)
    where = "grid" if grid else "random sites"
    out = np.empty(sites.size)
    rx, ry, rs, ro = record(x), record(y), record(sites), record(out)
    p = lambda r: C.byref(r)  # noqa: E731

    kinds = [  # name, order, type, boundary, peer
        ("natural cubic", 4, 2, 2, lambda: CubicSpline(x, y, bc_type="natural")(sites)),
        ("not-a-knot cubic", 4, 0, 1, lambda: CubicSpline(x, y)(sites)),
        ("akima", 4, 5, 0, lambda: Akima1DInterpolator(x, y)(sites)),
        ("bessel (peer: natural CubicSpline)", 4, 4, 0, lambda: CubicSpline(x, y, bc_type="natural")(sites)),
        ("hyman (peer: PchipInterpolator)", 4, 9, 2, lambda: PchipInterpolator(x, y)(sites)),
        ("quadratic (peer: natural CubicSpline)", 3, 0, 2, lambda: CubicSpline(x, y, bc_type="natural")(sites)),
        ("linear (peer: numpy.interp)", 2, 0, 0, lambda: np.interp(sites, x, y)),
    ]
    task = LIB.ZelDfAlloc(p(rx), p(ry))
    for name, order, kind, bc, peer in kinds:

        def kept():
            LIB.ZelDfEditSpline(task, order, kind, bc, 0.0, 0.0)
            assert LIB.ZelDfComputeAt3(task, p(rs), p(ro)) == 0

        pair(f"{name}, {where}, kept task", kept, peer, rounds)
        if name == "natural cubic":
            ours = out.copy()
            assert np.allclose(ours, CubicSpline(x, y, bc_type="natural")(sites), rtol=1e-9, atol=1e-12)

            def fresh():
                t = LIB.ZelDfAlloc(p(rx), p(ry))
                LIB.ZelDfEditSpline(t, order, kind, bc, 0.0, 0.0)
                assert LIB.ZelDfComputeAt3(t, p(rs), p(ro)) == 0
                LIB.ZelDfFree(t)

            pair(f"{name}, {where}, fresh task", fresh, peer, rounds)
    LIB.ZelDfFree(task)


def quantiles(rounds):
    g = np.random.default_rng(1)
    n, p = 1000000, 4
    columns = g.normal(3.0, 2.0, (p, n))  # variable k's observations together
    orders = np.array([0.1, 0.25, 0.5, 0.75, 0.9])
    q = np.empty(orders.size * p)
    rx, ro, rq = record(columns, n, p), record(orders), record(q)
    task = LIB.ZelVslAlloc(C.byref(rx))

    def library():
        assert LIB.ZelVslQuantile(task, C.byref(ro), C.byref(rq), None) == 0

    pair("quantiles 10^6 x 4, five orders", library, lambda: np.quantile(columns, orders, axis=1), rounds)
    assert np.allclose(q.reshape(p, orders.size), np.quantile(columns, orders, axis=1).T, rtol=0, atol=1e-14)
    LIB.ZelVslFree(task)


if __name__ == "__main__":
    splines(10, grid=False)
    splines(10, grid=True)
    quantiles(10)
