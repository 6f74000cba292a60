// The vector-math exports: choice of the double or complex routine, the
// element count, the argument order of each kit call, and the checks that
// keep a call inside the caller's objects.
//
// n is the stored count of the first object (doubled for the rounding group
// over complex elements, whose parts are rounded as doubles). The object
// named below decides the variant; every other operand must then be of the
// element type its role takes and hold the elements the call touches, or
// nothing is written (-6 wrong type, -4 damaged or too short). Required
// objects that are NULL answer 13 through the kit's reporting; other NULL
// operands reach the kit as null pointers, which it refuses when n > 0.
#include <cerrno>
#include <initializer_list>

#include "kit/vector_math.hpp"
#include "objects/kind.hpp"
#include "objects/soundness.hpp"
#include "zel/zel_vml.h"

namespace {

using kit::VmFunc;
using zel::ElemType;

struct Operand {
    const ZelArray* object;
    ElemType elem;     // what the role takes
    int64_t elements;  // of that type, read or written
};

// -6 for an operand of another element type (or not a vector or matrix),
// then -4 for a damaged header or too few stored elements; 0 when all fit.
// NULL operands are the kit's to refuse.
int32_t CheckOperands(std::initializer_list<Operand> operands) {
    for (const Operand& op : operands) {
        if (op.object == nullptr) continue;
        const zel::ObjectKind kind = zel::KindOf(op.object);
        if (!(kind.vector || kind.matrix) || !zel::HasKnownElem(op.object->type) || kind.elem != op.elem)
            return ZEL_E_TYPE;
    }
    for (const Operand& op : operands) {
        if (op.object == nullptr) continue;
        if (!zel::RecordSound(op.object) || op.object->count < op.elements) return ZEL_E_SIZE;
    }
    return ZEL_OK;
}

template <class T>
T* Data(const ZelArray* a) {
    return a == nullptr ? nullptr : static_cast<T*>(a->data);
}

bool IsComplex(const ZelArray* a) { return zel::KindOf(a).elem == ElemType::Complex; }
bool IsDouble(const ZelArray* a) { return zel::KindOf(a).elem == ElemType::Double; }

// The variant object must be double or complex.
int32_t Variant(const ZelArray* a, char* v) {
    if (!zel::HasKnownElem(a->type)) return ZEL_E_TYPE;
    if (IsDouble(a)) *v = 'd';
    else if (IsComplex(a)) *v = 'z';
    else return ZEL_E_TYPE;
    return ZEL_OK;
}

// y = f(x), double or complex by y.
int32_t UnaryDZ(VmFunc f, const ZelArray* x, ZelArray* y) {
    errno = 0;
    if (x == nullptr) return kit::VmRefuse(y != nullptr && IsComplex(y) ? 'z' : 'd', f, 2, 13);
    if (y == nullptr) return kit::VmRefuse('d', f, 3, 13);
    const int64_t n = x->count;
    char v = 'd';
    if (int32_t st = Variant(y, &v)) return st;
    if (n >= 0) {
        const ElemType t = v == 'd' ? ElemType::Double : ElemType::Complex;
        if (int32_t st = CheckOperands({{x, t, n}, {y, t, n}})) return st;
    }
    if (v == 'd') return kit::VdUnary(f, n, Data<const double>(x), Data<double>(y));
    return kit::VzUnary(f, n, Data<const ZelComplex>(x), Data<ZelComplex>(y));
}

// y = f(x), double only.
int32_t UnaryD(VmFunc f, const ZelArray* x, ZelArray* y) {
    errno = 0;
    if (x == nullptr) return kit::VmRefuse('d', f, 2, 13);
    const int64_t n = x->count;
    if (n >= 0)
        if (int32_t st = CheckOperands({{x, ElemType::Double, n}, {y, ElemType::Double, n}})) return st;
    return kit::VdUnary(f, n, Data<const double>(x), Data<double>(y));
}

// y = a op b, double or complex by y.
int32_t BinaryDZ(VmFunc f, const ZelArray* a, const ZelArray* b, ZelArray* y) {
    errno = 0;
    if (a == nullptr) return kit::VmRefuse(y != nullptr && IsComplex(y) ? 'z' : 'd', f, 2, 13);
    if (y == nullptr) return kit::VmRefuse('d', f, 4, 13);
    const int64_t n = a->count;
    char v = 'd';
    if (int32_t st = Variant(y, &v)) return st;
    if (n >= 0) {
        const ElemType t = v == 'd' ? ElemType::Double : ElemType::Complex;
        if (int32_t st = CheckOperands({{a, t, n}, {b, t, n}, {y, t, n}})) return st;
    }
    if (v == 'd') return kit::VdBinary(f, n, Data<const double>(a), Data<const double>(b), Data<double>(y));
    return kit::VzBinary(f, n, Data<const ZelComplex>(a), Data<const ZelComplex>(b), Data<ZelComplex>(y));
}

// y = a op b, double only.
int32_t BinaryD(VmFunc f, const ZelArray* a, const ZelArray* b, ZelArray* y) {
    errno = 0;
    if (a == nullptr) return kit::VmRefuse('d', f, 2, 13);
    const int64_t n = a->count;
    if (n >= 0)
        if (int32_t st = CheckOperands({{a, ElemType::Double, n}, {b, ElemType::Double, n}, {y, ElemType::Double, n}}))
            return st;
    return kit::VdBinary(f, n, Data<const double>(a), Data<const double>(b), Data<double>(y));
}

// Rounding: the double routine over n doubles, or 2n when y is complex.
int32_t Rounding(VmFunc f, const ZelArray* x, ZelArray* y) {
    errno = 0;
    if (x == nullptr) return kit::VmRefuse('d', f, 2, 13);
    if (y == nullptr) return kit::VmRefuse('d', f, 3, 13);
    char v = 'd';
    if (int32_t st = Variant(y, &v)) return st;
    const int64_t count = x->count;
    if (count >= 0) {
        const ElemType t = v == 'd' ? ElemType::Double : ElemType::Complex;
        if (int32_t st = CheckOperands({{x, t, count}, {y, t, count}})) return st;
    }
    const int64_t n = v == 'z' && count > 0 ? 2 * count : count;
    return kit::VdUnary(f, n, Data<const double>(x), Data<double>(y));
}

// One input and one output of fixed element types (the complex-only group).
template <class Routine>
int32_t FixedTypes(VmFunc f, const ZelArray* x, ElemType xt, ZelArray* y, ElemType yt, Routine routine) {
    errno = 0;
    if (x == nullptr) return kit::VmRefuse('z', f, 2, 13);
    const int64_t n = x->count;
    if (n >= 0)
        if (int32_t st = CheckOperands({{x, xt, n}, {y, yt, n}})) return st;
    return routine(n, x, y);
}

// Two outputs from one double input.
template <class Routine>
int32_t TwoOutputs(VmFunc f, const ZelArray* x, ZelArray* first, ZelArray* second, Routine routine) {
    errno = 0;
    if (x == nullptr) return kit::VmRefuse('d', f, 2, 13);
    const int64_t n = x->count;
    if (n >= 0)
        if (int32_t st =
                CheckOperands({{x, ElemType::Double, n}, {first, ElemType::Double, n}, {second, ElemType::Double, n}}))
            return st;
    return routine(n, Data<const double>(x), Data<double>(first), Data<double>(second));
}

}  // namespace

