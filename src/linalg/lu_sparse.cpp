// Sparse direct path of the LU family. No sparse direct solver is wired in
// yet: every sparse matrix answers as a kind without a solver type.
#include "linalg/lu.hpp"

namespace zel {

int32_t ZelLuDecompSparse(ZelLuSolver* solver, ZelMatrix*, ZelVector*, ZelVector*, int32_t) {
    return solver->status = ZEL_E_DIFFER;
}

int32_t ZelLuSolveSparse(ZelLuSolver* solver, ZelMatrix*, void*, void*, ZelVector*, void*, int32_t, int32_t) {
    return solver->status = ZEL_E_DIFFER;
}

}  // namespace zel
