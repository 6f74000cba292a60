// Decimal square root by Newton iteration from a double-precision first
// guess, the working precision about doubling each step, and the split of
// a decimal into a double mantissa and a decimal exponent.
#include <algorithm>
#include <bit>
#include <cmath>

#include "decimal/decimal.hpp"

namespace zel::decimal {
namespace {

// The mantissa of a NaN: the processor's default NaN (what 0.0 / 0.0 gives).
constexpr uint64_t kDefaultNaNBits = UINT64_C(0xFFF8000000000000);

struct Parts {
    double mantissa;
    int64_t exponent;
    int leading_zeros;
};

Parts Split(const VpNumber* x) {
    if (IsNaN(x)) return {std::bit_cast<double>(kDefaultNaNBits), 0, 0};
    if (IsZero(x)) return {x->sign > 0 ? 0.0 : -0.0, 0, 0};
    if (IsInfinite(x)) return {x->sign > 0 ? HUGE_VAL : -HUGE_VAL, 0, 0};
    const int z = LeadingZeroDigits(x->frac[0]);
    static constexpr double kScale[] = {1.0, 10.0, 100.0, 1000.0};
    double u = 1.0, m = 0.0;
    for (uint32_t i = 0; i < x->Prec; ++i) {
        u /= kBase;
        const double next = m + x->frac[i] * u * kScale[z];
        if (x->frac[i] != 0 && next == m) break;  // no longer changes the mantissa
        m = next;
    }
    return {x->sign < 0 ? -m : m, DecimalExponent(x), z};
}

// The records of the iteration, released on every way out: the iterate
// carries two words beyond the result so that its final rounding is decided
// by digits that are already right.
struct WorkRecords {
    VpNumber* iterate;
    VpNumber* quotient;
    VpNumber* remainder;
    WorkRecords(uint64_t result_words, uint64_t words)
        : iterate(VpAllocReal(4 * (result_words + 1))),
          quotient(VpAllocReal(8 * (words + 1))),
          remainder(VpAllocReal(16 * (words + 2))) {}
    ~WorkRecords() {
        VpFreeReal(iterate);
        VpFreeReal(quotient);
        VpFreeReal(remainder);
    }
    WorkRecords(const WorkRecords&) = delete;
    WorkRecords& operator=(const WorkRecords&) = delete;
    bool ok() const { return iterate != nullptr && quotient != nullptr && remainder != nullptr; }
};

// The iterate y is within about one unit of its last word of the root. When
// its two guard words lie that close to a boundary between two values of the
// first digit past the result's `kept` words, that digit is settled exactly by
// squaring the boundary B: y becomes B when B * B <= x, else one unit below B.
void SettleFirstDroppedDigit(VpNumber* y, const VpNumber* x, uint32_t kept, int32_t mode) {
    constexpr uint64_t kDigitStep = 10000000;  // one first-digit step in guard units
    if (!IsFinite(y)) return;
    auto word = [&](uint32_t i) -> uint64_t { return i < y->Prec ? y->frac[i] : 0; };
    const uint64_t guard = word(kept) * kBase + word(kept + 1);
    const uint64_t offset = guard % kDigitStep;
    if (offset > 2 && offset < kDigitStep - 2) return;
    const uint64_t k = (guard + 2) / kDigitStep;
    const uint32_t words = kept + 2;
    // One spare word each, so that B minus one unit is exact.
    VpNumber* b = VpAllocReal(4ull * words);
    VpNumber* below = VpAllocReal(4ull * words);
    VpNumber* square = VpAllocReal(8ull * words);
    VpNumber* unit = VpAllocReal(4);
    if (b != nullptr && below != nullptr && square != nullptr && unit != nullptr) {
        const int64_t e = y->exponent;
        b->sign = 2;
        b->Prec = words;
        for (uint32_t i = 0; i < kept; ++i) b->frac[i] = static_cast<uint32_t>(word(i));
        b->frac[kept] = k < 10 ? static_cast<uint32_t>(k * 1000) : 0;
        b->frac[kept + 1] = 0;
        const bool carried = k == 10 && IncrementAt(b, kept);
        Settle(b, e + carried);
        Mult(square, b, b, 0, mode);
        if (VpComp(square, x) <= 0) {
            VpCopySigned(y, b, 1, mode);
        } else {
            unit->frac[0] = 1;
            unit->sign = 2;
            Settle(unit, e - words + 1);
            AddSub(below, b, unit, -1, 0, mode);
            VpCopySigned(y, below, 1, mode);
        }
    }
    VpFreeReal(b);
    VpFreeReal(below);
    VpFreeReal(square);
    VpFreeReal(unit);
}

int32_t Sqrt(VpNumber* result, const VpNumber* x, int32_t n, int32_t mode) {
    if (!IsFinite(x)) {
        if (IsZero(x) || x->sign == 3) {
            VpCopySigned(result, x, 1, mode);
            return result->sign;
        }
        SetSpecial(result, 0);
        return 0;
    }
    if (x->sign < 0) {
        SetSpecial(result, 0);
        return 0;
    }
    if (IsOne(x)) {
        result->frac[0] = 1;
        result->Prec = 1;
        result->sign = 2;
        result->exponent = 1;
        return 2;
    }
    if (VpConstHalf == nullptr) VpInitConstants();
    const uint64_t P = static_cast<uint64_t>(result->MaxPrec) + 2;
    WorkRecords work(P, std::max<uint64_t>(P, x->MaxPrec));
    if (!work.ok() || VpConstHalf == nullptr) return VP_E_NO_CONVERGENCE;
    VpNumber* y = work.iterate;
    VpNumber* q = work.quotient;
    VpNumber* r = work.remainder;

    // First guess: x = c * 10000^W with 1/10000 <= c < 1.
    const Parts parts = Split(x);
    static constexpr double kScale[] = {1.0, 10.0, 100.0, 1000.0};
    const double c = parts.mantissa / kScale[parts.leading_zeros];
    const int64_t W = x->exponent;
    double g = std::sqrt(c);
    if (W % 2 != 0) g = W > 0 ? g * 100.0 : g / 100.0;
    // A double holds about four words of the root: more of its exact binary
    // expansion would only make the first steps work at a precision they
    // cannot use.
    const uint32_t full = y->MaxPrec;
    y->MaxPrec = static_cast<uint32_t>(std::min<uint64_t>(4, P));
    VpFromDouble(y, g, mode);
    y->MaxPrec = full;
    VpShiftExponent(y, W / 2);

    const uint32_t Q = q->MaxPrec;
    const uint64_t limit = std::max<uint64_t>(100, 5 * P);
    // Working precisions planned back from P: each step doubles the correct
    // words, so the step before one at t needs t/2 + 2; the first guess is
    // good for three words and a half. The step at P then finds a correction
    // below half its words and stops, where doubling forward from the guess
    // took two or three steps at P.
    uint64_t plan[64];
    uint64_t planned = 0;
    for (uint64_t t = P;; t = t / 2 + 2) {
        plan[planned++] = t;
        if (t <= 7) break;
    }
    uint64_t precision = 0;
    bool converged = false;
    for (uint64_t step = 0; step < limit && IsFinite(y); ++step) {
        const uint64_t t = step < planned ? plan[planned - 1 - step] : P;
        // The quotient needs y's words and a few guard words, not more.
        q->MaxPrec = static_cast<uint32_t>(std::min<uint64_t>(t + 4, Q));
        precision = t;
        y->MaxPrec = static_cast<uint32_t>(precision);
        // Long quotients skip the remainder, which is not needed here.
        if (std::min(q->MaxPrec, y->Prec) >= kNewtonWords) Quotient(q, r, x, y, mode);
        else Divd(q, r, x, y, 0, mode);
        AddSub(r, q, y, -1, 0, mode);
        // The correction d = (x/y - y)/2 needs Prec + 1 words; words of the
        // difference beyond the quotient's capacity lie far below y's last word.
        if (r->Prec + 1 > Q) {
            r->Prec = Q - 1;
            VpNormalize(r);
        }
        q->MaxPrec = std::min(r->Prec + 2, Q);
        if (Mult(q, VpConstHalf, r, 0, mode) == VP_E_RECORD_TOO_SMALL) break;
        const bool at_full = precision == P;
        if (IsZero(q)) {
            if (at_full) {
                converged = true;
                break;
            }
            continue;
        }
        AddSub(r, q, y, 1, 0, mode);
        VpCopySigned(y, r, 1, mode);
        // Converged once the correction lies below y's last words at full
        // precision (the guard words keep the result's own last word exact),
        // or is so small that the error it leaves, about d * d / 2y, is below
        // y's last word: then no further step could change y.
        const int64_t relative = static_cast<int64_t>(q->exponent) - static_cast<int64_t>(y->exponent);
        if (at_full && IsFinite(y) &&
            (relative < 2 - static_cast<int64_t>(P) || 2 * relative <= -static_cast<int64_t>(P) - 2)) {
            converged = true;
            break;
        }
    }
    y->MaxPrec = static_cast<uint32_t>(P);
    if (y->sign < 0) y->sign = static_cast<int16_t>(-y->sign);
    VpNormalize(y);
    if (converged) SettleFirstDroppedDigit(y, x, static_cast<uint32_t>(P - 2), mode);
    VpCopySigned(result, y, 1, mode);
    if (n > 0 && IsFinite(result)) LeftRound(result, mode, n);
    return converged ? static_cast<int32_t>(result->sign) : static_cast<int32_t>(VP_E_NO_CONVERGENCE);
}

}  // namespace

void VpFromDouble(VpNumber* y, double v, int32_t mode) {
    if (!std::isfinite(v)) {
        SetSpecial(y, std::isnan(v) ? 0 : v > 0 ? 3 : -3);
        return;
    }
    if (v == 0) {
        SetSpecial(y, 1);
        return;
    }
    double a = std::fabs(v);
    int64_t e = 0;
    if (a >= 1) {
        while (a >= 1) {
            a /= kBase;
            ++e;
        }
    } else {
        while (a < 1.0 / kBase) {
            a *= kBase;
            --e;
        }
    }
    const uint32_t M = y->MaxPrec;
    std::fill(y->frac, y->frac + M, 0u);
    uint32_t i = 0;
    for (; a > 0 && i < M; ++i) {
        a *= kBase;
        const auto word = static_cast<uint32_t>(a);
        y->frac[i] = word;
        a -= word;
    }
    y->sign = v > 0 ? 2 : -2;
    y->Prec = i == M ? M : i + 1;
    const uint64_t dropped = a > 0 ? static_cast<uint64_t>(a * kBase) : 0;
    RoundAt(y, y->Prec, y->frac[y->Prec - 1], dropped, e, mode);
}

}  // namespace zel::decimal

using namespace zel::decimal;

extern "C" {

ZEL_API int32_t VpSqrt(VpNumber* y, const VpNumber* x, int32_t n) {
    if (!Sound(y)) return 0;
    if (!Sound(x)) {
        SetSpecial(y, 0);
        return 0;
    }
    const int32_t mode = RoundMode();
    if (x != y) return Sqrt(y, x, n, mode);
    VpNumber* copy = VpClone(x);
    if (copy == nullptr) return VP_E_NO_CONVERGENCE;
    const int32_t result = Sqrt(y, copy, n, mode);
    VpFreeReal(copy);
    return result;
}

ZEL_API VpDoubleParts VpVtoD(const VpNumber* x) {
    if (!Sound(x)) return {std::bit_cast<double>(kDefaultNaNBits), 0, 0};
    const Parts p = Split(x);
    return {p.mantissa, static_cast<int32_t>(std::clamp<int64_t>(p.exponent, INT32_MIN, INT32_MAX)), p.leading_zeros};
}

}  // extern "C"
