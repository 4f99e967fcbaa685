// Tests of the line detection: Hough angle windows and crossings (checked against scikit-image on
// an ImageMagick-drawn line), RANSAC iteration counts, draws and results, strong-line selection,
// the weighted fit against numpy and cv::fitLine, line crossings and the spread estimate.
#include "imageanalysis/qcv_line_detect.h"

#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "imageanalysis/python_oracle.h"
#include "support/tools.h"

namespace {

using qcvmat::QCVlinedetect;
using SLine = QCVlinedetect::SLine;
using SLineH = QCVlinedetect::SLineH;

// One degree in radians. It serves both as the angle step handed to the Hough transform and as the
// factor that turns the degrees of the test tables into radians.
constexpr double kStep = std::numbers::pi / 180;

// A binary image with the line x cos(theta) + y sin(theta) = rho drawn across it.
cv::Mat lineImage(cv::Size size, double rho, double thetaDegrees) {
    // The normal's foot (rho cos, rho sin) is the line's nearest point to the origin, and the line
    // runs along (-sin, cos) from there. Going 2000 pixels both ways overshoots the small test
    // images, so cv::line clips it at the borders. With rho 60 and theta 90 the foot is (0, 60)
    // and the result is row 60. LINE_8 without smoothing keeps the pixels at 0 or 255.
    cv::Mat image = cv::Mat::zeros(size, CV_8U);
    const double t = thetaDegrees * kStep;
    const double c = std::cos(t), s = std::sin(t);
    const cv::Point2d foot(rho * c, rho * s);
    const cv::Point a(cvRound(foot.x - 2000 * s), cvRound(foot.y + 2000 * c));
    const cv::Point b(cvRound(foot.x + 2000 * s), cvRound(foot.y - 2000 * c));
    cv::line(image, a, b, cv::Scalar(255), 1, cv::LINE_8);
    return image;
}

// Accepts a line within one and a half bins of the expected one, since rasterising can move the
// peak to a neighbouring bin. The two values are compared as they stand, so the caller must give
// rho with its sign: a column near x = 60 whose normal points to 175 degrees has rho -60, because
// cos 175 is about -0.996.
bool hasLineNear(std::vector<SLineH> const& lines, double rho, double thetaDegrees) {
    for (const SLineH& line : lines) {
        if (std::fabs(line.rho - rho) <= 1.5 && std::fabs(line.theta - thetaDegrees * kStep) <= 1.5 * kStep) {
            return true;
        }
    }
    return false;
}

// Theta is the angle of the normal, not of the line, so a row has theta 90 and a column has theta
// near 0 or near 180. That is why the window for columns has two halves while the one for rows is
// a single range. A position value outside the enumeration is filtered no more than qcvmat::both.
TEST(HoughLines, AngleWindows) {
    struct Case {
        const char* name;
        double rho, theta;  // degrees
        qcvmat::typePosition position;
        bool kept;
    };
    const Case cases[] = {
        {"horizontal kept for rows", 60, 90, qcvmat::horizontal, true},
        {"tilted 8 degrees kept for rows", 60, 98, qcvmat::horizontal, true},
        {"tilted 15 degrees dropped for rows", 60, 105, qcvmat::horizontal, false},
        {"vertical dropped for rows", 60, 0, qcvmat::horizontal, false},
        {"normal at 5 degrees kept for columns", 80, 5, qcvmat::vertical, true},
        {"normal at 175 degrees kept for columns", -60, 175, qcvmat::vertical, true},
        {"horizontal dropped for columns", 60, 90, qcvmat::vertical, false},
        {"diagonal kept for any", 100, 45, qcvmat::both, true},
        {"diagonal kept for another value", 100, 45, static_cast<qcvmat::typePosition>(7), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cv::Mat image = lineImage({200, 200}, c.rho, c.theta);
        const std::vector<SLineH> lines =
            QCVlinedetect::houghTransform(image, c.position, QCVlinedetect::standard, 10, 1, kStep, 100);
        // Checks for the drawn line itself and not for an empty list, because neighbouring angle
        // bins of a dropped line may still fall inside the window.
        EXPECT_EQ(hasLineNear(lines, c.rho, c.theta), c.kept);
        for (const SLineH& line : lines) {
            // 57.3 is slightly more than 180/pi, which matters at the window edges: a bin at
            // exactly 100 degrees reads as about 100.007 and one at 10 degrees as about 10.0007,
            // both outside, while 80 and 170 read slightly high and stay inside.
            const float degrees = line.theta * 57.3f;
            if (c.position == qcvmat::horizontal) {
                EXPECT_TRUE(degrees >= 80 && degrees <= 100) << degrees;
            } else if (c.position == qcvmat::vertical) {
                EXPECT_TRUE(degrees <= 10 || degrees >= 170) << degrees;
            }
            // The two points lie 1000 units either side of the normal's foot.
            EXPECT_NEAR(std::hypot(line.x2 - line.x1, line.y2 - line.y1), 2000, 1e-2);
            // Puts the first endpoint into the line's own equation, so that the endpoints and the
            // rho and theta pair cannot drift apart.
            EXPECT_NEAR(line.x1 * std::cos(line.theta) + line.y1 * std::sin(line.theta), line.rho, 1e-2);
            // The Hough step knows nothing of support points. Count and mask stay at their empty
            // state until getStrongLinesRANSAC fills them.
            EXPECT_EQ(line.count, 0);
            EXPECT_TRUE(line.mask.empty());
        }
    }
}

// For rows, crossing is the y at which the line meets the middle column; for columns it is the x
// at which it meets the middle row. The checks read lines[0], so they rely on the best-supported
// line coming first.
TEST(HoughLines, CrossingAtTheMiddle) {
    cv::Mat rows = cv::Mat::zeros(100, 200, CV_8U);
    cv::line(rows, {0, 50}, {199, 50}, cv::Scalar(255));
    std::vector<SLineH> lines =
        QCVlinedetect::houghTransform(rows, qcvmat::horizontal, QCVlinedetect::standard, 10, 1, kStep, 150);
    ASSERT_FALSE(lines.empty());
    EXPECT_NEAR(lines[0].rho, 50, 1e-4);
    EXPECT_NEAR(lines[0].theta, std::numbers::pi / 2, 1e-4);
    EXPECT_NEAR(lines[0].crossing, 50, 1e-3);

    cv::Mat columns = cv::Mat::zeros(100, 200, CV_8U);
    cv::line(columns, {30, 0}, {30, 99}, cv::Scalar(255));
    lines =
        QCVlinedetect::houghTransform(columns, qcvmat::vertical, QCVlinedetect::standard, 10, 1, kStep, 80);
    ASSERT_FALSE(lines.empty());
    EXPECT_NEAR(lines[0].crossing, 30, 1e-3);

    // A tilted column line crosses the middle row where the line lies there.
    cv::Mat tilted = lineImage({200, 100}, 80, 5);
    lines =
        QCVlinedetect::houghTransform(tilted, qcvmat::vertical, QCVlinedetect::standard, 10, 1, kStep, 60);
    ASSERT_FALSE(lines.empty());
    const SLineH& line = lines[0];
    // The differences are cut to whole numbers before the division, and the expected value must do
    // the same to match exactly. For rho 80 at 5 degrees the slope becomes 174/1992 instead of
    // 174.31/1992.39; over the roughly 950 rows from the first endpoint to row 50 this shifts the
    // crossing by about 0.13 pixels.
    const float expected =
        line.x1 + (50 - line.y1) * static_cast<int>(line.x2 - line.x1) / static_cast<int>(line.y2 - line.y1);
    EXPECT_FLOAT_EQ(line.crossing, expected);
    // The exact crossing is (80 - 50 * 0.0872) / 0.9962, about 75.9. The tolerance leaves room for
    // the bin width and for the truncated slope above.
    EXPECT_NEAR(line.crossing, (80 - 50 * std::sin(5 * kStep)) / std::cos(5 * kStep), 1.5);

    // Without a row or column orientation there is no middle line to cross, so the field stays 0.
    lines = QCVlinedetect::houghTransform(tilted, qcvmat::both, QCVlinedetect::standard, 10, 1, kStep, 60);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].crossing, 0);
}

