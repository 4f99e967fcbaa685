// Rectangles to and from text: separators, short and long inputs, and the float format.
#include "common/strings/transform/string_transform.h"

#include <gtest/gtest.h>

namespace {

using common::StringTransform;

// Feeds each text to both integer readers and compares the edges with the cv::Rect form, then
// checks the float reader, the writers and one round trip.
TEST(StringTransform, ParsesFourNumbers) {
    struct Case {
        const char* text;
        tagRECT rect;
    };
    // The empty braces stand for a rectangle of four zeros. A text with fewer than four readable
    // numbers gives that, and not the numbers read so far: "10,20,110" yields no left of 10.
    const Case cases[] = {
        {"10,20,110,220", {10, 20, 110, 220}},
        {"10 20 110 220", {10, 20, 110, 220}},
        {"10, 20, 110, 220, 5", {10, 20, 110, 220}},
        {" -5,0,7,8 trailing", {-5, 0, 7, 8}},
        {"10,20,110", {}},
        {"10,,20,110,220", {}},
        {"", {}},
        {"a,b,c,d", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        tagRECT const rect = StringTransform::toRECT(c.text);
        EXPECT_EQ(rect.left, c.rect.left);
        EXPECT_EQ(rect.top, c.rect.top);
        EXPECT_EQ(rect.right, c.rect.right);
        EXPECT_EQ(rect.bottom, c.rect.bottom);
        cv::Rect_<int> const cvRect = StringTransform::toRect(c.text);
        // The OpenCV form holds a size instead of far edges, so "10,20,110,220" must give x 10, y
        // 20, width 100 and height 200.
        EXPECT_EQ(cvRect, cv::Rect_<int>(c.rect.left, c.rect.top, c.rect.right - c.rect.left,
                                         c.rect.bottom - c.rect.top));
    }
    tagRECTF const rectF = StringTransform::toRECTF("0.5,1e-3, 2.25,3");
    EXPECT_FLOAT_EQ(rectF.left, 0.5f);
    EXPECT_FLOAT_EQ(rectF.top, 0.001f);
    EXPECT_FLOAT_EQ(rectF.right, 2.25f);
    EXPECT_FLOAT_EQ(rectF.bottom, 3.0f);
    // Only a comma right after a number is skipped, so a blank before it stops the reading.
    EXPECT_FLOAT_EQ(StringTransform::toRECTF("1,2 ,3,4").left, 0.0f);
    EXPECT_FLOAT_EQ(StringTransform::toRECTF("1,2,3").left, 0.0f);
}

TEST(StringTransform, WritesFourNumbers) {
    // Written text holds edges, not sizes: 10 + 100 gives 110 and 20 + 200 gives 220.
    EXPECT_EQ(StringTransform::toString(cv::Rect_<int>(10, 20, 100, 200)), "10,20,110,220");
    EXPECT_EQ(StringTransform::toString(tagRECT{-1, 0, 2147483647, 5}), "-1,0,2147483647,5");
    // Floats keep six significant digits and lose trailing zeros, so 1234567 becomes 1.23457e+06
    // and does not read back exactly.
    EXPECT_EQ(StringTransform::toString(tagRECTF{0.5f, 100.0f, 1234567.0f, 0.0001f}),
              "0.5,100,1.23457e+06,0.0001");
    EXPECT_EQ(StringTransform::toString(StringTransform::toRECT("10,20,110,220")), "10,20,110,220");
}

}  // namespace
