// Messages of the spline tasks' statuses: "Error: <text> (code <status>)."
// for the codes in the table, an empty text for any other. Texts are kept
// byte for byte; -1002 and -1003 have none.
#include <cstdio>
#include <cstring>

#include "zel/zel_spline.h"

namespace {

// One table entry, pairing a status code with the message text reported for it.
struct Row {
    int32_t code;
    const char* text;
};

// ZelDfStatusString searches the whole table for every call and does not stop at the first match,
// so if a code were listed twice the later row's text would win. Codes are listed from -1035
// upward, but the search does not depend on that order.
constexpr Row kRows[] = {
    {-1035, "bad site provided for interpolation with look-up interpolator"},
    {-1034, "invalid flag defining structure of spline based integration results"},
    {-1033, "array of spline based integration results is not defined"},
    {-1032, "array of right integration limits is not defined"},
    {-1031, "array of left integration limits is not defined"},
    {-1030, "invalid size of arrays containing integration limits"},
    {-1029, "array of indices of partition cells containing interpolation sites is not defined"},
    {-1028, "invalid flag defining structure of spline based interpolation results"},
    {-1027, "array of spline based interpolation results is not defined"},
    {-1026, "invalid flag providing a-priori information about partition and/or interpolation sites"},
    {-1025, "array defining derivative orders to be computed at interpolation sites is not defined"},
    {-1024, "invalid size of array that defines order of the derivatives to be computed at the interpolation sites"},
    {-1023, "invalid flag describing structure of interpolation sites"},
    {-1022, "array of interpolation sites is not defined"},
    {-1021, "invalid number of interpolation sites"},
    {-1020,
     "index of pointer to be set or modified in Data Fitting task descriptor with EditIdxPtr editor is out of range"},
    {-1019,
     "invalid attribute of the pointer to be set or modified in Data Fitting task descriptor with EditIdxPtr editor"},
    {-1018,
     "function values at the end points of the interpolation interval are not equal as required in periodic boundary conditions"},
    {-1017, "invalid flag describing structure of the piece-wise polynomial spline coefficients"},
    {-1016, "array of piece-wise polynomial spline coefficients is not defined"},
    {-1015, "array which presents boundary conditions for spline construction is not defined"},
    {-1014, "invalid type of boundary conditions used in the spline construction"},
    {-1013, "array of internal conditions for spline construction is not defined"},
    {-1012, "invalid type of internal conditions used in the spline construction"},
    {-1011, "invalid type of the spline"},
    {-1010, "invalid spline order"},
    {-1009, "invalid flag describing structure of function y"},
    {-1008, "the array which contains function values is invalid"},
    {-1007, "invalid dimension of vector-valued function y"},
    {-1006, "invalid flag describing structure of partition"},
    {-1005, "the array which contains the breakpoints is not defined"},
    {-1004, "the number of breakpoints is invalid"},
    {-1001, "memory allocation failure in DF functionality"},
    {-1000, "null task descriptor"},
};

}  // namespace

// Returns the message length without its terminator. With a null buffer nothing is written, so a
// caller can ask for the length first and then call again with length + 1 bytes of room.
extern "C" ZEL_API int32_t ZelDfStatusString(const ZelDfTask* task, char* buffer) {
    // Anything but a task handle (null included) reads as a missing task.
    const bool is_task = task != nullptr && task->type == 0x40100000u;
    // A foreign or null handle is reported as -1000, the null-descriptor code.
    const int32_t code = is_task ? task->status : -1000;
    // Status 0, and any code not in kRows, leaves this empty, so the buffer gets just a terminator
    // and the result is 0.
    char text[ZEL_DF_MESSAGE_SIZE] = "";
    for (const Row& r : kRows)
        if (r.code == code) std::snprintf(text, ZEL_DF_MESSAGE_SIZE - 2, "Error: %s (code %d).", r.text, code);
    const std::size_t length = std::strlen(text);
    // Copies length + 1 bytes so the terminator goes too; the buffer must hold that many.
    if (buffer != nullptr) std::memcpy(buffer, text, length + 1);
    return static_cast<int32_t>(length);
}