// The image holds the same row line that AngleWindows finds with the standard variant, so an empty
// result here comes from the chosen variant and not from a lack of line pixels. An empty image
// also yields an empty list instead of an exception.
TEST(HoughLines, OtherVariantsGiveNothing) {
    cv::Mat image = lineImage({200, 200}, 60, 90);
    EXPECT_TRUE(
        QCVlinedetect::houghTransform(image, qcvmat::both, QCVlinedetect::probabilistic, 90, 1, kStep, 50)
            .empty());
    EXPECT_TRUE(QCVlinedetect::houghTransform(image, qcvmat::both,
                                              static_cast<QCVlinedetect::algDetectLine>(2), 90, 1, kStep, 50)
                    .empty());
    cv::Mat empty;
    EXPECT_TRUE(QCVlinedetect::houghTransform(empty, qcvmat::both, QCVlinedetect::standard, 90, 1, kStep, 50)
                    .empty());
}

TEST(HoughLines, AgreesWithScikitImageOnADrawnLine) {
    if (!paravon_test::haveTool("convert")) {
        GTEST_SKIP() << "ImageMagick is not installed";
    }
    paravon_test::TempDir dir;
    const std::string path = dir.file("line.png");
    ASSERT_TRUE(
        paravon_test::runTool("convert -size 200x150 xc:black +antialias -stroke white -draw 'line 20,130 "
                              "180,30' -depth 8 -type Grayscale '" +
                              path + "'")
            .ok);
    cv::Mat image = cv::imread(path, cv::IMREAD_GRAYSCALE);
    ASSERT_FALSE(image.empty());
    // Uses the same cut as the Python side, above 127, so that both transforms vote with the same
    // pixels.
    cv::threshold(image, image, 127, 255, cv::THRESH_BINARY);

    // scikit-image measures theta in [-pi/2, pi/2); the same line has theta + pi and -rho there.
    const std::vector<double> peak = paravon_test::runPythonNumbers(R"(
import sys
import numpy as np
from PIL import Image
from skimage.transform import hough_line, hough_line_peaks
image = np.array(Image.open(sys.stdin.read().strip()).convert('L')) > 127
h, angles, dists = hough_line(image, theta=np.linspace(-np.pi / 2, np.pi / 2, 180, endpoint=False))
_, angle, dist = hough_line_peaks(h, angles, dists, num_peaks=1)
a, d = angle[0], dist[0]
if a < 0:
    a, d = a + np.pi, -d
print(a, d)
)",
                                                                    path);
    // Guards the indexing below: a script that failed or printed something else would not give two
    // numbers.
    ASSERT_EQ(peak.size(), 2u);
    std::vector<SLineH> lines =
        QCVlinedetect::houghTransform(image, qcvmat::both, QCVlinedetect::standard, 90, 1, kStep, 60);
    ASSERT_FALSE(lines.empty());
    // The drawn line has its normal at about 58 degrees and rho of about 120.8. Both sides use
    // one-degree bins but may settle on adjacent ones; the extra hundredth absorbs rounding.
    EXPECT_NEAR(lines[0].theta, peak[0], 1.01 * kStep);
    EXPECT_NEAR(lines[0].rho, peak[1], 1.5);
}

