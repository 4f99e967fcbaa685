// The image side of a document detector and a segmentator: mask cleaning and rotated boxes from
// masks, corner pairs of rectangles, perspective matrices that fit an image or a region into a
// model's input (letterboxed or aspect-kept), the warps themselves, corner ordering, and drawing of
// detected quadrilaterals and boxes for inspection.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <opencv2/core/mat.hpp>
#include <opencv2/core/types.hpp>

namespace segmentator {

// {x1, y1, x2, y2}: top-left and bottom-right corners; four zeros stand for no rectangle.
using CornerPair = std::array<float, 4>;

// Binary threshold, then a dilation with a square of the largest odd side not above size * scale.
void thresholdAndDilate(cv::Mat& mask, int size, double threshold, double high, float scale);
// Binary threshold, erosion with a square of side size + 1, dilation with side size * scale - 1.
void dilateImage(cv::Mat& mask, int size, double threshold, double high, float scale);

CornerPair getPointsFromShape(cv::Size const& size);
CornerPair getPointsFromRect(cv::Rect const& rect);
CornerPair getPointsFromRectF(cv::Rect_<float> const& rect);
// The inner size fitted into the outer one, aspect kept, centred.
CornerPair scalePointsToCenter(cv::Size const& inner, cv::Size const& outer);

// The 3 x 3 matrix taking the source rectangle's corners (top-left, top-right, bottom-right,
// bottom-left) onto the destination's, by a four-point solve or by a least-squares homography.
cv::Mat getPerspectiveTransformM(CornerPair const& from, CornerPair const& to, bool homography);
// The pseudo-inverse (SVD), or an empty matrix for an empty one.
cv::Mat getPseudoInverseMatrix(cv::Mat const& matrix);
// The mask resized to `intermediate` and warped with `matrix` into `output`; empty when there is
// nothing to warp.
cv::Mat transformSegmentationMask(cv::Mat const& mask, cv::Mat const& matrix, cv::Size const& intermediate,
                                  cv::Size const& output);
// Warps the whole image into the input size, aspect kept and centred. The border is replicated
// when the colour's second to fourth components are 0, else filled with the colour.
cv::Mat prepareDetectorInputImage(cv::Mat const& image, cv::Size const& input, cv::Mat& out, int flags,
                                  cv::Scalar const& border);
// The matrix taking the region, grown by the relative margins around its centre, onto the input.
cv::Mat prepareInputImage(cv::Rect_<float> const& region, cv::Size const& input,
                          cv::Size_<float> const& margin);
cv::Mat prepareSegmentatorInputImage(cv::Mat const& image, cv::Rect_<float> const& region,
                                     cv::Size const& input, cv::Size_<float> const& margin, cv::Mat& out);
// Cleans the mask in place and returns the minimum-area boxes of its outer contours whose area
// exceeds `minimumArea`.
std::vector<cv::RotatedRect> getBoundingBoxesFromMask(cv::Mat& mask, int minimumArea);
// Orders four corners so the first edge is the shorter one and the first point lies left of the
// third. Lists of fewer than four points are left as they are.
void sortPointsWH(std::vector<cv::Point2f>& points);

}  // namespace segmentator

namespace detector {

// Colour of the drawing functions; any value other than red and green draws in a random colour.
enum ePrintType : int32_t {
    printRandom = 0,
    printRed = 1,
    printGreen = 2,
};

// Bottom-left, top-left, top-right, bottom-right; empty for a rectangle without area.
std::vector<cv::Point2f> convertRectToPoints(cv::Rect_<float> const& rect);
// The letterbox of getStarEndPoint mapped onto the input, inset by the relative margins.
cv::Mat calculateTransformationMatrix(cv::Size const& image, cv::Size const& input,
                                      cv::Point2f const& margin);
// Start x, start y, end x, end y of the rectangle of the input's aspect ratio that covers the whole
// image, centred on it.
std::array<float, 4> getStarEndPoint(cv::Size const& image, cv::Size const& input);
std::vector<cv::Point2f> getPointsFromBox(cv::Point2f const& first, cv::Point2f const& opposite);

namespace visualization {

cv::Scalar generateRandomColor(int channels);
cv::Scalar getColor(ePrintType type, int channels);
// Draws the polygon's edges, vertex marks and, when asked, vertex numbers; a grey image becomes
// BGR first. Polygons of fewer than four points draw nothing.
void visualizeDetection(cv::Mat& image, std::vector<cv::Point2f> const& polygon, bool numbers,
                        ePrintType type);
void visualizeDetection(cv::Mat& image, std::vector<std::vector<cv::Point2f>> const& polygons, bool numbers,
                        ePrintType type);
void visualizeDetection(cv::Mat& image, std::vector<cv::Rect_<float>> const& boxes, bool numbers,
                        ePrintType type);

}  // namespace visualization

}  // namespace detector
