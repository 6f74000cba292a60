// Internal interface of the LU family: the sparse solver type code and the
// hooks through which the three entry points hand a sparse matrix to the
// sparse direct path.
#pragma once

#include <cstdint>

#include "objects/kind.hpp"
#include "zel/zel_linalg_lu.h"

namespace zel {

// The sparse direct solver's matrix type for a kind word and an options word;
// 0 when the kind has no sparse solver type. Takes the kind word alone so that
// the solver's accumulated flags word can stand in for a matrix.
int32_t ZelSparseMatrixType(uint32_t kind, int32_t options);

// Sparse direct path, reached with a sparse A after the entry point has set
// the solver's status to 0 (and, for the decomposition, ORed A's flags into
// the solver). Each stores its result as the solver's status.
int32_t ZelLuDecompSparse(ZelLuSolver* solver, ZelMatrix* a, ZelVector* pivots, ZelVector* work, int32_t options);
int32_t ZelLuSolveSparse(ZelLuSolver* solver, ZelMatrix* a, void* b, void* x, ZelVector* pivots, void* reserved,
                         int32_t trans, int32_t options);
// Releases the factorisation the solver's handle holds; the kit's code, 0
// when it holds nothing.
int32_t LuSparseRelease(ZelLuSolver* solver);

// The right-hand sides (or solutions) of a solve: a dense vector or dense
// general matrix of elements elem with n rows. Gives the data and the count
// of columns, or -2, -4, -6.
int32_t CheckRhs(void* object, ElemType elem, int n, void** data, int* nrhs);

}  // namespace zel
