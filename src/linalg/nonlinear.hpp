// The nonlinear family's core, shared by the step exports (nonlinear.cpp)
// and the minimisation driver (nonlinear_minimize.cpp): argument checks,
// one counted evaluation of the host's function, and the Jacobian and
// trust-region sequences on raw arrays. Nothing here checks what its caller
// has already checked.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "zel/zel_nonlinear.h"

namespace zel::nonlinear {

// The kit's success code, answered to the host as 0.
int32_t KitStatus(int code);

// eq when it is a ZelNonlEq, else null.
ZelNonlEq* AsNonlEq(void* eq);
// 0, -2 (null) or -6 (not a ZelNonlEq).
int32_t CheckNonlEq(void* eq);
// 0 for a sound dense double vector of at least `least` elements (its
// stored count); -2 missing, -6 another kind, -4 unsound or short.
int32_t CheckVector(const ZelVector* v, int64_t least);
// The same for a vector that may be absent.
int32_t CheckOptionalVector(const ZelVector* v, int64_t least);
// 0 for a sound dense general double matrix of rows x columns (a negative
// rows is not compared); -2, -6, -4 as above.
int32_t CheckMatrix(const ZelMatrix* a, int64_t rows, int64_t columns);
// 0 when every object given is sound, else -4.
int32_t CheckSound(std::initializer_list<const void*> objects);

inline int32_t Count(const ZelVector* v) { return v ? v->count : 0; }
inline double* Data(const ZelVector* v) { return v ? static_cast<double*>(v->data) : nullptr; }

// What an evaluation needs: the counter, the host's function and its block
// (d1, d2, d3, eps, lower, upper data, then user).
struct Host {
    ZelNonlEq* eq;
    ZelEquationsCallback fcn;
    void* user;
    void* block[7];
};
Host MakeHost(ZelNonlEq* eq, void* user, ZelEquationsCallback fcn, const ZelVector* d1, const ZelVector* d2,
              const ZelVector* d3, const ZelVector* eps, const ZelVector* lower, const ZelVector* upper);

void CountOne(ZelNonlEq* eq);

// One counted call of the host's function; on success *sum is the sum of
// F's m squares in index order. Answers the host's code.
int32_t Evaluate(Host& host, double* F, int32_t m, const double* x, int32_t n, double* sum);

// The Jacobian driver (ZelComputeJacobian after its checks).
struct JacobianArrays {
    double* x;
    int32_t n;
    double* fjac;
    int32_t m;  // fjac's rows
    double* f1;
    int32_t m1;
    double* f2;
    int32_t m2;
    double precision;
};
ZelRciResult ComputeJacobian(Host& host, int32_t flags, void* handle, const JacobianArrays& a);

// ZelOptimizeInit after its checks: init, check, statuses 1 to 4.
ZelRciResult OptimizeInit(double* fjac, double* F, int32_t m, double* X, int32_t n, const double* lower,
                          const double* upper, const double* eps, int32_t iter1, int32_t iter2, double rs,
                          bool bounded);
// ZelOptimizeGet after its checks; info has four elements.
int32_t OptimizeGet(void* handle, double* info, bool bounded);
// ZelOptimizeFinish: delete and release.
int32_t OptimizeFinish(void* handle, bool bounded);

}  // namespace zel::nonlinear
