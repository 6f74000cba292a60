// The object operations refuse records whose header fields disagree with
// their arrays, whatever the kind, and change no element: the typed-array
// operations, heap sort, element access and the stored-element walk, and
// clones. One table per family; the damages (rows beyond the data, count
// beyond the capacity, no data, negative sizes, band widths beyond the data)
// come from tests/support/damage.hpp and hit every object of every call.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "objects/ops_support.hpp"
#include "support/damage.hpp"

namespace {

using namespace ops_test;
using zel_test::ExpectEveryDamageRefused;

// One row of a table: a label for the trace and two checks on the same call, one that holds when
// the call is refused and one that holds when the record is intact.
struct Call {
    const char* what;
    // True when the call answers as a refusal: ZEL_E_SIZE as a status, the marker as a double,
    // null as a clone.
    std::function<bool()> refused;
    // True for the answer an intact record gives, so a pass shows that the damage, and not the
    // call itself, causes the refusal.
    std::function<bool()> sound;
};

// Objects of every storage kind, double elements, every place non-zero and distinct.
struct Objects {
    // Each object is owned by its smart pointer, so all six are released when an Objects goes out
    // of scope.
    MatrixPtr general{ZelMatrixAlloc(6, 2, 0, 0, ZEL_DENSE | ZEL_GENERAL | ZEL_DOUBLE)};
    // Band matrix of order 4 with one band above and one below the diagonal, so the band-width
    // damages have widths to exceed.
    MatrixPtr band{ZelMatrixAlloc(4, 4, 1, 1, ZEL_DENSE | ZEL_BAND | ZEL_DOUBLE)};
    // Dense symmetric 3 by 3, the packed storage kind.
    MatrixPtr packed{ZelMatrixAlloc(3, 3, 0, 0, ZEL_DENSE | ZEL_SYMMETRIC | ZEL_DOUBLE)};
    MatrixPtr sparse{ZelMatrixAlloc(3, 3, 0, 0, ZEL_SPARSE | ZEL_GENERAL | ZEL_DOUBLE)};
    VectorPtr dense{ZelVectorAlloc(5, ZEL_DENSE | ZEL_VECTOR | ZEL_DOUBLE)};
    // Length 30, well above the three elements it is given below, so its stored count and its
    // length differ.
    VectorPtr sparse_vector{ZelVectorAlloc(30, ZEL_SPARSE | ZEL_VECTOR | ZEL_DOUBLE)};

