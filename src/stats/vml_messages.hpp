// Messages of the vector-math statuses (errno values) and of the convolution
// and correlation statuses.
#pragma once

#include <cstdint>

// The constant text of a code; "Undefined error." for codes not in the table.
const char* ZelVmlStatusText(int32_t code);
