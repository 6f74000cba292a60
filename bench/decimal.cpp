// Decimal addition, multiplication, division and square root at 20 to 10^6
// digits, alternating in one loop with GMP's mpf at the same precision and
// (up to 10^4 digits) with Boost.Multiprecision's cpp_dec_float, on the same
// operands. Before timing, each case checks that the libraries agree on the
// leading digits of the result. Short operations run in batches, so that the
// clock's own cost stays out of the ratio; lib_ns and ref_ns are per
// operation.
#include <benchmark/benchmark.h>
#include <gmp.h>

#include <boost/multiprecision/cpp_dec_float.hpp>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "pair.hpp"
#include "zel/zel_decimal.h"

namespace {

enum class Op { kAdd, kMul, kDiv, kSqrt };

// cpp_dec_float multiplies in quadratic time and keeps its digits inline:
// past this it is neither a fair nor a quick reference.
constexpr unsigned kBoostDigits = 10000;

const char* Name(Op op) {
    switch (op) {
        case Op::kAdd: return "add";
        case Op::kMul: return "mul";
        case Op::kDiv: return "div";
        default: return "sqrt";
    }
}

// Two operands of `digits` significant digits with the point inside them;
// the `level` ones share their point and occupy the same words.
std::pair<std::string, std::string> Operands(int digits, bool level = false) {
    std::mt19937_64 rng(1234 + digits);
    auto make = [&](int point) {
        std::string s;
        for (int i = 0; i < digits; ++i) {
            if (i == point) s += '.';
            s += static_cast<char>(i == 0 ? '1' + rng() % 9 : '0' + rng() % 10);
        }
        return s;
    };
    if (level) return {make(digits / 2), make(digits / 2)};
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
    explicit Zel(int digits, bool level = false) {
        const auto [x, y] = Operands(digits, level);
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
    // `result_digits` 0: twice the operands' precision.
    explicit Gmp(int digits, bool level = false, int result_digits = 0) {
        const auto bits = static_cast<mp_bitcnt_t>(digits * 3.33 + 64);
        const auto [x, y] = Operands(digits, level);
        mpf_init2(a, bits);
        mpf_init2(b, bits);
        mpf_init2(c, result_digits == 0 ? 2 * bits : static_cast<mp_bitcnt_t>(result_digits * 3.33 + 64));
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

// Agreement on the leading digits; Boost only where it runs.
template <unsigned D>
bool Agree(Op op) {
    Zel z(D);
    Gmp g(D);
    z.Prepare(op, D);
    z.Run(op);
    g.Run(op);
    const size_t n = D - 3;  // the last digits differ by rounding
    const std::string dz = Digits(z.Text()).substr(0, n), dg = Digits(g.Text()).substr(0, n);
    std::string db = dz;
    if constexpr (D <= kBoostDigits) {
        Boost<D> bo(D);
        bo.Run(op);
        db = Digits(bo.Text()).substr(0, n);
    }
    if (dz == db && dz == dg && dz.size() == n) return true;
    std::fprintf(stderr, "%s at %u digits disagrees:\n zel   %.60s\n boost %.60s\n gmp   %.60s\n", Name(op), D,
                 dz.c_str(), db.c_str(), dg.c_str());
    return false;
}

// Operations per timed batch: about 20,000 digits' worth.
int Batch(unsigned digits) { return digits >= 20000 ? 1 : static_cast<int>(20000 / digits); }

template <class Reference>
void Pair(benchmark::State& state, Zel& z, Reference& ref, Op op, int batch) {
    bench::RunPair(
        state,
        [&] {
            for (int i = 0; i < batch; ++i) z.Run(op);
            benchmark::DoNotOptimize(z.c);
        },
        [&] {
            for (int i = 0; i < batch; ++i) ref.Run(op);
            benchmark::DoNotOptimize(ref.c);
        });
    const double ref_ms = state.counters["ref_ms"];
    state.counters["ref_ns"] = ref_ms * 1e6 / batch;
    state.counters["lib_ns"] = state.counters["ratio"] * ref_ms * 1e6 / batch;
}

template <unsigned D>
void Register(Op op) {
    if (!Agree<D>(op)) std::exit(1);
    const std::string suffix = std::string(Name(op)) + "/" + std::to_string(D);
    const int batch = Batch(D);
    benchmark::RegisterBenchmark(("gmp/" + suffix).c_str(), [op, batch](benchmark::State& state) {
        Zel z(D);
        z.Prepare(op, D);
        Gmp g(D);
        Pair(state, z, g, op, batch);
    })->UseManualTime();
    if constexpr (D <= kBoostDigits) {
        benchmark::RegisterBenchmark(("boost/" + suffix).c_str(), [op, batch](benchmark::State& state) {
            Zel z(D);
            z.Prepare(op, D);
            Boost<D> b(D);
            Pair(state, z, b, op, batch);
        })->UseManualTime();
    }
}

// Two operands of D digits each in the same words, against mpf with the
// result at the precision of ours: the exact product's 2D digits, D digits
// of quotient (ours also forms the exact remainder) and of root.
template <unsigned D>
void RegisterLevel(Op op) {
    const int result = op == Op::kMul ? 2 * static_cast<int>(D) : static_cast<int>(D);
    {
        Zel z(D, true);
        Gmp g(D, true, result);
        z.Prepare(op, D);
        z.Run(op);
        g.Run(op);
        const size_t n = D - 3;
        const std::string dz = Digits(z.Text()).substr(0, n), dg = Digits(g.Text()).substr(0, n);
        if (dz != dg || dz.size() != n) {
            std::fprintf(stderr, "level %s at %u digits disagrees:\n zel %.60s\n gmp %.60s\n", Name(op), D, dz.c_str(),
                         dg.c_str());
            std::exit(1);
        }
    }
    const int batch = Batch(D);
    benchmark::RegisterBenchmark(("gmp_level/" + std::string(Name(op)) + "/" + std::to_string(D)).c_str(),
                                 [op, batch, result](benchmark::State& state) {
                                     Zel z(D, true);
                                     z.Prepare(op, D);
                                     Gmp g(D, true, result);
                                     Pair(state, z, g, op, batch);
                                 })
        ->UseManualTime();
}

}  // namespace

int main(int argc, char** argv) {
    for (const Op op : {Op::kAdd, Op::kMul, Op::kDiv, Op::kSqrt}) {
        Register<20>(op);
        Register<100>(op);
        Register<1000>(op);
        Register<10000>(op);
        Register<100000>(op);
        Register<1000000>(op);
    }
    for (const Op op : {Op::kMul, Op::kDiv, Op::kSqrt}) {
        RegisterLevel<10000>(op);
        RegisterLevel<100000>(op);
        RegisterLevel<1000000>(op);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
