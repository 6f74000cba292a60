// Sums and quotients of short records whose result records are also their
// operands, in every pattern a host can write (x = x + x, q = x / x, the
// remainder in the divisor, ...): each must equal the same call on distinct
// copies, return code, fields and words, whichever path the export takes.
#include <cstring>
#include <string>

#include "decimal_test_util.hpp"

namespace zel::decimal::test {
namespace {

// A random value of up to `most` words into x (finite mostly, sometimes a
// zero, an infinity or NaN), exponents near zero or at the range's edges.
void Fill(XorShift& next, VpNumber* x, uint32_t most) {
    const uint64_t kind = next() % 16;
    if (kind == 0) {
        SetSpecial(x, static_cast<int>(next() % 7) - 3);
        if (IsFinite(x)) SetSpecial(x, 1);
        return;
    }
    EdgeWords(next, x, 1 + static_cast<uint32_t>(next() % std::min(most, x->MaxPrec)));
    x->sign = next() % 2 ? 2 : -2;
    const uint64_t where = next() % 10;
    x->exponent = where == 0   ? static_cast<int32_t>(kMaxExponent - static_cast<int64_t>(next() % 2))
                  : where == 1 ? static_cast<int32_t>(kMinExponent + static_cast<int64_t>(next() % 12))
                               : static_cast<int32_t>(next() % 9) - 4;
}

std::string Bytes(const VpNumber* x) {
    return std::string(reinterpret_cast<const char*>(x), sizeof(VpNumber) + 4 * (x->MaxPrec + 1));
}

struct Freed {
    VpNumber* x;
    ~Freed() { VpFreeReal(x); }
};

TEST(DecimalAlias, SumsIntoTheirOwnOperands) {
    // Which of three records are c, a and b.
    struct Pattern {
        int c, a, b;
    };
    const Pattern patterns[] = {{0, 1, 2}, {0, 0, 1}, {0, 1, 0}, {0, 1, 1}, {0, 0, 0}};
    XorShift next{0x9E3779B97F4A7C15ull};
    for (int i = 0; i < 30000; ++i) {
        const Pattern& p = patterns[i % 5];
        Num r0(W(1 + static_cast<uint32_t>(next() % 12))), r1(W(1 + static_cast<uint32_t>(next() % 12))),
            r2(W(1 + static_cast<uint32_t>(next() % 12)));
        VpNumber* rec[3] = {r0, r1, r2};
        for (VpNumber* x : rec) Fill(next, x, 10);
        if (next() % 4 == 0) rec[2]->exponent = rec[1]->exponent;
        const int32_t op = next() % 2 ? 1 : -1, n = next() % 4 == 0 ? static_cast<int32_t>(next() % 30) : 0;
        const ModeScope mode(1 + static_cast<int32_t>(next() % 7));
        // The same call on distinct copies first.
        Freed a{VpClone(rec[p.a])}, b{VpClone(rec[p.b])}, c{VpClone(rec[p.c])};
        const int32_t want = VpAddSub(c.x, a.x, b.x, op, n);
        const int32_t got = VpAddSub(rec[p.c], rec[p.a], rec[p.b], op, n);
        const std::string what = std::to_string(i) + " " + Text(a.x, " E,") + (op > 0 ? " + " : " - ") +
                                 Text(b.x, " E,") + " into " + std::to_string(c.x->MaxPrec) + " words";
        ASSERT_EQ(got, want) << what;
        ASSERT_EQ(Text(rec[p.c], " E,"), Text(c.x, " E,")) << what;
        ASSERT_EQ(rec[p.c]->Prec, c.x->Prec) << what;
        ASSERT_EQ(rec[p.c]->flag, c.x->flag) << what;
        if (IsFinite(c.x)) {
            ASSERT_EQ(rec[p.c]->exponent, c.x->exponent) << what;
        }
        ASSERT_EQ(0, std::memcmp(rec[p.c]->frac, c.x->frac, 4 * c.x->Prec)) << what;
        // Operands that are not the result stay as they were.
        for (int k = 0; k < 3; ++k) {
            if (k != p.c && (k == p.a || k == p.b)) {
                ASSERT_EQ(Bytes(rec[k]), Bytes(k == p.a ? a.x : b.x)) << what << " operand " << k;
            }
        }
    }
}

TEST(DecimalAlias, QuotientsAndRemaindersIntoTheirOwnOperands) {
    // Which of four records are c, r, a and b (c and r always differ).
    struct Pattern {
        int c, r, a, b;
    };
    const Pattern patterns[] = {{0, 1, 2, 3}, {0, 1, 0, 2}, {0, 1, 2, 0}, {0, 1, 1, 2}, {0, 1, 2, 1},
                                {0, 1, 0, 1}, {0, 1, 1, 0}, {0, 1, 2, 2}, {0, 1, 0, 0}, {0, 1, 1, 1}};
    constexpr int kPatterns = sizeof(patterns) / sizeof(patterns[0]);
    XorShift next{0xC2B2AE3D27D4EB4Full};
    int refused = 0;
    for (int i = 0; i < 40000; ++i) {
        const Pattern& p = patterns[i % kPatterns];
        // Sizes around the short path's limits: quotient records of up to 34
        // words, remainders long enough for the divisor at every position or
        // a little short of it.
        Num r0(W(1 + static_cast<uint32_t>(next() % 34))), r1(W(2 + static_cast<uint32_t>(next() % 70))),
            r2(W(2 + static_cast<uint32_t>(next() % 40))), r3(W(2 + static_cast<uint32_t>(next() % 34)));
        VpNumber* rec[4] = {r0, r1, r2, r3};
        for (VpNumber* x : rec) Fill(next, x, 34);
        const int32_t n = next() % 4 == 0 ? static_cast<int32_t>(next() % 40) : 0;
        const ModeScope mode(1 + static_cast<int32_t>(next() % 7));
        Freed a{VpClone(rec[p.a])}, b{VpClone(rec[p.b])}, c{VpClone(rec[p.c])}, r{VpClone(rec[p.r])};
        const std::string before_c = Bytes(rec[p.c]), before_r = Bytes(rec[p.r]);
        const int32_t want = VpDivd(c.x, r.x, a.x, b.x, n);
        const int32_t got = VpDivd(rec[p.c], rec[p.r], rec[p.a], rec[p.b], n);
        const std::string what = std::to_string(i) + " pattern " + std::to_string(i % kPatterns) + " " +
                                 Text(a.x, " E,") + " / " + Text(b.x, " E,") + " into " + std::to_string(c.x->MaxPrec) +
                                 " and " + std::to_string(r.x->MaxPrec) + " words";
        ASSERT_EQ(got, want) << what;
        if (want == VP_E_RECORD_TOO_SMALL) {  // refused before anything was written
            ++refused;
            ASSERT_EQ(Bytes(rec[p.c]), before_c) << what;
            ASSERT_EQ(Bytes(rec[p.r]), before_r) << what;
            continue;
        }
        for (auto [x, y] : {std::pair{rec[p.c], c.x}, std::pair{rec[p.r], r.x}}) {
            ASSERT_EQ(Text(x, " E,"), Text(y, " E,")) << what;
            ASSERT_EQ(x->sign, y->sign) << what;
            ASSERT_EQ(x->Prec, y->Prec) << what;
            ASSERT_EQ(x->flag, y->flag) << what;
            if (IsFinite(y)) {
                ASSERT_EQ(x->exponent, y->exponent) << what;
            }
            ASSERT_EQ(0, std::memcmp(x->frac, y->frac, 4 * y->Prec)) << what;
        }
        for (int k = 0; k < 4; ++k) {
            if (k != p.c && k != p.r && (k == p.a || k == p.b)) {
                ASSERT_EQ(Bytes(rec[k]), Bytes(k == p.a ? a.x : b.x)) << what << " operand " << k;
            }
        }
    }
    EXPECT_LT(refused, 40000 / 2);
}

}  // namespace
}  // namespace zel::decimal::test