// The count is ceil(log(1 - p) / log(1 - (1 - e)^2)) for probability p and outlier share e,
// squared because a line needs two good points. Results that are infinite or undefined become 0,
// meaning no search, and not the cap. The cap applies to finite counts: the last row would need
// about 13.8 million draws.
TEST(LineRansac, IterationCounts) {
    struct Case {
        float probability, outlierShare;
        int iterations;
    };
    const Case cases[] = {
        {0.99f, 0.5f, 17},            // ceil(log 0.01 / log 0.75)
        {0.99f, 0.0f, 0},             // log 0 in the denominator
        {0.95f, 0.3f, 5},             // ceil(log 0.05 / log 0.51) = ceil(4.45)
        {0.0f, 0.5f, 0},              // no draw needed
        {1.0f, 0.5f, 0},              // infinite
        {1.5f, 0.5f, 0},              // undefined
        {0.99f, 1.0f, 0},             // no inliers at all
        {0.99f, -1.0f, 0},            // undefined
        {0.999999f, 0.999f, 100000},  // finite but capped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.probability << " / " << c.outlierShare);
        EXPECT_EQ(QCVlinedetect::ransacIterations(c.probability, c.outlierShare), c.iterations);
    }
}

// Points of y = 2x + 5 for x = 0..99 and scattered points off it.
std::vector<cv::Point> lineWithOutliers() {
    std::vector<cv::Point> points;
    for (int x = 0; x < 100; ++x) {
        points.emplace_back(x, 2 * x + 5);
    }
    // The fixed seed gives the same outliers on each call. Some may land close to the line by
    // chance, so tests can demand at least 100 inliers but not exactly 100. The true line points
    // come first, at indices 0 to 99.
    cv::RNG scatter(12345);
    for (int k = 0; k < 60; ++k) {
        points.emplace_back(scatter.uniform(0, 100), scatter.uniform(0, 400));
    }
    return points;
}

