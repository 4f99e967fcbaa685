// Orientation codes in degrees and the turns of angles, sizes and object corners.
#include "common/container/rotation/orientation.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using common::rotate::convert;

// The turn adds the code's degrees and takes the C++ remainder by 360, which keeps the sign of the
// sum: -400 by code 2 gives (-400 + 180) % 360 = -220, not 140. Codes 0, 1 and 3 leave 45 as it
// is. The last expected value is summed in long long because INT_MAX + 90 does not fit an int.
TEST(Orientation, AnglesTurnBySignedRemainder) {
    struct Case {
        int angle;
        int code;
        int expected;
    } const cases[] = {
        {300, 8, 30},
        {-400, 2, -220},
        {0, 4, 270},
        {90, 4, 0},
        {359, 8, 89},
        {45, 1, 45},
        {45, 0, 45},
        {45, 3, 45},
        {-90, 8, 0},
        {720, 2, 180},
        {INT_MAX, 8, static_cast<int>((static_cast<long long>(INT_MAX) + 90) % 360)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.angle << " by " << c.code);
        int angle = c.angle;
        common::rotate::rotateAngle(angle, static_cast<eZAVO_Orientation>(c.code));
        EXPECT_EQ(angle, c.expected);
    }
}

// Codes 4 and 8 swap cx and cy; the half turn and the codes without a turn keep 100 x 200.
TEST(Orientation, QuarterTurnsExchangeTheSides) {
    for (int code : {0, 1, 2, 3, 4, 8, 16}) {
        tagSIZE size{100, 200};
        common::rotate::rotateSize(size, static_cast<eZAVO_Orientation>(code));
        const bool quarter = code == 4 || code == 8;
        EXPECT_EQ(size.cx, quarter ? 200 : 100) << code;
        EXPECT_EQ(size.cy, quarter ? 100 : 200) << code;
    }
}

// The result is the left-top corner of the turned object, so the object's own size enters: code 8
// gives x = 200 - 20 - 40 = 140 and y = 10. A page side of zero or less leaves the point alone.
TEST(Orientation, ObjectCornerOfTheTurnedObject) {
    // A 20 x 40 object at (10, 20) on a 100 x 200 page.
    struct Case {
        int code;
        tagSIZE image;
        tagPOINT expected;
    } const cases[] = {
        {2, {100, 200}, {70, 140}}, {4, {100, 200}, {20, 70}}, {8, {100, 200}, {140, 10}},
        {1, {100, 200}, {10, 20}},  {0, {100, 200}, {10, 20}}, {8, {0, 200}, {10, 20}},
        {2, {100, -1}, {10, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        tagPOINT point{10, 20};
        common::rotate::rotatePoint(point, static_cast<eZAVO_Orientation>(c.code), c.image, {20, 40});
        EXPECT_EQ(point.x, c.expected.x);
        EXPECT_EQ(point.y, c.expected.y);
    }
}

// The argument type picks the overload, code to degrees or degrees to code. Degrees are matched
// exactly and not reduced first, so 360 and -90 both give ZAVO_Orientation_0.
TEST(Orientation, CodesAndDegrees) {
    EXPECT_EQ(convert(ZAVO_Orientation_180), 180);
    EXPECT_EQ(convert(ZAVO_Orientation_270), 270);
    EXPECT_EQ(convert(ZAVO_Orientation_90), 90);
    EXPECT_EQ(convert(ZAVO_Orientation_0), 0);
    EXPECT_EQ(convert(static_cast<eZAVO_Orientation>(0)), 0);
    EXPECT_EQ(convert(static_cast<eZAVO_Orientation>(3)), 0);
    EXPECT_EQ(convert(90), ZAVO_Orientation_90);
    EXPECT_EQ(convert(180), ZAVO_Orientation_180);
    EXPECT_EQ(convert(270), ZAVO_Orientation_270);
    EXPECT_EQ(convert(0), ZAVO_Orientation_0);
    EXPECT_EQ(convert(360), ZAVO_Orientation_0);
    EXPECT_EQ(convert(-90), ZAVO_Orientation_0);
}

}  // namespace
