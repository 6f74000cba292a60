// Messages of the statistical library's status codes (random streams,
// basic generators, summary statistics).
#pragma once

#include <cstdint>

// Writes the message of `code` into buffer (always terminated within size)
// and returns its length; 0 and the positive codes other than the two
// warnings give an empty text. Every text, with its code, fits 136 bytes.
int32_t ZelFormatVslStatus(int32_t code, char* buffer, int32_t size);

// Rows of the table (for the test that counts them).
extern const int kVslMessageRows;
