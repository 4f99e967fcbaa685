// Layer shifts from the holder's first binding result; only that record is ever consulted, as the
// recognition writes one binding result per processed page set.
#include "rclhelp/document/layer_shift.h"

#include <algorithm>

#include "common/container/rcl_holder.h"
#include "common/container/records_checks.h"
#include "common/container/vendor_enums.h"
#include "imageanalysis/qcv_rect.h"
#include "rclhelp/container_list.h"
#include "rclhelp/image_geometry.h"

namespace rclhelp::bind {

int getLayerShift(common::container::RclHolder const& holder, int layer, cv::Point_<int>& shift,
                  float minProbability) {
    // This check comes before the output is cleared, which is why a negative layer is the one
    // failure that leaves shift as the caller had it.
    if (layer < 0) {
        return -1;
    }
    shift = {0, 0};
    TResultContainer const* const record = findFirstContainer(
        static_cast<TResultContainerList const&>(holder), ZAVO_ResultType_Internal_BindResult);
    if (record == nullptr || record->buffer == nullptr) {
        return -1;
    }
    auto const* const results = static_cast<TBindingResultsList const*>(record->buffer);
    TBindingResult const* const layers = results->pArrayResults;
    // The layer number is used directly as an index, so it must be below nLayers before the array
    // is read.
    if (layers == nullptr || layer >= results->nLayers) {
        return -1;
    }
    TBindingResult const& result = layers[layer];
    TBindingPosition const* const position = result.position;
    // A probability equal to the minimum is accepted: with a minimum of 0.5, a position at 0.5
    // passes and one at 0.4 fails.
    if (position == nullptr || minProbability > position->probability) {
        return -1;
    }
    shift = {result.shiftX, result.shiftY};
    return 0;
}

int applyShift(common::container::RclHolder const& holder, tagRECT& rect, int layer, float minProbability,
               bool sameDirection) {
    cv::Point_<int> shift;
    // The rectangle is touched only after the shift is known, so a failure leaves it as it was.
    if (getLayerShift(holder, layer, shift, minProbability) != 0) {
        return -1;
    }
    // With shift.y = 10 and sameDirection false, a top of 100 moves to 90; with true it moves to
    // 110. The horizontal shift is added in both cases.
    int const dy = sameDirection ? shift.y : -shift.y;
    rect.left += shift.x;
    rect.right += shift.x;
    rect.top += dy;
    rect.bottom += dy;
    // Clamping against an unknown side would turn the rectangle inside out (right = -1).
    tagSIZE const page = imageSize(holder);
    if (page.cx > 0) {
        rect.left = std::max(rect.left, 0);
        // right and bottom are clamped to the last pixel index and not to the side length: on a
        // page 1000 wide, a right of 1010 becomes 999.
        rect.right = std::min(rect.right, page.cx - 1);
    }
    if (page.cy > 0) {
        rect.top = std::max(rect.top, 0);
        rect.bottom = std::min(rect.bottom, page.cy - 1);
    }
    return 0;
}

int applyShift(common::container::RclHolder const& holder, cv::Rect_<int>& rect, int layer,
               float minProbability) {
    cv::Point_<int> shift;
    if (getLayerShift(holder, layer, shift, minProbability) != 0) {
        return -1;
    }
    rect.x += shift.x;
    rect.y -= shift.y;
    tagSIZE const page = imageSize(holder);
    // Unlike the tagRECT overload, this one does not treat an unknown page side specially: without
    // a page image the crossing is taken with a size of 0 by 0.
    rect = qcvmat::QCVRect::crossing(rect, cv::Size(page.cx, page.cy));
    return 0;
}

}  // namespace rclhelp::bind
