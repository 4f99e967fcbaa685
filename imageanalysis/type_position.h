// The orientation selector shared by the image-analysis routines that look for horizontal or
// vertical structures (derivatives, lines).
#pragma once

#include <cstdint>

namespace qcvmat {

// Any value other than horizontal and vertical means both, or any orientation.
enum typePosition : int32_t {
    horizontal = 0,
    vertical = 1,
    both = 2,
};

}  // namespace qcvmat
