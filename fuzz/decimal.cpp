// Fuzzes decimal text both ways. The input chooses the record's digits, the
// rounding mode and a format descriptor of arbitrary bytes; the rest is text
// read by VpFromString, or (flag bit 0) raw record fields and words that the
// export must judge by the damaged-record rule. Every value is then written
// by VpToString into a buffer of exactly the size its query answered, and a
// sound number written without groups must read back to itself. With flag
// bit 1 the number also meets a neighbour in sums and quotients whose result
// records are their operands, and the short sum and quotient paths are
// compared with the general ones.
// With ZEL_FUZZ_SEED_DIR set, the target writes seed inputs there and exits.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "decimal/decimal.hpp"
#include "zel/zel_decimal.h"

namespace {

// Input layout: digits, mode, flags, descriptor length n (0..7), n descriptor
// bytes, then the text (or, with flag bit 0, Prec, exponent, sign and words).
struct Input {
    const uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;
    uint8_t Byte() { return pos < size ? data[pos++] : 0; }
    template <class T>
    T Field() {
        T v{};
        if (pos + sizeof(T) <= size) std::memcpy(&v, data + pos, sizeof(T));
        pos += sizeof(T);
        return v;
    }
};

void WriteSeeds(const char* dir) {
    const std::vector<std::string> seeds = {
        std::string("\x28\x03\x00\x04 F,3", 8) + "12345.678",
        std::string("\x08\x07\x00\x03+E,", 7) + "-0.00012e-7",
        std::string("\x04\x05\x00\x04+F\xff"
                    "2",
                    8) +
            "  12345678.5E1 ",
        std::string("\x10\x01\x00\x00", 4) + "1e9999999999",
        std::string("\x40\x02\x00\x05 F 10", 9) + "-Infinity",
        std::string("\x0c\x03\x00\x03 F,", 7) + "0.0000000000000000000000000000001",
        std::string("\x0c\x03\x00\x03 E,", 7) + "1e536870911",
        // Sums and quotients (flag bit 1) of a number and its neighbour; the
        // descriptor's bytes choose sizes and the exponent gap.
        std::string("\x20\x03\x02\x04\x07\x05\x01\x00", 8) + "123.456",
        std::string("\x21\x07\x1e\x04\x07\x02\x03\x00", 8) + "-99999999.99999999",
        std::string("\x48\x01\x36\x04\x0b\x20\x02\x04", 8) + "0.00010000000000000000000000001",
        std::string("\x24\x03\x02\x04\x07\x05\x01\x00", 8) + "9999.9999999999999999999999",
        // A raw record: Prec 2, exponent 2^29 - 1, sign 2, words 9 and 10000.
        std::string("\x0c\x03\x01\x03 E,", 7) +
            std::string("\x02\x00\x00\x00\xff\xff\xff\x1f\x02\x00\x09\x00\x00\x00\x10\x27\x00\x00", 18),
    };
    int index = 0;
    for (const std::string& s : seeds) {
        const std::string path = std::string(dir) + "/seed" + std::to_string(index++);
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(s.data(), 1, s.size(), f);
            std::fclose(f);
        }
    }
}

// Writes x with the descriptor into a buffer of exactly the queried size;
// the text must end inside it. Texts beyond 16 MB (fixed form far from the
// point) are only sized.
bool Write(const VpNumber* x, const char* descriptor, std::string& text) {
    const uint64_t size = VpToString(x, descriptor, nullptr);
    if (size < 4) std::abort();  // "NaN" needs 4
    if (size > (uint64_t{1} << 24)) return false;
    char* out = static_cast<char*>(std::malloc(size));
    if (out == nullptr) return false;
    std::memset(out, 0x55, size);
    if (VpToString(x, descriptor, out) != 0 || std::memchr(out, 0, size) == nullptr) std::abort();
    text = out;
    std::free(out);
    return true;
}

// Whether the descriptor asks for digit groups (a separator and a size > 0).
bool Grouped(const char* d) {
    if (d[0] == 0 || d[1] == 0 || d[2] == 0 || static_cast<unsigned char>(d[2]) > 127) return false;
    uint64_t g = 0;
    for (const char* p = d + 3; *p >= '0' && *p <= '9'; ++p) g = g * 10 + static_cast<uint64_t>(*p - '0');
    return g > 0;
}

// Text and fields of x, for comparing results.
std::string Image(const VpNumber* x) {
    if (x == nullptr) return "null";
    const uint64_t size = VpToString(x, "+E,", nullptr);
    std::string text(size, '\0');
    VpToString(x, "+E,", text.data());
    return text.c_str() + (" " + std::to_string(x->sign) + " " + std::to_string(x->flag));
}

