#!/usr/bin/python3
"""Times the vector-math exports of libzel against numpy and scipy in one
process, alternating: 10^6 doubles of Exp, Ln, Sin, Cos, Pow, Erf, Sqrt and
CdfNormInv through ctypes on dense vectors wrapping numpy arrays, against
numpy.exp/log/sin/cos/power/sqrt and scipy.special.erf/ndtri writing into a
preallocated array. Prints each median time and the ratio libzel / numpy.

Run: /usr/bin/python3 bench/vml_numpy.py [path/to/libzel.so]
(default build/release/libzel.so). The ctypes call costs a few microseconds,
nothing beside 10^6 elements.
"""
import ctypes
import sys
import time

import numpy as np
import scipy.special as sp

ZEL_DOUBLE_VECTOR = 0x1100 | 0x110 | 0x2  # vector, dense, double


class ZelVector(ctypes.Structure):
    _fields_ = [("type", ctypes.c_uint32), ("last_error", ctypes.c_int32), ("data", ctypes.c_void_p),
                ("size", ctypes.c_int32), ("capacity", ctypes.c_int32), ("count", ctypes.c_int32),
                ("reserved_", ctypes.c_int32), ("indices", ctypes.c_void_p)]


def wrap(a):
    v = ZelVector()
    v.type = ZEL_DOUBLE_VECTOR
    v.data = a.ctypes.data
    v.size = v.capacity = v.count = a.size
    return v


def median_time(f, rounds):
    times = []
    for _ in range(rounds):
        t = time.perf_counter()
        f()
        times.append(time.perf_counter() - t)
    return sorted(times)[len(times) // 2]


def main():
    lib = ctypes.CDLL(sys.argv[1] if len(sys.argv) > 1 else "build/release/libzel.so")
    n = 1_000_000
    rng = np.random.default_rng(1)
    cases = [
        ("Exp", "vmlExp", lambda x, y: np.exp(x, out=y), (-50, 50)),
        ("Ln", "vmlLn", lambda x, y: np.log(x, out=y), (1e-3, 1e3)),
        ("Sin", "vmlSin", lambda x, y: np.sin(x, out=y), (-100, 100)),
        ("Cos", "vmlCos", lambda x, y: np.cos(x, out=y), (-100, 100)),
        ("Erf", "vmlErf", lambda x, y: sp.erf(x, out=y), (-4, 4)),
        ("Sqrt", "vmlSqrt", lambda x, y: np.sqrt(x, out=y), (0, 1e3)),
        ("CdfNormInv", "vmlCdfNormInv", lambda x, y: sp.ndtri(x, out=y), (1e-6, 1 - 1e-6)),
        ("Pow", "vmlPow", None, (0.1, 10)),
    ]
    print(f"{'function':<12} {'libzel ms':>10} {'numpy ms':>10} {'ratio':>7}")
    for name, export, ref, (lo, hi) in cases:
        x = rng.uniform(lo, hi, n)
        b = rng.uniform(-5, 5, n)
        y, r = np.empty(n), np.empty(n)
        vx, vb, vy = wrap(x), wrap(b), wrap(y)
        fn = getattr(lib, export)
        if ref is None:
            ours = lambda: fn(ctypes.byref(vx), ctypes.byref(vb), ctypes.byref(vy))
            theirs = lambda: np.power(x, b, out=r)
        else:
            ours = lambda: fn(ctypes.byref(vx), ctypes.byref(vy))
            theirs = lambda: ref(x, r)
        ours(), theirs()
        t_ours, t_theirs = [], []
        for _ in range(15):  # alternating, so load falls on both alike
            t_ours.append(median_time(ours, 1))
            t_theirs.append(median_time(theirs, 1))
        a, c = sorted(t_ours)[7], sorted(t_theirs)[7]
        assert np.allclose(y, r, rtol=1e-13, atol=0), name
        print(f"{name:<12} {a * 1e3:10.3f} {c * 1e3:10.3f} {a / c:7.2f}")


if __name__ == "__main__":
    main()
