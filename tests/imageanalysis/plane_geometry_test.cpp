// Tests of the plane-geometry values: rounding of integer points, float point arithmetic, the
// direction and vertex angles in degrees, distances and the angle between two segments.
#include "imageanalysis/plane_geometry.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

// Checks the small value types for points and lines against hand-computed results. Integer points
// are built from floats, scaled and converted to and from tagPOINT, which fixes their rounding
// rule. Float points are then compared in arithmetic and in two angle forms: the direction from
// one point to another, and the angle at a vertex between two others. Lines reuse such points for
// signed angles and distances.
TEST(CPointValues, RoundingAndArithmetic) {
    struct Case {
        float x, y;
        int rx, ry;
    };
    // The rule is to add 0.5 and cut towards zero, not to round to nearest: -1.7 + 0.5 = -1.2
    // gives -1, and -7 + 0.5 = -6.5 gives -6. For 0.49999997f the sum must be formed in double,
    // since in float it rounds up to 1.
    const Case cases[] = {
        {2.5f, -0.5f, 3, 0},        {-1.7f, 1.49f, -1, 1}, {-2.5f, 0.5f, -2, 1},
        {0.49999997f, -0.6f, 0, 0}, {7, -7, 7, -6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << ", " << c.y);
        const CPoint point(c.x, c.y);
        EXPECT_EQ(point.x(), c.rx);
        EXPECT_EQ(point.y(), c.ry);
        const CPoint fromFloatPoint{CPointF(c.x, c.y)};
        EXPECT_EQ(fromFloatPoint, point);
    }
    EXPECT_EQ(CPoint(1, 1) * 1.5f, CPoint(2, 2));
    EXPECT_EQ(CPoint(3, -3) * 0.5f, CPoint(2, -1));
    EXPECT_EQ(CPoint(1, 2).added(CPoint(10, 20)), CPoint(11, 22));
    EXPECT_EQ(CPoint(1, 2).subtract(CPoint(10, 20)), CPoint(-9, -18));
    // One point is greater than another when both coordinates are greater; an equal y is enough to
    // make the next check false.
    EXPECT_TRUE(CPoint(2, 2) > CPoint(1, 1));
    EXPECT_FALSE(CPoint(2, 1) > CPoint(1, 1));

    CPoint point(tagPOINT{4, 5});
    point.rx() = 6;
    // set returns the point itself, so ry() overwrites the 8 just stored and the conversion below
    // sees 9.
    point.set(CPoint(7, 8)).ry() = 9;
    const tagPOINT back = point;
    EXPECT_EQ(back.x, 7);
    EXPECT_EQ(back.y, 9);
    point.set(1, 2);
    EXPECT_EQ(point.point(), CPoint(1, 2));
    EXPECT_EQ(CPoint(), CPoint(0, 0));
}

TEST(CPointFValues, Arithmetic) {
    const CPointF a(1.5f, -2.0f);
    EXPECT_EQ(a.added(CPointF(1, 1)), CPointF(2.5f, -1.0f));
    EXPECT_EQ(a - CPointF(0.5f, 0.5f), CPointF(1.0f, -2.5f));
    EXPECT_EQ(a * 2, CPointF(3, -4));
    EXPECT_EQ(a / 2, CPointF(0.75f, -1.0f));
    EXPECT_EQ(abs(a), CPointF(1.5f, 2.0f));
    EXPECT_TRUE(CPointF(2, 2) > CPointF(1, 1));
    EXPECT_FALSE(CPointF(2, 1) > CPointF(1, 1));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(CPointF(nan, 0.0f) == CPointF(nan, 0.0f));
    EXPECT_EQ(CPointF(CPoint(3, 4)), CPointF(3, 4));
    EXPECT_EQ(CPointF(tagPOINT{3, 4}), CPointF(3.0f, 4.0f));
    CPointF b;
    b.set(1, 2).rx() = 5;
    EXPECT_EQ(b, CPointF(5.0f, 2.0f));
    EXPECT_FLOAT_EQ(CPointF::getDistance(CPointF(1, 1), CPointF(4, 5)), 5);
}