// A failed search is reported by -1 in the direction and point fields with a count of 0, and the
// caller's inlier vector is left alone. The two sevens are there to reveal any write to it.
TEST(LineRansac, EmptyAndUnsupported) {
    std::vector<cv::Point> none;
    std::vector<int> inliers = {7, 7};
    SLine line = QCVlinedetect::getBestLineRANSAC(none, inliers, 1, 0.99f, 0.5f, 2);
    EXPECT_EQ(line.vx, -1);
    EXPECT_EQ(line.vy, -1);
    EXPECT_EQ(line.x, -1);
    EXPECT_EQ(line.y, -1);
    EXPECT_EQ(line.count, 0);
    EXPECT_EQ(inliers, (std::vector<int>{7, 7}));

    std::vector<cv::Point> points = lineWithOutliers();
    // An outlier share of 0 gives zero iterations, so no pair is drawn even though the points hold
    // a clear line.
    line = QCVlinedetect::getBestLineRANSAC(points, inliers, 1, 0.99f, 0.0f, 2);
    EXPECT_EQ(line.count, 0);
    EXPECT_EQ(line.vx, -1);
    EXPECT_EQ(inliers, (std::vector<int>{7, 7}));

    // The required support of 1000 is more than the 160 points can give, so even the best pair is
    // rejected.
    line = QCVlinedetect::getBestLineRANSAC(points, inliers, 1, 0.99f, 0.5f, 1000);
    EXPECT_EQ(line.count, 0);
    EXPECT_EQ(line.x, -1);
    EXPECT_EQ(inliers, (std::vector<int>{7, 7}));
}

TEST(LineRansac, FindsTheLineTheSameWayEveryTime) {
    std::vector<cv::Point> points = lineWithOutliers();
    std::vector<int> inliers;
    const SLine line = QCVlinedetect::getBestLineRANSAC(points, inliers, 1, 0.99f, 0.5f, 10);
    ASSERT_GE(line.count, 100);
    ASSERT_EQ(inliers.size(), points.size());
    // The line points lie exactly on the line, so each must be marked whatever outliers joined
    // them.
    for (int k = 0; k < 100; ++k) {
        EXPECT_EQ(inliers[k], 1) << k;
    }
    int marked = 0;
    for (const int m : inliers) {
        marked += m;
    }
    EXPECT_EQ(marked, line.count);
    const double norm = std::sqrt(5.0);
    // The fitted direction may point either way along the line, so sizes are compared without
    // sign, and the product below then checks that the slope is positive. The expected unit vector
    // is (1, 2) / sqrt(5), about (0.447, 0.894).
    EXPECT_NEAR(std::fabs(line.vx), 1 / norm, 1e-3);
    EXPECT_NEAR(std::fabs(line.vy), 2 / norm, 1e-3);
    EXPECT_GT(line.vx * line.vy, 0);
    EXPECT_NEAR(line.y, 2 * line.x + 5, 0.5);

    // Exact equality shows that the random state restarts on each call. A generator carried over
    // between calls would draw other pairs and could return another line.
    std::vector<int> again;
    const SLine second = QCVlinedetect::getBestLineRANSAC(points, again, 1, 0.99f, 0.5f, 10);
    EXPECT_EQ(second.vx, line.vx);
    EXPECT_EQ(second.vy, line.vy);
    EXPECT_EQ(second.x, line.x);
    EXPECT_EQ(second.y, line.y);
    EXPECT_EQ(second.count, line.count);
    EXPECT_EQ(again, inliers);
}

