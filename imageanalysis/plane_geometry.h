// Points and segments in the plane: the integer point CPoint (laid out like tagPOINT), the float
// points CPointF and CPoint_32f, and the float segment CLine_32f, with conversions, arithmetic,
// direction angles in degrees and distances.
#pragma once

#include "common/container/geometry.h"

class CPointF;

class CPoint {
public:
    CPoint() = default;
    CPoint(int x, int y) : x_(x), y_(y) {}
    CPoint(CPoint const& other) = default;
    CPoint(tagPOINT const& point) : x_(point.x), y_(point.y) {}
    // Each coordinate rounded as trunc(v + 0.5), so -1.7 becomes -1.
    CPoint(float x, float y);
    CPoint(CPointF const& point);
    CPoint& operator=(CPoint const& other) = default;

    void set(int x, int y) {
        x_ = x;
        y_ = y;
    }
    CPoint& set(CPoint const& other) { return *this = other; }

    int x() const { return x_; }
    int y() const { return y_; }
    int& rx() { return x_; }
    int& ry() { return y_; }
    CPoint& point() { return *this; }

    CPoint added(CPoint const& other) const { return {x_ + other.x_, y_ + other.y_}; }
    CPoint subtract(CPoint const& other) const { return {x_ - other.x_, y_ - other.y_}; }
    // Each coordinate trunc(v * k + 0.5).
    CPoint operator*(float k) const;
    bool operator==(CPoint const& other) const { return x_ == other.x_ && y_ == other.y_; }
    // Both coordinates strictly greater.
    bool operator>(CPoint const& other) const { return x_ > other.x_ && y_ > other.y_; }
    operator tagPOINT() const { return {x_, y_}; }

private:
    int x_ = 0;
    int y_ = 0;
};

static_assert(sizeof(CPoint) == sizeof(tagPOINT));

class CPointF {
public:
    CPointF() = default;
    CPointF(float x, float y) : x_(x), y_(y) {}
    CPointF(int x, int y) : x_(static_cast<float>(x)), y_(static_cast<float>(y)) {}
    CPointF(CPoint const& point) : CPointF(point.x(), point.y()) {}
    CPointF(tagPOINT const& point) : CPointF(point.x, point.y) {}
    CPointF(CPointF const& other) = default;
    CPointF& operator=(CPointF const& other) = default;

    CPointF& set(float x, float y) {
        x_ = x;
        y_ = y;
        return *this;
    }
    CPointF& set(CPointF const& other) { return *this = other; }

    float x() const { return x_; }
    float y() const { return y_; }
    float& rx() { return x_; }
    float& ry() { return y_; }
    CPointF& point() { return *this; }

    CPointF added(CPointF const& other) const { return {x_ + other.x_, y_ + other.y_}; }
    CPointF subtract(CPointF const& other) const { return {x_ - other.x_, y_ - other.y_}; }
    CPointF operator/(float k) const { return {x_ / k, y_ / k}; }
    CPointF operator*(float k) const { return {x_ * k, y_ * k}; }
    bool operator==(CPointF const& other) const { return x_ == other.x_ && y_ == other.y_; }

    // Direction angles in degrees within [0, 360): of the vector from (0, 0), from `from`, or
    // from p1 to p2.
    float getAngle() const;
    float getAngle(CPointF const& from) const;
    static float getAngle(CPointF const& p1, CPointF const& p2);
    // The angle at p1 between the directions to p2 and to p3, within (-45, 315].
    static float getAngle(CPointF const& p1, CPointF const& p2, CPointF const& p3);
    static float getDistance(CPointF const& p, CPointF const& q);

private:
    float x_ = 0;
    float y_ = 0;
};

// Both coordinates strictly greater.
bool operator>(CPointF const& a, CPointF const& b);
CPointF operator-(CPointF const& a, CPointF const& b);
// The absolute value of each coordinate.
CPointF abs(CPointF const& point);

struct CPoint_32f {
    float x = 0;
    float y = 0;
};

class CLine_32f {
public:
    CLine_32f(CPoint_32f& start, CPoint_32f& end) : start_(start), end_(end) {}
    CLine_32f(tagPOINT& start, tagPOINT& end);

    CLine_32f& set(CPoint_32f& start, CPoint_32f& end) {
        start_ = start;
        end_ = end;
        return *this;
    }
    CPoint_32f& start() { return start_; }
    CPoint_32f& end() { return end_; }

    // The direction angle of b minus that of a, each from start to end; -360 to 360.
    static float getAngle(CLine_32f a, CLine_32f b);
    static float getDistance(CPoint& p, CPoint& q);

private:
    CPoint_32f start_;
    CPoint_32f end_;
};