extern "C" {

#define ZEL_VML_UNARY_DZ(Name) \
    ZEL_API int32_t vml##Name(const ZelArray* x, ZelArray* y) { return UnaryDZ(VmFunc::Name, x, y); }
ZEL_VML_UNARY_DZ(Acos)
ZEL_VML_UNARY_DZ(Acosh)
ZEL_VML_UNARY_DZ(Asin)
ZEL_VML_UNARY_DZ(Asinh)
ZEL_VML_UNARY_DZ(Atan)
ZEL_VML_UNARY_DZ(Atanh)
ZEL_VML_UNARY_DZ(Cos)
ZEL_VML_UNARY_DZ(Cosh)
ZEL_VML_UNARY_DZ(Exp)
ZEL_VML_UNARY_DZ(Ln)
ZEL_VML_UNARY_DZ(Log10)
ZEL_VML_UNARY_DZ(Sin)
ZEL_VML_UNARY_DZ(Sinh)
ZEL_VML_UNARY_DZ(Sqrt)
ZEL_VML_UNARY_DZ(Tan)
ZEL_VML_UNARY_DZ(Tanh)
#undef ZEL_VML_UNARY_DZ

#define ZEL_VML_UNARY_D(Name) \
    ZEL_API int32_t vml##Name(const ZelArray* x, ZelArray* y) { return UnaryD(VmFunc::Name, x, y); }
ZEL_VML_UNARY_D(Cbrt)
ZEL_VML_UNARY_D(CdfNorm)
ZEL_VML_UNARY_D(CdfNormInv)
ZEL_VML_UNARY_D(Erf)
ZEL_VML_UNARY_D(ErfInv)
ZEL_VML_UNARY_D(Erfc)
ZEL_VML_UNARY_D(ErfcInv)
ZEL_VML_UNARY_D(Expm1)
ZEL_VML_UNARY_D(Inv)
ZEL_VML_UNARY_D(InvCbrt)
ZEL_VML_UNARY_D(InvSqrt)
ZEL_VML_UNARY_D(LGamma)
ZEL_VML_UNARY_D(Log1p)
ZEL_VML_UNARY_D(NearbyInt)
ZEL_VML_UNARY_D(Pow2o3)
ZEL_VML_UNARY_D(Pow3o2)
ZEL_VML_UNARY_D(Rint)
ZEL_VML_UNARY_D(Sqr)
ZEL_VML_UNARY_D(TGamma)
#undef ZEL_VML_UNARY_D

#define ZEL_VML_BINARY_DZ(Name)                                                    \
    ZEL_API int32_t vml##Name(const ZelArray* a, const ZelArray* b, ZelArray* y) { \
        return BinaryDZ(VmFunc::Name, a, b, y);                                    \
    }
