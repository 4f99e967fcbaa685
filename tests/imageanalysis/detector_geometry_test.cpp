// Tests of the detector and segmentator geometry: kernel sizes of the mask cleaning, boxes from a
// mask at the minimum-area boundary, corner pairs and letterboxes, perspective matrices against a
// numpy four-point solve, warps and their borders, corner ordering and the inspection drawing.
#include "imageanalysis/detector_geometry.h"

#include <cfloat>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "imageanalysis/python_oracle.h"

namespace {

using segmentator::CornerPair;

// The smallest rectangle holding all non-zero pixels; one lone pixel gives 1 x 1. A blank mask
// gives an empty rectangle without calling boundingRect on no points.
cv::Rect nonZeroBounds(cv::Mat const& mask) {
    std::vector<cv::Point> points;
    cv::findNonZero(mask, points);
    return points.empty() ? cv::Rect() : cv::boundingRect(points);
}

// Dilating one lone pixel prints the kernel itself into the mask, so its side can be read off the
// result. For example 4 * 1.5 = 6 is even and becomes 5, and 5 * 1.9 = 9.5 is cut to 9.
TEST(MaskCleaning, DilationKernelSizes) {
    struct Case {
        int size;
        float scale;
        int side;
    };
    // The side is the largest odd number not above size * scale (truncated).
    const Case cases[] = {{5, 1.0f, 5}, {4, 1.5f, 5}, {3, 1.0f, 3}, {7, 1.0f, 7}, {5, 1.9f, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.size << " x " << c.scale);
        cv::Mat mask = cv::Mat::zeros(21, 21, CV_8U);
        mask.at<uchar>(10, 10) = 200;
        mask.at<uchar>(2, 2) = 100;  // below the threshold
        segmentator::thresholdAndDilate(mask, c.size, 150, 255, c.scale);
        // A count of side * side means the whole square is filled, so the kernel is a rectangle,
        // and that the speck at (2, 2) is gone, since it would have grown too.
        EXPECT_EQ(cv::countNonZero(mask), c.side * c.side);
        EXPECT_EQ(nonZeroBounds(mask), cv::Rect(10 - c.side / 2, 10 - c.side / 2, c.side, c.side));
        EXPECT_EQ(mask.at<uchar>(10, 10), 255);
    }
    cv::Mat empty;
    // An empty mask is accepted by both functions and stays empty.
    segmentator::thresholdAndDilate(empty, 5, 150, 255, 1.0f);
    segmentator::dilateImage(empty, 5, 150, 255, 1.0f);
    EXPECT_TRUE(empty.empty());
}

TEST(MaskCleaning, ErodeThenDilate) {
    // A 20 x 20 square: the 7 x 7 erosion leaves 14 x 14 at (23, 23); the 8 x 8 dilation (anchor at
    // 4) spreads it 3 to the left and top and 4 to the right and bottom.
    cv::Mat mask = cv::Mat::zeros(60, 60, CV_8U);
    mask(cv::Rect(20, 20, 20, 20)).setTo(180);
    segmentator::dilateImage(mask, 6, 150, 255, 1.5f);
    // The kept rows and columns 23 to 36 grow to 20 to 40. The cleaned shape is therefore one
    // pixel larger than the original on the right and at the bottom, which the box tests below
    // have to allow for.
    EXPECT_EQ(nonZeroBounds(mask), cv::Rect(20, 20, 21, 21));
    EXPECT_EQ(cv::countNonZero(mask), 21 * 21);
    double high = 0;
    cv::minMaxLoc(mask, nullptr, &high);
    // The input held 180, so the cleaning also lifts what it keeps to the full value passed in.
    EXPECT_EQ(high, 255);
}

TEST(MaskBoxes, MinimumAreaBoundary) {
    // A 30 x 20 rectangle comes back from the cleaning as 31 x 21 pixels, whose outer contour
    // through the pixel centres encloses 30 x 20 = 600.
    const auto makeMask = [] {
        // Built anew for each call because getBoundingBoxesFromMask cleans the caller's mask in
        // place; a second run on the same mask would grow the shape again.
        cv::Mat mask = cv::Mat::zeros(80, 80, CV_8U);
        mask(cv::Rect(20, 20, 30, 20)).setTo(255);
        mask(cv::Rect(60, 60, 15, 15)).setTo(120);  // below the threshold, gone
        return mask;
    };
    cv::Mat mask = makeMask();
    // The limit is exclusive: an area of exactly 600 is dropped at 600 and kept at 599.
    EXPECT_TRUE(segmentator::getBoundingBoxesFromMask(mask, 600).empty());
    // The mask has been cleaned even though no box was returned.
    EXPECT_EQ(nonZeroBounds(mask), cv::Rect(20, 20, 31, 21));
    mask = makeMask();
    const std::vector<cv::RotatedRect> boxes = segmentator::getBoundingBoxesFromMask(mask, 599);
    ASSERT_EQ(boxes.size(), 1u);
    // The contour runs from 20 to 50 across and 20 to 40 down, so the centre is (35, 30).
    EXPECT_NEAR(boxes[0].center.x, 35, 1e-3);
    EXPECT_NEAR(boxes[0].center.y, 30, 1e-3);
    EXPECT_NEAR(boxes[0].size.area(), 600, 1e-2);
    cv::Mat empty;
    EXPECT_TRUE(segmentator::getBoundingBoxesFromMask(empty, 0).empty());
}

// A corner pair is x and y of the first corner, then of the opposite one. A size without area
// gives four zeros instead of a reversed or flat pair, so callers can test for that one value.
TEST(CornerPairs, FromShapesAndRectangles) {
    EXPECT_EQ(segmentator::getPointsFromShape({640, 480}), (CornerPair{0, 0, 640, 480}));
    EXPECT_EQ(segmentator::getPointsFromShape({0, 480}), (CornerPair{0, 0, 0, 0}));
    EXPECT_EQ(segmentator::getPointsFromShape({-3, -4}), (CornerPair{0, 0, 0, 0}));
    EXPECT_EQ(segmentator::getPointsFromRect({5, 6, 10, 20}), (CornerPair{5, 6, 15, 26}));
    EXPECT_EQ(segmentator::getPointsFromRect({5, 6, 10, 0}), (CornerPair{0, 0, 0, 0}));
    EXPECT_EQ(segmentator::getPointsFromRectF({1.5f, 2, 3, 4}), (CornerPair{1.5f, 2, 4.5f, 6}));
    // The sides are positive but so small that the rectangle counts as empty.
    EXPECT_EQ(segmentator::getPointsFromRectF({1, 1, 1e-4f, 1e-4f}), (CornerPair{0, 0, 0, 0}));
    EXPECT_EQ(segmentator::getPointsFromRectF({1, 1, -2, 3}), (CornerPair{0, 0, 0, 0}));

    // The shape is scaled to fit inside the target and centred: the factor is the smaller of 200 /
    // 100 and 200 / 50, that is 2, so 100 x 50 becomes 200 x 100 with 50 rows left above and
    // below.
    EXPECT_EQ(segmentator::scalePointsToCenter({100, 50}, {200, 200}), (CornerPair{0, 50, 200, 150}));
    // Here the height limits the factor to 1, and the 150 spare columns are shared as 75 on each
    // side.
    EXPECT_EQ(segmentator::scalePointsToCenter({50, 100}, {200, 100}), (CornerPair{75, 0, 125, 100}));
    EXPECT_EQ(segmentator::scalePointsToCenter({0, 100}, {200, 100}), (CornerPair{0, 0, 0, 0}));
    EXPECT_EQ(segmentator::scalePointsToCenter({100, 100}, {200, -1}), (CornerPair{0, 0, 0, 0}));
}

// The reverse view of scalePointsToCenter: the result is in image coordinates and is the smallest
// centred box with the input's proportions that contains the image. For 100 x 50 and a square
// input that is 100 x 100, so y runs from -25 to 75, outside the image on purpose. Only the
// proportions of the input matter, not its size.
TEST(CornerPairs, Letterbox) {
    EXPECT_EQ(detector::getStarEndPoint({100, 50}, {200, 200}), (std::array<float, 4>{0, -25, 100, 75}));
    EXPECT_EQ(detector::getStarEndPoint({200, 100}, {100, 100}), (std::array<float, 4>{0, -50, 200, 150}));
    EXPECT_EQ(detector::getStarEndPoint({0, 50}, {200, 200}), (std::array<float, 4>{0, 0, 0, 0}));
}

TEST(PointLists, RectanglesAndBoxes) {
    // This order begins at the bottom left and goes on through the top left, whereas
    // getPointsFromBox begins at the top left. Code that pairs corners one to one must not mix the
    // two.
    EXPECT_EQ(detector::convertRectToPoints({10, 20, 30, 40}),
              (std::vector<cv::Point2f>{{10, 60}, {10, 20}, {40, 20}, {40, 60}}));
    EXPECT_TRUE(detector::convertRectToPoints({10, 20, 0, 40}).empty());
    EXPECT_TRUE(detector::convertRectToPoints({10, 20, 5, -1}).empty());
    EXPECT_EQ(detector::getPointsFromBox({1, 2}, {5, 7}),
              (std::vector<cv::Point2f>{{1, 2}, {5, 2}, {5, 7}, {1, 7}}));
}

// The points are rotated, never reordered otherwise, until the first edge is a short one and the
// list starts at the expected one of the two short edges. All four-corner rows describe the same
// 10 x 2 rectangle and must therefore end in the same list.
TEST(CornerOrder, SortPointsWH) {
    struct Case {
        const char* name;
        std::vector<cv::Point2f> in, out;
    };
    const Case cases[] = {
        {"rotated, then swapped", {{0, 0}, {10, 0}, {10, 2}, {0, 2}}, {{0, 2}, {0, 0}, {10, 0}, {10, 2}}},
        {"short edge first already", {{0, 2}, {0, 0}, {10, 0}, {10, 2}}, {{0, 2}, {0, 0}, {10, 0}, {10, 2}}},
        {"only swapped", {{10, 0}, {10, 2}, {0, 2}, {0, 0}}, {{0, 2}, {0, 0}, {10, 0}, {10, 2}}},
        {"fifth point kept",
         {{0, 0}, {10, 0}, {10, 2}, {0, 2}, {7, 7}},
         {{0, 2}, {0, 0}, {10, 0}, {10, 2}, {7, 7}}},
        {"three points left alone", {{5, 0}, {0, 0}, {0, 9}}, {{5, 0}, {0, 0}, {0, 9}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sorting happens in place, so each row works on a copy of its constant input.
        std::vector<cv::Point2f> points = c.in;
        segmentator::sortPointsWH(points);
        EXPECT_EQ(points, c.out);
    }
}

// Expands a corner pair to four points in the order top left, top right, bottom right, bottom
// left. A flipped pair keeps this order relative to its first corner, so source and target corners
// still correspond.
std::vector<cv::Point2f> corners(CornerPair const& p) {
    return {{p[0], p[1]}, {p[2], p[1]}, {p[2], p[3]}, {p[0], p[3]}};
}

// The 3 x 3 matrix (h33 = 1) that numpy solves from four point pairs, row by row.
std::vector<double> numpyFourPointSolve(std::vector<cv::Point2f> const& from,
                                        std::vector<cv::Point2f> const& to) {
    // Ten digits are more than the nine a float needs, so numpy solves for exactly the points used
    // here.
    std::ostringstream text;
    text.precision(10);
    for (size_t k = 0; k < 4; ++k) {
        text << from[k].x << ' ' << from[k].y << ' ' << to[k].x << ' ' << to[k].y << '\n';
    }
    // Each point pair gives two linear equations, from u = (h11 x + h12 y + h13) / (h31 x + h32 y
    // + 1) and the same for v, multiplied out. Four pairs give eight equations for eight unknowns,
    // and the fixed 1 is printed last.
    return paravon_test::runPythonNumbers(R"(
import sys
import numpy as np
rows, rhs = [], []
for x, y, u, v in np.loadtxt(sys.stdin):
    rows.append([x, y, 1, 0, 0, 0, -u * x, -u * y]); rhs.append(u)
    rows.append([0, 0, 0, x, y, 1, -v * x, -v * y]); rhs.append(v)
h = np.linalg.solve(np.array(rows), np.array(rhs))
print(*h, 1.0)
)",
                                          text.str());
}

// Fatal assertions need a function returning void, and they leave only this helper: the calling
// test goes on. The size checks come first because the loop reads nine elements, as double, row by
// row.
void expectMatrix(cv::Mat const& matrix, std::vector<double> const& expected, double tolerance) {
    ASSERT_EQ(matrix.rows, 3);
    ASSERT_EQ(matrix.cols, 3);
    ASSERT_EQ(expected.size(), 9u);
    for (int i = 0; i < 9; ++i) {
        EXPECT_NEAR(matrix.at<double>(i / 3, i % 3), expected[i], tolerance) << i;
    }
}

TEST(PerspectiveMatrices, AgreeWithNumpySolve) {
    struct Case {
        const char* name;
        CornerPair from, to;
    };
    const Case cases[] = {
        {"image into input", {0, 0, 640, 480}, {0, 80, 640, 560}},
        {"scaled region", {12.5f, 30, 212.5f, 130}, {0, 0, 320, 320}},
        {"flipped", {0, 0, 100, 50}, {100, 50, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With false the matrix is solved from the four pairs and can be compared element by
        // element. The flipped case must produce negative scales.
        const cv::Mat matrix = segmentator::getPerspectiveTransformM(c.from, c.to, false);
        expectMatrix(matrix, numpyFourPointSolve(corners(c.from), corners(c.to)), 1e-9);
        // The homography form fits the same exact points by least squares.
        const cv::Mat fitted = segmentator::getPerspectiveTransformM(c.from, c.to, true);
        ASSERT_FALSE(fitted.empty());
        // The fitted matrix is judged by where it sends the corners rather than by its elements,
        // with a wider tolerance, since it comes from a least-squares fit and the mapped points
        // are floats.
        std::vector<cv::Point2f> mapped;
        cv::perspectiveTransform(corners(c.from), mapped, fitted);
        const std::vector<cv::Point2f> target = corners(c.to);
        for (size_t k = 0; k < 4; ++k) {
            EXPECT_NEAR(mapped[k].x, target[k].x, 1e-3);
            EXPECT_NEAR(mapped[k].y, target[k].y, 1e-3);
        }
    }
}

TEST(PerspectiveMatrices, LetterboxAgreesWithNumpySolve) {
    struct Case {
        cv::Size image, input;
        cv::Point2f margin;
    };
    const Case cases[] = {{{100, 50}, {200, 200}, {0, 0}}, {{640, 480}, {320, 320}, {0.1f, 0.05f}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        // The box is the source of the mapping; the target is the input shrunk by the margin on
        // every side. For 320 x 320 with margins 0.1 and 0.05 the corners land at x 32 and 288 and
        // y 16 and 304.
        const std::array<float, 4> box = detector::getStarEndPoint(c.image, c.input);
        const float w = static_cast<float>(c.input.width), h = static_cast<float>(c.input.height);
        const std::vector<cv::Point2f> target = {{c.margin.x * w, c.margin.y * h},
                                                 {(1 - c.margin.x) * w, c.margin.y * h},
                                                 {(1 - c.margin.x) * w, (1 - c.margin.y) * h},
                                                 {c.margin.x * w, (1 - c.margin.y) * h}};
        const cv::Mat matrix = detector::calculateTransformationMatrix(c.image, c.input, c.margin);
        expectMatrix(matrix, numpyFourPointSolve(corners(box), target), 1e-9);
        std::vector<cv::Point2f> mapped;
        cv::perspectiveTransform(corners(box), mapped, matrix);
        for (size_t k = 0; k < 4; ++k) {
            EXPECT_NEAR(mapped[k].x, target[k].x, 1e-3);
            EXPECT_NEAR(mapped[k].y, target[k].y, 1e-3);
        }
    }
    // Without margins the letterbox corners land on the input's corners.
    const cv::Mat plain = detector::calculateTransformationMatrix({100, 50}, {200, 200}, {0, 0});
    std::vector<cv::Point2f> mapped;
    // Opposite corners of the box getStarEndPoint gives for this image; together they fix scale
    // and offset in both directions.
    cv::perspectiveTransform(std::vector<cv::Point2f>{{0, -25}, {100, 75}}, mapped, plain);
    EXPECT_NEAR(mapped[0].x, 0, 1e-4);
    EXPECT_NEAR(mapped[0].y, 0, 1e-4);
    EXPECT_NEAR(mapped[1].x, 200, 1e-4);
    EXPECT_NEAR(mapped[1].y, 200, 1e-4);
}

// For an invertible matrix the pseudo-inverse is the ordinary inverse. For a wide matrix of full
// row rank it is a right inverse, so only wide * pseudo is the identity, not the product the other
// way round.
TEST(PerspectiveMatrices, PseudoInverse) {
    EXPECT_TRUE(segmentator::getPseudoInverseMatrix(cv::Mat()).empty());
    const cv::Mat matrix = segmentator::getPerspectiveTransformM({0, 0, 640, 480}, {10, 80, 330, 320}, false);
    const cv::Mat inverse = segmentator::getPseudoInverseMatrix(matrix);
    EXPECT_LT(cv::norm(matrix * inverse - cv::Mat::eye(3, 3, CV_64F)), 1e-9);
    const cv::Mat wide = (cv::Mat_<double>(2, 3) << 1, 0, 2, 0, 1, 3);
    const cv::Mat pseudo = segmentator::getPseudoInverseMatrix(wide);
    // cv::Size is width first: 2 columns and 3 rows, the transposed shape of the 2 x 3 input.
    ASSERT_EQ(pseudo.size(), cv::Size(2, 3));
    EXPECT_LT(cv::norm(wide * pseudo - cv::Mat::eye(2, 2, CV_64F)), 1e-9);
}

TEST(Warps, DetectorInputBorders) {
    const cv::Mat image(50, 100, CV_8UC3, cv::Scalar(10, 20, 30));
    cv::Mat out;
    // With 114 in the first channel only, the value is not used as a fill: the border takes on the
    // image's own colour. The call below, with 114 in three channels, gets a constant border.
    const cv::Mat matrix = segmentator::prepareDetectorInputImage(image, {200, 200}, out, cv::INTER_LINEAR,
                                                                  cv::Scalar(114, 0, 0, 0));
    ASSERT_FALSE(matrix.empty());
    ASSERT_EQ(out.size(), cv::Size(200, 200));
    // The image fills rows 50 to 150; the rows above are border.
    EXPECT_EQ(out.at<cv::Vec3b>(5, 100), cv::Vec3b(10, 20, 30));
    EXPECT_EQ(out.at<cv::Vec3b>(100, 100), cv::Vec3b(10, 20, 30));

    segmentator::prepareDetectorInputImage(image, {200, 200}, out, cv::INTER_LINEAR,
                                           cv::Scalar(114, 114, 114, 0));
    EXPECT_EQ(out.at<cv::Vec3b>(5, 100), cv::Vec3b(114, 114, 114));
    EXPECT_EQ(out.at<cv::Vec3b>(195, 100), cv::Vec3b(114, 114, 114));
    EXPECT_EQ(out.at<cv::Vec3b>(100, 100), cv::Vec3b(10, 20, 30));

    // An empty image gives an empty matrix, and the caller's output is neither resized nor
    // written.
    cv::Mat untouched(3, 3, CV_8U, cv::Scalar(9));
    EXPECT_TRUE(segmentator::prepareDetectorInputImage(cv::Mat(), {200, 200}, untouched, cv::INTER_LINEAR,
                                                       cv::Scalar())
                    .empty());
    EXPECT_EQ(untouched.size(), cv::Size(3, 3));
    EXPECT_EQ(untouched.at<uchar>(1, 1), 9);
}

TEST(Warps, SegmentatorRegionAndMaskBack) {
    const cv::Rect_<float> region(10, 20, 100, 50);
    const cv::Size input(200, 100);
    const cv::Size_<float> margin(0.1f, 0.2f);
    // The margin enlarges the region instead of shrinking the target: x from 10 - 0.1 * 100 = 0 to
    // 110 + 10 = 120, y from 20 - 0.2 * 50 = 10 to 70 + 10 = 80. The centre (60, 45) then maps to
    // the input's centre (100, 50).
    const cv::Mat matrix = segmentator::prepareInputImage(region, input, margin);
    // The region grown by 10 % and 20 % of its sides on each side lands on the whole input.
    std::vector<cv::Point2f> mapped;
    cv::perspectiveTransform(std::vector<cv::Point2f>{{0, 10}, {120, 80}, {60, 45}}, mapped, matrix);
    EXPECT_NEAR(mapped[0].x, 0, 1e-3);
    EXPECT_NEAR(mapped[0].y, 0, 1e-3);
    EXPECT_NEAR(mapped[1].x, 200, 1e-3);
    EXPECT_NEAR(mapped[1].y, 100, 1e-3);
    EXPECT_NEAR(mapped[2].x, 100, 1e-3);
    EXPECT_NEAR(mapped[2].y, 50, 1e-3);

    cv::Mat image(150, 150, CV_8U, cv::Scalar(0));
    // One lit pixel at the region's centre can be followed through the warp and back again.
    image(cv::Rect(60, 45, 1, 1)).setTo(255);
    cv::Mat out;
    const cv::Mat same = segmentator::prepareSegmentatorInputImage(image, region, input, margin, out);
    EXPECT_LT(cv::norm(same - matrix), 1e-12);
    ASSERT_EQ(out.size(), input);
    cv::Point brightest;
    cv::minMaxLoc(out, nullptr, nullptr, nullptr, &brightest);
    // Interpolation spreads the pixel over its neighbours, so the brightest one may be off by one.
    EXPECT_NEAR(brightest.x, 100, 1);
    EXPECT_NEAR(brightest.y, 50, 1);

    // The forward matrix maps image to input, so the way back needs its inverse, and the last size
    // is that of the original image.
    const cv::Mat back = segmentator::transformSegmentationMask(
        out, segmentator::getPseudoInverseMatrix(matrix), input, image.size());
    ASSERT_EQ(back.size(), image.size());
    cv::minMaxLoc(back, nullptr, nullptr, nullptr, &brightest);
    EXPECT_NEAR(brightest.x, 60, 1);
    EXPECT_NEAR(brightest.y, 45, 1);

    // An empty mask, an empty matrix, or a size with a zero side on either end each give an empty
    // result instead of an OpenCV exception.
    EXPECT_TRUE(segmentator::transformSegmentationMask(cv::Mat(), matrix, input, input).empty());
    EXPECT_TRUE(segmentator::transformSegmentationMask(out, cv::Mat(), input, input).empty());
    EXPECT_TRUE(segmentator::transformSegmentationMask(out, matrix, {0, 10}, input).empty());
    EXPECT_TRUE(segmentator::transformSegmentationMask(out, matrix, input, {10, 0}).empty());
}

TEST(Drawing, Colours) {
    EXPECT_EQ(detector::visualization::getColor(detector::printRed, 3), cv::Scalar(0, 0, 255, 0));
    EXPECT_EQ(detector::visualization::getColor(detector::printGreen, 1), cv::Scalar(0, 255, 0, 0));
    // Random values can only be checked by their range, so they are drawn repeatedly. The count
    // passed in says how many channels are filled: with 1 only the first may differ from 0, with 3
    // the fourth stays 0.
    for (int k = 0; k < 20; ++k) {
        const cv::Scalar grey = detector::visualization::getColor(static_cast<detector::ePrintType>(7), 1);
        EXPECT_TRUE(grey[0] >= 0 && grey[0] <= 255);
        EXPECT_EQ(grey[0], std::floor(grey[0]));
        EXPECT_EQ(grey[1], 0);
        EXPECT_EQ(grey[2], 0);
        EXPECT_EQ(grey[3], 0);
        const cv::Scalar colour = detector::visualization::generateRandomColor(3);
        for (int c = 0; c < 3; ++c) {
            EXPECT_TRUE(colour[c] >= 0 && colour[c] <= 255);
        }
        EXPECT_EQ(colour[3], 0);
    }
}

// The drawing expected from the rules: lines and filled vertex marks of thickness t.
cv::Mat expectedDrawing(cv::Size size, std::vector<cv::Point2f> const& polygon, int thickness) {
    // LINE_8 draws without smoothing, so the result can be compared pixel for pixel. All strokes
    // share one colour, which makes their order irrelevant.
    cv::Mat image = cv::Mat::zeros(size, CV_8UC3);
    for (size_t i = 0; i < polygon.size(); ++i) {
        const cv::Point p(cvRound(polygon[i].x), cvRound(polygon[i].y));
        // The remainder brings the last vertex back to the first and closes the outline.
        const cv::Point q(cvRound(polygon[(i + 1) % polygon.size()].x),
                          cvRound(polygon[(i + 1) % polygon.size()].y));
        cv::line(image, p, q, cv::Scalar(0, 0, 255), thickness, cv::LINE_8);
        // The radius equals the line thickness, and -1 fills the circle.
        cv::circle(image, p, thickness, cv::Scalar(0, 0, 255), -1, cv::LINE_8);
    }
    return image;
}

TEST(Drawing, ThicknessFollowsTheImageSize) {
    struct Case {
        int side;
        int thickness;
    };
    // The rows fit side / 500 rounded to the nearest whole number and never below 2: 1249 / 500 =
    // 2.498 gives 2, 1250 / 500 = 2.5 gives 3, and 300 stays at 2.
    for (const Case c :
         {Case{1000, 2}, Case{2000, 4}, Case{300, 2}, Case{1249, 2}, Case{1250, 3}, Case{1300, 3}}) {
        SCOPED_TRACE(c.side);
        // The fractional vertex 100.5 makes the test depend on rounding with cvRound, as
        // expectedDrawing does.
        const std::vector<cv::Point2f> polygon = {
            {100.5f, 100}, {c.side - 100.f, 100}, {c.side - 100.f, c.side - 100.f}, {100, c.side - 100.f}};
        cv::Mat image = cv::Mat::zeros(c.side, c.side, CV_8UC3);
        detector::visualization::visualizeDetection(image, polygon, false, detector::printRed);
        const cv::Mat expected = expectedDrawing(image.size(), polygon, c.thickness);
        EXPECT_EQ(cv::norm(image, expected, cv::NORM_INF), 0);
    }
}

TEST(Drawing, NothingForTooFewPointsOrEmptyBoxes) {
    cv::Mat image = cv::Mat::zeros(100, 100, CV_8UC3);
    // Three points are not drawn as a triangle: fewer than four means nothing is drawn, numbers
    // included.
    detector::visualization::visualizeDetection(image, std::vector<cv::Point2f>{{1, 1}, {50, 1}, {50, 50}},
                                                true, detector::printGreen);
    // countNonZero takes one channel only, so the colour image is viewed as a single wide channel.
    EXPECT_EQ(cv::countNonZero(image.reshape(1)), 0);
    detector::visualization::visualizeDetection(image, std::vector<cv::Rect_<float>>{{10, 10, 0, 30}}, true,
                                                detector::printGreen);
    EXPECT_EQ(cv::countNonZero(image.reshape(1)), 0);
    cv::Mat grey = cv::Mat::zeros(100, 100, CV_8U);
    detector::visualization::visualizeDetection(grey, std::vector<cv::Point2f>{{1, 1}, {50, 1}, {50, 50}},
                                                true, detector::printGreen);
    // Too few points are turned away before the image is converted to colour, so a grey image
    // stays grey.
    EXPECT_EQ(grey.channels(), 1);
}

TEST(Drawing, GreyBecomesColourAndBoxesDrawLikePolygons) {
    cv::Mat grey = cv::Mat::zeros(200, 200, CV_8U);
    const cv::Rect_<float> box(20, 30, 100, 60);
    detector::visualization::visualizeDetection(grey, std::vector<cv::Rect_<float>>{box}, false,
                                                detector::printRed);
    // Red needs three channels, so the caller's grey matrix is replaced by a colour one.
    ASSERT_EQ(grey.type(), CV_8UC3);
    const cv::Mat expected = expectedDrawing(grey.size(), detector::convertRectToPoints(box), 2);
    EXPECT_EQ(cv::norm(grey, expected, cv::NORM_INF), 0);

    // The list form draws each polygon; numbers add text near the vertices, inside the drawing.
    cv::Mat image = cv::Mat::zeros(400, 400, CV_8UC3);
    const std::vector<std::vector<cv::Point2f>> polygons = {{{20, 20}, {180, 20}, {180, 180}, {20, 180}},
                                                            {{220, 220}, {380, 220}, {380, 380}, {220, 380}}};
    detector::visualization::visualizeDetection(image, polygons, false, detector::printRed);
    // Each polygon is drawn on its own black image and the two are merged; with one colour on
    // black, the bitwise or is simply both drawings together.
    cv::Mat both = expectedDrawing(image.size(), polygons[0], 2);
    cv::bitwise_or(both, expectedDrawing(image.size(), polygons[1], 2), both);
    EXPECT_EQ(cv::norm(image, both, cv::NORM_INF), 0);
    cv::Mat numbered = cv::Mat::zeros(400, 400, CV_8UC3);
    detector::visualization::visualizeDetection(numbered, polygons, true, detector::printRed);
    EXPECT_GT(cv::countNonZero(numbered.reshape(1)), cv::countNonZero(image.reshape(1)));
    cv::Mat text = expectedDrawing(image.size(), polygons[0], 2);
    // The label starts 16 pixels right of and below the vertex (20, 20), at (36, 36).
    cv::putText(text, "0", {20 + 16, 20 + 16}, cv::FONT_HERSHEY_DUPLEX, 2.0, cv::Scalar(0, 0, 255), 2,
                cv::LINE_8);
    cv::Mat firstOnly = cv::Mat::zeros(400, 400, CV_8UC3);
    detector::visualization::visualizeDetection(firstOnly, polygons[0], true, detector::printRed);
    // The "0" is where the rule puts it: every pixel of the expected number is drawn.
    cv::Mat missing;
    // Subtraction on 8-bit images stops at 0, so only pixels that are expected but not drawn
    // remain. The numbers at the other vertices are extra pixels in firstOnly and do not disturb
    // the check.
    cv::subtract(text, firstOnly, missing);
    EXPECT_EQ(cv::countNonZero(missing.reshape(1)), 0);
}

}  // namespace
