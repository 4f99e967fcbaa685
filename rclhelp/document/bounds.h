// Geometry of the document positions the recognition library reports (TBoundsResult, the payload
// of result type 85): selecting and flagging them in a holder, dropping those without a
// machine-readable zone, corner polygons, sizes, areas, point tests, half turns and mirroring,
// two documents sharing a side, and a whole-image position for pages that have none.
#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core/types.hpp>

#include "common/container/geometry.h"
#include "common/container/records_position.h"
#include "common/document/doc_format.h"

namespace Json {
class Value;
}

namespace common::container {
class RclHolder;
}

// Flags of a document position (the ResultStatus byte of a bounds result).
enum eBoundsResultStatus : std::uint32_t {
    // The position holds a machine-readable zone.
    BRS_MRZ = 2,
};

namespace common::bounds {

// Width: the mean of the top and bottom edges; height: the mean of the left and right edges.
cv::Size_<float> calculateDocumentSizeByCoordinates(TBoundsResult& result);
void calculateDocumentSizeByCoordinates(TBoundsResult& result, float& width, float& height);
// The means of opposite edges of a closed four-point polygon, the larger first; (0, 0) unless
// there are exactly four points.
cv::Size calculateDocumentSizeByCoordinates(std::vector<cv::Point> const& points);
// Width and Height from the corners, rounded and counting both end pixels.
void updateDocumentSizeByCoordinates(TBoundsResult& result);
// Mirrors the corners and the centre top to bottom within an image of the given height.
void invertByH(TBoundsResult& result, int height);

}  // namespace common::bounds

namespace rclhelp::bounds {

// The non-null position payloads in holder order; with a non-zero mask only those whose status
// shares a bit with it. The pointers are borrowed from the holder.
std::vector<TBoundsResult*> getBoundsResult(common::container::RclHolder const& holder,
                                            eBoundsResultStatus mask);
// ORs the bits into the status of every position.
void updateBoundsResult(common::container::RclHolder& holder, eBoundsResultStatus bits);
// Removes the positions without a machine-readable zone (positions without payload stay).
void removeBoundsResultWithoutMrz(common::container::RclHolder& holder);
// Removes every record of the page of the first position without a machine-readable zone; at
// most one page per call, and nothing for page -1.
void removePageWithBoundsResultWithoutMrz(common::container::RclHolder& holder);
// The bounding rectangle of the corners of the page's first position; empty when none.
cv::Rect getBoundsResultForPage(common::container::RclHolder const& holder, int page);
// The corners in the order LeftTop, LeftBottom, RightBottom, RightTop.
std::vector<cv::Point2f> getBoundsDetectedPoints(TBoundsResult const& result);
// The corners of the holder's first position record; empty when it has no payload or is missing.
std::vector<cv::Point2f> getBoundsDetectedPoints(common::container::RclHolder const& holder);
// The smallest area figure of the positions; 100 without any.
std::uint8_t getDocumentAreaMin(common::container::RclHolder const& holder);
// Whether the point lies inside or on the edge of some position.
bool isPointInsideDoc(common::container::RclHolder const& holder, cv::Point& point);
// Relabels the corners for a half turn of the page; the coordinates stay.
void rotate180(TBoundsResult& result);
void rotate180(common::container::RclHolder& holder);
// The summed areas of the positions as a share of the image area; 0 for an empty image.
float getBoundsDetectedArea(tagSIZE imageSize, common::container::RclHolder const& holder);
// Whether two positions share a side: exactly two corners of one lie closer to the other's
// corners than the larger width times `k`.
bool checkCommonSide(common::container::RclHolder const& holder, float k);
// Sets "documentCommonArea" and "documentCommonSideStatus"; other members stay.
void generateExtendedInfo(Json::Value& json, common::container::RclHolder const& holder, tagSIZE imageSize,
                          float k);
// Adds to `target` an owned position covering the whole page image for every page of `source`
// that has a page image but no position.
void addFullImageAsBoundsResult(common::container::RclHolder& source, common::container::RclHolder& target);
// Sets the format and scales Width, Height and Dpi; corners and centre stay. Returns 0.
int updateDocumentPosition(TBoundsResult& result, int format, float kx, float ky);

}  // namespace rclhelp::bounds
