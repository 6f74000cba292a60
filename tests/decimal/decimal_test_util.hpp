// Helpers of the decimal tests: records that free themselves, reading and
// writing through the exports, and a guard that restores the rounding mode.
#pragma once

#include <gtest/gtest.h>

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

}  // namespace zel::decimal::test
