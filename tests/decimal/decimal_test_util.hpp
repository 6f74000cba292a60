// Helpers of the decimal tests: records that free themselves, reading and
// writing through the exports, and a guard that restores the rounding mode.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "decimal/decimal.hpp"
#include "zel/zel_decimal.h"

namespace zel::decimal::test {

class Num {
public:
    explicit Num(uint64_t digits = 100) : x_(VpAllocReal(digits)) {}
    Num(const char* text, uint64_t digits) : x_(VpAllocReal(digits)) { VpFromString(x_, text); }
    ~Num() { VpFreeReal(x_); }
    Num(const Num&) = delete;
    Num& operator=(const Num&) = delete;
    VpNumber* get() const { return x_; }
    VpNumber* operator->() const { return x_; }
    operator VpNumber*() const { return x_; }

private:
    VpNumber* x_;
};

// Text of x with the descriptor (fixed form by default).
inline std::string Text(const VpNumber* x, const char* descriptor = " F,") {
    std::string out(VpToString(x, descriptor, nullptr), '\0');
    VpToString(x, descriptor, out.data());
    out.resize(std::char_traits<char>::length(out.c_str()));
    return out;
}

// Sets a rounding mode for one scope.
class ModeScope {
public:
    explicit ModeScope(int32_t mode) : saved_(VpGetRoundMode()) { VpSetRoundMode(mode); }
    ~ModeScope() { VpSetRoundMode(saved_); }
    ModeScope(const ModeScope&) = delete;
    ModeScope& operator=(const ModeScope&) = delete;

private:
    int32_t saved_;
};

// The digit count that VpAllocReal turns into exactly `words` words.
inline uint64_t W(uint32_t words) { return 4ull * (words - 1); }

// A small deterministic generator for randomized cases.
struct XorShift {
    uint64_t state;
    uint64_t operator()() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
};

// n words of one kind (all 9999; 0, 1 and 9999; any), the first and last
// non-zero, as x's Prec words.
inline void EdgeWords(XorShift& next, VpNumber* x, uint32_t n) {
    const uint64_t kind = next() % 4;
    for (uint32_t k = 0; k < n; ++k) {
        const auto r = static_cast<uint32_t>(next() % 10000);
        x->frac[k] = kind == 0 ? 9999u : kind == 1 ? (r % 3 == 0 ? 0u : r % 3 == 1 ? 1u : 9999u) : r;
    }
    x->frac[0] = std::max<uint32_t>(x->frac[0], 1);
    x->frac[n - 1] = std::max<uint32_t>(x->frac[n - 1], 1);
    x->Prec = n;
}

}  // namespace zel::decimal::test