ZEL_VML_BINARY_DZ(Add)
ZEL_VML_BINARY_DZ(Sub)
ZEL_VML_BINARY_DZ(Mul)
ZEL_VML_BINARY_DZ(Div)
ZEL_VML_BINARY_DZ(Pow)
#undef ZEL_VML_BINARY_DZ

ZEL_API int32_t vmlAtan2(const ZelArray* a, const ZelArray* b, ZelArray* y) { return BinaryD(VmFunc::Atan2, a, b, y); }
ZEL_API int32_t vmlHypot(const ZelArray* a, const ZelArray* b, ZelArray* y) { return BinaryD(VmFunc::Hypot, a, b, y); }

#define ZEL_VML_ROUNDING(Name) \
    ZEL_API int32_t vml##Name(const ZelArray* x, ZelArray* y) { return Rounding(VmFunc::Name, x, y); }
ZEL_VML_ROUNDING(Ceil)
ZEL_VML_ROUNDING(Floor)
ZEL_VML_ROUNDING(Frac)
ZEL_VML_ROUNDING(Round)
ZEL_VML_ROUNDING(Trunc)
#undef ZEL_VML_ROUNDING

// |x|: x decides, complex x giving double y.
ZEL_API int32_t vmlAbs(const ZelArray* x, ZelArray* y) {
    errno = 0;
    if (x == nullptr) return kit::VmRefuse('d', VmFunc::Abs, 2, 13);
    char v = 'd';
    if (int32_t st = Variant(x, &v)) return st;
    const int64_t n = x->count;
    if (n >= 0) {
        const ElemType t = v == 'd' ? ElemType::Double : ElemType::Complex;
        if (int32_t st = CheckOperands({{x, t, n}, {y, ElemType::Double, n}})) return st;
    }
    if (v == 'd') return kit::VdUnary(VmFunc::Abs, n, Data<const double>(x), Data<double>(y));
    return kit::VzToReal(VmFunc::Abs, n, Data<const ZelComplex>(x), Data<double>(y));
}

