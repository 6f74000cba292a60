// Inside the kit's random part: the basic-generator interface that the
// distributions draw from. Only src/kit/random/*.cpp and tests include this.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kit/random/rng.hpp"

namespace kit::rng {

// One basic generator with its state. Calls fill whole arrays so that the
// virtual call is paid once per block, not once per value.
class Stream {
public:
    virtual ~Stream() = default;

    // n uniform values in [0, 1) at the generator's own resolution.
    virtual void Uniform(double* r, std::size_t n) = 0;
    // n raw generator words of word_size bytes each, written back to back.
    virtual void Words(void* r, std::size_t n) = 0;
    // n values with 32 uniform bits. Generators with 32-bit words hand out
    // their words; the others take the top 32 bits of their uniform values.
    virtual void Bits32(uint32_t* r, std::size_t n);
    // n values with 64 uniform bits: two 32-bit values, low half first.
    virtual void Bits64(uint64_t* r, std::size_t n);
    // Fails only for the non-deterministic generator (too many retries).
    virtual int status() const { return kOk; }

    int32_t brng = 0;
    BrngProperties properties{};
};

// Values per inner block of the distributions' two-pass loops (uniforms
// first, then the transform), sized to stay in L1.
inline constexpr std::size_t kBlock = 256;

// The standard normal quantile (relative accuracy about 1e-16); p outside
// (0, 1) is taken as 2^-53 or 1 - 2^-53.
double NormalIcdf(double p);

// The array kernels' copy the distributions use: the AVX2 one (when asked
// for and the processor has it; the default where it has) or the baseline
// one. For the test that checks both give the same bits; answers whether the
// AVX2 copy is now in use.
bool UseAvx2KernelsForTest(bool avx2);

// Moves a Sobol or Niederreiter stream to the given point of its sequence
// (other streams are left alone), for the test of the sequence's end.
void SeekQuasiRandomForTest(Stream* s, uint32_t point);

// Reference helper for tests: the Wichmann-Hill set k's moduli and multipliers.
void WichmannHillSet(int k, uint32_t moduli[4], uint32_t multipliers[4]);
// One ARS-5 block through the AES-NI path (when the processor has it) or the
// software path, for the test that checks one against the other.
void ArsBlockForTest(const uint64_t ctr[2], const uint64_t key[2], bool hardware, uint64_t out[2]);

}  // namespace kit::rng
