#!/usr/bin/python3
"""Writes data/product_oracle.txt: random products of every storage kind the
product wrappers take, with results computed by numpy on the logical dense
matrix. Run with Debian's /usr/bin/python3 (python3-numpy).

Each case is a block of lines:
  case EXPORT KIND ELEM ROWS COLS KL KU T UNIT ALPHA_RE ALPHA_IM BETA_RE BETA_IM
                            (gemm: T is tA and UNIT is tB; ROWS COLS are A's)
  a N  (i j re im) x N      entries to set, 1-based, through the element setters
  x N  (re im) x N          x (absent for gemm and csrmm)
  b R C (re im) x R*C       B, column by column (gemm and csrmm)
  y N  (re im) x N          y or C on entry, C column by column
  w N  (re im) x N          expected y, x (tpmv) or C, column by column
KIND: G dense general, B band, U / L packed triangular, S packed symmetric,
H packed Hermitian; sG sU sL sS sH the sparse kinds.
"""
import os

import numpy as np

rng = np.random.default_rng(20261217)


def rnd(shape, cx):
    v = rng.uniform(-1, 1, shape)
    return v + 1j * rng.uniform(-1, 1, shape) if cx else v.astype(complex)


def letter(t):
    a = abs(t)
    return "T" if a == 2 else "C" if a == 3 else "N"


def op(m, t):
    lt = letter(t)
    return m if lt == "N" else m.T if lt == "T" else m.conj().T


def entries_for(kind, rows, cols, cx, kl=0, ku=0, density=1.0):
    """Random entries the kind stores, and the logical matrix they make."""
    m = np.zeros((rows, cols), complex)
    ents = []
    for i in range(rows):
        for j in range(cols):
            k = kind.lstrip("s")
            if k in ("U", "S", "H") and i > j:
                continue
            if k == "L" and i < j:
                continue
            if k == "B" and not (j - ku <= i <= j + kl):
                continue
            if kind.startswith("s") and i != j and rng.uniform() > density:
                continue
            v = complex(rnd((), cx))
            if k == "H" and i == j:
                v = complex(v.real, 0)
            ents.append((i + 1, j + 1, v))
            m[i, j] = v
    return ents, m


def full(kind, m):
    k = kind.lstrip("s")
    if k == "S":
        return m + m.T - np.diag(np.diag(m))
    if k == "H":
        return m + m.conj().T - np.diag(np.diag(m))
    return m


def unit_diag(m):
    m = m.copy()
    np.fill_diagonal(m, 1)
    return m


def fmt(vals):
    return " ".join(f"{repr(float(v.real))} {repr(float(v.imag))}" for v in np.ravel(vals, order="F"))


out = []


def emit(export, kind, cx, rows, cols, kl, ku, t, unit, alpha, beta, ents, x=None, b=None, y=None, w=None):
    out.append(f"case {export} {kind} {'z' if cx else 'd'} {rows} {cols} {kl} {ku} {t} {unit} "
               f"{repr(alpha.real)} {repr(alpha.imag)} {repr(beta.real)} {repr(beta.imag)}")
    out.append(f"a {len(ents)} " + " ".join(f"{i} {j} {repr(float(v.real))} {repr(float(v.imag))}" for i, j, v in ents))
    if x is not None:
        out.append(f"x {len(x)} {fmt(x)}")
    if b is not None:
        out.append(f"b {b.shape[0]} {b.shape[1]} {fmt(b)}")
    out.append(f"y {y.size} {fmt(y)}")
    out.append(f"w {w.size} {fmt(w)}")


def scalars(cx):
    a, b = rnd((), cx), rnd((), cx)
    return complex(a), complex(b)


