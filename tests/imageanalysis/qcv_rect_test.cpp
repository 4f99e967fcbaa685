// Rectangle helpers: conversions, clipping (also of rectangles stored bottom-up), mirroring,
// growing, scaling, union of close rectangles and quarter-turn rotation.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/value.h>

#include "imageanalysis/qcv_rect.h"

namespace {

using qcvmat::QCVRect;

// The four edges are compared as they stand, so a rectangle stored bottom-up differs from its
// top-down twin although both cover the same area.
bool same(tagRECT const& a, tagRECT const& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

::testing::AssertionResult equalRects(tagRECT const& actual, tagRECT const& expected) {
    if (same(actual, expected)) {
        return ::testing::AssertionSuccess();
    }
    // Both rectangles are printed as left, top, right, bottom, because the struct has no printer
    // of its own here and a bare failure would not show which edge is off.
    return ::testing::AssertionFailure()
           << "{" << actual.left << ", " << actual.top << ", " << actual.right << ", " << actual.bottom
           << "} instead of {" << expected.left << ", " << expected.top << ", " << expected.right << ", "
           << expected.bottom << "}";
}

TEST(QCVRectConversions, BetweenEdgesAndOpenCvRectangles) {
    tagRECT const edges{10, 20, 40, 25};
    // Width and height are plain differences of the edges: 40 - 10 = 30 and 25 - 20 = 5.
    EXPECT_EQ(QCVRect::fromDib(edges), cv::Rect(10, 20, 30, 5));
    EXPECT_EQ(QCVRect::RECTtoCvRect({5, 5, 1, 1}), cv::Rect(5, 5, -4, -4)) << "nothing is checked";
    EXPECT_TRUE(equalRects(QCVRect::regRect(cv::Rect(10, 20, 30, 5)), edges));
    // Right and bottom are exclusive, position plus size: -1 + 3 = 2 and -2 + 4 = 2.
    EXPECT_TRUE(equalRects(QCVRect::CvRecttoRECT(cv::Rect(-1, -2, 3, 4)), {-1, -2, 2, 2}));
    // The edge form drops the fraction towards zero, so -1.9 becomes -1 and -0.5 becomes 0.
    EXPECT_TRUE(equalRects(QCVRect::rectFtoRect(tagRECTF{1.9f, -1.9f, 2.5f, -0.5f}), {1, -1, 2, 0}));
    // The cv::Rect form rounds instead, halves away from zero, and treats each of the four numbers
    // by itself: 0.5 gives 1, -0.5 gives -1, 1.49 gives 1 and 2.5 gives 3.
    EXPECT_EQ(QCVRect::rectFtoRect(cv::Rect_<float>(0.5f, -0.5f, 1.49f, 2.5f)), cv::Rect(1, -1, 1, 3));
    // Only left and top of the second rectangle are added; its 99s are there to show that right
    // and bottom are ignored.
    EXPECT_TRUE(
        equalRects(QCVRect::shiftLeftTopCoordinate({1, 2, 3, 4}, {10, 20, 99, 99}), {11, 22, 13, 24}));
}

TEST(QCVRectConversions, ReverseHeightMirrorsVertically) {
    // Top and bottom swap roles so that top stays the smaller value: 100 - 30 = 70 and 100 - 10 =
    // 90.
    EXPECT_TRUE(equalRects(QCVRect::reverseHeight(tagRECT{1, 10, 5, 30}, 100), {1, 70, 5, 90}));
    EXPECT_TRUE(equalRects(QCVRect::reverseHeight(tagRECT{1, 10, 5, 130}, 100), {1, -30, 5, 90}))
        << "the edge form is not clamped";
    EXPECT_EQ(QCVRect::reverseHeight(cv::Rect(1, 10, 4, 20), 100), cv::Rect(1, 70, 4, 20));
    // Here 100 - 10 - 120 is -30, which is raised to 0 while the height stays 120, so the result
    // may still reach past the image.
    EXPECT_EQ(QCVRect::reverseHeight(cv::Rect(1, 10, 4, 120), 100), cv::Rect(1, 0, 4, 120));
}

TEST(QCVRectGrowth, IncreaseForCenterAndScale) {
    // Half of 5 is 2.5, yet each side length grows by 2, one pixel on either side.
    EXPECT_EQ(QCVRect::increaseForCenter(cv::Rect(10, 10, 5, 5), 0.5f), cv::Rect(9, 9, 7, 7));
    // The size is the total growth, not the growth per side. With an odd 3 the left edge moves by
    // 1 and the right edge by 2.
    EXPECT_EQ(QCVRect::increaseForCenter(cv::Rect(10, 10, 5, 5), cv::Size(3, 4)), cv::Rect(9, 8, 8, 9));

    cv::Rect rect(1, 1, 3, 3);
    QCVRect::scale(rect, 0.5f);
    EXPECT_EQ(rect, cv::Rect(1, 1, 2, 2)) << "0.5 and 1.5 round away from zero";
    cv::Rect flat(4, 4, 0, 3);
    // A rectangle with a zero side is not scaled at all; otherwise the position would have become
    // 8, 8 and the height 6.
    QCVRect::scale(flat, 2.0f);
    EXPECT_EQ(flat, cv::Rect(4, 4, 0, 3));
    tagRECT edges{1, 3, 5, -3};
    // A negative height does not count as empty: bottom -3 becomes -1.5 and is rounded away from
    // zero to -2.
    QCVRect::scale(edges, 0.5f);
    EXPECT_TRUE(equalRects(edges, {1, 2, 3, -2}));
    tagRECT line{1, 3, 5, 3};
    // Equal top and bottom make this rectangle empty, so left and right keep their values too.
    QCVRect::scale(line, 0.5f);
    EXPECT_TRUE(equalRects(line, {1, 3, 5, 3}));
}

TEST(QCVRectCrossing, ClipsToTheImage) {
    struct Case {
        char const* name;
        cv::Rect rect;
        cv::Size size;
        cv::Rect clipped;
    };
    // Clipping shortens the side as well as moving the corner: columns -5 to 15 become 0 to 15,
    // which is a width of 15. A rectangle that starts at column 100 of a 100 pixel wide image
    // shares nothing with it.
    Case const cases[] = {
        {"inside", {10, 10, 20, 20}, {100, 100}, {10, 10, 20, 20}},
        {"over the left edge", {-5, 0, 20, 10}, {100, 100}, {0, 0, 15, 10}},
        {"over the bottom right", {90, 95, 20, 20}, {100, 100}, {90, 95, 10, 5}},
        {"outside", {100, 0, 5, 5}, {100, 100}, {}},
        {"zero side", {10, 10, 0, 5}, {100, 100}, {}},
        {"empty image", {10, 10, 5, 5}, {0, 100}, {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QCVRect::crossing(c.rect, c.size), c.clipped);
    }
}

TEST(QCVRectCrossing, EdgeRectanglesKeepTheirOrientation) {
    struct Case {
        char const* name;
        tagRECT rect;
        tagRECT clipped;
    };
    // Only the vertical edges may come in reverse order. Rows 120 down to 80 are clipped to 100
    // down to 80 with top still the larger value, whereas a right edge left of the left edge
    // yields the zero rectangle.
    Case const cases[] = {
        {"inside", {10, 10, 30, 30}, {10, 10, 30, 30}},
        {"top below bottom", {10, 120, 30, 80}, {10, 100, 30, 80}},
        {"top below bottom over the top", {-10, 20, 30, -20}, {0, 20, 30, 0}},
        {"right left of left", {30, 10, 10, 30}, {}},
        {"zero height", {10, 10, 30, 10}, {}},
        {"outside", {200, 10, 300, 30}, {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(equalRects(QCVRect::crossing(c.rect, cv::Size(100, 100)), c.clipped));
    }
}

TEST(QCVRectUnion, UnitesRectanglesWithinTheDistance) {
    struct Case {
        char const* name;
        cv::Rect b;
        double distance;
        bool united;
    };
    // The gap must be strictly smaller than the distance. Rectangles ending and starting at 10
    // have gap 0, which passes with 1; a start at 11 gives gap 1, which needs distance 2; the
    // vertical gap 12 - 10 = 2 fails with 2.
    Case const cases[] = {
        {"touching", {10, 0, 5, 10}, 1, true},    {"one pixel apart", {11, 0, 5, 10}, 1, false},
        {"within 2", {11, 0, 5, 10}, 2, true},    {"distance below 1 acts as 1", {11, 0, 5, 10}, 0.2, false},
        {"overlapping", {5, 5, 10, 10}, 1, true}, {"apart vertically", {0, 12, 10, 5}, 2, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        cv::Rect a(0, 0, 10, 10);
        cv::Rect b = c.b;
        EXPECT_EQ(QCVRect::uniteCloseRects(a, b, c.distance), c.united);
        // The second rectangle is left alone even when it has been absorbed into the first, so
        // dropping it is up to the caller.
        EXPECT_EQ(b, c.b);
        cv::Rect const expected = c.united ? (cv::Rect(0, 0, 10, 10) | c.b) : cv::Rect(0, 0, 10, 10);
        EXPECT_EQ(a, expected);
    }
    cv::Rect a(0, 0, 10, 10);
    cv::Rect b(10, 0, 5, 10);
    ASSERT_TRUE(QCVRect::uniteCloseRects(a, b, 1));
    EXPECT_EQ(a, cv::Rect(0, 0, 15, 10));
}

TEST(QCVRectUnion, OnePassKeepsTheRestInOrder) {
    std::vector<cv::Rect> rects{{0, 0, 10, 10}, {50, 50, 5, 5}, {10, 0, 5, 10}};
    // The first rectangle absorbs the third across the second, and the absorbed one disappears
    // from the vector.
    QCVRect::uniteRects(rects, 1);
    EXPECT_EQ(rects, (std::vector<cv::Rect>{{0, 0, 15, 10}, {50, 50, 5, 5}}));

    std::vector<cv::Rect> chain{{0, 0, 10, 10}, {25, 0, 5, 10}, {10, 0, 15, 10}};
    // The rectangle at 25 is tested while the first still ends at 10. Absorbing the third moves
    // that end to 25, where the two now touch, but they stay separate.
    QCVRect::uniteRects(chain, 1);
    EXPECT_EQ(chain, (std::vector<cv::Rect>{{0, 0, 25, 10}, {25, 0, 5, 10}}))
        << "a rectangle passed over is not tested again against the grown one";

    std::vector<cv::Rect> none;
    QCVRect::uniteRects(none, 1);
    EXPECT_TRUE(none.empty());
}

TEST(QCVRectRotation, TurnsEdgeRectanglesByQuarterTurns) {
    tagRECT const frame{0, 0, 100, 200};
    tagRECT const start{10, 20, 30, 60};
    struct Case {
        float angle;
        bool flip;
        tagRECT turned;
    };
    // For 90 degrees the rows become columns counted back from the frame's width, 100 - 60 = 40
    // and 100 - 20 = 80. For 270 the columns become rows counted back from the height, 200 - 30 =
    // 170 and 200 - 10 = 190. The angle loses its fraction first, so 90.7 turns and 89.9 does not.
    Case const cases[] = {
        {90, false, {40, 10, 80, 30}},    {180, false, {70, 140, 90, 180}}, {270, false, {20, 170, 60, 190}},
        {89.9f, false, {10, 20, 30, 60}}, {90.7f, false, {40, 10, 80, 30}}, {89.9f, true, {10, 120, 30, 160}},
        {180, true, {70, 40, 90, 80}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.angle);
        SCOPED_TRACE(c.flip);
        tagRECT rect = start;
        // The result is 0 even for an angle that turns nothing.
        EXPECT_EQ(QCVRect::rotateCoordinates(frame, c.angle, rect, c.flip), 0);
        EXPECT_TRUE(equalRects(rect, c.turned));
    }
    // Two half turns must cancel out, which checks that both axes are mirrored within the same
    // frame.
    tagRECT twice = start;
    QCVRect::rotateCoordinates(frame, 180, twice, false);
    QCVRect::rotateCoordinates(frame, 180, twice, false);
    EXPECT_TRUE(equalRects(twice, start));
}

TEST(QCVRectRotation, OpenCvRectanglesAlwaysTakeTheHalfTurn) {
    cv::Rect const frame(0, 0, 100, 200);
    cv::Rect rect(10, 20, 20, 40);
    EXPECT_EQ(QCVRect::rotateCoordinates(frame, 90, rect, false), 0);
    // The angle 90 is passed, yet the size is not swapped: x is 100 - 10 - 20 = 70 and y is 200 -
    // 20 - 40 = 140.
    EXPECT_EQ(rect, cv::Rect(70, 140, 20, 40));
    cv::Rect flipped(10, 20, 20, 40);
    QCVRect::rotateCoordinates(frame, 0, flipped, true);
    EXPECT_EQ(flipped, cv::Rect(70, 40, 20, 40)) << "mirrored within the frame's width";
}

Json::Value relRect(char const* text) {
    Json::Value node(Json::objectValue);
    node["relRect"] = text;
    return node;
}

TEST(QCVRectFromJson, RelativeRegionInPixelsCountedFromTheBottom) {
    // Billionths of the scale; the vertical edges are measured from the bottom of the page, and the
    // result keeps counting rows from the bottom, as a bitmap stores them.
    struct Case {
        char const* name;
        // The numbers are left, top, right, bottom. At scale 1000, 900000000 is row 900 above the
        // page's lower edge, so the larger vertical number ends up in the result's bottom field.
        char const* text;
        cv::Size size;
        int scale;
        int result;
        tagRECT edges;
        cv::Rect rect;  // the cv::Rect form, when the result is 0
    } const cases[] = {
        {"inside the page",
         "100000000,900000000,500000000,200000000",
         {1000, 1000},
         1000,
         0,
         {100, 200, 500, 900},
         {100, 200, 400, 700}},
        {"clipped at the left and the top",
         "-100000000,1200000000,500000000,200000000",
         {1000, 1000},
         1000,
         0,
         {0, 200, 500, 1000},
         {0, 200, 500, 800}},
        {"scale differs from the image",
         "0,1000000000,1000000000,0",
         {300, 200},
         100,
         0,
         {0, 0, 100, 100},
         {0, 0, 100, 100}},
        {"commas and blanks as the text reader takes them",
         "250000000, 750000000, 750000000, 250000000",
         {400, 400},
         400,
         0,
         {100, 100, 300, 300},
         {100, 100, 200, 200}},
        {"fewer than four numbers read as all zero",
         "100000000,200000000,300000000",
         {1000, 1000},
         1000,
         -1,
         {0, 1000, 0, 1000},
         {}},
        {"outside the page",
         "1500000000,900000000,1900000000,200000000",
         {1000, 1000},
         1000,
         -1,
         {0, 1000, 0, 1000},
         {}},
        {"an image without height leaves nothing",
         "100000000,900000000,500000000,200000000",
         {1000, 0},
         1000,
         -1,
         {0, 0, 0, 0},
         {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // The -9 values are a marker that no case produces, so an edge that was not written would
        // show.
        tagRECT edges{-9, -9, -9, -9};
        // With result -1 the edges are still overwritten. They hold an emptied rectangle mirrored
        // in the image height, hence 1000 - 0 = 1000 for top and bottom, or 0 when the height is
        // 0.
        EXPECT_EQ(QCVRect::getRectFromJson(relRect(c.text), c.size, c.scale, edges), c.result);
        EXPECT_TRUE(equalRects(edges, c.edges));

        cv::Rect rect(-9, -9, -9, -9);
        // The cv::Rect form reports every failure as 1, also where the edge form returns -1.
        EXPECT_EQ(QCVRect::getRectFromJson(relRect(c.text), c.size, c.scale, rect), c.result == 0 ? 0 : 1);
        EXPECT_EQ(rect, c.result == 0 ? c.rect : cv::Rect(-9, -9, -9, -9)) << "unchanged on failure";
    }
}

TEST(QCVRectFromJson, WithoutRelRectNothingIsFound) {
    // A missing member, a null node and an empty text are treated alike: result 1 and an output
    // that is not touched, unlike the -1 cases, which overwrite the edges.
    Json::Value const nodes[] = {Json::Value(Json::objectValue), Json::Value(), relRect("")};
    for (Json::Value const& node : nodes) {
        SCOPED_TRACE(node.toStyledString());
        tagRECT edges{1, 2, 3, 4};
        EXPECT_EQ(QCVRect::getRectFromJson(node, cv::Size(100, 100), 100, edges), 1);
        EXPECT_TRUE(equalRects(edges, {1, 2, 3, 4}));
        cv::Rect rect(1, 2, 3, 4);
        EXPECT_EQ(QCVRect::getRectFromJson(node, cv::Size(100, 100), 100, rect), 1);
        EXPECT_EQ(rect, cv::Rect(1, 2, 3, 4));
    }
    tagRECT edges{};
    // JsonCpp refuses to look up a member by name in an array, and the helper lets that exception
    // through to its caller.
    EXPECT_THROW(QCVRect::getRectFromJson(Json::Value(Json::arrayValue), cv::Size(100, 100), 100, edges),
                 Json::LogicError)
        << "a node that is neither an object nor null";
}

}  // namespace
