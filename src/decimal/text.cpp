// Decimal text: reading a number from 8-bit text and writing it in fixed or
// exponential form with optional sign character and digit groups.
//
// Accepted input (white space trimmed at both ends): "+Infinity", "Infinity",
// "-Infinity", "NaN" exactly, or [sign] digits [. digits] [DEde [sign] digits]
// where any part may be empty. The caller's text is only read.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "decimal/decimal.hpp"

namespace zel::decimal {
namespace {

// Character classes of the C locale, the same for every byte value.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsExponentLetter(char c) { return c == 'D' || c == 'E' || c == 'd' || c == 'e'; }

// A parsed exponent whose four-fold no longer fits 32 bits overflows.
constexpr int64_t kExponentOverflow = 536870911;

// Returns a view into the caller's buffer, so it is valid only while text is; an empty or
// all-space text gives an empty view, which passes WellFormed and parses as a number with no
// digits.
std::string_view Trim(const char* text) {
    std::string_view v(text);
    while (!v.empty() && IsSpace(v.front())) v.remove_prefix(1);
    while (!v.empty() && IsSpace(v.back())) v.remove_suffix(1);
    return v;
}

// Checks only the character set and how often signs and points occur, not their order: after an
// optional leading sign, digits and exponent letters are free, and one more sign and one point are
// allowed anywhere.
bool WellFormed(std::string_view v) {
    // The leading sign is skipped here so it does not use up the one further sign that an exponent
    // such as "-1e-5" needs.
    size_t i = !v.empty() && (v[0] == '+' || v[0] == '-') ? 1 : 0;
    int signs = 0, points = 0;
    for (; i < v.size(); ++i) {
        const char c = v[i];
        if (IsDigit(c) || IsExponentLetter(c)) continue;
        if (c == '+' || c == '-') {
            if (++signs > 1) return false;
        } else if (c == '.') {
            if (++points > 1) return false;
        } else {
            return false;
        }
    }
    return true;
}

// Advances pos past the longest run of digits starting there and returns that run; the run is
// empty when pos is at the end or not on a digit.
std::string_view DigitRun(std::string_view v, size_t& pos) {
    const size_t start = pos;
    while (pos < v.size() && IsDigit(v[pos])) ++pos;
    return v.substr(start, pos - start);
}

// Returns the sign code left in x, or VP_E_MALFORMED with x untouched; the special words must
// match exactly, case included, after trimming.
int32_t Parse(VpNumber* x, std::string_view v, int32_t mode) {
    if (v == "+Infinity" || v == "Infinity") {
        SetSpecial(x, 3);
        return 3;
    }
    if (v == "-Infinity") {
        SetSpecial(x, -3);
        return -3;
    }
    if (v == "NaN") {
        SetSpecial(x, 0);
        return 0;
    }
    if (!WellFormed(v)) return VP_E_MALFORMED;

    size_t pos = 0;
    int s = 1;
    if (pos < v.size() && (v[pos] == '+' || v[pos] == '-')) s = v[pos++] == '-' ? -1 : 1;
    const std::string_view integer = DigitRun(v, pos);
    std::string_view fraction;
    // The point may have digits on either side or none, so "1." gives an empty fraction and ".5"
    // an empty integer part.
    if (pos < v.size() && v[pos] == '.') fraction = DigitRun(v, ++pos);
    int f = 1;
    int64_t exponent = 0;
    bool overflow = false;
    // An exponent letter with no digits after it leaves the exponent at 0.
    if (pos < v.size() && IsExponentLetter(v[pos])) {
        ++pos;
        if (pos < v.size() && (v[pos] == '+' || v[pos] == '-')) f = v[pos++] == '-' ? -1 : 1;
        for (const char c : DigitRun(v, pos)) {
            exponent = exponent * 10 + (c - '0');
            // Accumulation stops once the value passes kExponentOverflow; the remaining digits are
            // not read, and the flag rather than the value decides the result below.
            if (exponent > kExponentOverflow) {
                overflow = true;
                break;
            }
        }
    }
    // x takes the plain sign code first; this is what an overflowed exponent leaves when it does
    // not make the number infinite.
    SetSpecial(x, s);
    // The number is 0.(integer)(fraction) * 10^h.
    const int64_t h = static_cast<int64_t>(integer.size()) + f * exponent;
    // With an overflowed exponent, non-zero digits and a positive h give an infinity of the parsed
    // sign; a negative exponent or all-zero digits leave x as set above.
    if (overflow) {
        const bool zero_digits = integer.find_first_not_of('0') == std::string_view::npos &&
                                 fraction.find_first_not_of('0') == std::string_view::npos;
        if (!zero_digits && h > 0) SetSpecial(x, 3 * s);
        return x->sign;
    }
    // Implicit zeros put the decimal point on a word boundary.
    const int pad = static_cast<int>(((-h) % 4 + 4) % 4);
    // h + pad is a multiple of 4, so the division is exact: for h = 5, (-5) % 4 is -1 in C++, pad
    // = 3 and word_exponent = 2, and "12.5e3" becomes the words 1 and 2500, that is 0.0001 2500 *
    // 10000^2 = 12500.
    const int64_t word_exponent = (h + pad) / 4;
    const uint32_t M = x->MaxPrec;
    // Words past the last digit must read as zero.
    std::fill(x->frac, x->frac + M, 0u);
    uint32_t used = 0, word = 0;
    int filled = pad;
    // Holds the most recently stored digit, which the rounding test receives together with the
    // first digit that did not fit.
    char last = '0';
    bool up = false, done = false;
    for (const std::string_view part : {integer, fraction}) {
        for (const char c : part) {
            if (used == M) {  // the first digit that did not fit decides
                // Digits after the deciding one are never read; up selects the IncrementAt call
                // below.
                up = VpRoundDigitTest(s, c, last, mode);
                done = true;
                break;
            }
            word = word * 10 + static_cast<uint32_t>(c - '0');
            last = c;
            // Four decimal digits make one word of 0..9999; the pad leading zeros leave the first
            // word part-filled.
            if (++filled == 4) {
                x->frac[used++] = word;
                word = 0;
                filled = 0;
            }
        }
        // Also ends the outer loop, so the fraction is skipped when the integer part alone filled
        // all M words.
        if (done) break;
    }
    // A part-filled last word is padded on the right so its digits keep their place: "25" with two
    // digits filled becomes 2500. After a full buffer no partial word is pending.
    if (used < M && filled > 0) {
        while (filled++ < 4) word *= 10;
        x->frac[used++] = word;
    }
    // A text with no digits at all, such as "+" or "e5", still gets one all-zero word.
    x->Prec = std::max<uint32_t>(used, 1);
    x->sign = static_cast<int16_t>(2 * s);
    // IncrementAt runs only when rounding up, and a true result adds 1 to the word exponent passed
    // to Settle.
    const bool carried = up && IncrementAt(x, x->Prec);
    Settle(x, word_exponent + carried);
    return x->sign;
}

// Output format read from a descriptor string; the defaults give a space as the sign of positive
// numbers, exponential form and no digit groups.
struct Descriptor {
    char sign = ' ';
    bool fixed = false;
    char separator = 0;
    uint64_t group = 0;
};

// Reads no further than the descriptor's terminating NUL.
Descriptor ReadDescriptor(const char* d) {
    Descriptor out;
    // A null or empty descriptor keeps every default; each later character is read only once the
    // one before is known not to be the NUL.
    if (d == nullptr || d[0] == 0) return out;
    // The first character only chooses the sign: '+' gives a plus, anything else keeps the space.
    if (d[0] == '+') out.sign = '+';
    if (d[1] == 0) return out;
    // Only an upper-case 'F' selects fixed form.
    out.fixed = d[1] == 'F';
    if (d[2] == 0) return out;
    // A byte above 127 leaves the separator 0, which turns grouping off in Write.
    if (static_cast<unsigned char>(d[2]) <= 127) out.separator = d[2];
    // The group size is read from the fourth character on and clamped at UINT32_MAX so the product
    // never wraps: "+F,3" gives a plus, fixed form, ',' and groups of 3.
    for (const char* p = d + 3; IsDigit(*p); ++p)
        out.group = std::min<uint64_t>(out.group * 10 + (*p - '0'), UINT32_MAX);
    return out;
}

// Counts decimal digits; 0 counts as one.
int DecimalLength(uint64_t v) {
    int n = 1;
    while (v >= 10) {
        v /= 10;
        ++n;
    }
    return n;
}

// Returns the buffer size, NUL included, that Write needs; unsound, NaN and infinite values get
// fixed sizes that hold the text Write copies for them.
uint64_t SizeNeeded(const VpNumber* x, const Descriptor& d) {
    if (!Sound(x)) return 14;
    if (IsNaN(x) || IsInfinite(x)) return 32;
    // A zero is sized as a fresh one: its exponent carries no meaning.
    const uint64_t prec = IsZero(x) ? 1 : x->Prec;
    const int64_t e = IsZero(x) ? 0 : x->exponent;
    uint64_t size;
    if (d.fixed) {
        // Four characters per word plus one spare word and two characters, four zeros per word of
        // negative exponent, and four per word the exponent exceeds prec: prec 2, e 5 gives 14 +
        // 12 = 26, while Write emits at most 23 bytes.
        size = 4 * (prec + 1) + 2;
        if (e < 0) size += 4 * static_cast<uint64_t>(-e);
        if (e > static_cast<int64_t>(prec)) size += 4 * (static_cast<uint64_t>(e) - prec);
    } else {
        // Sign, "0.", the digits, 'E', the exponent's sign and digits, NUL.
        const int64_t n = DecimalExponent(x);
        const uint64_t exact = 4 * prec + 6 + DecimalLength(static_cast<uint64_t>(n < 0 ? -n : n));
        // The larger of the exact count and a floor of 4 * (prec + 2) + 6 is used.
        size = std::max<uint64_t>(4 * (prec + 2) + 6, exact);
    }
    // Each d.group characters gain at most one separator, so 26 with groups of 3 becomes 34.
    if (d.group > 0) size += size / d.group;
    return size;
}

// Writes a word of 0..9999 as four digits or, when all_four is false, drops the leading zeros
// LeadingZeroDigits reports, at most three so one digit remains; no NUL is written.
char* WriteWord(char* p, uint32_t w, bool all_four) {
    char digits[4] = {static_cast<char>('0' + w / 1000), static_cast<char>('0' + w / 100 % 10),
                      static_cast<char>('0' + w / 10 % 10), static_cast<char>('0' + w % 10)};
    const int skip = all_four ? 0 : std::min(LeadingZeroDigits(w), 3);
    std::memcpy(p, digits + skip, 4 - skip);
    return p + 4 - skip;
}

// Moves p back over trailing copies of c, never before begin.
char* TrimTrailing(char* begin, char* p, char c) {
    while (p > begin && p[-1] == c) --p;
    return p;
}

// Inserts the separator before every (g+1)-th digit of each run, runs counted
// from the left and restarted at '.', up to the exponent. Works from the
// right so that each character moves once.
void Group(char* out, char separator, uint64_t g) {
    const size_t len = std::strlen(out);
    // The exponent part, from 'E' on, stays ungrouped.
    const char* e = std::strchr(out, 'E');
    const size_t end = e != nullptr ? static_cast<size_t>(e - out) : len;
    // The sign, space and point from Write split the digits into separate runs.
    auto delimiter = [](char c) { return c == '.' || c == ' ' || c == '+' || c == '-'; };
    size_t extra = 0;
    for (size_t i = 0; i < end;) {
        if (delimiter(out[i])) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < end && !delimiter(out[j])) ++j;
        // A run of L digits gains (L - 1) / g separators, counted from the run's left end:
        // "1234567" with g = 3 gains 2 and becomes "123,456,7".
        extra += (j - i - 1) / g;
        i = j;
    }
    if (extra == 0) return;
    // Moves the exponent and NUL right by extra at once; out must have the room SizeNeeded
    // reserves.
    std::memmove(out + end + extra, out + end, len - end + 1);
    size_t w = end + extra;
    // Right to left with the write index never behind the read index, so no character is
    // overwritten before it is read.
    for (size_t i = end; i > 0;) {
        if (delimiter(out[i - 1])) {
            out[--w] = out[--i];
            continue;
        }
        size_t start = i;
        while (start > 0 && !delimiter(out[start - 1])) --start;
        for (size_t pos = i; pos-- > start;) {
            out[--w] = out[pos];
            // A separator precedes each digit whose offset from the run start is a non-zero
            // multiple of g.
            if (pos > start && (pos - start) % g == 0) out[--w] = separator;
        }
        i = start;
    }
}

// Writes x into out, which must hold SizeNeeded(x, d) bytes: fixed form places the point by the
// word exponent, exponential form writes 0.digits, 'E', a sign and the exponent.
void Write(const VpNumber* x, const Descriptor& d, char* out) {
    // An unsound number is written as NaN as well.
    if (!Sound(x) || IsNaN(x)) {
        std::strcpy(out, "NaN");
        return;
    }
    if (IsInfinite(x)) {
        std::strcpy(out, x->sign > 0 ? (d.sign == '+' ? "+Infinity" : " Infinity") : "-Infinity");
        return;
    }
    if (IsZero(x)) {
        std::strcpy(out, x->sign > 0 ? (d.sign == '+' ? "+0.0" : " 0.0") : "-0.0");
        return;
    }
    char* p = out;
    *p++ = x->sign < 0 ? '-' : d.sign;
    if (d.fixed) {
        // Counts words: the value is 0.(words) * 10000^e.
        int64_t e = x->exponent;
        // With no integer words the output is "0." and 4 * -e zeros; e becomes -1 so the loop
        // below never reaches 0 and writes no second point.
        if (e <= 0) {
            *p++ = '0';
            *p++ = '.';
            const uint64_t zeros = 4 * static_cast<uint64_t>(-e);
            std::memset(p, '0', zeros);
            p += zeros;
            e = -1;
        }
        for (uint32_t i = 0; i < x->Prec; ++i) {
            --e;
            // Only a first word in the integer part drops leading zeros: words 12 and 5000 with e
            // = 1 give "12", '.', "5000", trimmed below to "12.5".
            p = WriteWord(p, x->frac[i], !(i == 0 && e >= 0));
            if (e == 0) *p++ = '.';
        }
        // Whole zero words cover an exponent beyond the stored words, and the point follows the
        // last of them.
        while (e > 0) {
            --e;
            std::memset(p, '0', 4);
            p += 4;
            if (e == 0) *p++ = '.';
        }
        // Every path has written a point, so zeros are trimmed only down to it, and a bare point
        // is then dropped, giving "12500" rather than "12500.".
        p = TrimTrailing(out, p, '0');
        if (p[-1] == '.') --p;
    } else {
        *p++ = '0';
        *p++ = '.';
        // The first word drops its leading zeros; later words keep all four.
        for (uint32_t i = 0; i < x->Prec; ++i) p = WriteWord(p, x->frac[i], i > 0);
        p = TrimTrailing(out, p, '0');
        const int64_t n = DecimalExponent(x);
        *p++ = 'E';
        *p++ = n < 0 ? '-' : '+';
        // The sign just written is '+' for n = 0; the digits fill p[0..len) from the right.
        uint64_t m = static_cast<uint64_t>(n < 0 ? -n : n);
        const int len = DecimalLength(m);
        for (int k = len; k-- > 0; m /= 10) p[k] = static_cast<char>('0' + m % 10);
        p += len;
    }
    *p = 0;
    // Grouping needs both a size and a separator.
    if (d.group > 0 && d.separator != 0) Group(out, d.separator, d.group);
}

}  // namespace
}  // namespace zel::decimal

using namespace zel::decimal;

extern "C" {

// An unsound x or null text is rejected with x untouched; the rounding mode is read anew at each
// call.
ZEL_API int32_t VpFromString(VpNumber* x, const char* text) {
    if (!Sound(x) || text == nullptr) return VP_E_MALFORMED;
    return Parse(x, Trim(text), RoundMode());
}

// Two-call use: a null out returns the size needed, otherwise the text is written and 0 returned;
// the same descriptor must be given both times.
ZEL_API uint64_t VpToString(const VpNumber* x, const char* descriptor, char* out) {
    const Descriptor d = ReadDescriptor(descriptor);
    if (out == nullptr) return SizeNeeded(x, d);
    Write(x, d, out);
    return 0;
}

}  // extern "C"
