// Scaling of pixel coordinates shared by the result records.
#include "common/container/coordinate_scaling.h"

#include <cmath>
#include <limits>

namespace common::container {

int32_t scaleCoordinate(int32_t value, float factor) {
    // Converting to float rounds integers beyond 2^24, so 16777217 becomes 16777216 even with a
    // factor of 1.
    float const product = static_cast<float>(value) * factor;
    // NaN fails both range comparisons below, so it has to be caught before them or it would reach
    // the cast.
    if (std::isnan(product)) {
        return 0;
    }
    // -2^31 is exact in float; 2^31 is the first value past the top of the range.
    constexpr float lowest = static_cast<float>(std::numeric_limits<int32_t>::min());
    if (product <= lowest) {
        return std::numeric_limits<int32_t>::min();
    }
    // The largest float below 2^31 is 2147483520, so whatever passes this test fits the cast.
    if (product >= -lowest) {
        return std::numeric_limits<int32_t>::max();
    }
    return static_cast<int32_t>(product);
}

void scaleCoordinates(float* values, int count, float factor) {
    for (int i = 0; i < count; ++i) {
        values[i] *= factor;
    }
}

void UpdateCoordinates(tagRECT* rect, float factor) {
    if (rect != nullptr) {
        UpdateCoordinates(*rect, factor);
    }
}

void UpdateCoordinates(tagRECT& rect, float factor) {
    // Edges are truncated one by one, so the width can differ from the scaled width: left 1 and
    // right 4 at 0.5 become 0 and 2.
    rect.left = scaleCoordinate(rect.left, factor);
    rect.top = scaleCoordinate(rect.top, factor);
    rect.right = scaleCoordinate(rect.right, factor);
    rect.bottom = scaleCoordinate(rect.bottom, factor);
}

void UpdateCoordinates(tagPOINT* point, float factor) {
    if (point != nullptr) {
        UpdateCoordinates(*point, factor);
    }
}

void UpdateCoordinates(tagPOINT& point, float factor) {
    point.x = scaleCoordinate(point.x, factor);
    point.y = scaleCoordinate(point.y, factor);
}

}  // namespace common::container