for cx in (False, True):
    # Dense general and band matrix-vector products, off the square.
    for kind, rows, cols, kl, ku in (("G", 5, 3, 0, 0), ("B", 6, 5, 2, 1), ("B", 4, 7, 1, 3)):
        ents, m = entries_for(kind, rows, cols, cx, kl, ku)
        for t in (0, 2, 3, -2):
            a, be = scalars(cx)
            opm = op(m, t)
            x, y = rnd(opm.shape[1], cx), rnd(opm.shape[0], cx)
            emit("gemv" if kind == "G" else "gbmv", kind, cx, rows, cols, kl, ku, t, 0, a, be, ents, x=x, y=y,
                 w=a * opm @ x + be * y)
    # Packed triangular products, with the unit diagonal both ways.
    for kind in ("U", "L"):
        ents, m = entries_for(kind, 5, 5, cx)
        for t, unit in ((0, 0), (2, 0), (3, 0), (0, 1), (-2, 0), (-3, 1)):
            mm = unit_diag(m) if unit or t < 0 else m
            x = rnd(5, cx)
            emit("tpmv", kind, cx, 5, 5, 0, 0, t, unit, 0j, 0j, ents, x=x, y=np.zeros(0), w=op(mm, t) @ x)
    # Packed symmetric (double, upper or lower storage) and Hermitian products.
    for kind in (("S", "L") if not cx else ("H",)):
        ents, m = entries_for(kind, 6, 6, cx)
        sym = full(kind, m) if kind != "L" else m + m.T - np.diag(np.diag(m))
        a, be = scalars(cx)
        x, y = rnd(6, cx), rnd(6, cx)
        emit("hpmv" if cx else "spmv", kind, cx, 6, 6, 0, 0, 0, 0, a, be, ents, x=x, y=y, w=a * sym @ x + be * y)
    # Matrix-matrix products with every pair of codes.
    for ta in (0, 2, 3):
        for tb in (0, 2, -3):
            r, k, c = 4, 3, 5
            ashape = (r, k) if letter(ta) == "N" else (k, r)
            bshape = (k, c) if letter(tb) == "N" else (c, k)
            ents, am = entries_for("G", *ashape, cx)
            bm = rnd(bshape, cx)
            cm = rnd((r, c), cx)
            a, be = scalars(cx)
            out_c = a * op(am, ta) @ op(bm, tb) + be * cm
            emit("gemm", "G", cx, *ashape, 0, 0, ta, tb, a, be, ents, b=bm, y=cm, w=out_c)
    # Sparse: general square products and symmetric products from the upper triangle.
    ents, m = entries_for("sG", 6, 6, cx, density=0.4)
    for t in (0, 2, 3, -3):
        x = rnd(6, cx)
        emit("csrgemv", "sG", cx, 6, 6, 0, 0, t, 0, 0j, 0j, ents, x=x, y=rnd(6, cx), w=op(m, t) @ x)
    for kind in ("sG", "sS"):
        ents, m = entries_for(kind, 6, 6, cx, density=0.5)
        u = np.triu(m)
        x = rnd(6, cx)
        emit("csrsymv", kind, cx, 6, 6, 0, 0, 0, 0, 0j, 0j, ents, x=x, y=rnd(6, cx),
             w=(u + u.T - np.diag(np.diag(u))) @ x)
    # Sparse with the descriptor: every kind, codes with and without a unit diagonal.
    shapes = [("sG", 5, 7), ("sG", 7, 4), ("sU", 6, 6), ("sL", 6, 6), ("sS", 6, 6)] + ([("sH", 6, 6)] if cx else [])
    for kind, rows, cols in shapes:
        ents, m = entries_for(kind, rows, cols, cx, density=0.45)
        for t in ((0, 2, 3) if kind == "sG" else (0, 2, 3, -1, -2, -3)):
            mm = full(kind, m)
            mm = unit_diag(mm) if t < 0 else mm
            opm = op(mm, t)
            a, be = scalars(cx)
            x, y = rnd(opm.shape[1], cx), rnd(opm.shape[0], cx)
            emit("csrmv", kind, cx, rows, cols, 0, 0, t, 0, a, be, ents, x=x, y=y, w=a * opm @ x + be * y)
            bm = rnd((opm.shape[1], 3), cx)
            cm = rnd((opm.shape[0], 3), cx)
            emit("csrmm", kind, cx, rows, cols, 0, 0, t, 0, a, be, ents, b=bm, y=cm, w=a * opm @ bm + be * cm)

path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "product_oracle.txt")
with open(path, "w") as f:
    f.write("# Written by gen_product_oracle.py; see its header for the format.\n")
    f.write("\n".join(out) + "\n")
