// Hough and RANSAC line detection over OpenCV. The RANSAC draws follow OpenCV's multiply-with-carry
// generator from a fixed all-ones state, so equal inputs always give equal lines.
#include "imageanalysis/qcv_line_detect.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace qcvmat {

namespace {

// One Hough angle in degrees as the window test sees it (57.3, not 180/pi).
constexpr float degreesPerRadian = 57.3f;
// The factor by which calcDistFromLine multiplies a standard deviation to get an inlier distance:
// a spread of 2 pixels gives about 3.92.
constexpr float spreadFactor = 1.9595917f;

// The angle is that of the line's normal, so a horizontal line sits near 90 degrees and a vertical
// one near 0 or 180. The vertical window therefore has two halves: a limit of 5 accepts 0 to 5 and
// 175 to 180. Positions other than these two pass every angle.
bool insideWindow(typePosition position, float degrees, float limit) {
    switch (position) {
        case horizontal:
            return degrees >= 90.0f - limit && degrees <= 90.0f + limit;
        case vertical:
            return (degrees >= 180.0f - limit && degrees <= 180.0f) || (degrees >= 0.0f && degrees <= limit);
        default:
            return true;
    }
}

// OpenCV's multiply-with-carry step with its coefficient.
class MultiplyWithCarry {
public:
    // The low 32 bits are the last output and the high 32 bits the carry, so the state must stay
    // 64 bits wide. From the all-ones start the first value returned is 130063605. Changing the
    // coefficient or the start changes which point pairs are drawn, and with them the lines found.
    uint32_t next() {
        state_ = static_cast<uint64_t>(static_cast<uint32_t>(state_)) * 4164903690ULL + (state_ >> 32);
        return static_cast<uint32_t>(state_);
    }

private:
    // Must never be zero, since a zero state would reproduce itself for good.
    uint64_t state_ = ~0ULL;
};

// Normal form a*x + b*y + c = 0 of the line through two points, scaled to unit normal.
struct NormalForm {
    float a, b, c;

    // `len` must be the distance between the two points and not zero, because dividing by it is
    // what makes the normal a unit vector. The points (0, 0) and (10, 0) with a length of 10 give
    // a = 0, b = 1, c = 0, which is the line y = 0.
    static NormalForm through(float x1, float y1, float x2, float y2, float len) {
        return {(y1 - y2) / len, (x2 - x1) / len, (x1 * y2 - x2 * y1) / len};
    }

    // With a unit normal the absolute value is the perpendicular distance in pixels. The
    // comparison is strict, so a point at exactly `distance` does not count.
    bool near(cv::Point const& p, float distance) const {
        return std::fabs(a * static_cast<float>(p.x) + b * static_cast<float>(p.y) + c) < distance;
    }
};

}  // namespace

std::vector<QCVlinedetect::SLineH> QCVlinedetect::houghTransform(cv::Mat& image, typePosition position,
                                                                 algDetectLine alg, double angleLimit,
                                                                 double rho, double theta, int threshold) {
    std::vector<SLineH> lines;
    if (image.empty()) {
        return lines;
    }
    const float limit = static_cast<float>(angleLimit);
    if (alg == probabilistic) {
        // The segments' angles are looked at but no record is made for a segment.
        std::vector<cv::Vec4i> segments;
        cv::HoughLinesP(image, segments, rho, theta, threshold, 0, 0);
        return lines;
    }
    if (alg != standard) {
        return lines;
    }
    std::vector<cv::Vec2f> found;
    cv::HoughLines(image, found, rho, theta, threshold, 0, 0, 0, CV_PI);
    for (const cv::Vec2f& line : found) {
        const float lineRho = line[0];
        const float lineTheta = line[1];
        // Lines outside the angle window are dropped here, so the crossing step below only divides
        // for lines near the requested direction.
        if (!insideWindow(position, lineTheta * degreesPerRadian, limit)) {
            continue;
        }
        const float c = std::cos(lineTheta);
        const float s = std::sin(lineTheta);
        const float x0 = lineRho * c;
        const float y0 = lineRho * s;
        SLineH record;
        record.rho = lineRho;
        record.theta = lineTheta;
        // The line runs along (-s, c), at right angles to its normal. With a rho of 50 and a
        // normal at 90 degrees the foot point is (0, 50) and the ends are (-1000, 50) and (1000,
        // 50).
        record.x1 = x0 - 1000.0f * s;
        record.y1 = y0 + 1000.0f * c;
        record.x2 = x0 + 1000.0f * s;
        record.y2 = y0 - 1000.0f * c;
        lines.push_back(std::move(record));
    }
    for (SLineH& line : lines) {
        // The extents are cut to whole units before the slope is formed, so the crossing can
        // differ slightly from one computed with the exact ends.
        const auto dx = static_cast<float>(static_cast<int>(line.x2 - line.x1));
        const auto dy = static_cast<float>(static_cast<int>(line.y2 - line.y1));
        // Each branch divides by the extent along the line's main direction, which is close to
        // 2000 units for a narrow angle window. Swapping the two would divide by a value near
        // zero.
        if (position == vertical) {
            line.crossing = line.x1 + (static_cast<float>(image.rows / 2) - line.y1) * dx / dy;
        } else if (position == horizontal) {
            line.crossing = line.y1 + (static_cast<float>(image.cols / 2) - line.x1) * dy / dx;
        }
    }
    return lines;
}

