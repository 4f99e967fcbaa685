// Rounding, angles and distances of the plane-geometry values, with the precision of each step
// fixed (single precision for coordinates, double where sums and roots need it).
#include "imageanalysis/plane_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// The sum is formed in double and then cut toward zero, so positive halves go up (2.5 gives 3)
// while -2.6 becomes -2.1 and then -2. The result must fit an int.
int roundHalfUp(double v) {
    return static_cast<int>(std::trunc(v + 0.5));
}

}  // namespace

CPoint::CPoint(float x, float y) : x_(roundHalfUp(x)), y_(roundHalfUp(y)) {}

CPoint::CPoint(CPointF const& point) : CPoint(point.x(), point.y()) {}

CPoint CPoint::operator*(float k) const {
    const float px = static_cast<float>(x_) * k;
    const float py = static_cast<float>(y_) * k;
    return {static_cast<int>(std::trunc(px + 0.5)), static_cast<int>(std::trunc(py + 0.5))};
}

float CPointF::getAngle() const {
    return getAngle(CPointF(), *this);
}

float CPointF::getAngle(CPointF const& from) const {
    return getAngle(from, *this);
}

float CPointF::getAngle(CPointF const& p1, CPointF const& p2) {
    const float dx = p2.x_ - p1.x_;
    const float dy = p2.y_ - p1.y_;
    // A vertical direction is settled first because dy / dx would divide by zero. Coincident
    // points also land here and give 90, not 0.
    if (dx == 0.0f) {
        if (dy >= 0.0f) {
            return 90.0f;
        }
        return dy < 0.0f ? 270.0f : 0.0f;
    }
    // The arctangent only covers -90 to 90 degrees, so the cases below move it into the right
    // quadrant: (-1, 1) gives -45 + 180 = 135, and (1, -1) gives -45 + 360 = 315.
    const float a = static_cast<float>(static_cast<double>(std::atan(dy / dx) * 180.0f) / std::numbers::pi);
    if (dx > 0.0f && dy >= 0.0f) {
        return a;
    }
    if (dx < 0.0f) {
        return a + 180.0f;
    }
    if (dx > 0.0f && dy < 0.0f) {
        return a + 360.0f;
    }
    return 0.0f;
}

float CPointF::getAngle(CPointF const& p1, CPointF const& p2, CPointF const& p3) {
    const CPointF u = p2 - p1;
    const CPointF v = p3 - p1;
    const float lu = std::sqrt(u.x_ * u.x_ + u.y_ * u.y_);
    const float lv = std::sqrt(v.x_ * v.x_ + v.y_ * v.y_);
    // A point that coincides with p1 has no direction, and the cosine below would divide by zero.
    if (lu == 0.0f || lv == 0.0f) {
        return 0.0f;
    }
    // Rounding can push the cosine of parallel directions just past 1.
    const float cosine = std::clamp((u.x_ * v.x_ + u.y_ * v.y_) / (lu * lv), -1.0f, 1.0f);
    float a = static_cast<float>(static_cast<double>(std::acos(cosine)) * 57.29577951308232);
    // The arccosine gives 0 to 180 without a side; the side is taken from v's x alone. With u =
    // (0, -1), v = (1, 0) gives 90 and v = (-1, 0) gives 270.
    if (v.x_ < 1.1920929e-7f) {
        a = 360.0f - a;
    }
    // Angles just short of a full turn become small negative ones, so 354 is returned as -6.
    if (a > 315.0f) {
        a -= 360.0f;
    }
    return a;
}

float CPointF::getDistance(CPointF const& p, CPointF const& q) {
    const float dx = p.x_ - q.x_;
    const float dy = p.y_ - q.y_;
    return static_cast<float>(std::sqrt(static_cast<double>(dx) * static_cast<double>(dx) +
                                        static_cast<double>(dy) * static_cast<double>(dy)));
}

bool operator>(CPointF const& a, CPointF const& b) {
    return a.x() > b.x() && a.y() > b.y();
}

CPointF operator-(CPointF const& a, CPointF const& b) {
    return a.subtract(b);
}

CPointF abs(CPointF const& point) {
    return {std::fabs(point.x()), std::fabs(point.y())};
}

CLine_32f::CLine_32f(tagPOINT& start, tagPOINT& end)
    : start_{static_cast<float>(start.x), static_cast<float>(start.y)},
      end_{static_cast<float>(end.x), static_cast<float>(end.y)} {}

float CLine_32f::getAngle(CLine_32f a, CLine_32f b) {
    const auto angle = [](CLine_32f const& line) {
        return CPointF::getAngle(CPointF(line.start_.x, line.start_.y), CPointF(line.end_.x, line.end_.y));
    };
    // The difference is not wrapped: directions of 350 and 10 degrees give -340, not 20.
    return angle(b) - angle(a);
}

float CLine_32f::getDistance(CPoint& p, CPoint& q) {
    // Unlike CPointF::getDistance, the squares and their sum are formed in single precision; only
    // the root is taken in double.
    const auto dx = static_cast<float>(p.x() - q.x());
    const auto dy = static_cast<float>(p.y() - q.y());
    return static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
}
