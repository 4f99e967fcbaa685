// Rectangle helpers of the image analysis. Rounding follows std::round (halves away from zero)
// in single precision, as the products are formed.
#include "imageanalysis/qcv_rect.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <json/value.h>

#include "common/strings/transform/string_transform.h"
#include "legacy/core/real_rect.h"

namespace qcvmat {

namespace {

// Converts between edge rectangles and origin-with-size rectangles and does the arithmetic on both
// forms. Right and bottom edges are exclusive, since a width is always right minus left. No state
// is shared: results are returned, or written into a reference argument by the scaling, uniting,
// turning and JSON functions. The longest path reads a region from JSON, converts it to pixels,
// clips it with crossing and mirrors it vertically; list uniting is built on the pairwise test in
// uniteCloseRects.
int roundedProduct(int value, float k) {
    return static_cast<int>(std::round(static_cast<float>(value) * k));
}

}  // namespace

cv::Rect QCVRect::fromDib(tagRECT rect) {
    // Edges are not put in order, so a bottom above the top gives a negative height. The cv::Rect
    // form of crossing returns an empty rectangle for that, while the edge form accepts it.
    return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

cv::Rect QCVRect::RECTtoCvRect(tagRECT rect) {
    return fromDib(rect);
}

tagRECT QCVRect::regRect(cv::Rect const& rect) {
    return {rect.x, rect.y, rect.x + rect.width, rect.y + rect.height};
}

tagRECT QCVRect::CvRecttoRECT(cv::Rect const& rect) {
    return regRect(rect);
}

tagRECT QCVRect::rectFtoRect(tagRECTF rect) {
    return {static_cast<int32_t>(rect.left), static_cast<int32_t>(rect.top), static_cast<int32_t>(rect.right),
            static_cast<int32_t>(rect.bottom)};
}

cv::Rect QCVRect::rectFtoRect(cv::Rect_<float> const& rect) {
    return {static_cast<int>(std::round(rect.x)), static_cast<int>(std::round(rect.y)),
            static_cast<int>(std::round(rect.width)), static_cast<int>(std::round(rect.height))};
}

tagRECT QCVRect::reverseHeight(tagRECT const& rect, int height) {
    // The old bottom supplies the new top, which keeps the edge order: in height 100, edges 10 and
    // 30 become 70 and 90.
    return {rect.left, height - rect.bottom, rect.right, height - rect.top};
}

cv::Rect QCVRect::reverseHeight(cv::Rect const& rect, int height) {
    // Clamping moves the rectangle without shortening it: in height 100, y 90 with height 20 gives
    // -10, so y becomes 0 and the height stays 20.
    return {rect.x, std::max(height - (rect.y + rect.height), 0), rect.width, rect.height};
}

tagRECT QCVRect::shiftLeftTopCoordinate(tagRECT rect, tagRECT origin) {
    return {rect.left + origin.left, rect.top + origin.top, rect.right + origin.left,
            rect.bottom + origin.top};
}

cv::Rect QCVRect::increaseForCenter(cv::Rect const& rect, float k) {
    int const dw = static_cast<int>(static_cast<float>(rect.width) * k);
    int const dh = static_cast<int>(static_cast<float>(rect.height) * k);
    return increaseForCenter(rect, cv::Size(dw, dh));
}

cv::Rect QCVRect::increaseForCenter(cv::Rect const& rect, cv::Size const& delta) {
    // Halving truncates, so an odd growth puts the extra pixel on the right or bottom: a width
    // growth of 7 moves x left by 3 and the right edge out by 4.
    return {rect.x - delta.width / 2, rect.y - delta.height / 2, rect.width + delta.width,
            rect.height + delta.height};
}

void QCVRect::scale(cv::Rect& rect, float k) {
    if (rect.width == 0 || rect.height == 0) {
        return;
    }
    rect = {roundedProduct(rect.x, k), roundedProduct(rect.y, k), roundedProduct(rect.width, k),
            roundedProduct(rect.height, k)};
}

void QCVRect::scale(tagRECT& rect, float k) {
    if (rect.left == rect.right || rect.top == rect.bottom) {
        return;
    }
    // Edges are rounded here, not sizes, so the result can differ from the cv::Rect overload. With
    // k 1.5, edges 1 and 2 become 2 and 3, while x 1 with width 1 becomes x 2 with width 2, ending
    // at 4.
    rect = {roundedProduct(rect.left, k), roundedProduct(rect.top, k), roundedProduct(rect.right, k),
            roundedProduct(rect.bottom, k)};
}

cv::Rect QCVRect::crossing(cv::Rect const& rect, cv::Size const& size) {
    if (rect.width == 0 || rect.height == 0 || size.width == 0 || size.height == 0) {
        return {};
    }
    int const x0 = std::max(rect.x, 0);
    int const y0 = std::max(rect.y, 0);
    // The size is measured from the clamped origin, so a part left of the image is cut off: x -5
    // with width 20 in an image 10 wide gives x 0 and width 10.
    int const w = std::min(rect.x + rect.width, size.width) - x0;
    int const h = std::min(rect.y + rect.height, size.height) - y0;
    if (w < 1 || h < 1) {
        return {};
    }
    return {x0, y0, w, h};
}

tagRECT QCVRect::crossing(tagRECT const& rect, cv::Size const& size) {
    if (rect.left == rect.right || rect.top == rect.bottom || size.width == 0 || size.height == 0) {
        return {};
    }
    int const x0 = std::max(rect.left, 0);
    int const w = std::min(rect.right, size.width) - x0;
    // Only the vertical edges may come in either order; a left edge beyond the right one gives a
    // width below 1 and so the empty result.
    int const y0 = std::max(std::min(rect.top, rect.bottom), 0);
    int const h = std::min(std::max(rect.top, rect.bottom), size.height) - y0;
    if (w < 1 || h < 1) {
        return {};
    }
    if (rect.top < rect.bottom) {
        return {x0, y0, x0 + w, y0 + h};
    }
    return {x0, y0 + h, x0 + w, y0};
}

bool QCVRect::uniteCloseRects(cv::Rect& a, cv::Rect& b, double distance) {
    int const margin = static_cast<int>(2 * std::max(1.0, distance));
    int const half = margin / 2;
    // Only this copy is widened, so the margin never enters the united box. The overlap must be
    // positive: with distance 1 and a right edge at 10, a neighbour starting at 10 overlaps by 1
    // and joins, one starting at 11 does not.
    cv::Rect const grown(a.x - half, a.y - half, a.width + margin, a.height + margin);
    int const overlapWidth = std::min(grown.x + grown.width, b.x + b.width) - std::max(grown.x, b.x);
    if (overlapWidth <= 0) {
        return false;
    }
    int const overlapHeight = std::min(grown.y + grown.height, b.y + b.height) - std::max(grown.y, b.y);
    if (overlapHeight <= 0) {
        return false;
    }
    int const x = std::min(a.x, b.x);
    int const y = std::min(a.y, b.y);
    int const right = std::max(a.x + a.width, b.x + b.width);
    int const bottom = std::max(a.y + a.height, b.y + b.height);
    a = cv::Rect(x, y, right - x, bottom - y);
    return true;
}

void QCVRect::uniteRects(std::vector<cv::Rect>& rects, double distance) {
    // Writing the bound as i + 1 avoids the unsigned wrap that size() - 1 would give on an empty
    // list.
    for (size_t i = 0; i + 1 < rects.size(); ++i) {
        size_t j = i + 1;
        while (j < rects.size()) {
            if (uniteCloseRects(rects[i], rects[j], distance)) {
                // Erasing moves the next rectangle into position j, so j must not advance. Later
                // candidates are tested against the enlarged box, but those already passed over
                // are not tested again.
                rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(j));
            } else {
                ++j;
            }
        }
    }
}

int QCVRect::rotateCoordinates(tagRECT frame, float angle, tagRECT& rect, bool flip) {
    int const width = frame.right - frame.left;
    int const height = frame.bottom - frame.top;
    if (flip) {
        rect = {rect.left, width - rect.bottom, rect.right, width - rect.top};
    }
    tagRECT const r = rect;
    switch (static_cast<int>(angle)) {
        case 90:
            // For a quarter turn the frame is the one after turning, so its width is the height
            // before. In a frame 100 wide and 200 high, {10, 20, 30, 40} becomes {60, 10, 80, 30}.
            rect = {width - r.bottom, r.left, width - r.top, r.right};
            break;
        case 180:
            rect = {width - r.right, height - r.bottom, width - r.left, height - r.top};
            break;
        case 270:
            rect = {r.top, height - r.right, r.bottom, height - r.left};
            break;
        default:
            break;
    }
    if (flip) {
        rect = {rect.left, height - rect.bottom, rect.right, height - rect.top};
    }
    return 0;
}

int QCVRect::rotateCoordinates(cv::Rect const& frame, float /*angle*/, cv::Rect& rect, bool flip) {
    int const extent = flip ? frame.width : frame.height;
    rect.x = frame.width - rect.x - rect.width;
    rect.y = extent - rect.y - rect.height;
    return 0;
}

int QCVRect::getRectFromJson(Json::Value const& node, cv::Size const& size, int scale, tagRECT& out) {
    // A missing or null member reads as an empty string, so both leave through the return of 1
    // below.
    std::string const text = node["relRect"].asString();
    if (text.empty()) {
        return 1;
    }
    tagRECT pixels{};
    legacycommonlib::jsoncpp::realrect::convert(common::StringTransform::toRECT(text), scale, pixels,
                                                size.height);
    tagRECT const clipped = crossing(pixels, size);
    out.left = clipped.left;
    out.right = clipped.right;
    // Mirroring swaps the roles of the edges: in height 100, clipped rows 10 to 30 become 70 to
    // 90. This also runs when clipping left nothing, so a result of -1 still overwrites the
    // output.
    out.top = size.height - clipped.bottom;
    out.bottom = size.height - clipped.top;
    return (clipped.left == clipped.right || clipped.top == clipped.bottom) ? -1 : 0;
}

int QCVRect::getRectFromJson(Json::Value const& node, cv::Size const& size, int scale, cv::Rect& out) {
    tagRECT rect{};
    // Reading into a local rectangle keeps the caller's value intact on failure, and both 1 and -1
    // are reported as 1.
    if (getRectFromJson(node, size, scale, rect) != 0) {
        return 1;
    }
    out = cv::Rect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    return 0;
}

}  // namespace qcvmat
