// Conversions of relative rectangles. Products that do not fit an int (template values far
// outside the page) saturate instead of overflowing, and a value that is not a number gives 0.
#include "legacy/core/real_rect.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <json/value.h>

#include "common/strings/string_utils.h"

namespace legacycommonlib::jsoncpp::realrect {

namespace {

int truncateToInt(double v) {
    // NaN compares false with both limits below, so without this test it would reach the cast,
    // where the behaviour is undefined.
    if (std::isnan(v)) {
        return 0;
    }
    // The limits are tested before the cast because converting a double outside the int range is
    // undefined.
    if (v >= static_cast<double>(INT_MAX)) {
        return INT_MAX;
    }
    if (v <= static_cast<double>(INT_MIN)) {
        return INT_MIN;
    }
    // The cast drops the fraction towards zero: 2.9 gives 2 and -2.9 gives -2.
    return static_cast<int>(v);
}

int saturate(int64_t v) {
    return v > INT_MAX ? INT_MAX : (v < INT_MIN ? INT_MIN : static_cast<int>(v));
}

// The division is done in double and rounded to float afterwards: "500000000" gives 0.5. Text that
// does not start with a number gives 0.
float billionths(std::string const& part) {
    return static_cast<float>(std::strtof(part.c_str(), nullptr) / 1e9);
}

}  // namespace

int convert(Json::Value const& value, tagRECTF& out) {
    // A missing member reads as JSON null, which asFloat() turns into 0.
    if (value.isObject()) {
        out.left = value["left"].asFloat();
        out.top = value["top"].asFloat();
        out.right = value["right"].asFloat();
        out.bottom = value["bottom"].asFloat();
        return 0;
    }
    std::vector<std::string> const parts = common::StringUtils::Split(value.asString(), ',');
    // The result is 0 here too, so a caller that must notice a malformed text has to preset `out`
    // and look at it afterwards.
    if (parts.size() != 4) {
        return 0;
    }
    out.left = billionths(parts[0]);
    out.top = billionths(parts[1]);
    out.right = billionths(parts[2]);
    out.bottom = billionths(parts[3]);
    return 0;
}

// With left 0.25, right 0.75, bottom 0.125 and top 0.5 on 1000 by 800, the result is x 250, y 100,
// width 500 and height 300. A top smaller than the bottom gives a negative height.
int convert(tagRECTF& rel, int width, int height, cv::Rect& out) {
    float const w = static_cast<float>(width);
    float const h = static_cast<float>(height);
    // Each product is rounded to float before truncation, as the 32-bit arithmetic gives it.
    float const x = rel.left * w;
    float const y = rel.bottom * h;
    float const rw = (rel.right - rel.left) * w;
    float const rh = (rel.top - rel.bottom) * h;
    out = cv::Rect(truncateToInt(x), truncateToInt(y), truncateToInt(rw), truncateToInt(rh));
    return 0;
}

void convert(tagRECT src, int scale, tagRECT& dst, int height) {
    double const s = scale == 0 ? 1.0 : static_cast<double>(scale);
    auto scaled = [s](int32_t v) { return truncateToInt(v / 1e9 * s); };
    dst.left = scaled(src.left);
    dst.right = scaled(src.right);
    // With height 3000 and scale 2000, a top of 500000000 scales to 1000 and becomes 2000. The
    // subtraction runs in 64 bits because a saturated edge could overflow an int.
    if (height != 0) {
        dst.top = saturate(int64_t{height} - scaled(src.top));
        dst.bottom = saturate(int64_t{height} - scaled(src.bottom));
    } else {
        dst.top = scaled(std::min(src.top, src.bottom));
        dst.bottom = scaled(std::max(src.top, src.bottom));
    }
}

}  // namespace legacycommonlib::jsoncpp::realrect