// The pairs OpenCV's generator draws from an all-ones state decide the result: the best-supported
// pair among the 17 wins, the earliest on equal support.
TEST(LineRansac, DrawsFollowOpenCvGenerator) {
    // These points have no line in them, so the winner depends on which pairs are drawn. Any
    // change in the seed, the order of the draws or the tie rule is therefore likely to show up
    // here.
    std::vector<cv::Point> points;
    cv::RNG scatter(99);
    for (int k = 0; k < 40; ++k) {
        points.emplace_back(scatter.uniform(0, 50), scatter.uniform(0, 50));
    }
    const float distance = 3;
    cv::RNG rng(~0ULL);
    int bestCount = -1;
    std::vector<int> bestMask;
    for (int iteration = 0; iteration < 17; ++iteration) {
        // Two numbers are taken per iteration, p before q, even if the pair is then skipped.
        // Drawing again for a skipped pair, or swapping the order, would shift the whole sequence.
        const cv::Point p = points[rng.next() % points.size()];
        const cv::Point q = points[rng.next() % points.size()];
        // Points closer than the distance limit give an unreliable direction, and the same point
        // drawn twice would give a zero length to divide by. A skipped pair still uses up one of
        // the 17 iterations.
        if (std::hypot(double(q.x - p.x), double(q.y - p.y)) < distance) {
            continue;
        }
        // Builds the line as ax + by + c = 0 with a unit normal, so the expression gives a
        // distance in pixels directly. For p = (0, 3) and q = (4, 3) it yields a = 0, b = 1, c =
        // -3, hence |y - 3|. The arithmetic is in float because the masks are compared exactly,
        // and a point near the limit could round differently in double.
        const float len = std::sqrt(float((q.x - p.x) * (q.x - p.x) + (p.y - q.y) * (p.y - q.y)));
        const float a = (p.y - q.y) / len, b = (q.x - p.x) / len, c = (p.x * q.y - q.x * p.y) / len;
        std::vector<int> mask;
        int count = 0;
        for (const cv::Point& r : points) {
            mask.push_back(std::fabs(a * r.x + b * r.y + c) < distance ? 1 : 0);
            count += mask.back();
        }
        // The strict comparison keeps the earlier pair on a tie; starting from -1 lets the first
        // usable pair in.
        if (count > bestCount) {
            bestCount = count;
            bestMask = mask;
        }
    }
    std::vector<int> inliers;
    const SLine line = QCVlinedetect::getBestLineRANSAC(points, inliers, distance, 0.99f, 0.5f, 0);
    EXPECT_EQ(line.count, bestCount);
    EXPECT_EQ(inliers, bestMask);
    // The returned line is not the one through the winning pair but a refit over all of its
    // inliers. Equal inputs to the same function justify the exact comparisons.
    const std::array<float, 4> fit = QCVlinedetect::totalLeastSquares(points, bestMask);
    EXPECT_EQ(line.vx, fit[0]);
    EXPECT_EQ(line.vy, fit[1]);
    EXPECT_EQ(line.x, fit[2]);
    EXPECT_EQ(line.y, fit[3]);
}

// Sets the endpoints and leaves the other fields at their defaults, which is all the selection
// tests need to place a line.
SLineH segment(float x1, float y1, float x2, float y2) {
    SLineH line;
    line.x1 = x1;
    line.y1 = y1;
    line.x2 = x2;
    line.y2 = y2;
    return line;
}

