// Owning handles for objects that tests make and release in one scope.
#pragma once

#include <memory>

#include "zel/zel.h"

namespace zel {

struct MatrixRelease {
    void operator()(ZelMatrix* m) const { ZelMatrixFree(m); }
};
struct VectorRelease {
    void operator()(ZelVector* v) const { ZelVectorFree(v); }
};
struct SolverRelease {
    void operator()(ZelLuSolver* s) const { ZelLuSolverFree(s); }
};
using MatrixOwner = std::unique_ptr<ZelMatrix, MatrixRelease>;
using VectorOwner = std::unique_ptr<ZelVector, VectorRelease>;
using SolverOwner = std::unique_ptr<ZelLuSolver, SolverRelease>;

// The Kiv block, and a handle of either kind (one release serves both).
struct KivBlockRelease {
    void operator()(KivCommonMemory* b) const { KivFreeCommonMemory(b); }
};
struct KivHandleRelease {
    void operator()(void* h) const { KivGeneralFree(h); }
};
using KivBlockOwner = std::unique_ptr<KivCommonMemory, KivBlockRelease>;
using KivGeneralOwner = std::unique_ptr<KivGeneralSolver, KivHandleRelease>;
using KivSparseOwner = std::unique_ptr<KivSparseSolver, KivHandleRelease>;

}  // namespace zel