// Solves 1 - (1 - w * w)^n >= probability for n, where w is the inlier share and w * w the chance
// that both drawn points are inliers. A probability of 0.99 with half the points outliers gives
// log(0.01) / log(0.75), about 16.01, hence 17 iterations.
int QCVlinedetect::ransacIterations(float probability, float outlierShare) {
    const float numerator = std::log(1.0f - probability);
    const float inlierShare = 1.0f - outlierShare;
    const double denominator =
        std::log(1.0 - static_cast<double>(inlierShare) * static_cast<double>(inlierShare));
    const float quotient = static_cast<float>(static_cast<double>(numerator) / denominator);
    const float rounded = std::ceil(quotient);
    // Shares outside (0, 1) give an infinite or undefined count; no number of draws helps then.
    if (!std::isfinite(rounded) || rounded < 1.0f) {
        return 0;
    }
    // The limit is compared as a float before the cast, as converting a float too large for an int
    // is undefined.
    return rounded >= static_cast<float>(maxRansacIterations) ? maxRansacIterations
                                                              : static_cast<int>(rounded);
}

QCVlinedetect::SLine QCVlinedetect::getBestLineRANSAC(std::vector<cv::Point>& points,
                                                      std::vector<int>& inliers, float distance,
                                                      float probability, float outlierShare, int minInliers) {
    SLine best;
    if (points.empty()) {
        return best;
    }
    const int iterations = ransacIterations(probability, outlierShare);
    const auto n = static_cast<uint32_t>(points.size());
    MultiplyWithCarry generator;
    std::vector<int> mask(points.size());
    std::vector<int> bestMask;
    bool found = false;
    for (int iteration = 0; iteration < iterations; ++iteration) {
        // Two separate statements fix the order of the draws. Drawing is with replacement, so both
        // can name the same point.
        const cv::Point p = points[generator.next() % n];
        const cv::Point q = points[generator.next() % n];
        const double dx = static_cast<double>(q.x) - p.x;
        const double dy = static_cast<double>(q.y) - p.y;
        // Points this close together give a poor direction, and for a positive distance the test
        // also rejects equal points, which would make `len` zero. A skipped pair still uses up an
        // iteration.
        if (std::sqrt(dx * dx + dy * dy) < distance) {
            continue;
        }
        const auto fx = static_cast<float>(q.x - p.x);
        const auto fy = static_cast<float>(p.y - q.y);
        const float len = std::sqrt(fx * fx + fy * fy);
        // Same normal form as NormalForm::through, but the products are taken in 64-bit integers,
        // so large coordinates neither overflow nor lose digits before the division.
        const NormalForm line{
            fy / len, fx / len,
            static_cast<float>(static_cast<int64_t>(p.x) * q.y - static_cast<int64_t>(q.x) * p.y) / len};
        int support = 0;
        for (size_t k = 0; k < points.size(); ++k) {
            mask[k] = line.near(points[k], distance) ? 1 : 0;
            support += mask[k];
        }
        if (support < minInliers) {
            continue;
        }
        // Only a candidate that beats the best so far can be the result; the earliest wins ties.
        if (found && support <= best.count) {
            continue;
        }
        const std::array<float, 4> fit = totalLeastSquares(points, mask);
        // The support and the mask belong to the line through the two drawn points; the direction
        // and centre come from the fit to those inliers. The count is not taken again for the
        // fitted line.
        best = {fit[0], fit[1], fit[2], fit[3], support};
        bestMask = mask;
        found = true;
    }
    if (found && best.count > 0) {
        inliers = std::move(bestMask);
    }
    return best;
}

