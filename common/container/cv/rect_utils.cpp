// Overlap and area of result rectangles, and point conversion. Products are formed in 64 bits so
// that no rectangle can overflow them; for every rectangle of a real image this changes nothing.
#include "common/container/cv/rect_utils.h"

#include <algorithm>
#include <cstdlib>

#include "imageanalysis/qcv_rect.h"

namespace common::QCVRect {

// Both rectangles first go through fromDib, so the arithmetic below works on an origin plus a
// width and height. The areas are compared separately, so a small rectangle inside a large one
// counts: areas 100 and 10000 sharing 100 give 100 > 50 at ratio 0.5. The comparison is strict, so
// an overlap of exactly half is not enough.
bool rectsOverlapStrongly(tagRECT const& first, tagRECT const& second, float ratio) {
    cv::Rect const a = qcvmat::QCVRect::fromDib(first);
    cv::Rect const b = qcvmat::QCVRect::fromDib(second);
    // Needed for equal rectangles without area, where the final test would compare 0 > 0, and for
    // ratios of 1 or more.
    if (a == b) {
        return true;
    }
    // Each origin is widened before the size is added, so the far edge cannot overflow. The result
    // is zero or negative when the rectangles only touch or lie apart.
    int64_t const overlapWidth =
        std::min<int64_t>(int64_t{a.x} + a.width, int64_t{b.x} + b.width) - std::max(a.x, b.x);
    int64_t const overlapHeight =
        std::min<int64_t>(int64_t{a.y} + a.height, int64_t{b.y} + b.height) - std::max(a.y, b.y);
    // Both sides must be positive before multiplying: rectangles apart in both directions give two
    // negative numbers, whose product would look like a real overlap.
    float const overlap =
        overlapWidth > 0 && overlapHeight > 0 ? static_cast<float>(overlapWidth * overlapHeight) : 0.0f;
    float const firstArea = static_cast<float>(int64_t{a.width} * a.height);
    float const secondArea = static_cast<float>(int64_t{b.width} * b.height);
    return overlap > firstArea * ratio || overlap > secondArea * ratio;
}

// Widening before the subtraction keeps extreme coordinates from overflowing, and the absolute
// values make the result the same whether top or bottom is the larger number.
int64_t rectArea(tagRECT rect) {
    return std::llabs(int64_t{rect.right} - rect.left) * std::llabs(int64_t{rect.bottom} - rect.top);
}

}  // namespace common::QCVRect

namespace common::utils {

void convert(std::vector<std::vector<float>> const& pairs, std::vector<cv::Point_<int>>& points) {
    points.clear();
    for (std::vector<float> const& pair : pairs) {
        if (pair.size() == 2) {
            points.emplace_back(static_cast<int>(pair[0]), static_cast<int>(pair[1]));
        }
    }
}

void convert(std::vector<std::vector<float>> const& pairs, std::vector<cv::Point_<float>>& points) {
    points.clear();
    for (std::vector<float> const& pair : pairs) {
        if (pair.size() == 2) {
            points.emplace_back(pair[0], pair[1]);
        }
    }
}

}  // namespace common::utils