TEST(StrongLines, SupportMustExceedTheMinimum) {
    cv::Mat image = cv::Mat::zeros(50, 50, CV_8U);
    // Five points lie on row 10 and three on row 20, while row 40 has none, so the lines have
    // supports of 5, 3 and 0.
    std::vector<cv::Point> points = {{0, 10},  {5, 10}, {9, 10}, {20, 10},
                                     {30, 10}, {1, 20}, {2, 20}, {3, 20}};
    const SLineH rows10 = segment(-1000, 10, 1000, 10);
    const SLineH rows20 = segment(-1000, 20, 1000, 20);
    const SLineH far = segment(-1000, 40, 1000, 40);

    // Given in the wrong order on purpose: the result must be sorted by falling support, with the
    // unsupported line removed.
    std::vector<SLineH> lines = {rows20, far, rows10};
    EXPECT_EQ(QCVlinedetect::getStrongLinesRANSAC(image, qcvmat::horizontal, lines, points, 2, 0.5f), 0);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].y1, 10);
    EXPECT_EQ(lines[0].count, 5);
    EXPECT_EQ(lines[0].position, qcvmat::horizontal);
    EXPECT_EQ(lines[0].mask, (std::vector<int>{1, 1, 1, 1, 1, 0, 0, 0}));
    EXPECT_EQ(lines[1].y1, 20);
    EXPECT_EQ(lines[1].count, 3);
    EXPECT_EQ(lines[1].mask, (std::vector<int>{0, 0, 0, 0, 0, 1, 1, 1}));

    // With a minimum of 3 the row 20 line, which has exactly 3 points, is dropped. The position is
    // merely recorded on the survivor: a horizontal line passes under qcvmat::vertical because its
    // angle is not checked here.
    lines = {rows20, rows10};
    QCVlinedetect::getStrongLinesRANSAC(image, qcvmat::vertical, lines, points, 3, 0.5f);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].y1, 10);
    EXPECT_EQ(lines[0].position, qcvmat::vertical);

    // Even a minimum of 0 removes a line without support, since 0 does not exceed 0.
    lines = {far};
    QCVlinedetect::getStrongLinesRANSAC(image, qcvmat::horizontal, lines, points, 0, 0.5f);
    EXPECT_TRUE(lines.empty());
}

TEST(StrongLines, MaskKeepsEarlierMarks) {
    cv::Mat image = cv::Mat::zeros(50, 50, CV_8U);
    std::vector<cv::Point> points = {{0, 10}, {5, 30}, {9, 10}, {20, 30}};
    SLineH line = segment(-1000, 10, 1000, 10);
    // The mask starts shorter than the point list and with a mark on point 1, which is 20 rows
    // away from the line. The mask must grow to four entries and keep that mark, while the count
    // covers just the two points matched in this call, so it can be smaller than the number of
    // marks.
    line.mask = {0, 1};
    std::vector<SLineH> lines = {line};
    QCVlinedetect::getStrongLinesRANSAC(image, qcvmat::horizontal, lines, points, 1, 0.5f);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].mask, (std::vector<int>{1, 1, 1, 0}));
    EXPECT_EQ(lines[0].count, 2);
}

// A distance argument of 0 asks for an estimate from the spread of the points. If there is no
// image, no point or no usable distance, the lines stay as they are instead of being dropped for
// lack of support.
TEST(StrongLines, NothingToDoOrNoDistance) {
    cv::Mat image = cv::Mat::zeros(50, 50, CV_8U);
    cv::Mat empty;
    std::vector<cv::Point> points = {{0, 10}, {5, 10}, {9, 10}};
    std::vector<cv::Point> none;
    const SLineH rows10 = segment(-1000, 10, 1000, 10);
    std::vector<SLineH> lines = {rows10};
    EXPECT_EQ(QCVlinedetect::getStrongLinesRANSAC(empty, qcvmat::horizontal, lines, points, 0, 1), 0);
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_EQ(QCVlinedetect::getStrongLinesRANSAC(image, qcvmat::horizontal, lines, none, 0, 1), 0);
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].mask.empty());
    // All points on one row: no spread across rows, so no distance and no change.
    EXPECT_EQ(QCVlinedetect::getStrongLinesRANSAC(image, qcvmat::horizontal, lines, points, 0, 0), 0);
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].mask.empty());
    // Spread across columns gives a distance that takes in every point.
    QCVlinedetect::getStrongLinesRANSAC(image, qcvmat::both, lines, points, 0, 0);
    ASSERT_EQ(lines.size(), 1u);
    // The columns 0, 5 and 9 have a standard deviation of about 3.68, for which calcDistFromLine
    // gives about 7.2. The three points lie on the line itself, so any positive distance takes
    // them in.
    EXPECT_EQ(lines[0].count, 3);
    std::vector<SLineH> noLines;
    EXPECT_EQ(QCVlinedetect::getStrongLinesRANSAC(image, qcvmat::horizontal, noLines, points, 0, 1), 0);
    EXPECT_TRUE(noLines.empty());
}

