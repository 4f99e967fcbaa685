// Rectangles as text: four numbers (left, top, right, bottom) joined by ",". Document
// descriptions and image-analysis settings hold rectangles this way.
#pragma once

#include <string>

#include <opencv2/core/types.hpp>

#include "common/container/geometry.h"

namespace common {

class StringTransform {
public:
    // Four numbers, each optionally followed by one ","; white space before a number is skipped
    // and anything after the fourth ignored. All zeros when fewer than four can be read.
    static tagRECT toRECT(std::string const& text);
    static tagRECTF toRECTF(std::string const& text);
    // x = left, y = top, width = right - left, height = bottom - top.
    static cv::Rect_<int> toRect(std::string const& text);

    static std::string toString(tagRECT const& rect);
    // Each number in the %g style with six significant digits.
    static std::string toString(tagRECTF const& rect);
    // x, y, x + width, y + height.
    static std::string toString(cv::Rect_<int> const& rect);
};

}  // namespace common
