// Hostile input to every export of the nonlinear family that takes an
// object, a handle or an array: null in each place, objects of every wrong
// kind, headers that disagree with their arrays, extreme sizes, and records
// that end right before an unreadable page. Each call must answer a status of
// its documented set, refuse what it cannot use before calling the host's
// function, and read no byte past what the host gave it.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/hostile.hpp"
#include "zel/zel.h"

namespace {

using namespace zel_test;

// Every status an export of this family may answer, whether it accepts or refuses. RunCase and
// Check fail on any code outside this set.
const std::set<int32_t> kStatuses = {0, -2, -4, -6, -8, 1, 2, 3, 4, 1502, 1503};

// F_i = x_(i mod n) - 3: a root at 3 in every variable.
int32_t Residuals(void**, int32_t, double* F, int32_t m, const double* x, const double*, void* calls, int32_t n) {
    // Counting calls through the opaque pointer lets each test show that a refused call never
    // reached the host's function.
    ++*static_cast<int*>(calls);
    // The n > 0 guard keeps a zero column count from reaching the modulo, which would divide by
    // zero. Every residual is then 0. With m = 2, n = 2 and x = {1, 2}, F becomes {-2, -1}.
    for (int32_t i = 0; i < m; ++i) F[i] = n > 0 ? x[i % n] - 3.0 : 0.0;
    return 0;
}

// Owns one freshly allocated object and frees it on every return path of the lambda that holds it,
// so no hostile case leaks it.
struct EqOwner {
    ZelNonlEq* eq = ZelNonlEqAlloc();
    ~EqOwner() { ZelNonlEqFree(eq); }
};

// Only the set membership is judged here, not which status was expected.
void Check(const std::string& name, int32_t st) { EXPECT_TRUE(kStatuses.count(st)) << name << ": status " << st; }

// Every case of this family answers from one set.
void RunCase(Case c) {
    // Overwrites whatever allowed set the caller gave, so no case of this file can widen it.
    c.allowed = kStatuses;
    zel_test::RunCase(c);
}

// The harness hands arguments over untyped; these casts only choose the declared parameter type.
ZelVector* V(void* o) { return static_cast<ZelVector*>(o); }
ZelMatrix* M(void* o) { return static_cast<ZelMatrix*>(o); }

// Tolerances read by both modes: entry 6 is the Jacobian's precision.
const std::vector<double> kEps = {1e-10, 1e-9, 1e-10, 1e-12, 1e-6, 1e-10, 1e-6, 0.0, 2.0, 0.5};

// The starting point {1, 2}, two entries. Its values do not matter to the refusal checks, only its
// kind and length.
Slot X() { return {kDVec, 2, false, nullptr, {1.0, 2.0}}; }
Slot Vec2() { return {kDVec, 2}; }
Slot Jac() { return {kDMat, 2}; }
Slot Eps() { return {kDVec, 10, false, nullptr, kEps}; }
// Bounds are optional by default, so null is among the accepted arguments. Passing false makes the
// bound required.
Slot Bound(double v, bool optional = true) { return {kDVec, 2, optional, nullptr, {v, v}}; }
// Passed through to the host's function whatever it holds.
Slot PassedOn(Slot s) {
    // Accepting every kind tag means no object in this slot may be refused, because the export
    // hands it to the host untouched.
    s.accepts = [](uint32_t) { return true; };
    return s;
}
Slot Data() { return PassedOn({kDVec, 2, true}); }
// Not read by this form of the call: anything may stand there.
Slot Unread(Slot s) {
    // An ignored slot is also optional, so null and any wrong kind must be accepted there as well.
    s.ignored = s.optional = true;
    return s;
}

TEST(HostileNonlinear, ComputeEquations) {
    RunCase({"ZelComputeEquations",
             {Data(), Data(), Data(), X(), Vec2(), PassedOn(Bound(-10.0)), PassedOn(Bound(10.0)),
              PassedOn({kDVec, 10, true, nullptr, kEps})},
             [](const std::vector<void*>& a) {
                 // A fresh object for each run keeps counts from one hostile variant out of the
                 // next.
                 EqOwner e;
                 int calls = 0;
                 const ZelDoubleResult r = ZelComputeEquations(e.eq, &calls, Residuals, V(a[0]), V(a[1]), V(a[2]),
                                                               V(a[3]), V(a[4]), V(a[5]), V(a[6]), V(a[7]));
                 // Any refusal has to come before the first evaluation, so a non-zero status with
                 // calls above 0 fails the case.
                 if (r.status != 0) {
                     EXPECT_EQ(calls, 0) << "called the host on a refused argument";
                 }
                 return r.status;
             }});
}

TEST(HostileNonlinear, ComputeJacobian) {
    // The slot order mirrors the argument order: a[4] is the Jacobian matrix and a[9] the
    // tolerances.
    RunCase({"ZelComputeJacobian",
             {Data(), Data(), Data(), X(), Jac(), Vec2(), Vec2(), PassedOn(Bound(-10.0)), PassedOn(Bound(10.0)), Eps()},
             [](const std::vector<void*>& a) {
                 EqOwner e;
                 int calls = 0;
                 // Flags 7 sets both bit 1 and bit 4, so any handle the call makes is deleted
                 // within the same call and nothing leaks here.
                 const ZelRciResult r =
                     ZelComputeJacobian(e.eq, 7, nullptr, &calls, Residuals, V(a[0]), V(a[1]), V(a[2]), V(a[3]),
                                        M(a[4]), V(a[5]), V(a[6]), V(a[7]), V(a[8]), V(a[9]));
                 if (r.status != 0) {
                     EXPECT_EQ(calls, 0);
                 }
                 return r.status;
             }});
}

TEST(HostileNonlinear, JacobianSteps) {
    RunCase({"ZelJacobianInit", {X(), Jac()}, [](const std::vector<void*>& a) {
                 // A non-zero value is a live handle. It is deleted even when the status is not 0,
                 // so a partly accepted call leaks nothing.
                 const ZelRciResult r = ZelJacobianInit(nullptr, V(a[0]), M(a[1]), 1e-6);
                 if (r.value != 0) ZelJacobianDelete(nullptr, reinterpret_cast<void*>(r.value));
                 return r.status;
             }});
    RunCase({"ZelJacobianSolve", {Vec2(), Vec2()}, [](const std::vector<void*>& a) {
                 // The handle is built from sound objects, so only the solve's own two arguments
                 // are hostile.
                 Objects sound({X(), Jac()});
                 const ZelRciResult h = ZelJacobianInit(nullptr, V(sound.args[0]), M(sound.args[1]), 1e-6);
                 EXPECT_EQ(h.status, 0);
                 void* handle = reinterpret_cast<void*>(h.value);
                 const ZelRciResult r = ZelJacobianSolve(nullptr, handle, V(a[0]), V(a[1]), 0);
                 ZelJacobianDelete(nullptr, handle);
                 return r.status;
             }});
}

TEST(HostileNonlinear, TrustRegionSteps) {
    // Both forms run, because the unbounded form must not judge its bound slots while the bounded
    // form must require them.
    for (int32_t bounded : {0, 1}) {
        SCOPED_TRACE(bounded);
        RunCase({"ZelOptimizeInit",
                 {Jac(), Vec2(), X(), bounded ? Bound(-10.0, false) : Unread(Bound(-10.0)),
                  bounded ? Bound(10.0, false) : Unread(Bound(10.0)), Eps()},
                 [bounded](const std::vector<void*>& a) {
                     const ZelRciResult r = ZelOptimizeInit(nullptr, M(a[0]), V(a[1]), V(a[2]), V(a[3]), V(a[4]),
                                                            V(a[5]), 100, 100, 100.0, bounded);
                     // Finishing takes the same bounded flag the handle was made with.
                     if (r.value != 0) ZelOptimizeFinish(nullptr, reinterpret_cast<void*>(r.value), bounded);
                     return r.status;
                 }});
        // Steps and results over a handle made from sound objects.
        const auto with_handle = [bounded](const std::function<int32_t(void*)>& step) {
            // Each step gets a new handle that is finished before returning. Hostile arguments to
            // one step therefore cannot reach another.
            Objects sound({Jac(), Vec2(), X(), Bound(-10.0), Bound(10.0), Eps()});
            const ZelRciResult h =
                ZelOptimizeInit(nullptr, M(sound.args[0]), V(sound.args[1]), V(sound.args[2]), V(sound.args[3]),
                                V(sound.args[4]), V(sound.args[5]), 100, 100, 100.0, bounded);
            EXPECT_EQ(h.status, 0);
            const int32_t st = step(reinterpret_cast<void*>(h.value));
            ZelOptimizeFinish(nullptr, reinterpret_cast<void*>(h.value), bounded);
            return st;
        };
        RunCase({"ZelOptimizeSolve", {Jac(), Vec2()}, [&](const std::vector<void*>& a) {
                     return with_handle(
                         [&](void* h) { return ZelOptimizeSolve(nullptr, h, M(a[0]), V(a[1]), 0, bounded).status; });
                 }});
        // The result vector takes four entries. Only this argument is hostile; the handle is
        // sound.
        RunCase({"ZelOptimizeGet", {{kDVec, 4}}, [&](const std::vector<void*>& a) {
                     return with_handle([&](void* h) { return ZelOptimizeGet(nullptr, h, V(a[0]), bounded); });
                 }});
    }
}

TEST(HostileNonlinear, MinimizeNorm2) {
    // Mode 2 is the coordinate search, which reads neither f1, f2 nor fjac. The other mode must
    // judge all three.
    for (int32_t mode : {2, 1}) {
        SCOPED_TRACE(mode);
        // The trust region needs f1, f2 and fjac; the coordinate search does not.
        const auto trust_only = [mode](Slot s) { return mode == 2 ? Unread(s) : s; };
        RunCase({"ZelMinimizeNorm2",
                 {Data(),
                  Data(),
                  Data(),
                  X(),
                  Vec2(),
                  trust_only(Vec2()),
                  trust_only(Vec2()),
                  trust_only(Jac()),
                  Eps(),
                  {kDVec, 4},
                  Bound(-10.0),
                  Bound(10.0)},
                 [mode](const std::vector<void*>& a) {
                     EqOwner e;
                     int calls = 0;
                     const ZelDoubleResult r = ZelMinimizeNorm2(e.eq, &calls, Residuals, V(a[0]), V(a[1]), V(a[2]),
                                                                V(a[3]), V(a[4]), V(a[5]), V(a[6]), M(a[7]), V(a[8]),
                                                                100, 100, 100.0, V(a[9]), V(a[10]), V(a[11]), mode);
                     if (r.status != 0) {
                         EXPECT_EQ(calls, 0);
                     }
                     return r.status;
                 }});
    }
}

// The object and the kit's handles: null, foreign and stale ones.
TEST(HostileNonlinear, DamagedHandles) {
    // With a null object, freeing and reading the count both answer 0, and setting the count is
    // accepted without a status.
    EXPECT_EQ(ZelNonlEqFree(nullptr), 0);
    EXPECT_EQ(ZelAddNonlCount(nullptr, 5), 0);
    EXPECT_EQ(ZelGetNonlCount(nullptr), 0);
    ZelSetNonlCount(nullptr, 3);
    Objects o({X(), Jac(), Vec2(), Vec2(), {kDVec, 4}, Eps()});
    // A foreign record placed where the counter would be read past it.
    PageEnd page;
    // The record copies a vector's header and ends at an unreadable page. Any read past it as if
    // it were the object would fault.
    void* foreign = page.Record(Header(o.args[0]));
    // Freeing the wrong kind answers -6. The count functions answer 0 and must not read past the
    // record.
    EXPECT_EQ(ZelNonlEqFree(static_cast<ZelNonlEq*>(foreign)), -6);
    EXPECT_EQ(ZelAddNonlCount(static_cast<ZelNonlEq*>(foreign), 5), 0);
    EXPECT_EQ(ZelGetNonlCount(static_cast<ZelNonlEq*>(foreign)), 0);
    ZelSetNonlCount(static_cast<ZelNonlEq*>(foreign), 3);
    int calls = 0;
    EXPECT_EQ(ZelComputeEquations(static_cast<ZelNonlEq*>(foreign), &calls, Residuals, nullptr, nullptr, nullptr,
                                  V(o.args[0]), V(o.args[2]), nullptr, nullptr, nullptr)
                  .status,
              -6);
    // A null object is refused with -2 before any evaluation, as is a null host function just
    // below.
    EXPECT_EQ(ZelComputeEquations(nullptr, &calls, Residuals, nullptr, nullptr, nullptr, V(o.args[0]), V(o.args[2]),
                                  nullptr, nullptr, nullptr)
                  .status,
              -2);
    EqOwner counted;
    EXPECT_EQ(ZelComputeEquations(counted.eq, &calls, nullptr, nullptr, nullptr, nullptr, V(o.args[0]), V(o.args[2]),
                                  nullptr, nullptr, nullptr)
                  .status,
              -2);
    EXPECT_EQ(calls, 0);
    // The object itself is 12 bytes; nothing reads past them.
    EqOwner real;
    // The real object is copied flush against the unreadable page. The count starts at 0 and
    // becomes 5, is set to 7, and then one evaluation raises it to 8.
    auto* shortest = static_cast<ZelNonlEq*>(page.Place(real.eq, sizeof(ZelNonlEq)));
    EXPECT_EQ(ZelAddNonlCount(shortest, 5), 5);
    ZelSetNonlCount(shortest, 7);
    EXPECT_EQ(ZelComputeEquations(shortest, &calls, Residuals, nullptr, nullptr, nullptr, V(o.args[0]), V(o.args[2]),
                                  nullptr, nullptr, nullptr)
                  .status,
              0);
    EXPECT_EQ(ZelGetNonlCount(shortest), 8);
    // Reset so that the check after the handle loop counts only calls made through damaged
    // handles.
    calls = 0;

    // Kit handles that are not handles: null, zero-filled, an object record,
    // a handle of the other routine.
    alignas(16) unsigned char zeroed[64] = {};
    Objects t({Jac(), Vec2(), X(), Eps()});
    // The unbounded form takes null bounds, so this handle is made without them.
    const ZelRciResult region = ZelOptimizeInit(nullptr, M(t.args[0]), V(t.args[1]), V(t.args[2]), nullptr, nullptr,
                                                V(t.args[3]), 100, 100, 100.0, 0);
    ASSERT_EQ(region.status, 0);
    const ZelRciResult jacobian = ZelJacobianInit(nullptr, V(o.args[0]), M(o.args[1]), 1e-6);
    ASSERT_EQ(jacobian.status, 0);
    for (void* h : {static_cast<void*>(nullptr), static_cast<void*>(zeroed), o.args[0],
                    reinterpret_cast<void*>(region.value), reinterpret_cast<void*>(jacobian.value)}) {
        const bool is_region = h == reinterpret_cast<void*>(region.value);
        const bool is_jacobian = h == reinterpret_cast<void*>(jacobian.value);
        // The Jacobian functions are given every candidate except their own sound handle, which
        // would be accepted.
        if (!is_jacobian) {
            const int32_t solve = ZelJacobianSolve(nullptr, h, V(o.args[2]), V(o.args[3]), 0).status;
            EXPECT_TRUE(solve == 1502 || solve == -2) << solve;
            const int32_t del = ZelJacobianDelete(nullptr, h);
            // Deleting null may answer 0; any other non-handle must answer 1502 or -2.
            EXPECT_TRUE(del == 1502 || del == -2 || (h == nullptr && del == 0)) << del;
            const ZelRciResult j =
                ZelComputeJacobian(nullptr, 2, h, &calls, Residuals, nullptr, nullptr, nullptr, V(o.args[0]),
                                   M(o.args[1]), V(o.args[2]), V(o.args[3]), nullptr, nullptr, V(o.args[5]));
            // Flags 2 asks the driver to use the given handle, so every candidate here must be
            // refused with a listed non-zero status.
            EXPECT_TRUE(kStatuses.count(j.status) && j.status != 0) << j.status;
        }
        for (int32_t bounded : {0, 1}) {
            // The trust region handle is sound in its own unbounded form. Under bounded = 1 it is
            // the wrong form and must be refused.
            if (is_region && bounded == 0) continue;  // its own form
            const int32_t step = ZelOptimizeSolve(nullptr, h, M(o.args[1]), V(o.args[2]), 0, bounded).status;
            EXPECT_TRUE(step == 1502 || step == -2) << step;
            const int32_t get = ZelOptimizeGet(nullptr, h, V(o.args[4]), bounded);
            EXPECT_TRUE(get == 1502 || get == -2) << get;
            const int32_t fin = ZelOptimizeFinish(nullptr, h, bounded);
            // Finishing must not report success for anything but null, so a damaged handle is
            // never taken as freed.
            EXPECT_TRUE(kStatuses.count(fin) && (h == nullptr || fin != 0)) << fin;
        }
    }
    // The sound handles survived every hostile call and still finish with 0.
    EXPECT_EQ(ZelOptimizeFinish(nullptr, reinterpret_cast<void*>(region.value), 0), 0);
    EXPECT_EQ(ZelJacobianDelete(nullptr, reinterpret_cast<void*>(jacobian.value)), 0);
    // No damaged handle led to an evaluation.
    EXPECT_EQ(calls, 0);

    // Extreme counts and modes in the drivers.
    EqOwner e;
    // Iteration limits at both ends of int32 and at zero. Only the status set is judged, not
    // whether the search ran.
    for (int32_t iter : {INT32_MIN, -1, 0, INT32_MAX}) {
        Objects m({X(), Vec2(), Eps(), {kDVec, 4}});
        const ZelDoubleResult r =
            ZelMinimizeNorm2(e.eq, &calls, Residuals, nullptr, nullptr, nullptr, V(m.args[0]), V(m.args[1]), nullptr,
                             nullptr, nullptr, V(m.args[2]), iter, iter, 100.0, V(m.args[3]), nullptr, nullptr, 2);
        Check("iterations", r.status);
    }
    // Without a new handle (bit 1) fjac is not judged, so it is not read
    // either: a dense vector's 32-byte record ending at an unreadable page.
    {
        PageEnd page;
        // The record is truncated to a vector's size, so fjac is both the wrong kind and shorter
        // than a matrix record.
        auto* short_fjac = static_cast<ZelMatrix*>(page.Place(o.args[0], sizeof(ZelArray)));
        // Neither 4 nor 6 sets bit 1, so fjac must go unread.
        for (int32_t flags : {4, 6}) {
            SCOPED_TRACE(flags);
            const ZelRciResult r =
                ZelComputeJacobian(e.eq, flags, nullptr, &calls, Residuals, nullptr, nullptr, nullptr, V(o.args[0]),
                                   short_fjac, V(o.args[2]), V(o.args[3]), nullptr, nullptr, V(o.args[5]));
            Check("fjac of another kind", r.status);
        }
    }
    // Among these flags, -1 and INT32_MAX set every low bit, and 0 and INT32_MIN set none.
    for (int32_t flags : {0, 8, -1, INT32_MAX, INT32_MIN}) {
        const ZelRciResult r =
            ZelComputeJacobian(e.eq, flags, nullptr, &calls, Residuals, nullptr, nullptr, nullptr, V(o.args[0]),
                               M(o.args[1]), V(o.args[2]), V(o.args[3]), nullptr, nullptr, V(o.args[5]));
        Check("flags", r.status);
        // Bit 4 deleted what bit 1 made.
        if ((flags & 1) != 0 && (flags & 4) == 0 && r.value != 0) {
            ZelJacobianDelete(nullptr, reinterpret_cast<void*>(r.value));
        }
    }
}

}  // namespace
