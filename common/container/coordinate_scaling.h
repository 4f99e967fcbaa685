// Scaling of pixel coordinates after an image was resampled: integer coordinates become the
// single-precision product truncated toward zero, float coordinates are multiplied. The
// result records' UpdateCoordinates functions build on these.
#pragma once

#include <cstdint>

#include "common/container/geometry.h"

namespace common::container {

// `value * factor` in single precision, truncated toward zero. A product beyond the int32
// range gives the nearest limit and a NaN product gives 0, where a plain conversion would be
// undefined.
int32_t scaleCoordinate(int32_t value, float factor);

// Each of `count` floats multiplied by the factor.
void scaleCoordinates(float* values, int count, float factor);

// The four edges of a rectangle scaled; null is accepted.
void UpdateCoordinates(tagRECT* rect, float factor);
void UpdateCoordinates(tagRECT& rect, float factor);

// Both coordinates of a point scaled; null is accepted.
void UpdateCoordinates(tagPOINT* point, float factor);
void UpdateCoordinates(tagPOINT& point, float factor);

}  // namespace common::container
