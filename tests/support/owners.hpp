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

}  // namespace zel
