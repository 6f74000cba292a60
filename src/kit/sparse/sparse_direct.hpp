// The kit's sparse direct solver: one entry in the calling sequence of the
// classic row-compressed direct solvers. The library's families (the LU
// family's sparse path, the Kiv sparse handle) call only this.
//
// The 64-word handle: word 0 points to the kit's state (tagged, so a handle
// of anything else is refused), the other words stay 0; a zeroed handle holds
// nothing. Phases: 11 analysis, 12 analysis and factorisation, 13 the three,
// 22 factorisation, 23 factorisation and solve, 33 solve with iterative
// refinement, 0 release of factorisation mnum, -1 release of everything.
// maxfct factorisations of one analysed pattern may be held; mnum (1-based)
// picks one.
//
// Matrix: n rows, 1-based row starts ia (n + 1 entries, ia[0] = 1,
// non-decreasing), columns ja in 1..n, none repeated within a row (any order),
// values a of doubles (types 1, 2, -2, 11) or complex values (3, 4, -4, 6,
// 13). Symmetric types (2, -2, 4, -4, 6) store the upper triangle only.
// Factorisation and solve must see the pattern that was analysed.
//
// Parameters (0-based): 0 when 0, defaults are written into the array; 6
// receives the refinement steps taken; 7 the refinement limit; 11 the system
// (0 A x = b, 1 conjugate-transposed, 2 transposed); 17 and 18, when -1 on
// entry, receive the factor's non-zeros and the factorisation's operation
// count in millions. perm is never read (no user ordering). msglvl is
// ignored: the kit prints nothing. b is read before x is written, so x may
// be b; both hold nrhs columns of n entries.
//
// Errors: 0; -1 input inconsistent (also a phase without the state it needs,
// or with another pattern or type than analysed); -2 not enough memory; -3
// reordering problem; -4 zero pivot, matrix not positive definite or exactly
// singular (no factorisation is kept); -5 internal error.
#pragma once

#include <cstdint>

namespace kit {

inline constexpr int kSparseHandleWords = 64;
inline constexpr int kSparseParams = 64;

enum SparseDirectError {
    kSparseOk = 0,
    kSparseInput = -1,
    kSparseMemory = -2,
    kSparseOrdering = -3,
    kSparseZeroPivot = -4,
    kSparseInternal = -5,
};

// Writes *error (when given) and returns the same code.
int SparseDirect(void** pt, int maxfct, int mnum, int mtype, int phase, int n, const void* a, const int* ia,
                 const int* ja, int* perm, int nrhs, int* iparm, int msglvl, void* b, void* x, int* error);

}  // namespace kit