// Writes one "x y weight" row per point, the layout np.loadtxt reads from standard input. There
// must be at least as many weights as points.
std::string pointsText(std::vector<cv::Point> const& points, std::vector<int> const& weights) {
    std::ostringstream out;
    for (size_t k = 0; k < points.size(); ++k) {
        out << points[k].x << ' ' << points[k].y << ' ' << weights[k] << '\n';
    }
    return out.str();
}

// The result holds the unit direction in the first two places and the weighted centre in the last
// two.
TEST(TotalLeastSquares, Cases) {
    std::vector<cv::Point> axis = {{1, 0}, {2, 0}, {6, 0}};
    std::array<float, 4> fit = QCVlinedetect::totalLeastSquares(axis, {1, 1, 1});
    EXPECT_FLOAT_EQ(fit[0], 1);
    EXPECT_FLOAT_EQ(fit[1], 0);
    EXPECT_FLOAT_EQ(fit[2], 3);
    EXPECT_FLOAT_EQ(fit[3], 0);
    // Weights move the centre; a zero weight leaves a point out.
    fit = QCVlinedetect::totalLeastSquares(axis, {1, 0, 3});
    // The centre is (1 * 1 + 3 * 6) / 4 = 4.75; the point at 2 has no part in it.
    EXPECT_FLOAT_EQ(fit[2], 4.75f);
    std::vector<cv::Point> none;
    EXPECT_EQ(QCVlinedetect::totalLeastSquares(none, {}), (std::array<float, 4>{0, 0, 0, 0}));
    // A vertical line would break a fit of y on x, whose slope is infinite there. Fitting
    // perpendicular distances handles it like any other direction, though with a free sign.
    std::vector<cv::Point> column = {{4, 1}, {4, 5}, {4, 9}};
    fit = QCVlinedetect::totalLeastSquares(column, {1, 1, 1});
    EXPECT_NEAR(std::fabs(fit[0]), 0, 1e-6);
    EXPECT_NEAR(std::fabs(fit[1]), 1, 1e-6);
    EXPECT_FLOAT_EQ(fit[2], 4);
    EXPECT_FLOAT_EQ(fit[3], 5);
}

TEST(TotalLeastSquares, AgreesWithNumpyAndFitLine) {
    cv::RNG rng(4242);
    std::vector<cv::Point> points;
    std::vector<int> weights;
    std::vector<int> ones;
    // Points run along the unit vector (0.8, -0.6) with noise of 4 pixels in each axis. The spread
    // along the line is far larger than across it, so the main axis is well defined for all three
    // methods.
    for (int k = 0; k < 300; ++k) {
        const double t = rng.uniform(-80.0, 80.0);
        points.emplace_back(cvRound(100 + 0.8 * t + rng.gaussian(4)),
                            cvRound(120 - 0.6 * t + rng.gaussian(4)));
        weights.push_back(rng.uniform(1, 6));
        ones.push_back(1);
    }
    const std::vector<double> eig = paravon_test::runPythonNumbers(R"(
import sys
import numpy as np
data = np.loadtxt(sys.stdin)
xy, w = data[:, :2], data[:, 2]
centre = (w[:, None] * xy).sum(axis=0) / w.sum()
d = xy - centre
cov = (w[:, None, None] * d[:, :, None] * d[:, None, :]).sum(axis=0) / w.sum()
values, vectors = np.linalg.eigh(cov)
v = vectors[:, np.argmax(values)]
print(v[0], v[1], centre[0], centre[1])
)",
                                                                   pointsText(points, weights));
    ASSERT_EQ(eig.size(), 4u);
    const std::array<float, 4> fit = QCVlinedetect::totalLeastSquares(points, weights);
    // For unit vectors the absolute dot product is 1 exactly when they are parallel, whichever way
    // each points. The tolerance of 1e-5 allows an angle of about a quarter of a degree.
    EXPECT_NEAR(std::fabs(fit[0] * eig[0] + fit[1] * eig[1]), 1, 1e-5);
    EXPECT_NEAR(fit[2], eig[2], 1e-3);
    EXPECT_NEAR(fit[3], eig[3], 1e-3);

    // cv::fitLine takes no weights, so it is compared with a fit in which each point counts once.
    // DIST_L2 makes it the same plain least-squares problem.
    cv::Vec4f reference;
    cv::fitLine(points, reference, cv::DIST_L2, 0, 0.01, 0.01);
    const std::array<float, 4> plain = QCVlinedetect::totalLeastSquares(points, ones);
    EXPECT_NEAR(std::fabs(plain[0] * reference[0] + plain[1] * reference[1]), 1, 1e-5);
    EXPECT_NEAR(plain[2], reference[2], 1e-3);
    EXPECT_NEAR(plain[3], reference[3], 1e-3);
}