TEST(CPointFValues, DirectionAngles) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float x, y;
        float degrees;
    };
    // Directions run from 0 up to 360 degrees, with positive y at 90. Two inputs without a proper
    // direction have fixed answers: coinciding points give 90 and a NaN coordinate gives 0.
    const Case cases[] = {
        {-1, 0, 180}, {0, 0, 90},    {1, -1, 315}, {0, -1, 270}, {0, 5, 90},
        {1, 1, 45},   {-1, -1, 225}, {-1, 1, 135}, {1, 0, 0},    {nan, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << ", " << c.y);
        EXPECT_NEAR(CPointF::getAngle(CPointF(0, 0), CPointF(c.x, c.y)), c.degrees, 1e-4);
        // Shifting both points by (10, -3) keeps the difference, so the member form must agree
        // with the static one.
        EXPECT_NEAR(CPointF(c.x + 10, c.y - 3).getAngle(CPointF(10, -3)), c.degrees, 1e-4);
        EXPECT_NEAR(CPointF(c.x, c.y).getAngle(), c.degrees, 1e-4);
    }
    EXPECT_NEAR(CPointF::getAngle(CPointF(0, 0), CPointF(std::sqrt(3.0f), 1.0f)), 30, 1e-4);
}

TEST(CPointFValues, VertexAngles) {
    struct Case {
        const char* name;
        CPointF u, v;
        float degrees;
    };
    // The result is signed and not folded to 0 to 180. In the wrap case u points to 95.71 degrees
    // and v to 90, so the answer is -5.71 and not 354.29.
    const Case cases[] = {
        {"right angle with v.x 0", {1, 0}, {0, 1}, 270},
        {"45 degrees", {1, 0}, {1, 1}, 45},
        {"same direction", {1, 0}, {2, 0}, 0},
        {"same diagonal", {1, 1}, {3, 3}, 0},
        {"opposite", {1, 0}, {-1, 0}, 180},
        {"v.x negative gives the far side", {1, 0}, {-1.0f, -0.1f}, 185.71059f},
        {"above 315 wraps below 0", {-0.1f, 1.0f}, {0, 1}, -5.710593f},
        {"zero length", {0, 0}, {1, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CPointF p1(3, 4);
        EXPECT_NEAR(CPointF::getAngle(p1, p1.added(c.u), p1.added(c.v)), c.degrees, 1e-3);
    }
}

TEST(CLineValues, AnglesAndDistances) {
    CPoint_32f origin{0, 0};
    CPoint_32f right{5, 0};
    CPoint_32f up{0, 5};
    CPoint_32f left{-5, 0};
    const CLine_32f toRight(origin, right);
    const CLine_32f toUp(origin, up);
    const CLine_32f toLeft(origin, left);
    EXPECT_FLOAT_EQ(CLine_32f::getAngle(toRight, toUp), 90);
    // The angle is the second line's direction minus the first's, so swapping the arguments flips
    // the sign.
    EXPECT_FLOAT_EQ(CLine_32f::getAngle(toUp, toRight), -90);
    EXPECT_FLOAT_EQ(CLine_32f::getAngle(toRight, toLeft), 180);
    tagPOINT a{1, 2};
    tagPOINT b{4, 6};
    CLine_32f fromIntegers(a, b);
    EXPECT_FLOAT_EQ(fromIntegers.start().x, 1);
    EXPECT_FLOAT_EQ(fromIntegers.end().y, 6);
    fromIntegers.set(right, up);
    EXPECT_FLOAT_EQ(fromIntegers.start().x, 5);
    CPoint p(1, 2);
    CPoint q(4, 6);
    EXPECT_FLOAT_EQ(CLine_32f::getDistance(p, q), 5);
}

}  // namespace