int QCVlinedetect::getStrongLinesRANSAC(cv::Mat& image, typePosition position, std::vector<SLineH>& lines,
                                        std::vector<cv::Point>& points, int minCount, float distance) {
    if (lines.empty() || image.empty() || points.empty()) {
        return 0;
    }
    // A distance of zero asks for an estimate from the points' spread. If that is zero too, for
    // example when all points share the tested coordinate, the lines are left as they were.
    if (distance == 0.0f) {
        distance = calcDistFromLine(image, position, points);
        if (distance == 0.0f) {
            return 0;
        }
    }
    std::vector<SLineH> strong;
    for (SLineH& line : lines) {
        const float dx = line.x2 - line.x1;
        // The sign of dy does not matter here, since it is only squared for the length.
        const float dy = line.y1 - line.y2;
        const float len = std::sqrt(dx * dx + dy * dy);
        const NormalForm form = NormalForm::through(line.x1, line.y1, line.x2, line.y2, len);
        line.mask.resize(points.size(), 0);
        int count = 0;
        for (size_t k = 0; k < points.size(); ++k) {
            if (form.near(points[k], distance)) {
                line.mask[k] = 1;
                ++count;
            }
        }
        if (count > minCount) {
            line.count = count;
            line.position = position;
            strong.push_back(line);
        }
    }
    // std::sort is not stable, so lines with equal counts come out in no particular order.
    std::sort(strong.begin(), strong.end(),
              [](SLineH const& a, SLineH const& b) { return a.count > b.count; });
    lines = std::move(strong);
    return 0;
}

std::array<float, 4> QCVlinedetect::totalLeastSquares(std::vector<cv::Point>& points,
                                                      std::vector<int> weights) {
    if (points.empty()) {
        return {0, 0, 0, 0};
    }
    float sw = 0, swx = 0, swy = 0, swxx = 0, swyy = 0, swxy = 0;
    for (size_t k = 0; k < points.size(); ++k) {
        // A point without a weight takes no part.
        const int64_t w = k < weights.size() ? weights[k] : 0;
        // Coordinates are widened to 64 bits so that the squares and products below are formed
        // without int overflow.
        const int64_t x = points[k].x;
        const int64_t y = points[k].y;
        sw += static_cast<float>(w);
        swx += static_cast<float>(w * x);
        swy += static_cast<float>(w * y);
        swxx += static_cast<float>(w * x * x);
        swyy += static_cast<float>(w * y * y);
        swxy += static_cast<float>(w * x * y);
    }
    // The total weight must not be zero, or the means and everything derived from them are
    // undefined.
    const float mx = swx / sw;
    const float my = swy / sw;
    const float sxx = swxx / sw - mx * mx;
    const float syy = swyy / sw - my * my;
    const float sxy = swxy / sw - mx * my;
    // Half the angle of the doubled covariance against the variance difference is the direction of
    // greatest spread. atan2 also copes with equal variances: (0, 0) and (2, 2) give sxx = syy =
    // sxy = 1, so phi is 45 degrees.
    const float phi = 0.5f * std::atan2(2.0f * sxy, sxx - syy);
    return {std::cos(phi), std::sin(phi), mx, my};
}

// Treats both pairs as endless lines, so the crossing may lie outside the segments. The diagonals
// (0, 0)-(10, 10) and (0, 10)-(10, 0) give d = -200, m = 100, g = 0 and the crossing (5, 5).
bool QCVlinedetect::LinesCrossingF(cv::Point2f const& p1, cv::Point2f const& p2, cv::Point2f const& p3,
                                   cv::Point2f const& p4, cv::Point2f& crossing) {
    // Written before the points are read, so `crossing` must not refer to one of the four inputs.
    crossing = cv::Point2f(0, 0);
    const float d = (p2.y - p1.y) * (p3.x - p4.x) - (p1.x - p2.x) * (p4.y - p3.y);
    if (std::fabs(d) < 2.220446e-16f) {
        return false;
    }
    const float m = p3.y * (p4.x - p3.x) - p3.x * (p4.y - p3.y);
    const float g = p1.y * (p2.x - p1.x) - p1.x * (p2.y - p1.y);
    crossing.x = ((p1.x - p2.x) * m - (p3.x - p4.x) * g) / d;
    crossing.y = (g * (p4.y - p3.y) - m * (p2.y - p1.y)) / d;
    return true;
}

// The image is only tested for being empty; the estimate comes from the points alone.
float QCVlinedetect::calcDistFromLine(cv::Mat& image, typePosition position, std::vector<cv::Point> points) {
    if (image.empty() || points.empty()) {
        return 0;
    }
    cv::Scalar mean;
    cv::Scalar deviation;
    // The points are read as two-channel elements, so deviation[0] belongs to x and deviation[1]
    // to y.
    cv::meanStdDev(points, mean, deviation);
    const auto sx = static_cast<float>(deviation[0]);
    const auto sy = static_cast<float>(deviation[1]);
    switch (position) {
        case vertical:
            // Points of a vertical line scatter sideways, so only the x spread says how far they
            // stray from it.
            return sx * spreadFactor;
        case horizontal:
            return sy * spreadFactor;
        default:
            return std::max(sx, sy) * spreadFactor;
    }
}

float calcDistFromLine(cv::Mat& /*image*/, typePosition /*position*/, std::vector<cv::Point> /*points*/) {
    return 0;
}

}  // namespace qcvmat
