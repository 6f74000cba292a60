// The kit's finite-difference Jacobian (see kit/nonlinear/nonlinear.hpp): central
// differences, one column per request pair, the point restored bit for bit
// after each column so the caller's x is unchanged when the pass ends.
#include <algorithm>
#include <cmath>
#include <limits>

#include "kit/nonlinear/nonlinear.hpp"
#include "kit/nonlinear/nonlinear_handle.hpp"

namespace kit {
namespace {

using nonlinear::HandleKind;

constexpr double kMachineEpsilon = std::numeric_limits<double>::epsilon();

struct Jacobian {
    nonlinear::HandleHeader head;
    int n = 0, m = 0;
    double* x = nullptr;
    double* fjac = nullptr;
    double eps = 0;
    int column = 0;
    int awaiting = 0;  // the request last issued: 0 none, 1 f1, 2 f2
    double saved = 0, plus = 0, minus = 0;
};

Jacobian* FindJacobian(const void* handle) { return nonlinear::Find<Jacobian>(handle, HandleKind::Jacobian); }

// Moves x_j to x_j + h and asks for f1. The step is relative to x_j, so a
// variable of size 1e-7 is not stepped by a tenth of itself; where eps |x_j|
// vanishes or is lost below x_j's last bit (x_j = 0, subnormal), h = eps.
void StartColumn(Jacobian& t, int* request) {
    const int j = t.column;
    const double x = t.saved = t.x[j];
    double h = t.eps * std::fabs(x);
    if (!(x + h != x - h)) h = t.eps;
    t.plus = x + h;
    t.minus = x - h;
    t.x[j] = t.plus;
    t.awaiting = 1;
    *request = 1;
}

}  // namespace

int JacobianInit(void** handle, int n, int m, double* x, double* fjac, double eps) {
    if (handle == nullptr) return kInvalid;
    *handle = nullptr;
    // Below the machine epsilon x_j + h and x_j - h may round to one value.
    if (n < 1 || m < 1 || x == nullptr || fjac == nullptr || !(eps >= kMachineEpsilon) || !std::isfinite(eps))
        return kInvalid;
    Jacobian* t = nonlinear::Make<Jacobian>(HandleKind::Jacobian, sizeof(Jacobian));
    if (t == nullptr) return kNoMemory;
    t->n = n;
    t->m = m;
    t->x = x;
    t->fjac = fjac;
    t->eps = eps;
    *handle = t;
    return kSuccess;
}

int JacobianStep(void* handle, const double* f1, const double* f2, int* request) {
    Jacobian* t = FindJacobian(handle);
    if (t == nullptr || f1 == nullptr || f2 == nullptr || request == nullptr) return kInvalid;
    switch (t->awaiting) {
        case 1:
            t->x[t->column] = t->minus;
            t->awaiting = 2;
            *request = 2;
            return kSuccess;
        case 2: {
            // The distance between the two points as stored, which 2h is not
            // where x_j + h or x_j - h rounded.
            const double width = t->plus - t->minus;
            double* col = t->fjac + static_cast<std::size_t>(t->column) * static_cast<std::size_t>(t->m);
            for (int i = 0; i < t->m; ++i) col[i] = (f1[i] - f2[i]) / width;
            t->x[t->column] = t->saved;
            if (++t->column < t->n) {
                StartColumn(*t, request);
            } else {
                t->awaiting = 0;
                *request = 0;
            }
            return kSuccess;
        }
        default:
            t->column = 0;
            StartColumn(*t, request);
            return kSuccess;
    }
}

int JacobianDelete(void** handle) {
    if (handle == nullptr) return kInvalid;
    Jacobian* t = FindJacobian(*handle);
    if (t == nullptr) return kInvalid;
    // A pass cut short leaves x_j moved; put it back.
    if (t->awaiting != 0) t->x[t->column] = t->saved;
    nonlinear::Destroy(t);
    *handle = nullptr;
    return kSuccess;
}

bool JacobianSizes(const void* handle, int* n, int* m) {
    const Jacobian* t = FindJacobian(handle);
    if (t == nullptr) return false;
    *n = t->n;
    *m = t->m;
    return true;
}

}  // namespace kit