VpNumber* Fresh(uint64_t words) { return VpAllocReal(4 * (words - 1)); }

// Sums and quotients of x and a neighbour y (x's words, its exponent moved by
// flag bits 4..7, its sign turned by bit 2) into result records of a few words
// that the knobs choose: a call whose result record is also an operand
// must equal the call on distinct records.
void Arithmetic(const VpNumber* x, uint8_t flags, const uint8_t* knobs) {
    VpNumber* y = VpClone(x);
    if (y == nullptr) {  // a damaged x: every result record becomes NaN
        VpNumber* c = Fresh(1 + knobs[0] % 36);
        VpNumber* r = Fresh(x->MaxPrec + 1);
        if (c != nullptr && r != nullptr &&
            (VpAddSub(c, x, x, 1, 0) != 0 || c->sign != 0 || VpDivd(c, r, x, x, 0) != 0 || c->sign != 0))
            std::abort();
        VpFreeReal(c);
        VpFreeReal(r);
        return;
    }
    if (y->sign == 2 || y->sign == -2) {
        const int64_t e = static_cast<int64_t>(y->exponent) - (flags >> 4);
        if (e >= -536870912) y->exponent = static_cast<int32_t>(e);
    }
    if (flags & 4) VpNegate(y);
    const uint64_t words = 1 + knobs[0] % 36, rest = 1 + knobs[1] % 7;
    const int32_t op = flags & 8 ? -1 : 1, n = knobs[2] % 5 == 0 ? knobs[2] % 23 : 0;
    auto same = [](const VpNumber* a, const VpNumber* b) { return Image(a) == Image(b); };
    std::vector<VpNumber*> owned;
    auto fresh = [&](uint64_t w) { return owned.emplace_back(Fresh(w)); };
    auto clone = [&](const VpNumber* v) { return owned.emplace_back(VpClone(v)); };
    VpNumber* c = fresh(words);
    VpNumber* d = fresh(x->MaxPrec);
    VpNumber* e = clone(x);
    VpNumber* f = clone(x);
    VpNumber* q = fresh(words);
    VpNumber* r = fresh(x->MaxPrec + rest);
    VpNumber* b = fresh(x->MaxPrec + rest);
    VpNumber* q1 = fresh(words);
    VpNumber* q2 = clone(x);
    VpNumber* r2 = fresh(x->Prec + rest);
    VpNumber* r3 = fresh(x->Prec + rest);
    bool ok = true;
    for (VpNumber* v : owned) ok = ok && v != nullptr;
    if (ok) {
        // x op y, into a copy of x; x op x, into one record that is both.
        VpAddSub(c, x, y, op, n);
        int32_t code = VpAddSub(d, x, y, op, n);
        if (VpAddSub(e, e, y, op, n) != code || !same(d, e)) std::abort();
        code = VpAddSub(d, x, x, op, n);
        if (VpAddSub(f, f, f, op, n) != code || !same(d, f)) std::abort();
        // x / y with the remainder going into the divisor's record.
        code = VpDivd(q, r, x, y, n);
        b->Prec = y->Prec;
        b->exponent = y->exponent;
        b->sign = y->sign;
        std::memcpy(b->frac, y->frac, 4ull * y->Prec);
        if (VpDivd(q1, b, x, b, n) != code || !same(q1, q) || !same(b, r)) std::abort();
        // x / y with the quotient going into the dividend's record.
        VpNumber* q3 = fresh(x->MaxPrec);
        if (q3 != nullptr) {
            code = VpDivd(q3, r3, x, y, n);
            if (VpDivd(q2, r2, q2, y, n) != code || !same(q2, q3) || !same(r2, r3)) std::abort();
        }
    }
    for (VpNumber* v : owned) VpFreeReal(v);
    VpFreeReal(y);
}

// Whether x and y hold the same value in the same fields.
bool Equal(const VpNumber* x, const VpNumber* y) {
    if (x->sign != y->sign || x->Prec != y->Prec || x->flag != y->flag) return false;
    if (zel::decimal::IsFinite(y) && x->exponent != y->exponent) return false;
    return std::memcmp(x->frac, y->frac, 4ull * y->Prec) == 0;
}

