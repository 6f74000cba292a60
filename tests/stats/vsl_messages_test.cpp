// The statistical library's message table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "stats/vsl_messages.hpp"

namespace {

// Prefilling the buffer with 'x' means the length check only passes if ZelFormatVslStatus wrote a
// terminator and returned the length of the text before it. The default size of 510 stays below
// the 528 bytes of the buffer.
std::string Format(int32_t code, int32_t size = 510) {
    char buffer[528];
    std::memset(buffer, 'x', sizeof buffer);
    const int32_t n = ZelFormatVslStatus(code, buffer, size);
    EXPECT_EQ(static_cast<size_t>(n), std::strlen(buffer));
    return buffer;
}

TEST(VslMessages, TextsByCode) {
    struct Case {
        int32_t code;
        const char* text;
    };
    // Codes 0, 1 and 4027 give empty text. Codes with no row give the "undefined error number="
    // form, down to the most negative int32_t.
    const Case cases[] = {
        {0, ""},
        {1, ""},
        {4027, ""},
        {-3, "Error: bad arguments (code -3)."},
        {-4, "Error: memory failure. Memory allocation problem maybe (code -4)."},
        {-1, "Error: this feature not implemented yet. (code -1)."},
        {-6, "Error: CPU version is not supported. (code -6)."},
        {-7, "Error: undefined error number=-7."},
        {-1000, "Error: invalid BRNG index (code -1000)."},
        {-1001, "Error: undefined error number=-1001."},
        {-1004, "Error: undefined error number=-1004."},
        {-1102, "Error: can`t write to file (code -1102)."},
        {-4020, "Error: undefined error number=-4020."},
        {-4073, "Error: partial covariance indices have improper values (code -4073)."},
        {4028, "Warning: correlation matrix is not of full rank (code 4028)."},
        {4029, "Warning: correlation matrix passed into parametrization function is semidefinite(code 4029)."},
        {-2147483647 - 1, "Error: undefined error number=-2147483648."},
    };
    for (const Case& c : cases) EXPECT_EQ(Format(c.code), c.text) << c.code;
    // "Error: undefined error number=-4020." is 7 + 10 + 6 + 7 + 5 + 1 = 36 characters.
    EXPECT_EQ(Format(-4020).size(), 36u);
}

TEST(VslMessages, LongestTextFitsAndSmallBuffersStayTerminated) {
    EXPECT_EQ(kVslMessageRows, 103);
    size_t longest = 0;
    int32_t longest_code = 0;
    // The scan keeps the first code of the greatest length, because a later tie does not pass the
    // strict comparison.
    for (int32_t code = -4100; code <= 4100; ++code) {
        const size_t n = Format(code).size();
        if (n > longest) longest = n, longest_code = code;
    }
    EXPECT_EQ(longest, 135u);
    EXPECT_EQ(longest_code, -1131);
    // A size of 8 leaves 7 characters and the terminator, so the size counts the terminator. A
    // null buffer gives a length of 0.
    EXPECT_EQ(Format(-3, 8), "Error: ");
    EXPECT_EQ(ZelFormatVslStatus(-3, nullptr, 10), 0);
}

}  // namespace
