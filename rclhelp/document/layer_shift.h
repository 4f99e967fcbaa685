// The shift between a description layer and the processed page, as the binding result (result
// type 70) reports it, and moving field rectangles by it so that fields placed on a description
// land on the page image.
#pragma once

#include <opencv2/core/types.hpp>

#include "common/container/geometry.h"

namespace common::container {
class RclHolder;
}

namespace rclhelp::bind {

// 0 with the layer's shift in pixels; -1 when the layer is negative (the shift is then left as it
// was), or when the holder's first binding result has no such layer, no position for it, or a
// position less probable than `minProbability` (the shift is then (0, 0)).
int getLayerShift(common::container::RclHolder const& holder, int layer, cv::Point_<int>& shift,
                  float minProbability);
// Moves the rectangle by the layer's shift, vertically against it unless `sameDirection`, and
// clamps it to the page image found by the first-image scan. A side of the page that is not known
// (no page image) clamps nothing. -1 and the rectangle unchanged when there is no shift.
int applyShift(common::container::RclHolder const& holder, tagRECT& rect, int layer, float minProbability,
               bool sameDirection);
// Moves the rectangle by the layer's shift, always vertically against it, and replaces it by its
// crossing with the page image (all zero when they do not overlap). -1 and the rectangle
// unchanged when there is no shift.
int applyShift(common::container::RclHolder const& holder, cv::Rect_<int>& rect, int layer,
               float minProbability);

}  // namespace rclhelp::bind
