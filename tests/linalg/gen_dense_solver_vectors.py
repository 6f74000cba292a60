#!/usr/bin/python3
"""Reference values for dense_solver_exports_test.cpp: numpy/scipy on the small
fixed matrices below. Output: one line per name, "name v1 v2 ...", complex
values as re im pairs, matrices column-major.
Run: /usr/bin/python3 gen_dense_solver_vectors.py > data/dense_solver_vectors.txt"""
import numpy as np
import scipy.linalg as sl
import scipy.linalg.lapack as lp

out = []


def put(name, a):
    a = np.asarray(a)
    flat = a.flatten(order="F")
    if np.iscomplexobj(flat):
        flat = np.column_stack([flat.real, flat.imag]).flatten()
    out.append(name + " " + " ".join(repr(float(x)) for x in flat))


def rcond(a, p):
    return 1.0 / (np.linalg.norm(a, p) * np.linalg.norm(np.linalg.inv(a), p))


# Dense general LU.
A = np.array([[1.0, 2, 3], [4, 5, 6], [7, 8, 10]])
b = np.array([1.0, 2, 3])
put("lu_a", A)
put("lu_x", np.linalg.solve(A, b))
put("lu_xt", np.linalg.solve(A.T, b))
put("lu_piv", lp.dgetrf(A)[1] + 1)
put("lu_rcond_1", [rcond(A, 1)])
put("lu_rcond_inf", [rcond(A, np.inf)])

# Band, kl = 1, ku = 2, order 5.
Bd = np.array([[5.0, 1, 2, 0, 0], [1, 6, 1, 3, 0], [0, 2, 7, 1, 1], [0, 0, 1, 8, 2], [0, 0, 0, 3, 9]])
put("band_a", Bd)
put("band_x", np.linalg.solve(Bd, np.arange(1.0, 6)))
put("band_xt", np.linalg.solve(Bd.T, np.arange(1.0, 6)))
# The estimate, as the band and dense estimators both reach it here.
put("band_rcond_1", [lp.dgecon(lp.dgetrf(Bd)[0], np.linalg.norm(Bd, 1), norm="1")[0]])

# Symmetric positive definite and indefinite, order 3.
Spd = np.array([[4.0, 1, 2], [1, 5, 1], [2, 1, 6]])
Sin = np.array([[1.0, 2, 3], [2, -1, 4], [3, 4, 0]])
put("spd_a", Spd)
put("spd_x", np.linalg.solve(Spd, b))
put("spd_rcond_1", [rcond(Spd, 1)])
put("sin_a", Sin)
put("sin_x", np.linalg.solve(Sin, b))
# Hermitian positive definite and a complex symmetric (not Hermitian) matrix.
Hpd = np.array([[4, 1 + 1j, 2j], [1 - 1j, 5, 1], [-2j, 1, 6]])
Csy = np.array([[1 + 1j, 2, 3j], [2, -1, 4], [3j, 4, 2 - 1j]])
bc = np.array([1 + 1j, 2, 3 - 1j])
put("hpd_a", Hpd)
put("hpd_x", np.linalg.solve(Hpd, bc))
put("csy_a", Csy)
put("csy_x", np.linalg.solve(Csy, bc))
# Csy as a general complex matrix, solved transposed and conjugate-transposed.
Cge = Csy + np.array([[0, 1j, 0], [0, 0, 2], [1, 0, 0]])
put("cge_a", Cge)
put("cge_x", np.linalg.solve(Cge, bc))
put("cge_xt", np.linalg.solve(Cge.T, bc))
put("cge_xc", np.linalg.solve(Cge.conj().T, bc))
Ctu = np.triu(Cge)
put("ctu_a", Ctu)
put("ctu_xc", np.linalg.solve(Ctu.conj().T, bc))
# Triangular.
U = np.triu(Spd + np.array([[0, 3, 1], [0, 0, 2], [0, 0, 0]]))
put("tri_u", U)
put("tri_ux", np.linalg.solve(U, b))
put("tri_uxt", np.linalg.solve(U.T, b))
put("tri_lx", np.linalg.solve(U.T, b))

# Least squares.
A53 = np.array([[1.0, 2, 0], [0, 1, 1], [1, 0, 1], [2, 1, 1], [1, 1, 3]])
b5 = np.array([1.0, 2, 0, 3, 1])
put("ls_a53", A53)
put("ls_b5", b5)
put("ls_x53", np.linalg.lstsq(A53, b5, rcond=None)[0])
A35 = A53.T.copy()
b3 = np.array([1.0, -1, 2])
put("ls_x35", np.linalg.lstsq(A35, b3, rcond=None)[0])
put("ls_x35t", np.linalg.lstsq(A35.T, b5, rcond=None)[0])
R = A53.copy()
R[:, 2] = R[:, 0] + R[:, 1]
put("ls_rank2", R)
put("ls_xrank2", np.linalg.pinv(R) @ b5)
# Equality-constrained: min |c - A x| with B x = d.
E = A53[:4]
Bc = np.array([[1.0, 1, 1]])
c = np.array([1.0, 2, 3, 4])
d = np.array([2.0])
K = np.block([[E.T @ E, Bc.T], [Bc, np.zeros((1, 1))]])
put("lse_x", np.linalg.solve(K, np.concatenate([E.T @ c, d]))[:3])
put("svd_s53", np.linalg.svd(A53, compute_uv=False))
Z32 = np.array([[1 + 1j, 2, 0], [0, 1j, 1], [1, 0, 1 - 2j]]).T[:, :2].copy()
put("svd_z32", Z32)
put("svd_zs", np.linalg.svd(Z32, compute_uv=False))

# Eigenproblems.
S4 = np.array([[4.0, 1, 0, 2], [1, 3, 1, 0], [0, 1, 5, 1], [2, 0, 1, 6]])
B4 = np.array([[2.0, 1, 0, 0], [1, 3, 1, 0], [0, 1, 2, 0], [0, 0, 0, 1]])
put("eig_a", S4)
put("eig_w", np.linalg.eigvalsh(S4))
put("eig_b", B4)
put("eig_gw", sl.eigh(S4, B4, eigvals_only=True))
T4 = np.array([[4.0, 1, 0, 0], [1, 3, 1, 0], [0, 1, 5, 1], [0, 0, 1, 6]])
put("eig_band", T4)
put("eig_band_w", np.linalg.eigvalsh(T4))
put("eig_band_gw", sl.eigh(T4, B4, eigvals_only=True))

print("\n".join(out))
