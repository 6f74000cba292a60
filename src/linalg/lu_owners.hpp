// Owning handles for the objects the LU family and the product wrappers take,
// for code that makes and releases them in one scope (tests, benchmarks).
#pragma once

#include <memory>

#include "zel/zel_linalg_lu.h"
#include "zel/zel_objects.h"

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
