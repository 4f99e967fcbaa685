// Detector and segmentator geometry over OpenCV's morphology, contours, perspective solves and
// warps, and drawing.
#include "imageanalysis/detector_geometry.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace segmentator {

namespace {

// Turns sizes and rectangles into perspective matrices, warps images and masks with them, extracts
// rotated boxes from masks and draws polygons. In the segmentator half a rectangle travels as a
// corner pair and is expanded to four points just before a matrix is solved. The detector half
// works the other way round: it finds the rectangle in image coordinates that covers the image and
// maps that onto the input. The preparation functions return the matrix beside the warped pixels,
// so results can later be carried between image and input coordinates. No state is kept between
// calls.
cv::Mat squareOfOnes(int side) {
    return cv::Mat::ones(side, side, CV_8U);
}

// Source and destination corners are paired by index, so both must be expanded in this same order.
// {1, 2, 3, 4} gives (1,2), (3,2), (3,4), (1,4).
std::vector<cv::Point2f> cornersOf(CornerPair const& pair) {
    return {{pair[0], pair[1]}, {pair[2], pair[1]}, {pair[2], pair[3]}, {pair[0], pair[3]}};
}

}  // namespace

void thresholdAndDilate(cv::Mat& mask, int size, double threshold, double high, float scale) {
    if (mask.empty()) {
        return;
    }
    // The comparison is strict: a pixel equal to the threshold becomes 0, a brighter one becomes
    // high.
    cv::threshold(mask, mask, threshold, high, cv::THRESH_BINARY);
    const auto k = static_cast<int>(static_cast<float>(size) * scale);
    // An odd side gives the square a centre pixel, so shapes grow equally in all directions. Size
    // 5 with scale 2 gives 10 and is lowered to 9; size * scale must reach at least 1.
    cv::dilate(mask, mask, squareOfOnes(k % 2 != 0 ? k : k - 1));
}

void dilateImage(cv::Mat& mask, int size, double threshold, double high, float scale) {
    if (mask.empty()) {
        return;
    }
    cv::threshold(mask, mask, threshold, high, cv::THRESH_BINARY);
    // Erosion has to come first: it removes specks that cannot hold the square, which a dilation
    // would enlarge instead.
    cv::erode(mask, mask, squareOfOnes(size + 1));
    // With size 6 and scale 1.5 the sides are 7 for the erosion and 8 here. A 10-pixel-wide blob
    // away from the image edge shrinks to 4 and grows back to 11. The even side has no centre, so
    // the extra pixel falls on the right and bottom.
    cv::dilate(mask, mask, squareOfOnes(static_cast<int>(static_cast<float>(size) * scale) - 1));
}

CornerPair getPointsFromShape(cv::Size const& size) {
    if (size.width <= 0 || size.height <= 0 || static_cast<int64_t>(size.width) * size.height == 0) {
        return {0, 0, 0, 0};
    }
    // The far corner is the outer edge, not the last pixel: 640 x 480 gives {0, 0, 640, 480}.
    return {0, 0, static_cast<float>(size.width), static_cast<float>(size.height)};
}

CornerPair getPointsFromRectF(cv::Rect_<float> const& rect) {
    // The area test also turns away slivers whose sides are both positive: 0.001 by 0.0001 is
    // 1e-7, just under FLT_EPSILON.
    if (rect.width <= 0 || rect.height <= 0 || rect.width * rect.height < FLT_EPSILON) {
        return {0, 0, 0, 0};
    }
    return {rect.x, rect.y, rect.x + rect.width, rect.y + rect.height};
}

CornerPair getPointsFromRect(cv::Rect const& rect) {
    return getPointsFromRectF(cv::Rect_<float>(rect));
}

CornerPair scalePointsToCenter(cv::Size const& inner, cv::Size const& outer) {
    if (inner.width <= 0 || inner.height <= 0 || outer.width <= 0 || outer.height <= 0 || inner.area() == 0 ||
        outer.area() == 0) {
        return {0, 0, 0, 0};
    }
    const auto iw = static_cast<float>(inner.width);
    const auto ih = static_cast<float>(inner.height);
    const auto ow = static_cast<float>(outer.width);
    const auto oh = static_cast<float>(outer.height);
    // The smaller ratio is the largest scale at which both sides still fit; the larger one would
    // push a side outside. Inner 200 x 100 in outer 100 x 100 gives s = 0.5 and the result {0, 25,
    // 100, 75}.
    const float s = std::min(oh / ih, ow / iw);
    const float x1 = (ow - iw * s) / 2;
    const float y1 = (oh - ih * s) / 2;
    return {x1, y1, x1 + iw * s, y1 + ih * s};
}

