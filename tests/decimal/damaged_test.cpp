// Damaged records through every export: each one is judged by the same rule,
// answers what a damaged record answers (0, 999, -999, null, "NaN") and is
// left as it was; a damaged operand makes the result NaN.
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "decimal_test_util.hpp"

namespace zel::decimal::test {
namespace {

// Damage pairs a label for failure messages with a mutation that breaks one rule of a sound
// record; each use applies it to a fresh Damaged copy, so damages never stack.
struct Damage {
    const char* what;
    std::function<void(VpNumber*)> apply;  // on the record of "12345.678"
};

// 42 words of 9999 (room for 44).
void Lengthen(VpNumber* x) {
    // Forty-two words of 9999 stay within the record's room of 44 and are all sound digits, so the
    // fault planted afterwards is the record's only one.
    x->Prec = 42;
    for (uint32_t i = 0; i < x->Prec; ++i) x->frac[i] = 9999;
}

// Built once on first call. Unless an entry lengthens the record first, it touches only the three
// words of 12345.678 in base 10000: frac[0] = 1, frac[1] = 2345, frac[2] = 6780.
const std::vector<Damage>& Damages() {
    static const std::vector<Damage> damages = {
        {"word of 10000 first", [](VpNumber* x) { x->frac[0] = 10000; }},
        {"word of 10000 in the middle", [](VpNumber* x) { x->frac[1] = 10000; }},
        {"word of 10000 last", [](VpNumber* x) { x->frac[2] = 10000; }},
        {"word of 2^32-1", [](VpNumber* x) { x->frac[1] = UINT32_MAX; }},
        {"word of 2^31", [](VpNumber* x) { x->frac[2] = 0x80000000u; }},
        {"finite without a first word", [](VpNumber* x) { x->frac[0] = 0; }},
        {"finite ending in a zero word", [](VpNumber* x) { x->frac[2] = 0; }},
        {"Prec 0", [](VpNumber* x) { x->Prec = 0; }},
        {"Prec beyond MaxPrec", [](VpNumber* x) { x->Prec = x->MaxPrec + 1; }},
        // Every word of the allocation a sound digit, the extra one included,
        // so that only Prec's bound refuses it.
        {"Prec of MaxPrec + 1 over sound words",
         [](VpNumber* x) {
             // The loop also writes index MaxPrec, the extra word the record holds, so every word
             // is a digit and only Prec > MaxPrec breaks the rule.
             x->Prec = x->MaxPrec + 1;
             for (uint32_t i = 0; i < x->Prec; ++i) x->frac[i] = 9999;
         }},
        {"MaxPrec 0", [](VpNumber* x) { x->MaxPrec = 0; }},
        {"MaxPrec beyond the allocation", [](VpNumber* x) { x->MaxPrec += 1; }},
        {"MaxPrec of 2^32-1", [](VpNumber* x) { x->MaxPrec = UINT32_MAX; }},
        {"size too small", [](VpNumber* x) { x->size = sizeof(VpNumber); }},
        {"sign code 4", [](VpNumber* x) { x->sign = 4; }},
        {"sign code -4", [](VpNumber* x) { x->sign = -4; }},
        {"exponent past the top", [](VpNumber* x) { x->exponent = static_cast<int32_t>(kMaxExponent + 1); }},
        {"exponent past the bottom", [](VpNumber* x) { x->exponent = static_cast<int32_t>(kMinExponent - 1); }},
        {"zero holding a word",
         [](VpNumber* x) {
             // frac[0] keeps its 1. Special values hold one word, as the special-operand tables
             // expect Prec 1 for them, so a zero whose word is not 0 is the fault.
             x->sign = 1;
             x->Prec = 1;
         }},
        {"NaN of two words",
         [](VpNumber* x) {
             // Prec 2 is the fault here; frac[0] is cleared so that the word itself gives no other
             // reason to refuse.
             x->sign = 0;
             x->Prec = 2;
             x->frac[0] = 0;
         }},
        {"infinity holding a word", [](VpNumber* x) { x->sign = -3; }},
        // Long records, whose words are scanned in vector lanes.
        {"word of 10000 deep in a long record",
         [](VpNumber* x) {
             // Index 37 sits well inside the 42 words, past any short prefix a scan might handle
             // on its own.
             Lengthen(x);
             x->frac[37] = 10000;
         }},
        {"word of 2^32-1 in a long record",
         [](VpNumber* x) {
             Lengthen(x);
             x->frac[9] = UINT32_MAX;
         }},
        {"word of 10000 in a long record's tail",
         [](VpNumber* x) {
             // Index 41 is the last word under Prec, so a scan that stops short of a lane's tail
             // would miss it.
             Lengthen(x);
             x->frac[41] = 10000;
         }},
    };
    return damages;
}

// A damaged copy of 12345.678 with room for 44 words; its bytes before a call.
struct Damaged {
    // before holds the header and 45 words, indices 0 to 44, taken after the damage, so Untouched
    // catches a write anywhere in the record an export may reach.
    Num x{"12345.678", W(44)};
    std::vector<unsigned char> before;
    explicit Damaged(const Damage& d) {
        d.apply(x);
        const auto* p = reinterpret_cast<const unsigned char*>(x.get());
        before.assign(p, p + sizeof(VpNumber) + 4 * 45);
    }
    bool Untouched() const { return std::memcmp(before.data(), x.get(), before.size()) == 0; }
};

// Every damage is crossed with every export, and each export must give a damaged record's answer
// and leave the bytes as they were.
TEST(DecimalDamaged, EveryExportRefusesDamagedRecords) {
    using Check = std::function<bool(VpNumber * bad)>;  // true when the export answered as it should
    // Each check returns false as soon as one call answers wrongly, so the failure message names
    // the export and the damage.
    const std::vector<std::pair<const char*, Check>> exports = {
        {"VpClone", [](VpNumber* x) { return VpClone(x) == nullptr; }},
        {"VpDigits", [](VpNumber* x) { return VpDigits(x) == 0; }},
        {"VpPrec", [](VpNumber* x) { return VpPrec(x) == 0; }},
        {"VpExponent", [](VpNumber* x) { return VpExponent(x) == 0; }},
        {"VpMaxPrec", [](VpNumber* x) { return VpMaxPrec(x) == 0; }},
        {"VpGetSign", [](VpNumber* x) { return VpGetSign(x) == 0; }},
        {"VpNegate", [](VpNumber* x) { return VpNegate(x) == 0; }},
        {"VpValueType", [](VpNumber* x) { return VpValueType(x, 1) == 0 && VpValueType(x, -1) == 0; }},
        {"VpMidRound",
         [](VpNumber* x) {
             // These calls return nothing to check; only Untouched shows whether they wrote into
             // the record.
             VpMidRound(x, 3, 1);
             return true;
         }},
        {"VpLeftRound",
         [](VpNumber* x) {
             VpLeftRound(x, 1, 2);
             return true;
         }},
        {"VpVtoD",
         [](VpNumber* x) {
             // A damaged record converts to a NaN mantissa with exponent 0.
             const VpDoubleParts p = VpVtoD(x);
             return std::isnan(p.mantissa) && p.exponent == 0;
         }},
        {"VpFromString", [](VpNumber* x) { return VpFromString(x, "42") == VP_E_MALFORMED; }},
        {"VpToString", [](VpNumber* x) { return VpToString(x, "+F,3", nullptr) >= 4 && Text(x, "+F,3") == "NaN"; }},
        {"VpComp",
         [](VpNumber* x) {
             // 999 is required with the damaged record on either side, and with it on both.
             Num one("1", 8);
             return VpComp(x, one) == 999 && VpComp(one, x) == 999 && VpComp(x, x) == 999;
         }},
        // As an operand the result becomes NaN; as a result the call answers 0 and writes nothing.
        {"VpAddSub",
         [](VpNumber* x) {
             // c starts at 7, so a NaN result (sign 0) shows up as a change. c is reset before the
             // second call, which uses op -1 and n 3. In the last call the damaged record is the
             // result; that call must answer 0 and write nothing.
             Num one("1", 8), c("7", 40);
             if (VpAddSub(c, x, one, 1, 0) != 0 || VpGetSign(c) != 0) return false;
             VpFromString(c, "7");
             if (VpAddSub(c, one, x, -1, 3) != 0 || VpGetSign(c) != 0) return false;
             return VpAddSub(x, one, one, 1, 0) == 0;
         }},
        {"VpMult",
         [](VpNumber* x) {
             Num two("2", 8), c("7", 40);
             if (VpMult(c, x, two, 0) != 0 || VpGetSign(c) != 0) return false;
             VpFromString(c, "7");
             if (VpMult(c, two, x, 0) != 0 || VpGetSign(c) != 0) return false;
             return VpMult(x, two, two, 0) == 0;
         }},
        {"VpDivd",
         [](VpNumber* x) {
             // In the third call the damaged record is the remainder. The call answers 0, yet c
             // must still be positive, so the quotient record is left at 7 instead of being set to
             // NaN.
             Num two("2", 8), c("7", 40), r(80);
             if (VpDivd(c, r, x, two, 0) != 0 || VpGetSign(c) != 0) return false;
             VpFromString(c, "7");
             if (VpDivd(c, r, two, x, 0) != 0 || VpGetSign(c) != 0) return false;
             VpFromString(c, "7");
             if (VpDivd(c, x, two, two, 0) != 0 || VpGetSign(c) != 2) return false;  // damaged remainder
             return VpDivd(x, r, two, two, 0) == 0;
         }},
        {"VpSqrt",
         [](VpNumber* x) {
             // A damaged operand turns the root into NaN; a damaged result record makes the call
             // answer 0.
             Num c("7", 40), four("4", 8);
             if (VpSqrt(c, x, 0) != 0 || VpGetSign(c) != 0) return false;
             return VpSqrt(x, four, 0) == 0;
         }},
    };
    // A new Damaged is made for each export, so Untouched judges that export's calls alone.
    for (const Damage& d : Damages()) {
        for (const auto& [name, check] : exports) {
            Damaged bad(d);
            EXPECT_TRUE(check(bad.x)) << name << " on a record with " << d.what;
            EXPECT_TRUE(bad.Untouched()) << name << " wrote into a record with " << d.what;
        }
    }
    // Null records answer the same.
    for (const auto& [name, check] : exports)
        if (std::string(name) != "VpComp" && std::string(name) != "VpToString") {
            // VpComp and VpToString are left out of the null pass; VpComp's null case is covered
            // in the comparison table, and VpToString is checked on the next line.
            EXPECT_TRUE(check(nullptr)) << name;
        }
    EXPECT_EQ(VpToString(nullptr, " F,", nullptr), 14u);
}

// Sound records at the edges of the rule are taken as values everywhere.
TEST(DecimalDamaged, EdgesOfTheRuleAreValues) {
    // sign is what VpGetSign must return; text is null where the printed form is not pinned.
    struct Case {
        const char* what;
        std::function<void(VpNumber*)> make;
        int32_t sign;
        const char* text;
    } cases[] = {
        {"words of 9999", [](VpNumber* x) { VpFromString(x, "9999.99999999"); }, 2, " 9999.99999999"},
        {"exponent at the top", [](VpNumber* x) { x->exponent = static_cast<int32_t>(kMaxExponent); }, 2, nullptr},
        {"exponent at the bottom", [](VpNumber* x) { x->exponent = static_cast<int32_t>(kMinExponent); }, 2, nullptr},
        {"zero with an exponent",
         [](VpNumber* x) {
             // The exponent is set to INT32_MIN, far below kMinExponent, yet the record must still
             // read as -0. A zero's exponent is therefore not held to the range.
             VpFromString(x, "-0");
             x->exponent = INT32_MIN;
         },
         -1, "-0.0"},
        {"one word of 1", [](VpNumber* x) { VpFromString(x, "1E-4"); }, 2, " 0.0001"},
        {"words past Prec of 10000", [](VpNumber* x) { x->frac[5] = 10000; }, 2, " 12345.678"},
        {"a long record of 9999s", [](VpNumber* x) { Lengthen(x); }, 2, nullptr},
    };
    // Each edge record must pass as a value everywhere. VpClone must return non-null, VpMult and
    // VpDivd must not answer 0 (the NaN code), and VpComp must not answer 999.
    for (const Case& c : cases) {
        Num x("12345.678", W(44)), two("2", 8), out(W(60)), r(W(120));
        c.make(x);
        EXPECT_EQ(VpGetSign(x), c.sign) << c.what;
        if (c.text != nullptr) {
            EXPECT_EQ(Text(x), c.text) << c.what;
        }
        VpNumber* clone = VpClone(x);
        EXPECT_NE(clone, nullptr) << c.what;
        VpFreeReal(clone);
        EXPECT_NE(VpMult(out, x, two, 0), 0) << c.what;
        EXPECT_NE(VpDivd(out, r, x, two, 0), 0) << c.what;
        EXPECT_NE(VpComp(x, two), 999) << c.what;
    }
}

}  // namespace
}  // namespace zel::decimal::test
