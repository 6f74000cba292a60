// Plain loops that the compiler vectorises. Each element is read before its
// result is written, so r may be a or b.
#include "kit/vector_math/vector_math.hpp"

namespace kit {

void VdAdd(int64_t n, const double* a, const double* b, double* r) {
    // A count of zero or below runs no iteration, so no pointer is read or written.
    for (int64_t i = 0; i < n; ++i) r[i] = a[i] + b[i];
}

void VdSub(int64_t n, const double* a, const double* b, double* r) {
    for (int64_t i = 0; i < n; ++i) r[i] = a[i] - b[i];
}

void VdMul(int64_t n, const double* a, const double* b, double* r) {
    for (int64_t i = 0; i < n; ++i) r[i] = a[i] * b[i];
}

void VzAdd(int64_t n, const ZelComplex* a, const ZelComplex* b, ZelComplex* r) {
    for (int64_t i = 0; i < n; ++i) {
        const double re = a[i].re + b[i].re, im = a[i].im + b[i].im;
        r[i].re = re;
        r[i].im = im;
    }
}

void VzSub(int64_t n, const ZelComplex* a, const ZelComplex* b, ZelComplex* r) {
    for (int64_t i = 0; i < n; ++i) {
        const double re = a[i].re - b[i].re, im = a[i].im - b[i].im;
        r[i].re = re;
        r[i].im = im;
    }
}

void VzMul(int64_t n, const ZelComplex* a, const ZelComplex* b, ZelComplex* r) {
    for (int64_t i = 0; i < n; ++i) {
        // All four parts are read before either store: with r aliasing a or b, storing r[i].re
        // first would change the operand the imaginary part still needs. For a = b = r = (1, 2)
        // this gives (-3, 4), not (-3, -12).
        const double ar = a[i].re, ai = a[i].im, br = b[i].re, bi = b[i].im;
        r[i].re = ar * br - ai * bi;
        r[i].im = ar * bi + ai * br;
    }
}

void VzMulByConj(int64_t n, const ZelComplex* a, const ZelComplex* b, ZelComplex* r) {
    for (int64_t i = 0; i < n; ++i) {
        // The same load-first order holds here; for a = (3, 4) and b = (1, 2) the result is (11,
        // -2).
        const double ar = a[i].re, ai = a[i].im, br = b[i].re, bi = b[i].im;
        r[i].re = ar * br + ai * bi;
        r[i].im = ai * br - ar * bi;
    }
}

}  // namespace kit
