// Rectangles that document templates give relative to the page: read from JSON (fractions, or a
// text of billionths), and turned into pixel rectangles. Stateless and safe from any thread.
#pragma once

#include <opencv2/core/types.hpp>

#include "common/container/geometry.h"

namespace Json {
class Value;
}

namespace legacycommonlib::jsoncpp::realrect {

// An object's "left", "top", "right" and "bottom" as fractions, or a text of four
// comma-separated billionths in that order. A text of any other number of parts leaves `out` as
// it is. Returns 0.
int convert(Json::Value const& value, tagRECTF& out);
// Fractions to pixels, with `bottom` as the smaller vertical value: x = left * width,
// y = bottom * height, width and height from the differences. Returns 0.
int convert(tagRECTF& rel, int width, int height, cv::Rect& out);
// Billionths of the page to pixels at `scale` (1 when 0) on both axes. With a page `height` the
// vertical edges are measured from the other side of the page, without exchanging them; without
// one, top and bottom come out in rising order.
void convert(tagRECT src, int scale, tagRECT& dst, int height);

}  // namespace legacycommonlib::jsoncpp::realrect
