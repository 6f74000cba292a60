// vslConv and vslCorr: one-shot convolution and correlation of the stored
// elements of two objects into a third through a task of the kit, with the
// outcome left in ZelLastError.
#include "kit/fft/convolution.hpp"
#include "frame/frame.hpp"
#include "objects/kind.hpp"
#include "objects/soundness.hpp"
#include "zel/zel_vml.h"

namespace {

namespace conv = kit::conv;

// Objects are read in the kit's order: the task is made from their element
// types and counts (null objects have neither), then run on their data,
// which a record that disagrees with its storage cannot give.
int32_t Types(const ZelArray* x, const ZelArray* y, const ZelArray* z) {
    if (x == nullptr) return conv::kBadX;
    if (y == nullptr) return conv::kBadY;
    if (z == nullptr) return conv::kBadZ;
    // x decides; an integer x has no task type, and y and z must match it.
    const zel::ElemType elem = zel::KindOf(x).elem;
    if (elem == zel::ElemType::Int32 || zel::KindOf(y).elem != elem || zel::KindOf(z).elem != elem)
        return conv::kBadType;
    return conv::kOk;
}

int32_t Data(const ZelArray* x, const ZelArray* y, const ZelArray* z) {
    if (!zel::RecordSound(x)) return conv::kBadX;
    if (!zel::RecordSound(y)) return conv::kBadY;
    if (!zel::RecordSound(z)) return conv::kBadZ;
    return conv::kOk;
}

int32_t Run(conv::Kind kind, ZelArray* x, ZelArray* y, ZelArray* z) {
    int32_t status = Types(x, y, z);
    conv::Task* task = nullptr;
    if (status == conv::kOk) {
        const conv::Type type = zel::KindOf(x).elem == zel::ElemType::Double ? conv::Type::Double : conv::Type::Complex;
        status = conv::NewTask(&task, kind, type, conv::kModeAuto, x->count, y->count, z->count);
    }
    if (status == conv::kOk) status = Data(x, y, z);
    if (status == conv::kOk) status = conv::Exec(task, x->data, 1, y->data, 1, z->data, 1);
    conv::DeleteTask(&task);
    SetLastError(status);
    return status;
}

}  // namespace

extern "C" {

ZEL_API int32_t vslConv(ZelArray* x, ZelArray* y, ZelArray* z) { return Run(conv::Kind::Convolution, x, y, z); }
ZEL_API int32_t vslCorr(ZelArray* x, ZelArray* y, ZelArray* z) { return Run(conv::Kind::Correlation, x, y, z); }

}  // extern "C"
