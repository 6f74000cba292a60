// Supernodal factorisations of the shifted matrices z B - A of the interval
// eigensolver, without pivoting. For real A and B the shifted matrix is
// complex symmetric and factors as L L^T (no conjugation); for Hermitian
// ones it factors as L U, U stored transposed in L's pattern. Neither needs
// pivots while Im z != 0 and B is positive definite: every leading block has
// a definite imaginary part, so none is singular.
//
// One symbolic analysis (CHOLMOD's ordering and supernodes; its numeric
// routines are not called, so no thread starts) serves every node. Solves
// take a block of right-hand sides at once, level-3 kernels on each
// supernode.
#pragma once

#include <complex>
#include <cstdint>
#include <vector>

namespace kit {

class ShiftedFactor {
public:
    using Cx = std::complex<double>;

    // Status codes of Analyse and Factorise.
    static constexpr int kOk = 0, kMemory = -1, kFailed = -2;

    ShiftedFactor() = default;
    ShiftedFactor(const ShiftedFactor&) = delete;
    ShiftedFactor& operator=(const ShiftedFactor&) = delete;

    // The pattern: upper triangle, row-compressed, 1-based, rows sorted, no
    // repeats; symmetric picks L L^T, else L U.
    int Analyse(int n, const int* ia, const int* ja, bool symmetric);

    // The values of one node in the pattern's slot order: upper[k] the upper
    // triangle's entry, lower[k] its mirror (unused when symmetric).
    struct Numeric {
        std::vector<Cx> l, r;  // r: U^T, empty when symmetric
    };
    int Factorise(const Cx* upper, const Cx* lower, Numeric& f) const;

    // Right-hand sides are held by rows in the factor's order: row k holds
    // the cols values of unknown perm[k]. Into that form from n x cols
    // column-major x, and back.
    void ToRows(int cols, const double* x, Cx* rows) const;
    void ToRows(int cols, const Cx* x, Cx* rows) const;
    void FromRows(int cols, const double* rows, double* x) const;
    void FromRows(int cols, const Cx* rows, Cx* x) const;

    // rows := M^{-1} rows, or M^{-T} rows when transposed. work: any vector,
    // resized as needed.
    void Solve(const Numeric& f, bool transposed, int cols, Cx* rows, std::vector<Cx>& work) const;

private:
    int n_ = 0;
    bool symmetric_ = true;
    int nsuper_ = 0;
    std::vector<int64_t> super_, pi_, px_, s_;      // CHOLMOD's supernodal layout
    std::vector<int64_t> perm_;                     // row k of the factor is row perm_[k] of M
    std::vector<int> superOf_;                      // supernode of each column
    std::vector<int64_t> placeUpper_, placeLower_;  // per slot: 2 * position + (1 when in r)
    int64_t size_ = 0;                              // values per factor
};

}  // namespace kit