    // Writes through the typed-array setter at positions 1 to count and gives position p the value
    // 10 - p: positions 1, 2 and 3 hold 9, 8 and 7, so the elements start in falling order.
    Objects() {
        for (void* o :
             {static_cast<void*>(general.get()), static_cast<void*>(band.get()), static_cast<void*>(packed.get()),
              static_cast<void*>(sparse.get()), static_cast<void*>(dense.get())}) {
            // Each object is reached through its ZelArray view, whose count bounds the positions
            // written.
            ZelArray* a = static_cast<ZelArray*>(o);
            for (int32_t p = 1; p <= a->count; ++p) {
                const ZelComplex v{10.0 - p, 0.0};
                ZelArraySetElement(a, p, &v);
            }
        }
        ZelMatrixSetDouble(sparse.get(), 4.0, 1, 3);
        // The sparse vector is left out of the loop above and gets elements only at indices 3, 7
        // and 20, with values 3.0, 7.0 and 20.0; the vector tests below read index 3, one of them.
        for (int32_t i : {3, 7, 20}) ZelVectorSetDouble(sparse_vector.get(), 1.0 * i, i);
    }
    // All six objects as untyped pointers, the sparse vector included, in the order the members
    // are declared.
    std::vector<void*> All() const {
        return {general.get(), band.get(), packed.get(), sparse.get(), dense.get(), sparse_vector.get()};
    }
};

// Compares raw bits with kMarkerBits rather than values, so a getter's marker answer is told apart
// from an ordinary result exactly, whatever number the marker is.
bool Marker(double x) { return Bits(x) == kMarkerBits; }

// For each of the six objects, every typed-array call must be refused under each damage and must
// answer normally once the record is sound.
TEST(DamagedRecords, TypedArrayOperationsRefuseAndTouchNothing) {
    Objects objects;
    const ZelComplex two{2.0, 0.0};
    for (void* o : objects.All()) {
        ZelArray* a = static_cast<ZelArray*>(o);
        // Shows the object's type flags in hex on failure, naming the storage kind that broke.
        SCOPED_TRACE(::testing::Message() << "flags " << std::hex << a->type);
        // The double-valued getters give no status, so their refusal is the marker. For minimum
        // and maximum a refusal needs both halves to be the marker, while the sound check looks
        // only at the minimum.
        const std::vector<Call> calls = {
            {"add", [&] { return ZelArrayAddDD(a, 1.0, 1) == ZEL_E_SIZE; },
             [&] { return ZelArrayAddDD(a, 1.0, 1) == 0; }},
            {"divide from", [&] { return ZelArrayDivDD(a, 1.0, -1) == ZEL_E_SIZE; },
             [&] { return ZelArrayDivDD(a, 1.0, -1) == 0; }},
            {"negate", [&] { return ZelArrayNegate(a) == ZEL_E_SIZE; }, [&] { return ZelArrayNegate(a) == a->count; }},
            {"conjugate", [&] { return ZelArrayConjugate(a) == ZEL_E_SIZE; },
             [&] { return ZelArrayConjugate(a) == 0; }},
            {"fill", [&] { return ZelArrayFill(a, &two) == ZEL_E_SIZE; },
             [&] { return ZelArrayFill(a, &two) == a->count; }},
            {"get", [&] { return ZelArrayGetElement(a, 1).status == ZEL_E_SIZE; },
             [&] { return ZelArrayGetElement(a, 1).status == 0; }},
            {"set", [&] { return ZelArraySetElement(a, 1, &two) == ZEL_E_SIZE; },
             [&] { return ZelArraySetElement(a, 1, &two) == 0; }},
            {"sum", [&] { return ZelArraySum(a).status == ZEL_E_SIZE; }, [&] { return ZelArraySum(a).status == 0; }},
            {"absolute sum", [&] { return Marker(ZelArrayGetAbsSum(a)); },
             [&] { return !Marker(ZelArrayGetAbsSum(a)); }},
            {"square sum", [&] { return Marker(ZelArrayGetSquareSum(a)); },
             [&] { return !Marker(ZelArrayGetSquareSum(a)); }},
            {"largest magnitude", [&] { return Marker(ZelArrayGetMaxAbs(a)); },
             [&] { return !Marker(ZelArrayGetMaxAbs(a)); }},
            {"minimum and maximum",
             [&] { return Marker(ZelArrayGetMinMax(a).min) && Marker(ZelArrayGetMinMax(a).max); },
             [&] { return !Marker(ZelArrayGetMinMax(a).min); }},
        };
        // Each row runs on its own, so the trace names the failing call.
        for (const Call& c : calls) {
            SCOPED_TRACE(c.what);
            ExpectEveryDamageRefused({a}, c.refused, c.sound);
        }
        // Copies: either side damaged.
        VectorPtr other(ZelVectorAlloc(4, ZEL_DENSE | ZEL_VECTOR | ZEL_DOUBLE));
        // A sound dense vector of 4 doubles serves as the second party to the copies.
        ZelArray* b = AsArray(other.get());
        // Both objects are damage targets. The refused check demands ZEL_E_SIZE in both argument
        // orders; the sound check asks for a positive count in one.
        ExpectEveryDamageRefused(
            {a, b}, [&] { return ZelArrayCopy(b, a) == ZEL_E_SIZE && ZelArrayCopy(a, b) == ZEL_E_SIZE; },
            [&] { return ZelArrayCopy(b, a) > 0; });
        // The same for a copy of 2 elements from offset 0 on both sides.
        ExpectEveryDamageRefused(
            {a, b},
            [&] { return ZelArrayCopyN(b, 0, a, 0, 2) == ZEL_E_SIZE && ZelArrayCopyN(a, 0, b, 0, 2) == ZEL_E_SIZE; },
            [&] { return ZelArrayCopyN(b, 0, a, 0, 2) > 0; });
    }
}

// Heap sort reports nothing: a damaged source or index vector leaves both as
// they were. Each call asks for the order opposite to the current one (and a
// new offset), so one that went ahead would show. An index vector without
// data asks for the sort in place.
TEST(DamagedRecords, HeapSortLeavesEverythingAlone) {
    // Six integers, enough for the stretch of at most six elements that each sort covers.
    Objects objects;
    VectorPtr index(ZelVectorAlloc(6, ZEL_DENSE | ZEL_VECTOR | ZEL_INT));
    for (ZelArray* source : {AsArray(objects.general.get()), AsArray(objects.dense.get())}) {
        // Last zero-based position of the source.
        const int32_t last = source->count - 1;
        bool descending = false;
        int32_t offset = 0;
        // Each call toggles the direction and raises the offset by one before sorting, so no two
        // calls in a row ask for the same result.
        auto flip = [&](ZelArray* idx) {
            descending = !descending;
            // The stretch ends at position 5 at most, matching the six entries of the index
            // vector.
            ZelHpsort(source, idx, 0, std::min(last, 5), descending, ++offset);
            // ZelHpsort gives no status, so the lambda answers true and the objects' own contents
            // are left to show a sort that went ahead.
            return true;
        };
        // In place: only the source is damaged, and no sound check is given.
        ExpectEveryDamageRefused({source}, [&] { return flip(nullptr); });
        // Indirect: source and index are damaged in turn. The last argument names the damage left
        // out, since an index vector without data is a request to sort in place.
        ExpectEveryDamageRefused(
            {source, index.get()}, [&] { return flip(AsArray(index.get())); }, nullptr, "no data");
    }
}

// Getters answer their failure value with -4 in the last error, setters -4,
// the walk nothing, clones null.
TEST(DamagedRecords, ElementAccessWalkAndClones) {
    Objects objects;
    // The four matrix kinds; the vectors follow below.
    for (ZelMatrix* m : {objects.general.get(), objects.band.get(), objects.packed.get(), objects.sparse.get()}) {
        SCOPED_TRACE(::testing::Message() << "flags " << std::hex << m->type);
        // The getter's refusal is NaN together with ZEL_E_SIZE in last_error. The walk's refusal
        // is position -1 and a stored count of 0 for row 1. Sound clones are wrapped so that they
        // are released.
        const std::vector<Call> calls = {
            {"get", [&] { return std::isnan(ZelMatrixGetDouble(m, 1, 1)) && m->last_error == ZEL_E_SIZE; },
             [&] { return !std::isnan(ZelMatrixGetDouble(m, 1, 1)); }},
            {"set", [&] { return ZelMatrixSetDouble(m, 5.0, 1, 1) == ZEL_E_SIZE; },
             [&] { return ZelMatrixSetDouble(m, 5.0, 1, 1) > 0; }},
            {"walk",
             [&] { return ZelMatrixRegisteredIndex(m, 1, 1).position == -1 && ZelMatrixRegisteredCount(m, 1) == 0; },
             [&] { return ZelMatrixRegisteredIndex(m, 1, 1).position > 0; }},
            {"clone", [&] { return ZelMatrixClone(m) == nullptr; },
             [&] { return MatrixPtr(ZelMatrixClone(m)) != nullptr; }},
        };
        for (const Call& c : calls) {
            SCOPED_TRACE(c.what);
            ExpectEveryDamageRefused({m}, c.refused, c.sound);
        }
    }
    // Index 3 is stored in the sparse vector and lies inside the dense one, so the sound get at 3
    // returns a number in both.
    for (ZelVector* v : {objects.dense.get(), objects.sparse_vector.get()}) {
        SCOPED_TRACE(::testing::Message() << "flags " << std::hex << v->type);
        const std::vector<Call> calls = {
            {"get", [&] { return std::isnan(ZelVectorGetDouble(v, 3)) && v->last_error == ZEL_E_SIZE; },
             [&] { return !std::isnan(ZelVectorGetDouble(v, 3)); }},
            {"set", [&] { return ZelVectorSetDouble(v, 5.0, 3) == ZEL_E_SIZE; },
             [&] { return ZelVectorSetDouble(v, 5.0, 3) > 0; }},
            {"walk", [&] { return ZelVectorRegisteredIndex(v, 1).position == -1; },
             [&] { return ZelVectorRegisteredIndex(v, 1).position > 0; }},
            {"clone", [&] { return ZelVectorClone(v) == nullptr; },
             [&] { return VectorPtr(ZelVectorClone(v)) != nullptr; }},
        };
        for (const Call& c : calls) {
            SCOPED_TRACE(c.what);
            ExpectEveryDamageRefused({v}, c.refused, c.sound);
        }
    }
}

}  // namespace