TEST(LinesCrossing, Cases) {
    cv::Point2f crossing(5, 5);
    EXPECT_TRUE(QCVlinedetect::LinesCrossingF({0, 0}, {2, 2}, {0, 2}, {2, 0}, crossing));
    EXPECT_FLOAT_EQ(crossing.x, 1);
    EXPECT_FLOAT_EQ(crossing.y, 1);
    EXPECT_TRUE(QCVlinedetect::LinesCrossingF({0, 3}, {10, 3}, {7, -1}, {7, 1}, crossing));
    EXPECT_FLOAT_EQ(crossing.x, 7);
    EXPECT_FLOAT_EQ(crossing.y, 3);
    // The lines are infinite: segments that do not meet still cross.
    EXPECT_TRUE(QCVlinedetect::LinesCrossingF({0, 0}, {1, 1}, {10, 0}, {11, -1}, crossing));
    // The lines are y = x and x + y = 10, which meet at (5, 5), beyond both point pairs.
    EXPECT_FLOAT_EQ(crossing.x, 5);
    EXPECT_FLOAT_EQ(crossing.y, 5);
    // Parallel lines return false and also reset the output to the origin, so a caller must test
    // the return value and cannot expect an earlier crossing to survive.
    EXPECT_FALSE(QCVlinedetect::LinesCrossingF({0, 0}, {2, 2}, {0, 1}, {2, 3}, crossing));
    EXPECT_EQ(crossing, cv::Point2f(0, 0));
}

// The vertical position measures the spread in x and the horizontal one the spread in y, each
// across the line's own direction. Here the deviations are about 3.01 and 3.52, giving distances
// of about 5.89 and 6.90, and qcvmat::both takes the larger. The point (7, 11) lies outside the 10
// by 10 image and still counts.
TEST(SpreadDistance, AgreesWithNumpy) {
    cv::Mat image = cv::Mat::zeros(10, 10, CV_8U);
    std::vector<cv::Point> points = {{1, 2}, {4, 7}, {9, 3}, {2, 2}, {7, 11}};
    const std::vector<double> sigma = paravon_test::runPythonNumbers(R"(
import numpy as np
p = np.array([[1, 2], [4, 7], [9, 3], [2, 2], [7, 11]], dtype=float)
print(np.std(p[:, 0]), np.std(p[:, 1]))
)");
    ASSERT_EQ(sigma.size(), 2u);
    EXPECT_NEAR(QCVlinedetect::calcDistFromLine(image, qcvmat::vertical, points), sigma[0] * 1.9595917, 1e-4);
    EXPECT_NEAR(QCVlinedetect::calcDistFromLine(image, qcvmat::horizontal, points), sigma[1] * 1.9595917,
                1e-4);
    EXPECT_NEAR(QCVlinedetect::calcDistFromLine(image, qcvmat::both, points),
                std::max(sigma[0], sigma[1]) * 1.9595917, 1e-4);
    cv::Mat empty;
    EXPECT_EQ(QCVlinedetect::calcDistFromLine(empty, qcvmat::both, points), 0);
    EXPECT_EQ(QCVlinedetect::calcDistFromLine(image, qcvmat::both, {}), 0);
    // The function of the same name at namespace level is a separate one that gives 0 for input on
    // which the class's version gives about 6.90, so the qualifier in a call matters.
    EXPECT_EQ(qcvmat::calcDistFromLine(image, qcvmat::both, points), 0);
}

}  // namespace
