// The message table of the vector-math exports (their errno results) and of
// the convolution and correlation statuses, and its export. Texts are kept
// byte for byte; 0 has the empty text.
#include "stats/vml_messages.hpp"

#include <cstring>

#include "zel/zel_vml.h"

namespace {

// Pairs a status code with its constant message. Lookup is a linear scan that stops at the first
// match, so if a code were listed twice only its first row would ever be returned.
struct Row {
    int32_t code;
    const char* text;
};

// Covers the positive errno results of the vector-math exports (13, 22, 33, 34) and the negative
// convolution and correlation statuses in one table. Code 0 maps to the empty text, so success
// yields a zero-length message.
constexpr Row kRows[] = {
    {0, ""},
    {13, "NULL pointer is passed."},
    {22, "The array dimension is not positive."},
    {33, "At least one of array values is out of a range of definition."},
    {34, "At least one of array values caused a singularity, overflow or underflow."},
    {-2000, "Requested functionality is not implemented."},
    {-2001, "Memory allocation failure."},
    {-2100, "Bad parameter: job."},
    {-2110, "Bad parameter: kind."},
    {-2120, "Bad parameter: mode."},
    {-2130, "Bad parameter: type."},
    {-2141, "Bad parameter: external_precision."},
    {-2142, "Bad parameter: internal_precision."},
    {-2200, "Task descriptor is corrupted."},
    {-2210, "A service function has failed."},
    {-2211, "Failure while editing the task."},
    {-2212, "You cannot edit this parameter."},
    {-2220, "Task commitment has failed."},
    {-2230, "Failure while copying the task."},
    {-2240, "Failure while deleting the task."},
    {-2300, "Bad argument or task parameter."},
    {-2301, "Bad parameter: dims."},
    {-2302, "Bad parameter: start."},
    {-2303, "Bad parameter: decimation."},
    {-2311, "Bad parameter: xshape."},
    {-2312, "Bad parameter: yshape."},
    {-2313, "Bad parameter: zshape."},
    {-2321, "Bad parameter: xstride."},
    {-2322, "Bad parameter: ystride."},
    {-2323, "Bad parameter: zstride."},
    {-2331, "Bad parameter: x."},
    {-2332, "Bad parameter: y."},
    {-2333, "Bad parameter: z."},
    {-2400, "Bad parameter: method."},
    {-2800, "Another error."},
};

}  // namespace

// The texts are string literals with static storage, so the returned pointer stays valid for the
// whole program and must not be freed or written through.
const char* ZelVmlStatusText(int32_t code) {
    for (const Row& r : kRows)
        if (r.code == code) return r.text;
    // Any code absent from the table, such as 7 or -2, gets this shared text.
    return "Undefined error.";
}

// Returns the text length without the terminator. A NULL buffer writes nothing, so a caller can
// first pass NULL to learn the length, then supply length + 1 bytes.
extern "C" ZEL_API int32_t ZelGetVmlErrorString(int32_t code, char* buffer) {
    const char* text = ZelVmlStatusText(code);
    const std::size_t length = std::strlen(text);
    // Copies the terminating NUL as well, and no buffer size is taken. For code 13 the text has 23
    // characters, so 24 bytes are written and 23 is returned.
    if (buffer != nullptr) std::memcpy(buffer, text, length + 1);
    return static_cast<int32_t>(length);
}
