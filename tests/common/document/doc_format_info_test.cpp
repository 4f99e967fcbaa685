// The document format tables: detection by size and by proportion, the conversions between
// pixels, millimetres and resolution, and the sizes of the public card and paper standards
// (ISO/IEC 7810 ID-1, ID-2, ID-3; ISO 216 A4 and B6).
#include <gtest/gtest.h>

#include "common/document/doc_format_info.h"

namespace {

using namespace docformatinfo;

TEST(DocFormatInfo, FormatBySize) {
    // The tolerance is a share of the format's size, not a number of millimetres. The default is
    // returned when nothing fits, even if it is a number without a name, such as 7.
    struct Case {
        char const* name;
        float width;
        float height;
        float tolerance;
        CDocFormat defaultFormat;
        CDocFormat expected;
    };
    // Where several formats fit, the closest one wins. 94.2 x 59.4 is about 10 percent off ID-1 on
    // both sides, so 0.05 finds nothing. With 0.2 ID-1 would do, but format 6 is nearer, at about
    // 2 and 9 percent, and is chosen.
    Case const cases[] = {
        {"ID-1 nominal", 85.6f, 54.0f, 0.05f, dfUnknown, dfID1},
        {"ID-1 standing is not tried", 54.0f, 85.6f, 0.05f, dfUnknown, dfUnknown},
        {"ID-1 laminate", 81.6f, 50.0f, 0.01f, dfUnknown, dfID1},
        {"ID-2 laminate", 100.0f, 68.0f, 0.01f, dfUnknown, dfID2},
        {"zero size gives the default", 0.0f, 0.0f, 1.0f, static_cast<CDocFormat>(7),
         static_cast<CDocFormat>(7)},
        // ISO/IEC 7810 sizes.
        {"ISO/IEC 7810 ID-1", 85.60f, 53.98f, 0.01f, dfUnknown, dfID1},
        {"ISO/IEC 7810 ID-2", 105.0f, 74.0f, 0.01f, dfUnknown, dfID2},
        {"ISO/IEC 7810 ID-3", 125.0f, 88.0f, 0.01f, dfUnknown, dfID3},
        // ISO 216.
        {"ISO 216 A4 lying", 297.0f, 210.0f, 0.01f, dfUnknown, dfA4},
        {"ISO 216 B6 lying", 176.0f, 125.0f, 0.01f, dfUnknown, dfID3Spread},
        {"format 6", 92.5f, 65.5f, 0.01f, dfUnknown, dfSize6},
        // 1011 x 638 pixels at 300 dpi (11811 pixels per metre) is a card of 85.6 x 54.0 mm.
        {"ID-1 scanned at 300 dpi", 1011.0f * 1000.0f / 11811.0f, 638.0f * 1000.0f / 11811.0f, 0.01f,
         dfUnknown, dfID1},
        {"ID-1 10 percent too large", 94.2f, 59.4f, 0.05f, dfUnknown, dfUnknown},
        {"ID-1 10 percent too large, wide tolerance", 94.2f, 59.4f, 0.2f, dfUnknown, dfSize6},
        {"unknown size", 200.0f, 30.0f, 0.05f, dfDetectedCustom, dfDetectedCustom},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(getDocFormatByMM(c.width, c.height, c.tolerance, c.defaultFormat), c.expected);
    }
}

TEST(DocFormatInfo, FormatByProportion) {
    struct Case {
        char const* name;
        float width;
        float height;
        CDocFormat defaultFormat;
        CDocFormat expected;
        int expectedResolution;
    };
    // The resolution is pixels per metre across the chosen format's width. A square matches no
    // ratio, yet with A4 as default it still gets one: 1000 / 297 * 1000 = 3367. A default without
    // a size leaves it at 0.
    Case const cases[] = {
        {"ID-1", 856.0f, 540.0f, dfUnknown, dfID1, 10000},
        {"ID-3", 1250.0f, 880.0f, dfUnknown, dfID3, 10000},
        // ID-1 at 300 dpi: 1011 / 85.6 * 1000.
        {"ID-1 at 300 dpi", 1011.0f, 638.0f, dfUnknown, dfID1, 11810},
        {"square gives the default", 1000.0f, 1000.0f, dfUnknown, dfUnknown, 0},
        {"square with an A4 default", 1000.0f, 1000.0f, dfA4, dfA4, 3367},
        {"square with an ID-2 default", 1050.0f, 1050.0f, dfID2, dfID2, 10000},
        {"zero size", 0.0f, 0.0f, dfA4, dfA4, 0},
        {"standing ID-1 is no match", 540.0f, 856.0f, dfDetectedCustom, dfDetectedCustom, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // No row expects -5, so a call that fails to write the resolution is noticed.
        int resolution = -5;
        EXPECT_EQ(getDocFormatByProportion(c.width, c.height, resolution, 0.05f, c.defaultFormat),
                  c.expected);
        EXPECT_EQ(resolution, c.expectedResolution);
    }
}

TEST(DocFormatInfo, ProportionPrefersTheCloserOfTwoMatches) {
    // 1.50 lies within 10 percent of both ratios (1.585 and 1.420); ID-1 is 5.4 percent away,
    // ID-3 5.6 percent.
    int resolution = 0;
    EXPECT_EQ(getDocFormatByProportion(1500.0f, 1000.0f, resolution, 0.1f, dfUnknown), dfID1);
    // 1.49 is 6.0 percent from ID-1 and 4.9 percent from ID-3.
    EXPECT_EQ(getDocFormatByProportion(1490.0f, 1000.0f, resolution, 0.1f, dfUnknown), dfID3);
    // The resolution belongs to the format that won: 1490 pixels over the 125 mm of ID-3 make
    // 11920. Over the width of ID-1 it would be about 17407.
    EXPECT_EQ(resolution, 11920);
}

TEST(DocFormatInfo, SizesAndRatios) {
    EXPECT_EQ(docSizeMM(dfID1), cv::Size_<float>(85.6f, 54.0f));
    EXPECT_EQ(docSizeMM(dfID3Spread), cv::Size_<float>(176.0f, 125.0f));
    EXPECT_EQ(docSizeMM(dfUnknown), cv::Size_<float>(0.0f, 0.0f));
    // The standing card has no size in this table, while common::docsize gives it 54.0 x 85.6. The
    // two tables are not interchangeable.
    EXPECT_EQ(docSizeMM(dfID1Standing), cv::Size_<float>(0.0f, 0.0f));
    EXPECT_EQ(docSizeMM(static_cast<CDocFormat>(-1)), cv::Size_<float>(0.0f, 0.0f));
    float width = -1.0f;
    float height = -1.0f;
    EXPECT_EQ(docSizeMM(dfA4, width, height), 0);
    EXPECT_EQ(width, 297.0f);
    EXPECT_EQ(height, 210.0f);
    // A format without a size is not an error: the call returns 0 and overwrites both outputs with
    // zero, so the A4 values from the call before do not survive.
    EXPECT_EQ(docSizeMM(dfDetectedCustom, width, height), 0);
    EXPECT_EQ(width, 0.0f);
    EXPECT_EQ(height, 0.0f);
    EXPECT_EQ(docWidthMM(dfID2), 105.0f);
    EXPECT_EQ(docHeightMM(dfSize6), 65.5f);

    // The laminate sizes are smaller than the nominal ones, by 4 mm each way for ID-1 and by 5 and
    // 6 mm for ID-2. ID-3 has none and gives zero.
    EXPECT_EQ(docSizeMMLaminate(dfID1), cv::Size_<float>(81.6f, 50.0f));
    EXPECT_EQ(docSizeMMLaminate(dfID2), cv::Size_<float>(100.0f, 68.0f));
    EXPECT_EQ(docSizeMMLaminate(dfID3), cv::Size_<float>(0.0f, 0.0f));
    EXPECT_EQ(docSizeMMLaminate(dfID2, width, height), 0);
    EXPECT_EQ(width, 100.0f);
    EXPECT_EQ(height, 68.0f);

    // Formats without a size have ratio 0, so a caller that divides by the ratio must test for it
    // first.
    EXPECT_EQ(dockWH(dfUnknown), 0.0f);
    EXPECT_EQ(dockWH(dfDetectedCustom), 0.0f);
    EXPECT_FLOAT_EQ(dockWH(dfID1), 85.6f / 54.0f);
    // Format 5 lies in this table and stands in the other.
    EXPECT_FLOAT_EQ(dockWH(dfID3Spread), 176.0f / 125.0f);
    EXPECT_FLOAT_EQ(common::docsize::kWH(dfID3Spread), 125.0f / 176.0f);
}

TEST(DocFormatInfo, ResolutionAndImageSize) {
    // 300 dpi is 11811 pixels per metre; an ID-1 card then spans 1011 pixels (truncated).
    EXPECT_EQ(getPpmForImageSize(cv::Size_<float>(1011.0f, 638.0f), dfID1), 11810);
    // Orientation does not matter, because the longer image side is set against the longer
    // document side. The A4 page below shows that this side alone counts: 3508 / 297 gives 11811,
    // whereas 2480 / 210 would give 11809.
    EXPECT_EQ(getPpmForImageSize(cv::Size_<float>(638.0f, 1011.0f), dfID1), 11810);
    EXPECT_EQ(getPpmForImageSize(cv::Size_<float>(2480.0f, 3508.0f), dfA4), 11811);
    EXPECT_EQ(getPpmForImageSize(cv::Size_<float>(1011.0f, 638.0f), dfUnknown), 0);
    // The image lies and the document stands: 1000 pixels over 100 mm make 10000 per metre.
    // Pairing width with width would give 20000. A document size of zero gives 0.
    EXPECT_EQ(getPpmForImageSize(cv::Size_<float>(1000.0f, 500.0f), cv::Size_<float>(50.0f, 100.0f)), 10000);
    EXPECT_EQ(getPpmForImageSize(cv::Size_<float>(1000.0f, 500.0f), cv::Size_<float>(0.0f, 0.0f)), 0);

    // 10000 pixels per metre are 10 per millimetre, hence 856 x 540. The size stays fractional, as
    // the A4 check shows with 297 * 11.811 = 3507.867.
    EXPECT_EQ(getImageSizeForPpm(10000, dfID1), cv::Size_<float>(856.0f, 540.0f));
    EXPECT_EQ(getImageSizeForPpm(10000, dfUnknown), cv::Size_<float>(0.0f, 0.0f));
    cv::Size_<float> const a4 = getImageSizeForPpm(11811, dfA4);
    EXPECT_NEAR(a4.width, 3507.867, 0.01);
    EXPECT_NEAR(a4.height, 2480.31, 0.01);
    EXPECT_EQ(getImageSizeForPpm(2000, cv::Size_<float>(35.0f, 45.0f)), cv::Size_<float>(70.0f, 90.0f));
}

TEST(DocFormatInfo, A4Test) {
    struct Case {
        char const* name;
        tagSIZE size;
        int resolution;
        float tolerance;
        bool expected;
    };
    // Pixels become millimetres through the resolution, and either orientation is accepted. The
    // 300 dpi page read at 7874 pixels per metre would measure about 315 x 445 mm and fails. A
    // resolution of 0 gives no size at all and is answered with false.
    Case const cases[] = {
        {"lying at 10000", {2970, 2100}, 10000, 0.01f, true},
        {"standing at 10000", {2100, 2970}, 10000, 0.01f, true},
        {"no resolution", {2970, 2100}, 0, 0.01f, false},
        // ISO 216 A4 at 300 dpi: 210 x 297 mm is 2480 x 3508 pixels.
        {"300 dpi page", {2480, 3508}, 11811, 0.01f, true},
        {"300 dpi page lying", {3508, 2480}, 11811, 0.01f, true},
        {"300 dpi page read as 200 dpi", {2480, 3508}, 7874, 0.01f, false},
        {"ID-1 card at 300 dpi", {1011, 638}, 11811, 0.01f, false},
        // 1 percent of 297 mm is 2.97 mm: 300 mm is just outside, 299.9 inside.
        {"3 mm too long", {3000, 2100}, 10000, 0.01f, false},
        {"2.9 mm too long", {2999, 2100}, 10000, 0.01f, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isA4Size(c.size, c.resolution, c.tolerance), c.expected);
    }
}

TEST(DocFormatInfo, FormatsAsPlainNumbers) {
    // Formats travel as plain numbers in records and descriptions; the functions take them as they come.
    EXPECT_EQ(getDocFormatByMM(85.6f, 54.0f, 0.05f, 3), 0);
    // With nothing matching, the plain number given as default comes back, just as a named format
    // would.
    EXPECT_EQ(getDocFormatByMM(54.0f, 85.6f, 0.05f, 3), 3);
    EXPECT_EQ(dockWH(3), 0.0f);
    EXPECT_FLOAT_EQ(dockWH(5), 176.0f / 125.0f);
    EXPECT_FLOAT_EQ(common::docsize::kWH(5), 125.0f / 176.0f);
    EXPECT_EQ(common::docsize::resolution(0, 856, 540), 10000);
    EXPECT_EQ(getPpmForImageSize(cv::Size_<float>(1011.0f, 638.0f), 0), 11810);
    EXPECT_EQ(getImageSizeForPpm(10000, 0), cv::Size_<float>(856.0f, 540.0f));
}

TEST(DocSize, Table) {
    struct Case {
        CDocFormat format;
        float width;
        float height;
    };
    // Format 5 stands here, 125 x 176, but lies in docSizeMM, 176 x 125. The standing, similar and
    // photo formats have sizes in this table too.
    Case const cases[] = {
        {dfID1, 85.6f, 54.0f},          {dfID2, 105.0f, 74.0f},
        {dfID3, 125.0f, 88.0f},         {dfUnknown, 0.0f, 0.0f},
        {dfA4, 297.0f, 210.0f},         {dfID3Spread, 125.0f, 176.0f},
        {dfSize6, 92.5f, 65.5f},        {dfID1Standing, 54.0f, 85.6f},
        {dfID1Like, 85.6f, 54.0f},      {dfID1Standing2, 54.0f, 85.6f},
        {dfID2Like, 105.0f, 74.0f},     {dfID3Like, 125.0f, 88.0f},
        {dfDetectedCustom, 0.0f, 0.0f}, {dfPhoto, 35.0f, 45.0f},
        {dfCustom, 0.0f, 0.0f},         {static_cast<CDocFormat>(7), 0.0f, 0.0f},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.format));
        EXPECT_EQ(common::docsize::widthMM(c.format), c.width);
        EXPECT_EQ(common::docsize::heightMM(c.format), c.height);
        // The height is tested first because the expected ratio would otherwise divide by zero.
        // Formats without a size must give exactly 0.
        if (c.height > 0.0f) {
            EXPECT_FLOAT_EQ(common::docsize::kWH(c.format), c.width / c.height);
        } else {
            EXPECT_EQ(common::docsize::kWH(c.format), 0.0f);
        }
    }
}

TEST(DocSize, Resolution) {
    // A format without a size gives 0. For the others, width is set against width and height
    // against height and the two results are averaged, unlike getPpmForImageSize, which uses the
    // longer side only. An image turned by 90 degrees therefore gives a different value here.
    EXPECT_EQ(common::docsize::resolution(dfUnknown, 856, 540), 0);
    EXPECT_EQ(common::docsize::resolution(dfCustom, 856, 540), 0);
    EXPECT_EQ(common::docsize::resolution(dfID1, 856, 540), 10000);
    // The mean of 10000 across and 12000 down.
    EXPECT_EQ(common::docsize::resolution(dfID1, 856, 648), 11000);
    // A passport photo of 35 x 45 mm at 300 dpi.
    EXPECT_EQ(common::docsize::resolution(dfPhoto, 413, 531), 11800);
    // Format 5 stands here: 125 mm across.
    EXPECT_EQ(common::docsize::resolution(dfID3Spread, 1250, 1760), 10000);
}

}  // namespace
