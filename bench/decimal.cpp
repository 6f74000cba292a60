// Decimal addition, multiplication, division and square root at 20, 100 and
// 1000 digits, side by side with Boost.Multiprecision's cpp_dec_float and
// GMP's mpf on the same operands. Before timing, each case checks that the
// three agree on the leading digits of the result.
#include <benchmark/benchmark.h>
#include <gmp.h>

#include <boost/multiprecision/cpp_dec_float.hpp>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "zel/zel_decimal.h"

namespace {

enum class Op { kAdd, kMul, kDiv, kSqrt };

const char* Name(Op op) {
    switch (op) {
        case Op::kAdd: return "add";
        case Op::kMul: return "mul";
        case Op::kDiv: return "div";
        default: return "sqrt";
    }
}

// Two operands of `digits` significant digits with the point inside them.
std::pair<std::string, std::string> Operands(int digits) {
    std::mt19937_64 rng(1234 + digits);
    auto make = [&](int point) {
        std::string s;
        for (int i = 0; i < digits; ++i) {
            if (i == point) s += '.';
            s += static_cast<char>(i == 0 ? '1' + rng() % 9 : '0' + rng() % 10);
        }
        return s;
    };
    return {make(digits / 2), make(digits / 3 + 1)};
}

// The significant digits of a result text, without sign, point or exponent.
std::string Digits(const std::string& text) {
    std::string d;
    for (const char c : text) {
        if (c == 'e' || c == 'E') break;
        if (c >= '0' && c <= '9') d += c;
    }
    const size_t first = d.find_first_not_of('0');
    return first == std::string::npos ? "" : d.substr(first);
}

struct Zel {
    VpNumber *a, *b, *c, *r;
    explicit Zel(int digits) {
        const auto [x, y] = Operands(digits);
        a = VpAllocReal(digits + 8);
        b = VpAllocReal(digits + 8);
        VpFromString(a, x.c_str());
        VpFromString(b, y.c_str());
        c = VpAllocReal(2 * digits + 16);  // room for the exact product
        r = VpAllocReal(3 * digits + 32);
    }
    ~Zel() {
        VpFreeReal(a);
        VpFreeReal(b);
        VpFreeReal(c);
        VpFreeReal(r);
    }
    // Results carry the case's digits (the product is exact).
    void Prepare(Op op, int digits) {
        VpFreeReal(c);
        c = VpAllocReal(op == Op::kMul ? 2 * digits + 16 : digits + 8);
    }
    void Run(Op op) {
        switch (op) {
            case Op::kAdd: VpAddSub(c, a, b, 1, 0); break;
            case Op::kMul: VpMult(c, a, b, 0); break;
            case Op::kDiv: VpDivd(c, r, a, b, 0); break;
            default: VpSqrt(c, a, 0); break;
        }
    }
    std::string Text() const {
        std::string out(VpToString(c, " E,", nullptr), '\0');
        VpToString(c, " E,", out.data());
        return out.c_str();
    }
};

template <unsigned D>
struct Boost {
    using Float = boost::multiprecision::number<boost::multiprecision::cpp_dec_float<D>>;
    Float a, b, c;
    explicit Boost(int digits) {
        const auto [x, y] = Operands(digits);
        a = Float(x);
        b = Float(y);
    }
    void Run(Op op) {
        switch (op) {
            case Op::kAdd: c = a + b; break;
            case Op::kMul: c = a * b; break;
            case Op::kDiv: c = a / b; break;
            default: c = sqrt(a); break;
        }
    }
    std::string Text() const { return c.str(D, std::ios_base::scientific); }
};

struct Gmp {
    mpf_t a, b, c;
    explicit Gmp(int digits) {
        const auto bits = static_cast<mp_bitcnt_t>(digits * 3.33 + 64);
        const auto [x, y] = Operands(digits);
        mpf_init2(a, bits);
        mpf_init2(b, bits);
        mpf_init2(c, 2 * bits);
        mpf_set_str(a, x.c_str(), 10);
        mpf_set_str(b, y.c_str(), 10);
    }
    ~Gmp() {
        mpf_clear(a);
        mpf_clear(b);
        mpf_clear(c);
    }
    void Run(Op op) {
        switch (op) {
            case Op::kAdd: mpf_add(c, a, b); break;
            case Op::kMul: mpf_mul(c, a, b); break;
            case Op::kDiv: mpf_div(c, a, b); break;
            default: mpf_sqrt(c, a); break;
        }
    }
    std::string Text() const {
        mp_exp_t e;
        char* s = mpf_get_str(nullptr, &e, 10, 0, c);
        std::string out(s);
        void (*release)(void*, size_t);
        mp_get_memory_functions(nullptr, nullptr, &release);
        release(s, std::char_traits<char>::length(s) + 1);
        return out;
    }
};

template <unsigned D>
bool Agree(Op op) {
    Zel z(D);
    Boost<D> bo(D);
    Gmp g(D);
    z.Prepare(op, D);
    z.Run(op);
    bo.Run(op);
    g.Run(op);
    const size_t n = D - 3;  // the last digits differ by rounding
    const std::string dz = Digits(z.Text()).substr(0, n), db = Digits(bo.Text()).substr(0, n),
                      dg = Digits(g.Text()).substr(0, n);
    if (dz == db && dz == dg && dz.size() == n) return true;
    std::fprintf(stderr, "%s at %u digits disagrees:\n zel   %s\n boost %s\n gmp   %s\n", Name(op), D, dz.c_str(),
                 db.c_str(), dg.c_str());
    return false;
}

template <unsigned D>
void Register(Op op) {
    if (!Agree<D>(op)) std::exit(1);
    const std::string suffix = std::string(Name(op)) + "/" + std::to_string(D);
    benchmark::RegisterBenchmark(("zel/" + suffix).c_str(), [op](benchmark::State& state) {
        Zel z(D);
        z.Prepare(op, D);
        for (auto _ : state) {
            z.Run(op);
            benchmark::DoNotOptimize(z.c);
            benchmark::ClobberMemory();
        }
    });
    benchmark::RegisterBenchmark(("boost/" + suffix).c_str(), [op](benchmark::State& state) {
        Boost<D> b(D);
        for (auto _ : state) {
            b.Run(op);
            benchmark::DoNotOptimize(b.c);
        }
    });
    benchmark::RegisterBenchmark(("gmp/" + suffix).c_str(), [op](benchmark::State& state) {
        Gmp g(D);
        for (auto _ : state) {
            g.Run(op);
            benchmark::DoNotOptimize(g.c);
        }
    });
}

}  // namespace

int main(int argc, char** argv) {
    for (const Op op : {Op::kAdd, Op::kMul, Op::kDiv, Op::kSqrt}) {
        Register<20>(op);
        Register<100>(op);
        Register<1000>(op);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
