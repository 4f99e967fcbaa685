// Document positions of a holder and their geometry. Positions are read in holder order through
// getBoundsResult, so that every caller sees the same set.
#include "rclhelp/document/bounds.h"

#include <algorithm>
#include <cmath>

#include <json/value.h>
#include <opencv2/imgproc.hpp>

#include "common/container/bitmap_info.h"
#include "common/container/container_copy.h"
#include "common/container/rcl_holder.h"
#include "rclhelp/container_filters.h"
#include "rclhelp/container_list.h"

namespace {

constexpr int kRawImage = 1;
constexpr int kDocumentPosition = 85;

// Coordinates are widened before subtracting, so neither the difference nor its square can
// overflow an int. Offsets of 3 and 4 give 5.
double distance(tagPOINT a, tagPOINT b) {
    double const dx = static_cast<double>(a.x) - b.x;
    double const dy = static_cast<double>(a.y) - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

double distance(cv::Point2f a, cv::Point2f b) {
    double const dx = static_cast<double>(a.x) - b.x;
    double const dy = static_cast<double>(a.y) - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

// The result belongs to the container and is null when the record has no payload; callers check
// before using it.
TBoundsResult* boundsOf(TResultContainer const* container) {
    return static_cast<TBoundsResult*>(container->buffer);
}

}  // namespace

namespace common::bounds {

cv::Size_<float> calculateDocumentSizeByCoordinates(TBoundsResult& result) {
    float width = 0.0f;
    float height = 0.0f;
    calculateDocumentSizeByCoordinates(result, width, height);
    return {width, height};
}

// Averages opposite edges, which evens out perspective: a bottom of 100 and a top of 90 give a
// width of 95. The stored Width and Height are neither read nor changed.
void calculateDocumentSizeByCoordinates(TBoundsResult& result, float& width, float& height) {
    double const bottom = distance(result.LeftBottom, result.RightBottom);
    double const right = distance(result.RightBottom, result.RightTop);
    double const top = distance(result.RightTop, result.LeftTop);
    double const left = distance(result.LeftTop, result.LeftBottom);
    width = static_cast<float>((bottom + top) / 2.0);
    height = static_cast<float>((right + left) / 2.0);
}

// The points must follow the outline, since each is joined to the next. Unlike the overloads for a
// position, this one does not keep the orientation: the longer average becomes the width. Edges of
// 60, 100, 62 and 98 give 99 x 61.
cv::Size calculateDocumentSizeByCoordinates(std::vector<cv::Point> const& points) {
    if (points.size() != 4) {
        return {0, 0};
    }
    float edges[4];
    for (size_t i = 0; i < 4; ++i) {
        cv::Point const& from = points[i];
        // The remainder joins the last point to the first and closes the outline.
        cv::Point const& to = points[(i + 1) % 4];
        edges[i] = static_cast<float>(distance(cv::Point2f(from), cv::Point2f(to)));
    }
    float const a = (edges[0] + edges[2]) / 2.0f;
    float const b = (edges[1] + edges[3]) / 2.0f;
    // Fractions are cut off, not rounded: 99.7 becomes 99.
    return {static_cast<int>(std::max(a, b)), static_cast<int>(std::min(a, b))};
}

void updateDocumentSizeByCoordinates(TBoundsResult& result) {
    float width = 0.0f;
    float height = 0.0f;
    calculateDocumentSizeByCoordinates(result, width, height);
    result.Width = static_cast<int32_t>(std::roundf(width) + 1.0f);
    // Corners lie on pixels, so the distance is one less than the pixel count: corners at 0 and 99
    // are 99 apart but span 100 pixels.
    result.Height = static_cast<int32_t>(std::roundf(height) + 1.0f);
}

// Switches between rows from the top and rows from the bottom; a second call with the same height
// restores the values. At height 1000 a y of 200 becomes 800. The corners keep their names, and
// size and angle are untouched.
void invertByH(TBoundsResult& result, int height) {
    for (tagPOINT* point :
         {&result.LeftTop, &result.LeftBottom, &result.RightTop, &result.RightBottom, &result.Center}) {
        point->y = height - point->y;
    }
}

}  // namespace common::bounds

namespace rclhelp::bounds {

using common::container::RclHolder;

// A position passes when it shares at least one bit with the mask; mask 0 lets through every
// position with a payload. With mask 6, status 2 passes and status 1 does not. The pointers are
// borrowed from the holder, so removing records can leave them dangling.
std::vector<TBoundsResult*> getBoundsResult(RclHolder const& holder, eBoundsResultStatus mask) {
    std::vector<TBoundsResult*> results;
    for (TResultContainer const* container : holder.getRcList(kDocumentPosition)) {
        TBoundsResult* const result = boundsOf(container);
        if (result == nullptr) {
            continue;
        }
        if (mask == 0 || (result->ResultStatus & mask) != 0) {
            results.push_back(result);
        }
    }
    return results;
}

void updateBoundsResult(RclHolder& holder, eBoundsResultStatus bits) {
    for (TBoundsResult* result : getBoundsResult(holder, static_cast<eBoundsResultStatus>(0))) {
        // Bits are only added, never cleared, and those above the low eight are lost in the cast.
        result->ResultStatus = static_cast<uint8_t>(result->ResultStatus | bits);
    }
}

void removeBoundsResultWithoutMrz(RclHolder& holder) {
    // Records are gathered first and removed afterwards, so the holder does not change while its
    // list is being walked. The copies are shallow and share their payloads with the holder's
    // records.
    std::vector<TResultContainer> withoutMrz;
    for (TResultContainer const* container : holder.getRcList(kDocumentPosition)) {
        TBoundsResult const* const result = boundsOf(container);
        if (result != nullptr && (result->ResultStatus & BRS_MRZ) == 0) {
            withoutMrz.push_back(*container);
        }
    }
    for (TResultContainer const& container : withoutMrz) {
        holder.remove(container);
    }
}

// Acts on the first position without the MRZ bit only; pages of later ones stay until another
// call.
void removePageWithBoundsResultWithoutMrz(RclHolder& holder) {
    for (TResultContainer const* container : holder.getRcList(kDocumentPosition)) {
        TBoundsResult const* const result = boundsOf(container);
        if (result == nullptr || (result->ResultStatus & BRS_MRZ) != 0) {
            continue;
        }
        int const page = container->page_idx;
        // A position tied to no page removes nothing, yet it still ends the search.
        if (page != -1) {
            holder.remove(holder.getRcList(-1, page));
        }
        // The list was taken before the removal and may now point at records that are gone, so the
        // loop must not go on.
        return;
    }
}

// Upright box around the first position of the page. A tilted document gets a box larger than
// itself. Without a position or payload the box is empty.
cv::Rect getBoundsResultForPage(RclHolder const& holder, int page) {
    std::vector<TResultContainer*> const positions = holder.getRcList(kDocumentPosition, page);
    if (positions.empty() || positions.front()->buffer == nullptr) {
        return {};
    }
    TBoundsResult const& result = *boundsOf(positions.front());
    tagPOINT const corners[4] = {result.LeftTop, result.LeftBottom, result.RightBottom, result.RightTop};
    int minX = corners[0].x;
    int maxX = corners[0].x;
    int minY = corners[0].y;
    int maxY = corners[0].y;
    for (tagPOINT const& corner : corners) {
        minX = std::min(minX, corner.x);
        maxX = std::max(maxX, corner.x);
        minY = std::min(minY, corner.y);
        maxY = std::max(maxY, corner.y);
    }
    // Corner columns from 10 to 110 give x 10 and width 100; cv::Rect leaves the far edge out.
    return {minX, minY, maxX - minX, maxY - minY};
}

std::vector<cv::Point2f> getBoundsDetectedPoints(TBoundsResult const& result) {
    auto const point = [](tagPOINT p) {
        return cv::Point2f(static_cast<float>(p.x), static_cast<float>(p.y));
    };
    // The corners go round the outline. The area and inside tests rely on this: with the last two
    // exchanged the sides would cross.
    return {point(result.LeftTop), point(result.LeftBottom), point(result.RightBottom),
            point(result.RightTop)};
}

// Only the first position is used, whatever its page; a null payload there gives an empty list
// even if later positions have corners.
std::vector<cv::Point2f> getBoundsDetectedPoints(RclHolder const& holder) {
    std::vector<TResultContainer*> const positions = holder.getRcList(kDocumentPosition);
    if (positions.empty() || positions.front()->buffer == nullptr) {
        return {};
    }
    return getBoundsDetectedPoints(*boundsOf(positions.front()));
}

uint8_t getDocumentAreaMin(RclHolder const& holder) {
    // Also the answer for a holder without positions, so 100 alone does not prove that a document
    // was found.
    uint8_t smallest = 100;
    for (TBoundsResult const* result : getBoundsResult(holder, static_cast<eBoundsResultStatus>(0))) {
        smallest = std::min(smallest, result->ObjArea);
    }
    return smallest;
}

// Positions of all pages are tried, so the point must be in the same coordinates as their corners.
bool isPointInsideDoc(RclHolder const& holder, cv::Point& point) {
    cv::Point2f const probe(static_cast<float>(point.x), static_cast<float>(point.y));
    for (TBoundsResult const* result : getBoundsResult(holder, static_cast<eBoundsResultStatus>(0))) {
        // Zero means on an edge, which counts as inside.
        if (cv::pointPolygonTest(getBoundsDetectedPoints(*result), probe, false) >= 0) {
            return true;
        }
    }
    return false;
}

// Exchanges diagonal corners, so the names move while the coordinates stay. The outline is the
// same one started two corners later, and a second call undoes the first. Size, centre and angle
// are not changed.
void rotate180(TBoundsResult& result) {
    std::swap(result.LeftTop, result.RightBottom);
    std::swap(result.LeftBottom, result.RightTop);
}

void rotate180(RclHolder& holder) {
    for (TBoundsResult* result : getBoundsResult(holder, static_cast<eBoundsResultStatus>(0))) {
        rotate180(*result);
    }
}

// Returns a fraction, not a percentage: a document of 500 x 400 in an image of 1000 x 800 gives
// 0.25. Overlapping documents are counted twice, so the result can exceed 1.
float getBoundsDetectedArea(tagSIZE imageSize, RclHolder const& holder) {
    // An empty image covers nothing; the product of two large sides needs 64 bits.
    if (imageSize.cx <= 0 || imageSize.cy <= 0) {
        return 0.0f;
    }
    float detected = 0.0f;
    for (TBoundsResult const* result : getBoundsResult(holder, static_cast<eBoundsResultStatus>(0))) {
        // The false asks for an area without sign, so outlines running in opposite directions add
        // up instead of cancelling.
        detected += static_cast<float>(cv::contourArea(getBoundsDetectedPoints(*result), false));
    }
    double const imageArea = static_cast<double>(static_cast<int64_t>(imageSize.cx) * imageSize.cy);
    return static_cast<float>(detected / imageArea);
}

// Compares every two positions by their corners and stops at the first two that share a side.
// Fewer than two positions give false.
bool checkCommonSide(RclHolder const& holder, float k) {
    std::vector<TBoundsResult*> const results = getBoundsResult(holder, static_cast<eBoundsResultStatus>(0));
    for (size_t a = 0; a < results.size(); ++a) {
        for (size_t b = a + 1; b < results.size(); ++b) {
            std::vector<cv::Point2f> const first = getBoundsDetectedPoints(*results[a]);
            std::vector<cv::Point2f> const second = getBoundsDetectedPoints(*results[b]);
            // The tolerance grows with the wider document: widths of 1000 and 800 with k 0.05
            // allow 50, so corners 30 apart are close and corners exactly 50 apart are not. It
            // relies on the stored Width being up to date.
            float const threshold = static_cast<float>(std::max(results[a]->Width, results[b]->Width)) * k;
            bool marked[4] = {false, false, false, false};
            int closePairs = 0;
            bool pairEnded = false;
            for (size_t p = 0; p < 4 && !pairEnded; ++p) {
                for (size_t q = 0; q < 4 && !pairEnded; ++q) {
                    if (!(distance(first[p], second[q]) < static_cast<double>(threshold))) {
                        continue;
                    }
                    ++closePairs;
                    if (closePairs > 2 || marked[p]) {
                        pairEnded = true;
                    } else {
                        marked[p] = true;
                    }
                }
            }
            // A third close pair leaves the count at 3, so two positions lying on top of each
            // other do not pass as neighbours.
            if (closePairs == 2) {
                return true;
            }
        }
    }
    return false;
}

// Writes two keys and keeps the others; `json` must be null or an object for jsoncpp to accept
// them. `k` affects the side test only.
void generateExtendedInfo(Json::Value& json, RclHolder const& holder, tagSIZE imageSize, float k) {
    json["documentCommonArea"] = static_cast<double>(getBoundsDetectedArea(imageSize, holder));
    json["documentCommonSideStatus"] = checkCommonSide(holder, k);
}

void addFullImageAsBoundsResult(RclHolder& source, RclHolder& target) {
    for (auto const& page : splitByPage(source)) {
        // A page that already has a position record is left out, even if that record has no
        // payload.
        if (page->hasRc(kDocumentPosition)) {
            continue;
        }
        int width = 0;
        int height = 0;
        for (TResultContainer const* container : page->getRcList(kRawImage)) {
            TRawImageContainer const* const image = common::container::rawImageOf(*container);
            if (image == nullptr) {
                continue;
            }
            // Forgets the size of an earlier incomplete image, so a width and height from two
            // different images are never combined.
            width = 0;
            height = 0;
            if (image->bmi != nullptr) {
                width = image->bmi->bmiHeader.biWidth;
                height = image->bmi->bmiHeader.biHeight;
            }
            if (width != 0 && height != 0) {
                break;
            }
        }
        if (width == 0 || height == 0) {
            continue;
        }
        // Fields not set below start at zero. The status therefore lacks the MRZ bit, and the
        // removal functions above treat such a position as one without MRZ.
        TBoundsResult result{};
        result.docFormat = dfID1;
        result.Width = width;
        result.Height = height;
        result.Center = tagPOINT{width / 2, height / 2};
        result.Angle = 0.0f;
        // Rows count from the bottom of the image: the top corners carry the larger y.
        result.LeftTop = tagPOINT{0, height};
        result.LeftBottom = tagPOINT{0, 0};
        result.RightTop = tagPOINT{width, height};
        result.RightBottom = tagPOINT{width, 0};
        result.PerspectiveTr = 1;
        // The full share; it cannot lower the result of getDocumentAreaMin, which starts from 100.
        result.ObjArea = 100;

        std::vector<int> const pages = getPages(static_cast<TResultContainerList const&>(*page));
        TResultContainer container{};
        container.result_type = kDocumentPosition;
        // The payload is a local that ends with this pass of the loop, so the target must not keep
        // this pointer.
        container.buffer = &result;
        container.buf_length = sizeof(TBoundsResult);
        container.page_idx = pages.empty() ? 0 : pages.front();
        target.addCopy(container);
    }
}

// Scales the stored size only; corners and centre keep their old coordinates. For 1000 x 600 at
// 300 dpi, kx 2 and ky 1 give 2000 x 600 at 450 dpi, the resolution following the mean factor.
// Fractions are cut off.
int updateDocumentPosition(TBoundsResult& result, int format, float kx, float ky) {
    result.docFormat = format;
    result.Height = static_cast<int32_t>(static_cast<float>(result.Height) * ky);
    result.Width = static_cast<int32_t>(static_cast<float>(result.Width) * kx);
    result.Dpi = static_cast<int32_t>(static_cast<float>(result.Dpi) * ((kx + ky) * 0.5f));
    return 0;
}

}  // namespace rclhelp::bounds
