// vslConv and vslCorr: one-shot convolution and correlation of the stored
// elements of two objects into a third through a task of the kit, with the
// outcome left in ZelLastError.
#include "kit/convolution.hpp"
#include "frame/frame.hpp"
#include "objects/kind.hpp"
#include "zel/zel_vml.h"

namespace {

namespace conv = kit::conv;

// An object's header must agree with its storage before the kit reads
// count elements from it.
bool Sound(const ZelArray* o) { return o->count <= o->capacity && (o->count <= 0 || o->data != nullptr); }

int32_t Checks(const ZelArray* x, const ZelArray* y, const ZelArray* z) {
    if (x == nullptr || !Sound(x)) return conv::kBadX;
    if (y == nullptr || !Sound(y)) return conv::kBadY;
    if (z == nullptr || !Sound(z)) return conv::kBadZ;
    // x decides; an integer x has no task type, and y and z must match it.
    const zel::ElemType elem = zel::KindOf(x).elem;
    if (elem == zel::ElemType::Int32 || zel::KindOf(y).elem != elem || zel::KindOf(z).elem != elem)
        return conv::kBadType;
    return conv::kOk;
}

int32_t Run(conv::Kind kind, ZelArray* x, ZelArray* y, ZelArray* z) {
    int32_t status = Checks(x, y, z);
    if (status != conv::kOk) {
        ZelSetLastError(status);
        return status;
    }
    const conv::Type type = zel::KindOf(x).elem == zel::ElemType::Double ? conv::Type::Double : conv::Type::Complex;
    conv::Task* task = nullptr;
    status = conv::NewTask(&task, kind, type, conv::kModeAuto, x->count, y->count, z->count);
    ZelSetLastError(status);
    if (status != conv::kOk) return status;
    status = conv::Exec(task, x->data, 1, y->data, 1, z->data, 1);
    ZelSetLastError(status);
    conv::DeleteTask(&task);
    return status;
}

}  // namespace

extern "C" {

ZEL_API int32_t vslConv(ZelArray* x, ZelArray* y, ZelArray* z) { return Run(conv::Kind::Convolution, x, y, z); }
ZEL_API int32_t vslCorr(ZelArray* x, ZelArray* y, ZelArray* z) { return Run(conv::Kind::Correlation, x, y, z); }

}  // extern "C"
