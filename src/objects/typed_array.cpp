// Typed-array operations: scalar arithmetic, negation, fill, copies,
// reductions and element access over the element array of any vector or
// matrix, seen through the common header alone and in storage order.
//
// Reductions keep one accumulator and strict index order, so each result
// equals a plain sequential loop. Counts and offsets are checked against the
// stored count: nothing is touched outside 0..count-1. A record that fails
// RecordSound (count beyond the capacity, no array, the kind's places beyond
// what is held) is refused with -4, or the failure value where the result
// is a value.
#include <cmath>
#include <cstring>

#include "frame/frame.hpp"
#include "objects/elem_ops.hpp"
#include "zel/zel_objects.h"

namespace zel {
namespace {

// The element type by the bits double, complex, integer; false for none.
bool KnownElem(const ZelArray* a, ElemType* elem) {
    if (!HasKnownElem(a->type)) return false;
    *elem = KindOf(a).elem;
    return true;
}

// Truncation toward zero, saturating at the 32-bit range; NaN stores 0.
int32_t ToInt32(double x) {
    if (std::isnan(x)) return 0;
    if (x >= 2147483648.0) return INT32_MAX;
    if (x <= -2147483649.0) return INT32_MIN;
    return static_cast<int32_t>(x);
}

// Two's-complement negation: the most negative value stays as it is.
int32_t NegateInt(int32_t v) { return static_cast<int32_t>(0u - static_cast<uint32_t>(v)); }

// ---- complex division ------------------------------------------------------

// True when the product p = f1 * f2 lost digits to underflow.
bool Underflowed(double p, double f1, double f2) {
    return (p != 0.0 && !std::isnormal(p)) || (p == 0.0 && f1 != 0.0 && f2 != 0.0);
}

// num / den by the plain formula with c = |den|^2 formed by the caller:
// re = (den.im*num.im + den.re*num.re)/c, im = (den.re*num.im - den.im*num.re)/c.
// When finite operands drive c (non-zero) or a numerator out of range, the
// same formula runs on operands scaled by powers of two, so that an overflow
// does not hand back zeros or NaNs as a success; ordinary quotients keep the
// plain formula's bits.
ZelComplex Divide(ZelComplex num, ZelComplex den, double c) {
    const double p1 = den.im * num.im, p2 = den.re * num.re;
    const double p3 = den.re * num.im, p4 = den.im * num.re;
    const double nre = p1 + p2, nim = p3 - p4;
    const bool finite =
        std::isfinite(num.re) && std::isfinite(num.im) && std::isfinite(den.re) && std::isfinite(den.im);
    auto bad = [](double n, bool under) { return !std::isfinite(n) || (!std::isnormal(n) && under); };
    const bool plain = !finite || (std::isnormal(c) && std::isfinite(c) &&
                                   !bad(nre, Underflowed(p1, den.im, num.im) || Underflowed(p2, den.re, num.re)) &&
                                   !bad(nim, Underflowed(p3, den.re, num.im) || Underflowed(p4, den.im, num.re)));
    if (plain) return {nre / c, nim / c};
    const int ed = std::ilogb(std::fmax(std::fabs(den.re), std::fabs(den.im)));
    const bool num_zero = num.re == 0.0 && num.im == 0.0;
    const int en = num_zero ? 0 : std::ilogb(std::fmax(std::fabs(num.re), std::fabs(num.im)));
    const double dr = std::scalbn(den.re, -ed), di = std::scalbn(den.im, -ed);
    const double nr = std::scalbn(num.re, -en), ni = std::scalbn(num.im, -en);
    const double cs = dr * dr + di * di;
    return {std::scalbn((di * ni + dr * nr) / cs, en - ed), std::scalbn((dr * ni - di * nr) / cs, en - ed)};
}

bool IsZero(ZelComplex z) { return z.re == 0.0 && z.im == 0.0; }

// ---- scalar operations -----------------------------------------------------

enum class ScalarOp { Add, Sub, Mult, Div };

// Elements touched for the sign of n: Add and Mult do nothing for n <= 0.
int64_t Touched(ScalarOp op, int32_t n) {
    if (n >= 1) return n;
    if (op == ScalarOp::Add || op == ScalarOp::Mult) return 0;
    return -static_cast<int64_t>(n);
}

template <class T>
int32_t ApplyScalar(T* a, int64_t m, bool forward, ScalarOp op, T x) {
    switch (op) {
        case ScalarOp::Add:
            for (int64_t i = 0; i < m; ++i) AddTo(a[i], x);
            return ZEL_OK;
        case ScalarOp::Sub:
            if constexpr (std::is_same_v<T, double>) {
                if (forward)
                    for (int64_t i = 0; i < m; ++i) a[i] = a[i] - x;
                else
                    for (int64_t i = 0; i < m; ++i) a[i] = x - a[i];
            } else {
                if (forward)
                    for (int64_t i = 0; i < m; ++i) a[i] = {a[i].re - x.re, a[i].im - x.im};
                else
                    for (int64_t i = 0; i < m; ++i) a[i] = {x.re - a[i].re, x.im - a[i].im};
            }
            return ZEL_OK;
        case ScalarOp::Mult:
            for (int64_t i = 0; i < m; ++i) a[i] = Mul(a[i], x);
            return ZEL_OK;
        case ScalarOp::Div:
            if constexpr (std::is_same_v<T, double>) {
                if (forward) {
                    for (int64_t i = 0; i < m; ++i) a[i] = a[i] / x;
                    return ZEL_OK;
                }
                for (int64_t i = 0; i < m; ++i) {
                    if (a[i] == 0.0) return ZEL_E_DIVZERO;
                    a[i] = x / a[i];
                }
            } else {
                // A squared modulus that underflows to zero counts as a zero
                // divisor, as for an exact zero.
                if (forward) {
                    const double c = x.re * x.re + x.im * x.im;
                    if (c == 0.0) return ZEL_E_DIVZERO;
                    for (int64_t i = 0; i < m; ++i) a[i] = Divide(a[i], x, c);
                    return ZEL_OK;
                }
                for (int64_t i = 0; i < m; ++i) {
                    const double e = a[i].re * a[i].re + a[i].im * a[i].im;
                    if (e == 0.0) return ZEL_E_DIVZERO;
                    a[i] = Divide(x, a[i], e);
                }
            }
            return ZEL_OK;
    }
    return ZEL_OK;
}

// Checks, then the operation over the first |n| elements. A zero divisor is
// refused first (complex: for every n), an object only when elements are
// touched: missing -2, of another element type -6, fewer elements -4.
template <class T>
int32_t ScalarOperation(ZelArray* a, ScalarOp op, T x, int32_t n) {
    if constexpr (std::is_same_v<T, ZelComplex>) {
        if (op == ScalarOp::Div && IsZero(x)) return ZEL_E_DIVZERO;
    }
    const int64_t m = Touched(op, n);
    if (m == 0) return ZEL_OK;
    if (a == nullptr) return ZEL_E_MISSING;
    ElemType elem;
    const ElemType want = std::is_same_v<T, double> ? ElemType::Double : ElemType::Complex;
    if (!KnownElem(a, &elem) || elem != want) return ZEL_E_TYPE;
    if (!RecordSound(a) || m > a->count) return ZEL_E_SIZE;
    if constexpr (std::is_same_v<T, double>) {
        if (op == ScalarOp::Div && n >= 1 && x == 0.0) return ZEL_E_DIVZERO;
    }
    return ApplyScalar(Elems<T>(a), m, n >= 1, op, x);
}

int32_t ComplexScalar(ZelArray* a, ScalarOp op, const ZelComplex* x, int32_t n) {
    if (x == nullptr) return ZEL_E_MISSING;
    return ScalarOperation(a, op, *x, n);
}

// ---- reductions ------------------------------------------------------------

// Runs f over the count elements of a known type; `refused` otherwise.
template <class R, class F>
R Reduce(const ZelArray* a, R refused, F&& f) {
    ElemType elem;
    if (a == nullptr || !RecordSound(a) || !KnownElem(a, &elem)) return refused;
    return DispatchElem(elem, [&](auto zero) -> R { return f(Elems<const decltype(zero)>(a), a->count); });
}

// One accumulator from +0.0, terms added in index order.
template <class Term>
double SumOf(const ZelArray* a, Term term) {
    return Reduce(a, MissingMarker(), [&](const auto* p, int32_t n) {
        double s = 0.0;
        for (int32_t i = 0; i < n; ++i) s += term(p[i]);
        return s;
    });
}

double AsDouble(int32_t v) { return static_cast<double>(v); }
double AsDouble(double v) { return v; }

}  // namespace
}  // namespace zel

