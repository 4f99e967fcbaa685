// Straight lines in binary edge images and point sets: Hough lines near the horizontal or the
// vertical located against the image middle, the best-supported line of a point set by RANSAC,
// the Hough lines that enough points support, a weighted total-least-squares fit, the crossing of
// two lines and an inlier distance estimated from the points' spread.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <opencv2/core/mat.hpp>
#include <opencv2/core/types.hpp>

#include "imageanalysis/type_position.h"

namespace qcvmat {

class QCVlinedetect {
public:
    QCVlinedetect() = delete;

    // The Hough transform to run; any other value detects nothing.
    enum algDetectLine : int32_t {
        standard = 0,
        probabilistic = 1,
    };

    // One Hough line.
    struct SLineH {
        float rho = 0;    // distance from the image origin
        float theta = 0;  // angle of the normal in radians, 0 to pi
        // The foot point of the normal moved 1000 units along the line either way.
        float x1 = 0, y1 = 0;
        float x2 = 0, y2 = 0;
        // Where the line crosses the image middle (x at the middle row for vertical lines, y at
        // the middle column for horizontal ones), 0 otherwise.
        float crossing = 0;
        int32_t count = 0;  // supporting points
        typePosition position = horizontal;
        std::vector<int> mask;  // 1 for each supporting point of the last point set tested
    };

    // A fitted line: unit direction, centre and inlier count; (-1, -1, -1, -1, 0) when none.
    struct SLine {
        float vx = -1, vy = -1;
        float x = -1, y = -1;
        int32_t count = 0;
    };

    static std::vector<SLineH> houghTransform(cv::Mat& image, typePosition position, algDetectLine alg,
                                              double angleLimit, double rho, double theta, int threshold);

    // The best-supported line; `inliers` receives its mask (untouched when no line has support).
    static SLine getBestLineRANSAC(std::vector<cv::Point>& points, std::vector<int>& inliers, float distance,
                                   float probability, float outlierShare, int minInliers);
    // The number of RANSAC iterations for the probability of drawing two inliers at least once;
    // 0 when the figures give no finite positive number, at most maxRansacIterations.
    static int ransacIterations(float probability, float outlierShare);
    static constexpr int maxRansacIterations = 100000;

    // Keeps the lines that more than `minCount` points lie closer than `distance` to, largest
    // support first. Always 0.
    static int getStrongLinesRANSAC(cv::Mat& image, typePosition position, std::vector<SLineH>& lines,
                                    std::vector<cv::Point>& points, int minCount, float distance);

    // Direction x, direction y, centre x, centre y of the weighted principal axis; zeros for no points.
    static std::array<float, 4> totalLeastSquares(std::vector<cv::Point>& points, std::vector<int> weights);

    // The meeting point of the lines through p1, p2 and through p3, p4; false for parallel lines.
    static bool LinesCrossingF(cv::Point2f const& p1, cv::Point2f const& p2, cv::Point2f const& p3,
                               cv::Point2f const& p4, cv::Point2f& crossing);

    static float calcDistFromLine(cv::Mat& image, typePosition position, std::vector<cv::Point> points);
};

// Kept for callers of the older free form; it estimates nothing.
float calcDistFromLine(cv::Mat& image, typePosition position, std::vector<cv::Point> points);

}  // namespace qcvmat