ZEL_API int32_t vmlArg(const ZelArray* x, ZelArray* y) {
    return FixedTypes(VmFunc::Arg, x, ElemType::Complex, y, ElemType::Double,
                      [](int64_t n, const ZelArray* in, ZelArray* out) {
                          return kit::VzToReal(VmFunc::Arg, n, Data<const ZelComplex>(in), Data<double>(out));
                      });
}

ZEL_API int32_t vmlCIS(const ZelArray* x, ZelArray* y) {
    return FixedTypes(VmFunc::CIS, x, ElemType::Double, y, ElemType::Complex,
                      [](int64_t n, const ZelArray* in, ZelArray* out) {
                          return kit::VzCIS(n, Data<const double>(in), Data<ZelComplex>(out));
                      });
}

ZEL_API int32_t vmlConj(const ZelArray* x, ZelArray* y) {
    return FixedTypes(VmFunc::Conj, x, ElemType::Complex, y, ElemType::Complex,
                      [](int64_t n, const ZelArray* in, ZelArray* out) {
                          return kit::VzUnary(VmFunc::Conj, n, Data<const ZelComplex>(in), Data<ZelComplex>(out));
                      });
}

ZEL_API int32_t vmlMulByConj(const ZelArray* a, const ZelArray* b, ZelArray* y) {
    errno = 0;
    if (a == nullptr) return kit::VmRefuse('z', VmFunc::MulByConj, 2, 13);
    const int64_t n = a->count;
    if (n >= 0)
        if (int32_t st =
                CheckOperands({{a, ElemType::Complex, n}, {b, ElemType::Complex, n}, {y, ElemType::Complex, n}}))
            return st;
    return kit::VzBinary(VmFunc::MulByConj, n, Data<const ZelComplex>(a), Data<const ZelComplex>(b),
                         Data<ZelComplex>(y));
}

ZEL_API int32_t vmlModf(const ZelArray* x, ZelArray* integer_parts, ZelArray* fractions) {
    return TwoOutputs(VmFunc::Modf, x, integer_parts, fractions, kit::VdModf);
}

ZEL_API int32_t vmlSinCos(const ZelArray* x, ZelArray* sines, ZelArray* cosines) {
    return TwoOutputs(VmFunc::SinCos, x, sines, cosines, kit::VdSinCos);
}

ZEL_API int32_t vmlLinearFrac(const ZelArray* a, const ZelArray* b, double scalea, double shifta, double scaleb,
                              double shiftb, ZelArray* y) {
    errno = 0;
    if (a == nullptr) return kit::VmRefuse('d', VmFunc::LinearFrac, 2, 13);
    const int64_t n = a->count;
    if (n >= 0)
        if (int32_t st = CheckOperands({{a, ElemType::Double, n}, {b, ElemType::Double, n}, {y, ElemType::Double, n}}))
            return st;
    return kit::VdLinearFrac(n, Data<const double>(a), Data<const double>(b), scalea, shifta, scaleb, shiftb,
                             Data<double>(y));
}

ZEL_API int32_t vmlPowx(const ZelArray* a, const void* exponent, ZelArray* y) {
    errno = 0;
    if (a == nullptr) return kit::VmRefuse(y != nullptr && IsComplex(y) ? 'z' : 'd', VmFunc::Powx, 2, 13);
    if (y == nullptr) return kit::VmRefuse('d', VmFunc::Powx, 4, 13);
    char v = 'd';
    if (int32_t st = Variant(y, &v)) return st;
    if (exponent == nullptr) return kit::VmRefuse(v, VmFunc::Powx, 3, 13);
    const int64_t n = a->count;
    if (n >= 0) {
        const ElemType t = v == 'd' ? ElemType::Double : ElemType::Complex;
        if (int32_t st = CheckOperands({{a, t, n}, {y, t, n}})) return st;
    }
    if (v == 'd') return kit::VdPowx(n, Data<const double>(a), static_cast<const double*>(exponent), Data<double>(y));
    return kit::VzPowx(n, Data<const ZelComplex>(a), static_cast<const ZelComplex*>(exponent), Data<ZelComplex>(y));
}

}  // extern "C"