// The short paths against the general ones on x and a second operand made of
// x's words from flag bits 4..7 on, its exponent moved by a knob:
// where a short path takes the case, every field must agree.
void ShortAgainstGeneral(const VpNumber* x, uint8_t flags, const uint8_t* knobs) {
    using namespace zel::decimal;
    if (!Sound(x) || !IsFinite(x)) return;
    uint32_t k = (flags >> 4) % x->Prec;
    while (x->frac[k] == 0) ++k;  // the last word is not zero
    VpNumber* y = VpAllocReal(4ull * x->MaxPrec);
    VpNumber* c1 = VpAllocReal(4ull * (knobs[0] % 40));
    VpNumber* c2 = VpAllocReal(4ull * (knobs[0] % 40));
    VpNumber* r1 = VpAllocReal(4ull * (x->Prec + knobs[1] % 37));
    VpNumber* r2 = VpAllocReal(4ull * (x->Prec + knobs[1] % 37));
    if (y != nullptr && c1 != nullptr && c2 != nullptr && r1 != nullptr && r2 != nullptr) {
        y->Prec = x->Prec - k;
        std::memcpy(y->frac, x->frac + k, 4ull * y->Prec);
        y->sign = static_cast<int16_t>(flags & 4 ? -x->sign : x->sign);
        y->exponent = static_cast<int32_t>(std::max<int64_t>(kMinExponent, int64_t{x->exponent} - knobs[3] % 11));
        const int32_t op = flags & 8 ? -1 : 1, mode = RoundMode();
#if defined(__x86_64__)
        if (kHasAvx2 && ShortAddSub(c1, x, y, op)) {
            // The general frame with the larger magnitude first.
            VpNumber* ax = VpClone(x);
            VpNumber* ay = VpClone(y);
            if (ax != nullptr && ay != nullptr) {
                VpValueType(ax, 1);
                VpValueType(ay, 1);
                const bool x_larger = VpComp(ax, ay) >= 0, same = (x->sign > 0) == (op * y->sign > 0);
                const int sign = same || x_larger ? SignOf(x->sign) : SignOf(op * y->sign);
                SumOrDifference(c2, x_larger ? x : y, x_larger ? y : x, same, sign, mode);
                if (!Equal(c1, c2)) std::abort();
            }
            VpFreeReal(ax);
            VpFreeReal(ay);
        }
#endif
        if (!IsOne(y) && r1->MaxPrec > x->Prec && ShortQuotient(c1, r1, x, y)) {
            FrameDivision(c2, r2, x, y);
            if (!Equal(c1, c2) || !Equal(r1, r2)) std::abort();
        }
    }
    for (VpNumber* v : {y, c1, c2, r1, r2}) VpFreeReal(v);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* dir = std::getenv("ZEL_FUZZ_SEED_DIR")) {
        WriteSeeds(dir);
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    Input in{data, size};
    const uint8_t digits = in.Byte();
    VpSetRoundMode(1 + in.Byte() % 7);
    const uint8_t flags = in.Byte();
    char descriptor[8] = {};
    const int n = in.Byte() % 8;
    for (int i = 0; i < n; ++i) descriptor[i] = static_cast<char>(in.Byte());
    VpNumber* x = VpAllocReal(digits);
    if (x == nullptr) return 0;
    if (flags & 1) {
        x->Prec = in.Field<uint32_t>();
        x->exponent = in.Field<int32_t>();
        x->sign = in.Field<int16_t>();
        for (uint32_t i = 0; i < x->MaxPrec && in.pos + 4 <= size; ++i) x->frac[i] = in.Field<uint32_t>();
    } else {
        const std::size_t length = size > in.pos ? size - in.pos : 0;
        char* text = static_cast<char*>(std::malloc(length + 1));
        if (text == nullptr) {
            VpFreeReal(x);
            return 0;
        }
        std::memcpy(text, data + in.pos, length);
        text[length] = 0;
        const int32_t code = VpFromString(x, text);
        if (std::memcmp(text, data + in.pos, length) != 0) std::abort();  // the text is only read
        if (code != VP_E_MALFORMED && code != VpGetSign(x)) std::abort();
        std::free(text);
    }
    const int32_t sign = VpGetSign(x);
    // Exponent texts read back only while four times the exponent fits 32 bits.
    const int32_t e = VpExponent(x);
    const bool readable = sign != 0 && e > -500000000 && e < 500000000;
    for (const char* d : {static_cast<const char*>(descriptor), " F,", "+E,", " F,1", "+E 1"}) {
        std::string text;
        if (!Write(x, d, text) || !readable || Grouped(d)) continue;
        VpNumber* y = VpAllocReal(text.size() + 8);
        if (y == nullptr) continue;
        std::vector<char> copy(text.begin(), text.end());
        copy.push_back(0);
        if (VpFromString(y, copy.data()) != sign || VpComp(x, y) != (sign == 3 || sign == -3 ? 999 : 0)) std::abort();
        VpFreeReal(y);
    }
    if (flags & 2) {
        // The descriptor's bytes also choose result sizes and exponent gaps.
        const auto* knobs = reinterpret_cast<const uint8_t*>(descriptor);
        Arithmetic(x, flags, knobs);
        ShortAgainstGeneral(x, flags, knobs);
    }
    VpFreeReal(x);
    return 0;
}