using namespace zel;

extern "C" {

ZEL_API int32_t ZelArrayAddDD(ZelArray* a, double x, int32_t n) { return ScalarOperation(a, ScalarOp::Add, x, n); }
ZEL_API int32_t ZelArraySubDD(ZelArray* a, double x, int32_t n) { return ScalarOperation(a, ScalarOp::Sub, x, n); }
ZEL_API int32_t ZelArrayMultDD(ZelArray* a, double x, int32_t n) { return ScalarOperation(a, ScalarOp::Mult, x, n); }
ZEL_API int32_t ZelArrayDivDD(ZelArray* a, double x, int32_t n) { return ScalarOperation(a, ScalarOp::Div, x, n); }
ZEL_API int32_t ZelArrayAddCC(ZelArray* a, const ZelComplex* x, int32_t n) {
    return ComplexScalar(a, ScalarOp::Add, x, n);
}
ZEL_API int32_t ZelArraySubCC(ZelArray* a, const ZelComplex* x, int32_t n) {
    return ComplexScalar(a, ScalarOp::Sub, x, n);
}
ZEL_API int32_t ZelArrayMultCC(ZelArray* a, const ZelComplex* x, int32_t n) {
    return ComplexScalar(a, ScalarOp::Mult, x, n);
}
ZEL_API int32_t ZelArrayDivCC(ZelArray* a, const ZelComplex* x, int32_t n) {
    return ComplexScalar(a, ScalarOp::Div, x, n);
}

ZEL_API int32_t ZelArrayNegate(ZelArray* a) {
    if (a == nullptr) return ZEL_E_MISSING;
    if (!RecordSound(a)) return ZEL_E_SIZE;
    ElemType elem;
    if (!KnownElem(a, &elem)) return 0;
    const int32_t n = a->count;
    DispatchElem(elem, [&](auto zero) {
        using T = decltype(zero);
        T* p = Elems<T>(a);
        for (int32_t i = 0; i < n; ++i) {
            if constexpr (std::is_same_v<T, int32_t>) p[i] = NegateInt(p[i]);
            else if constexpr (std::is_same_v<T, double>) p[i] = -p[i];
            else p[i] = {-p[i].re, -p[i].im};
        }
        return 0;
    });
    return n;
}

ZEL_API int32_t ZelArrayConjugate(ZelArray* a) {
    if (a == nullptr) return ZEL_E_MISSING;
    if (!RecordSound(a)) return ZEL_E_SIZE;
    // The decided element type, not the bare complex bit: flags that also
    // carry the double bit describe 8-byte elements.
    ElemType elem;
    if (!KnownElem(a, &elem) || elem != ElemType::Complex) return ZEL_OK;
    auto* p = Elems<ZelComplex>(a);
    for (int32_t i = 0; i < a->count; ++i) p[i].im = -p[i].im;
    return ZEL_OK;
}

ZEL_API int32_t ZelArrayFill(ZelArray* a, const ZelComplex* value) {
    if (a == nullptr || value == nullptr) return ZEL_E_MISSING;
    if (!RecordSound(a)) return ZEL_E_SIZE;
    ElemType elem;
    if (!KnownElem(a, &elem)) return ZEL_E_NOT_STORED;
    const ZelComplex v = *value;
    const int32_t n = a->count;
    DispatchElem(elem, [&](auto zero) {
        using T = decltype(zero);
        T fill;
        if constexpr (std::is_same_v<T, int32_t>) fill = ToInt32(v.re);
        else if constexpr (std::is_same_v<T, double>) fill = v.re;
        else fill = v;
        std::fill_n(Elems<T>(a), n, fill);
        return 0;
    });
    return n;
}

ZEL_API int32_t ZelArrayCopy(ZelArray* dst, const ZelArray* src) {
    if (dst == nullptr || src == nullptr) return 0;
    if (!RecordSound(dst) || !RecordSound(src)) return ZEL_E_SIZE;
    ElemType de, se;
    if (!KnownElem(dst, &de) || !KnownElem(src, &se) || de != se) return ZEL_E_NOT_STORED;
    const int32_t m = std::min(dst->count, src->count);
    if (m > 0) std::memmove(dst->data, src->data, static_cast<std::size_t>(m) * ObjectKind::ElemWidth(de));
    return m;
}

ZEL_API int32_t ZelArrayCopyN(ZelArray* dst, int32_t dst_offset, const ZelArray* src, int32_t src_offset, int32_t n) {
    if (dst == nullptr || src == nullptr || dst_offset < 0 || src_offset < 0) return 0;
    if (!RecordSound(dst) || !RecordSound(src)) return ZEL_E_SIZE;
    const int64_t src_left = static_cast<int64_t>(src->count) - src_offset;
    const int64_t dst_left = static_cast<int64_t>(dst->count) - dst_offset;
    if (src_left <= 0 || dst_left <= 0) return 0;
    // The destination's type decides the width, so it is needed even when
    // nothing is copied. The source's type is not compared: its bytes move
    // as they are. Only a source of narrower elements is refused, since it
    // would be read past its end at the destination's width.
    ElemType de;
    if (!KnownElem(dst, &de)) return ZEL_E_NOT_STORED;
    if (n <= 0) return 0;
    const std::size_t w = ObjectKind::ElemWidth(de);
    if (KindOf(src).width() < w) return ZEL_E_NOT_STORED;
    const int64_t m = std::min<int64_t>({n, dst_left, src_left});
    std::memmove(static_cast<unsigned char*>(dst->data) + static_cast<std::size_t>(dst_offset) * w,
                 static_cast<const unsigned char*>(src->data) + static_cast<std::size_t>(src_offset) * w,
                 static_cast<std::size_t>(m) * w);
    return static_cast<int32_t>(m);
}

ZEL_API ZelComplexResult ZelArrayGetElement(const ZelArray* a, int32_t position) {
    const double marker = MissingMarker();
    ElemType elem;
    if (a == nullptr) return {marker, marker, ZEL_E_MISSING};
    if (!RecordSound(a)) return {marker, marker, ZEL_E_SIZE};
    if (!KnownElem(a, &elem) || position < 1 || position > a->count) return {marker, marker, ZEL_E_NOT_STORED};
    return DispatchElem(elem, [&](auto zero) -> ZelComplexResult {
        const ZelComplex z = AsComplex(Elems<const decltype(zero)>(a)[position - 1]);
        return {z.re, z.im, ZEL_OK};
    });
}

ZEL_API int32_t ZelArraySetElement(ZelArray* a, int32_t position, const ZelComplex* value) {
    if (a == nullptr || value == nullptr) return ZEL_E_MISSING;
    if (!RecordSound(a)) return ZEL_E_SIZE;
    if (position < 1 || position > a->count) return ZEL_E_INDEX;
    ElemType elem;
    if (!KnownElem(a, &elem)) return ZEL_OK;
    const ZelComplex v = *value;
    switch (elem) {
        case ElemType::Double: Elems<double>(a)[position - 1] = v.re; break;
        case ElemType::Complex: Elems<ZelComplex>(a)[position - 1] = v; break;
        default: Elems<int32_t>(a)[position - 1] = ToInt32(v.re); break;
    }
    return ZEL_OK;
}

ZEL_API ZelComplexResult ZelArraySum(const ZelArray* a) {
    if (a == nullptr) return {0.0, 0.0, ZEL_E_MISSING};
    if (!RecordSound(a)) return {0.0, 0.0, ZEL_E_SIZE};
    return Reduce(a, ZelComplexResult{0.0, 0.0, ZEL_E_NOT_STORED}, [](const auto* p, int32_t n) {
        using T = std::remove_cvref_t<decltype(*p)>;
        ZelComplexResult r{0.0, 0.0, ZEL_OK};
        if constexpr (std::is_same_v<T, ZelComplex>) {
            for (int32_t i = 0; i < n; ++i) {
                r.re += p[i].re;
                r.im += p[i].im;
            }
        } else {
            for (int32_t i = 0; i < n; ++i) r.re += AsDouble(p[i]);
        }
        return r;
    });
}

ZEL_API double ZelArrayGetAbsSum(const ZelArray* a) {
    return SumOf(a, [](auto v) { return Modulus(v); });
}

ZEL_API double ZelArrayGetSquareSum(const ZelArray* a) {
    return SumOf(a, [](auto v) { return Square(v); });
}

ZEL_API double ZelArrayGetMaxAbs(const ZelArray* a) {
    return Reduce(a, MissingMarker(), [](const auto* p, int32_t n) {
        double best = 0.0;
        for (int32_t i = 0; i < n; ++i) {
            const double m = Modulus(p[i]);
            if (m > best) best = m;
        }
        return best;
    });
}

ZEL_API ZelMinMax ZelArrayGetMinMax(const ZelArray* a) {
    const double marker = MissingMarker();
    const ZelMinMax none{marker, marker};
    ElemType elem;
    if (a == nullptr || !RecordSound(a) || !KnownElem(a, &elem) || elem == ElemType::Complex || a->count < 1)
        return none;
    return DispatchElem(elem, [&](auto zero) -> ZelMinMax {
        using T = decltype(zero);
        if constexpr (std::is_same_v<T, ZelComplex>) {
            return none;
        } else {
            const T* p = Elems<const T>(a);
            T lo = p[0], hi = p[0];
            for (int32_t i = 1; i < a->count; ++i) {
                if (p[i] < lo) lo = p[i];
                if (p[i] > hi) hi = p[i];
            }
            return {AsDouble(lo), AsDouble(hi)};
        }
    });
}

ZEL_API int32_t ZelArrayCount(const ZelArray* a) { return a ? a->count : 0; }
ZEL_API int32_t ZelArraySize(const ZelArray* a) { return a ? a->capacity : 0; }
ZEL_API int32_t ZelArraySizeLimit(const ZelArray* a) { return a ? a->size : 0; }

ZEL_API int32_t ZelArrayType(const ZelArray* a) {
    if (a == nullptr) return 0;
    if (Has(a->type, ZEL_DOUBLE)) return 2;
    if (Has(a->type, ZEL_COMPLEX)) return 3;
    if (Has(a->type, ZEL_INT)) return 1;
    return 0;
}

}  // extern "C"
