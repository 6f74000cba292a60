// The vector-math exports: choice of the double or complex routine, the
// element count, the argument order of each kit call, and the checks that
// keep a call inside the caller's objects.
//
// n is the stored count of the first object (doubled for the rounding group
// over complex elements, whose parts are rounded as doubles). Checks run in
// a fixed order, before anything is written: first the kit routine's own
// refusals in its argument order (a NULL first object 13, a negative count
// 22, then NULL pointers 13; the objects an export reads for the variant,
// and the Powx exponent, are required even when n is 0), then the object
// named below decides the variant and every operand must be of the element
// type its role takes (-6) and sound, holding n elements (-4).
#include <cerrno>
#include <initializer_list>
#include <iterator>
#include <span>

#include "kit/vector_math/vector_math.hpp"
#include "objects/kind.hpp"
#include "objects/soundness.hpp"
#include "zel/zel_vml.h"

namespace {

using kit::VmFunc;
using zel::ElemType;

// A pointer argument of the kit routine: its place in the routine's argument
// list, and whether the export itself reads it (for the count, the variant
// or the Powx exponent), which makes it required even for a count of 0.
struct Arg {
    const void* pointer;
    int32_t position;
    bool required;
};

// The refusals of the kit routine, found in its argument order before any
// object is looked at: the first argument (whose count is n), the count
// (position 1), then the other pointers, which only n > 0 needs unless the
// export reads them.
int32_t Refusals(char variant, VmFunc f, std::initializer_list<Arg> args) {
    const Arg& first = *args.begin();
    if (first.pointer == nullptr) return kit::VmRefuse(variant, f, first.position, 13);
    const int64_t n = static_cast<const ZelArray*>(first.pointer)->count;
    if (n < 0) return kit::VmRefuse(variant, f, 1, 22);
    for (const Arg& a : args)
        if (a.pointer == nullptr && (a.required || n > 0)) return kit::VmRefuse(variant, f, a.position, 13);
    return ZEL_OK;
}

struct Operand {
    const ZelArray* object;
    ElemType elem;  // what the role takes
};

// -6 for an operand of another element type (or not a vector or matrix),
// then -4 for a damaged header or fewer than n stored elements; 0 when all
// fit. NULL operands were judged by Refusals.
int32_t CheckOperands(int64_t n, const Operand* operands, std::size_t count) {
    for (const Operand& op : std::span(operands, count)) {
        if (op.object == nullptr) continue;
        const zel::ObjectKind kind = zel::KindOf(op.object);
        if (!(kind.vector || kind.matrix) || !zel::HasKnownElem(op.object->type) || kind.elem != op.elem)
            return ZEL_E_TYPE;
    }
    for (const Operand& op : std::span(operands, count))
        if (op.object != nullptr && (!zel::RecordSound(op.object) || op.object->count < n)) return ZEL_E_SIZE;
    return ZEL_OK;
}

template <class T>
T* Data(const ZelArray* a) {
    return a == nullptr ? nullptr : static_cast<T*>(a->data);
}

// The variant letter a deciding object names, for the kit's reports before
// its type was checked ('d' when it names none).
char Letter(const ZelArray* a) {
    return a != nullptr && zel::HasKnownElem(a->type) && zel::KindOf(a).elem == ElemType::Complex ? 'z' : 'd';
}

// The element type the deciding object (present) gives every operand:
// double or complex, else -6.
int32_t Variant(const ZelArray* a, ElemType* t) {
    if (!zel::HasKnownElem(a->type)) return ZEL_E_TYPE;
    *t = zel::KindOf(a).elem;
    return *t == ElemType::Int32 ? ZEL_E_TYPE : ZEL_OK;
}

// Admits a call whose operands all take the deciding object's element type:
// refusals, the variant, then the operands. On 0, *t is the variant. The
// rounding group names its double routine whatever decides.
int32_t AdmitDecided(VmFunc f, const ZelArray* decider, std::initializer_list<Arg> args,
                     std::initializer_list<const ZelArray*> operands, ElemType* t, bool double_routine = false) {
    errno = 0;
    if (int32_t st = Refusals(double_routine ? 'd' : Letter(decider), f, args)) return st;
    if (int32_t st = Variant(decider, t)) return st;
    Operand typed[3];
    std::size_t k = 0;
    for (const ZelArray* op : operands) typed[k++] = {op, *t};
    return CheckOperands(static_cast<const ZelArray*>(args.begin()->pointer)->count, typed, k);
}

// Admits a call of fixed element types.
int32_t AdmitFixed(char variant, VmFunc f, std::initializer_list<Arg> args, std::initializer_list<Operand> operands) {
    errno = 0;
    if (int32_t st = Refusals(variant, f, args)) return st;
    return CheckOperands(static_cast<const ZelArray*>(args.begin()->pointer)->count, operands.begin(), operands.size());
}

// y = f(x), double or complex by y.
int32_t UnaryDZ(VmFunc f, const ZelArray* x, ZelArray* y) {
    ElemType t;
    if (int32_t st = AdmitDecided(f, y, {{x, 2, true}, {y, 3, true}}, {x, y}, &t)) return st;
    if (t == ElemType::Double) return kit::VdUnary(f, x->count, Data<const double>(x), Data<double>(y));
    return kit::VzUnary(f, x->count, Data<const ZelComplex>(x), Data<ZelComplex>(y));
}

// y = f(x), double only.
int32_t UnaryD(VmFunc f, const ZelArray* x, ZelArray* y) {
    if (int32_t st = AdmitFixed('d', f, {{x, 2, true}, {y, 3, false}}, {{x, ElemType::Double}, {y, ElemType::Double}}))
        return st;
    return kit::VdUnary(f, x->count, Data<const double>(x), Data<double>(y));
}

// y = a op b, double or complex by y.
int32_t BinaryDZ(VmFunc f, const ZelArray* a, const ZelArray* b, ZelArray* y) {
    ElemType t;
    if (int32_t st = AdmitDecided(f, y, {{a, 2, true}, {b, 3, false}, {y, 4, true}}, {a, b, y}, &t)) return st;
    if (t == ElemType::Double)
        return kit::VdBinary(f, a->count, Data<const double>(a), Data<const double>(b), Data<double>(y));
    return kit::VzBinary(f, a->count, Data<const ZelComplex>(a), Data<const ZelComplex>(b), Data<ZelComplex>(y));
}

// y = a op b, double only.
int32_t BinaryD(VmFunc f, const ZelArray* a, const ZelArray* b, ZelArray* y) {
    if (int32_t st = AdmitFixed('d', f, {{a, 2, true}, {b, 3, false}, {y, 4, false}},
                                {{a, ElemType::Double}, {b, ElemType::Double}, {y, ElemType::Double}}))
        return st;
    return kit::VdBinary(f, a->count, Data<const double>(a), Data<const double>(b), Data<double>(y));
}

// Rounding: the double routine over n doubles, or 2n when y is complex.
int32_t Rounding(VmFunc f, const ZelArray* x, ZelArray* y) {
    ElemType t;
    if (int32_t st = AdmitDecided(f, y, {{x, 2, true}, {y, 3, true}}, {x, y}, &t, true)) return st;
    const int64_t n = t == ElemType::Complex ? 2 * x->count : x->count;
    return kit::VdUnary(f, n, Data<const double>(x), Data<double>(y));
}

// One input and one output of fixed element types (the complex-only group).
template <class Routine>
int32_t FixedTypes(VmFunc f, const ZelArray* x, ElemType xt, ZelArray* y, ElemType yt, Routine routine) {
    if (int32_t st = AdmitFixed('z', f, {{x, 2, true}, {y, 3, false}}, {{x, xt}, {y, yt}})) return st;
    return routine(x->count, x, y);
}

// Two outputs from one double input.
template <class Routine>
int32_t TwoOutputs(VmFunc f, const ZelArray* x, ZelArray* first, ZelArray* second, Routine routine) {
    if (int32_t st = AdmitFixed('d', f, {{x, 2, true}, {first, 3, false}, {second, 4, false}},
                                {{x, ElemType::Double}, {first, ElemType::Double}, {second, ElemType::Double}}))
        return st;
    return routine(x->count, Data<const double>(x), Data<double>(first), Data<double>(second));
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
    if (int32_t st = Refusals(Letter(x), VmFunc::Abs, {{x, 2, true}, {y, 3, false}})) return st;
    ElemType t;
    if (int32_t st = Variant(x, &t)) return st;
    const Operand operands[] = {{x, t}, {y, ElemType::Double}};
    if (int32_t st = CheckOperands(x->count, operands, std::size(operands))) return st;
    if (t == ElemType::Double) return kit::VdUnary(VmFunc::Abs, x->count, Data<const double>(x), Data<double>(y));
    return kit::VzToReal(VmFunc::Abs, x->count, Data<const ZelComplex>(x), Data<double>(y));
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
    if (int32_t st = AdmitFixed('z', VmFunc::MulByConj, {{a, 2, true}, {b, 3, false}, {y, 4, false}},
                                {{a, ElemType::Complex}, {b, ElemType::Complex}, {y, ElemType::Complex}}))
        return st;
    return kit::VzBinary(VmFunc::MulByConj, a->count, Data<const ZelComplex>(a), Data<const ZelComplex>(b),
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
    if (int32_t st = AdmitFixed('d', VmFunc::LinearFrac, {{a, 2, true}, {b, 3, false}, {y, 8, false}},
                                {{a, ElemType::Double}, {b, ElemType::Double}, {y, ElemType::Double}}))
        return st;
    return kit::VdLinearFrac(a->count, Data<const double>(a), Data<const double>(b), scalea, shifta, scaleb, shiftb,
                             Data<double>(y));
}

// The exponent is the routine's third argument: read before y in its order.
ZEL_API int32_t vmlPowx(const ZelArray* a, const void* exponent, ZelArray* y) {
    ElemType t;
    if (int32_t st = AdmitDecided(VmFunc::Powx, y, {{a, 2, true}, {exponent, 3, true}, {y, 4, true}}, {a, y}, &t))
        return st;
    if (t == ElemType::Double)
        return kit::VdPowx(a->count, Data<const double>(a), static_cast<const double*>(exponent), Data<double>(y));
    return kit::VzPowx(a->count, Data<const ZelComplex>(a), static_cast<const ZelComplex*>(exponent),
                       Data<ZelComplex>(y));
}

}  // extern "C"
