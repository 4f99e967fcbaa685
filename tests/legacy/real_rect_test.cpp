// Relative rectangles: reading the two JSON forms (fractions in an object, billionths in a text),
// fractions to pixels with the bottom edge as origin, and billionths to pixels with and without
// the vertical mirror.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include <json/reader.h>
#include <json/value.h>

#include "legacy/core/real_rect.h"

namespace {

namespace realrect = legacycommonlib::jsoncpp::realrect;

// Reads one JSON document. A syntax error is recorded with the offending text but does not stop
// the test, so the caller goes on with whatever value holds at that point.
Json::Value parse(std::string const& text) {
    Json::Value value;
    Json::Reader reader;
    EXPECT_TRUE(reader.parse(text, value)) << text;
    return value;
}

// EXPECT_FLOAT_EQ allows a difference of a few units in the last place. Dividing 100000000 by a
// billion need not give the very bits of the literal 0.1f.
void expectRect(tagRECTF const& r, float left, float top, float right, float bottom) {
    EXPECT_FLOAT_EQ(r.left, left);
    EXPECT_FLOAT_EQ(r.top, top);
    EXPECT_FLOAT_EQ(r.right, right);
    EXPECT_FLOAT_EQ(r.bottom, bottom);
}

TEST(RealRect, ReadsBothJsonForms) {
    // The json member holds a whole JSON document, so the text form carries its own double quotes
    // inside the raw string. The same 1e9 reads as 1.0 in the text, where it is divided by a
    // billion, and stays 1e9 in the object.
    struct Case {
        char const* name;
        char const* json;
        tagRECTF expected;
    } const cases[] = {
        {"billionths text", R"("100000000,200000000,300000000,400000000")", {0.1f, 0.2f, 0.3f, 0.4f}},
        {"fractions object",
         R"({"left": 0.1, "top": 0.2, "right": 0.3, "bottom": 0.4})",
         {0.1f, 0.2f, 0.3f, 0.4f}},
        {"object values are not divided",
         R"({"left": 100, "top": 2, "right": 0.5, "bottom": 1e9})",
         {100.0f, 2.0f, 0.5f, 1e9f}},
        {"missing members read as 0", R"({"right": 0.75})", {0.0f, 0.0f, 0.75f, 0.0f}},
        {"spaces and signs as strtof reads them",
         R"(" 500000000, -250000000,1e9 ,0")",
         {0.5f, -0.25f, 1.0f, 0.0f}},
        {"empty parts read as 0", R"(",,,")", {0.0f, 0.0f, 0.0f, 0.0f}},
    };
    for (Case const& k : cases) {
        SCOPED_TRACE(k.name);
        // No case expects 9, so a member that convert leaves unwritten shows up, including those
        // that are absent from the object and must become 0.
        tagRECTF out{9, 9, 9, 9};
        EXPECT_EQ(realrect::convert(parse(k.json), out), 0);
        expectRect(out, k.expected.left, k.expected.top, k.expected.right, k.expected.bottom);
    }
}

// Three parts, five parts, one part, an empty text and a JSON null all return 0, just as a
// successful read does. The return value therefore does not tell a caller whether the rectangle
// was filled.
TEST(RealRect, TextOfAnyOtherLengthLeavesTheRectangle) {
    char const* const texts[] = {
        R"("100000000,200000000,300000000")", R"("1,2,3,4,5")", R"("")", R"("100000000")", "null",
    };
    for (char const* text : texts) {
        SCOPED_TRACE(text);
        // Four different values that float holds exactly: a partial write or an exchange of two
        // members would be noticed.
        tagRECTF out{0.5f, 0.25f, 0.125f, 2.0f};
        EXPECT_EQ(realrect::convert(parse(text), out), 0);
        expectRect(out, 0.5f, 0.25f, 0.125f, 2.0f);
    }
}

TEST(RealRect, ValuesThatAreNoTextRaiseTheJsonError) {
    tagRECTF out{};
    // An array is neither an object nor convertible to a string, so the JSON library throws and
    // convert lets the exception through.
    EXPECT_THROW(realrect::convert(parse("[1, 2, 3, 4]"), out), Json::LogicError);
}

// The result's y is bottom times height and its height is (top - bottom) times height. In the
// first case y = 0.2 * 500 = 100 and the height is 0.7 * 500 = 350, while x = 0.1 * 1000 = 100 and
// the width is 0.4 * 1000 = 400. In the last case 3e9 * 1000 exceeds int and is held at INT_MAX.
TEST(RealRect, RelativeToPixelsTakesTheBottomAsOrigin) {
    struct Case {
        char const* name;
        tagRECTF rel;
        int width;
        int height;
        cv::Rect expected;
    } const cases[] = {
        {"the worked example", {0.1f, 0.9f, 0.5f, 0.2f}, 1000, 500, {100, 100, 400, 350}},
        {"whole page", {0.0f, 1.0f, 1.0f, 0.0f}, 640, 480, {0, 0, 640, 480}},
        {"truncated toward zero", {0.3333f, 0.6667f, 0.6667f, 0.3333f}, 100, 10, {33, 3, 33, 3}},
        {"top below bottom gives a negative height", {0.0f, 0.25f, 0.5f, 0.75f}, 100, 100, {0, 75, 50, -50}},
        {"far outside the page saturates", {0.0f, 3e9f, 1.0f, 0.0f}, 10, 1000, {0, 0, 10, INT_MAX}},
    };
    for (Case const& k : cases) {
        SCOPED_TRACE(k.name);
        tagRECTF rel = k.rel;
        cv::Rect out(-1, -1, -1, -1);
        EXPECT_EQ(realrect::convert(rel, k.width, k.height, out), 0);
        EXPECT_EQ(out, k.expected);
    }
}

// Each edge is value * scale / 1000000000, cut toward zero; with scale 1000, 500000000 gives 500.
// A nonzero height then mirrors top and bottom: 800 - 200 = 600 and 800 - 600 = 200, left in that
// order. With height 0 the pair is put in rising order instead, so 700 and 200 become 200 and 700.
// Left and right are not sorted, as the saturating case shows.
TEST(RealRect, BillionthsToPixels) {
    struct Case {
        char const* name;
        tagRECT src;
        int scale;
        int height;
        tagRECT expected;
    } const cases[] = {
        {"scale 0 means 1", {500000000, 0, 0, 0}, 0, 0, {0, 0, 0, 0}},
        {"scale 1000", {500000000, 0, 0, 0}, 1000, 0, {500, 0, 0, 0}},
        {"mirrored within the page height", {0, 250000000, 0, 0}, 1000, 1000, {0, 750, 0, 1000}},
        {"mirror keeps the edge order",
         {100000000, 200000000, 300000000, 600000000},
         1000,
         800,
         {100, 600, 300, 200}},
        {"without height top and bottom are exchanged",
         {100000000, 700000000, 300000000, 200000000},
         1000,
         0,
         {100, 200, 300, 700}},
        {"without height an ordered pair stays", {0, 200000000, 0, 700000000}, 1000, 0, {0, 200, 0, 700}},
        {"scaled by resolution", {1000000000, 0, 2000000000, 0}, 11811, 0, {11811, 0, 23622, 0}},
        {"truncated toward zero", {333333333, -333333333, 999999999, 0}, 10, 0, {3, -3, 9, 0}},
        {"saturates instead of overflowing",
         {2000000000, 0, -2000000000, 0},
         INT_MAX,
         0,
         {INT_MAX, 0, INT_MIN, 0}},
    };
    for (Case const& k : cases) {
        SCOPED_TRACE(k.name);
        // The starting value -7 is expected nowhere, so an edge that is not written fails its
        // comparison.
        tagRECT dst{-7, -7, -7, -7};
        realrect::convert(k.src, k.scale, dst, k.height);
        EXPECT_EQ(dst.left, k.expected.left);
        EXPECT_EQ(dst.top, k.expected.top);
        EXPECT_EQ(dst.right, k.expected.right);
        EXPECT_EQ(dst.bottom, k.expected.bottom);
    }
}

}  // namespace