cv::Mat getPerspectiveTransformM(CornerPair const& from, CornerPair const& to, bool homography) {
    const std::vector<cv::Point2f> source = cornersOf(from);
    const std::vector<cv::Point2f> destination = cornersOf(to);
    if (homography) {
        // Method 0 fits all the points at once, so the reprojection threshold, iteration count and
        // confidence that follow have no effect on it.
        return cv::findHomography(source, destination, 0, 3.0, cv::noArray(), 2000, 0.995);
    }
    return cv::getPerspectiveTransform(source, destination, cv::DECOMP_LU);
}

cv::Mat getPseudoInverseMatrix(cv::Mat const& matrix) {
    cv::Mat inverse;
    if (!matrix.empty()) {
        // SVD also yields a result for singular or non-square matrices, where a plain inversion
        // would fail; for an invertible matrix it equals the ordinary inverse. The matrix must be
        // of a floating-point type.
        cv::invert(matrix, inverse, cv::DECOMP_SVD);
    }
    return inverse;
}

cv::Mat transformSegmentationMask(cv::Mat const& mask, cv::Mat const& matrix, cv::Size const& intermediate,
                                  cv::Size const& output) {
    cv::Mat warped;
    if (mask.empty() || matrix.empty() || intermediate.area() == 0 || output.area() == 0) {
        return warped;
    }
    cv::Mat resized;
    // The matrix is applied to pixel coordinates of the intermediate size, so the mask has to be
    // brought to that size before the warp. Linear sampling blends values along edges, so a
    // two-valued mask does not stay two-valued.
    cv::resize(mask, resized, intermediate, 0, 0, cv::INTER_LINEAR);
    if (!resized.empty()) {
        cv::warpPerspective(resized, warped, matrix, output, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    }
    return warped;
}

cv::Mat prepareDetectorInputImage(cv::Mat const& image, cv::Size const& input, cv::Mat& out, int flags,
                                  cv::Scalar const& border) {
    if (image.empty()) {
        return {};
    }
    // A 1000 x 500 image in a 500 x 500 input gets scale 0.5 and lands on rows 125 to 375, so (x,
    // y) maps to (x / 2, y / 2 + 125).
    cv::Mat matrix = getPerspectiveTransformM(getPointsFromShape(image.size()),
                                              scalePointsToCenter(image.size(), input), false);
    if (matrix.empty()) {
        return matrix;
    }
    // The first component is not consulted: (255, 0, 0, 0) replicates the edge just as all zeros
    // do, while (114, 114, 114, 0) fills with that colour.
    const bool replicate = border[1] == 0 && border[2] == 0 && border[3] == 0;
    cv::warpPerspective(image, out, matrix, input, flags,
                        replicate ? cv::BORDER_REPLICATE : cv::BORDER_CONSTANT, border);
    return matrix;
}

cv::Mat prepareInputImage(cv::Rect_<float> const& region, cv::Size const& input,
                          cv::Size_<float> const& margin) {
    // The margin is a fraction of the region's own size, added on both sides: width 100 with
    // margin 0.1 becomes 120. A margin of -0.5 or lower leaves no width, and the source stays four
    // zeros.
    const float width = region.width * (1 + 2 * margin.width);
    const float height = region.height * (1 + 2 * margin.height);
    // The centre comes from the region before it grows, which keeps the growth symmetric: x = 50
    // and width 100 give centre 100, and a grown width of 120 spans 40 to 160.
    const float cx = region.x + region.width / 2;
    const float cy = region.y + region.height / 2;
    CornerPair source = {0, 0, 0, 0};
    if (width > 0 && height > 0 && width * height >= FLT_EPSILON) {
        source = {cx - width / 2, cy - height / 2, cx + width / 2, cy + height / 2};
    }
    CornerPair destination = {0, 0, 0, 0};
    const auto iw = static_cast<float>(input.width);
    const auto ih = static_cast<float>(input.height);
    if (input.width > 0 && input.height > 0 && iw * ih >= FLT_EPSILON) {
        destination = {0, 0, iw, ih};
    }
    // Corners go straight to corners, so the region is stretched to fill the input and its aspect
    // ratio is not kept, unlike in prepareDetectorInputImage.
    return getPerspectiveTransformM(source, destination, false);
}

cv::Mat prepareSegmentatorInputImage(cv::Mat const& image, cv::Rect_<float> const& region,
                                     cv::Size const& input, cv::Size_<float> const& margin, cv::Mat& out) {
    cv::Mat matrix = prepareInputImage(region, input, margin);
    if (!matrix.empty()) {
        // The grown region may reach past the image; those output pixels repeat the nearest edge
        // pixel.
        cv::warpPerspective(image, out, matrix, input, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    }
    return matrix;
}

std::vector<cv::RotatedRect> getBoundingBoxesFromMask(cv::Mat& mask, int minimumArea) {
    std::vector<cv::RotatedRect> boxes;
    // Changes the caller's mask: values above 150 become 255, then a 7 x 7 erosion and an 8 x 8
    // dilation follow.
    dilateImage(mask, 6, 150.0, 255.0, 1.5f);
    if (mask.empty()) {
        return boxes;
    }
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(mask, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_TC89_KCOS);
    for (const std::vector<cv::Point>& contour : contours) {
        // The area is the contour's, not that of its box, and is truncated before a strict
        // comparison: 100.5 does not pass a minimum of 100.
        if (static_cast<int>(cv::contourArea(contour)) > minimumArea) {
            boxes.push_back(cv::minAreaRect(contour));
        }
    }
    return boxes;
}

void sortPointsWH(std::vector<cv::Point2f>& points) {
    if (points.size() < 4) {
        return;
    }
    const auto distance = [](cv::Point2f const& a, cv::Point2f const& b) {
        const double dx = static_cast<double>(a.x) - b.x;
        const double dy = static_cast<double>(a.y) - b.y;
        return std::sqrt(dx * dx + dy * dy);
    };
    // Moving the start by one corner makes the shorter edge first and keeps the cyclic order.
    // (0,0), (4,0), (4,2), (0,2) has a first edge of 4 against 2 and becomes (4,0), (4,2), (0,2),
    // (0,0).
    if (distance(points[0], points[1]) > distance(points[1], points[2])) {
        std::rotate(points.begin(), points.begin() + 1, points.begin() + 4);
    }
    // Swapping both opposite pairs is a half turn, so the short edge stays first. The example
    // above ends as (0,2), (0,0), (4,0), (4,2).
    if (points[0].x > points[2].x) {
        std::swap(points[0], points[2]);
        std::swap(points[1], points[3]);
    }
}

}  // namespace segmentator

namespace detector {

std::vector<cv::Point2f> convertRectToPoints(cv::Rect_<float> const& rect) {
    // The empty list makes visualizeDetection skip a flat box, since it needs four points.
    if (rect.width <= 0 || rect.height <= 0) {
        return {};
    }
    return {{rect.x, rect.y + rect.height},
            {rect.x, rect.y},
            {rect.x + rect.width, rect.y},
            {rect.x + rect.width, rect.y + rect.height}};
}

std::array<float, 4> getStarEndPoint(cv::Size const& image, cv::Size const& input) {
    if (image.width <= 0 || image.height <= 0 || image.area() == 0) {
        return {0, 0, 0, 0};
    }
    const auto w = static_cast<float>(image.width);
    const auto h = static_cast<float>(image.height);
    const auto iw = static_cast<float>(input.width);
    const auto ih = static_cast<float>(input.height);
    // The larger ratio makes the rectangle cover the image, so it may start at negative
    // coordinates: image 200 x 100 and input 100 x 100 give s = 2 and {0, -50, 200, 150}. Both
    // input sides must be non-zero.
    const float s = std::max(w / iw, h / ih);
    return {w / 2 - iw * s / 2, h / 2 - ih * s / 2, w / 2 + iw * s / 2, h / 2 + ih * s / 2};
}

cv::Mat calculateTransformationMatrix(cv::Size const& image, cv::Size const& input,
                                      cv::Point2f const& margin) {
    const std::array<float, 4> box = getStarEndPoint(image, input);
    const std::vector<cv::Point2f> source = {
        {box[0], box[1]}, {box[2], box[1]}, {box[2], box[3]}, {box[0], box[3]}};
    const auto w = static_cast<float>(input.width);
    const auto h = static_cast<float>(input.height);
    // Margins are fractions of the input: 0.1 on 100 x 100 leaves 10 to 90. With a 200 x 100 image
    // the scale is then 0.4, and image point (0, 0) lands on (10, 30).
    const std::vector<cv::Point2f> destination = {{margin.x * w, margin.y * h},
                                                  {(1 - margin.x) * w, margin.y * h},
                                                  {(1 - margin.x) * w, (1 - margin.y) * h},
                                                  {margin.x * w, (1 - margin.y) * h}};
    return cv::getPerspectiveTransform(source, destination, cv::DECOMP_LU);
}

std::vector<cv::Point2f> getPointsFromBox(cv::Point2f const& first, cv::Point2f const& opposite) {
    // Goes horizontally from the first point and does not sort, so the winding depends on which
    // two corners are passed.
    return {{first.x, first.y}, {opposite.x, first.y}, {opposite.x, opposite.y}, {first.x, opposite.y}};
}

namespace visualization {

namespace {

// Halves to even, as OpenCV rounds drawing coordinates.
int roundEven(float value) {
    // Under the default rounding mode 2.5 gives 2 and 3.5 gives 4, where std::round would give 3
    // and 4.
    return static_cast<int>(std::lrint(value));
}

cv::Point rounded(cv::Point2f const& p) {
    return {roundEven(p.x), roundEven(p.y)};
}

}  // namespace

cv::Scalar generateRandomColor(int channels) {
    std::random_device device;
    std::mt19937 generator(device());
    std::uniform_int_distribution<int> draw(0, 255);
    if (channels == 1) {
        return {static_cast<double>(draw(generator)), 0, 0, 0};
    }
    const int first = draw(generator);
    const int second = draw(generator);
    const int third = draw(generator);
    return {static_cast<double>(first), static_cast<double>(second), static_cast<double>(third), 0};
}

// Fixed colours are in BGR order, so red sits in the third component. The channel count matters
// only for random colours.
cv::Scalar getColor(ePrintType type, int channels) {
    switch (type) {
        case printRed:
            return {0, 0, 255, 0};
        case printGreen:
            return {0, 255, 0, 0};
        default:
            return generateRandomColor(channels);
    }
}

void visualizeDetection(cv::Mat& image, std::vector<cv::Point2f> const& polygon, bool numbers,
                        ePrintType type) {
    if (image.empty() || polygon.size() < 4) {
        return;
    }
    // The conversion accepts one channel only, so the image must have one or three. It replaces
    // the caller's matrix, which stays BGR afterwards.
    if (image.channels() != 3) {
        cv::cvtColor(image, image, cv::COLOR_GRAY2BGR);
    }
    const cv::Scalar colour = getColor(type, 3);
    // Line width follows the image size: 2000 x 2000 pixels give 4, while 500 x 500 gives 1 and is
    // raised to 2.
    int thickness = static_cast<int>(std::round(std::sqrt(static_cast<double>(image.total())) / 500.0));
    if (thickness <= 1) {
        thickness = 2;
    }
    // Points 0 and 2 are taken as opposite corners; their midpoint is the centre the labels move
    // towards.
    const cv::Point2f centre = (polygon[0] + polygon[2]) * 0.5f;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const size_t j = (i + 1) % polygon.size();
        cv::line(image, rounded(polygon[i]), rounded(polygon[j]), colour, thickness, cv::LINE_8);
        cv::circle(image, rounded(polygon[i]), thickness, colour, cv::FILLED, cv::LINE_8);
        if (numbers) {
            // Shifts the label a fifth of the way to the centre: a vertex at x = 100 with the
            // centre at 200 puts it at 120.
            const cv::Point origin(roundEven(polygon[i].x) + roundEven(0.2f * (centre.x - polygon[i].x)),
                                   roundEven(polygon[i].y) + roundEven(0.2f * (centre.y - polygon[i].y)));
            cv::putText(image, std::to_string(i), origin, cv::FONT_HERSHEY_DUPLEX, 2.0, colour, 2,
                        cv::LINE_8);
        }
    }
}

void visualizeDetection(cv::Mat& image, std::vector<std::vector<cv::Point2f>> const& polygons, bool numbers,
                        ePrintType type) {
    // The colour is picked inside each call, so with a random type every polygon draws its own.
    for (const std::vector<cv::Point2f>& polygon : polygons) {
        visualizeDetection(image, polygon, numbers, type);
    }
}

void visualizeDetection(cv::Mat& image, std::vector<cv::Rect_<float>> const& boxes, bool numbers,
                        ePrintType type) {
    for (const cv::Rect_<float>& box : boxes) {
        visualizeDetection(image, convertRectToPoints(box), numbers, type);
    }
}

}  // namespace visualization

}  // namespace detector
