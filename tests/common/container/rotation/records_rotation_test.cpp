// Turning result records: the point, rectangle, quadrangle and orientation formulas on a
// 100 x 200 page, the page images against ImageMagick and against the turned coordinates, a page
// holding one record of each rotatable type turned there and back, and scaling and shifting.
#include "common/container/rotation/records_rotation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/container/rotation/rotation_test_support.h"
#include "support/result_records.h"
#include "support/tools.h"

namespace {

using namespace common::container;
using paravon_test::resultRecord;
using rotation_test::PageImage;

// The sides differ on purpose of the formulas: a turn that subtracts from the wrong side gives a
// number that is off by 100 instead of passing by chance.
constexpr tagSIZE kPage{100, 200};

// Takes plain integers so that the tables can also hold values without a named code, such as 3, 16
// or -8.
eZAVO_Orientation code(int value) {
    return static_cast<eZAVO_Orientation>(value);
}

// Puts the four sides in one vector, in the order left, top, right, bottom, so that one
// expectation compares the whole rectangle and a failure prints all of it.
std::vector<int> valuesOf(const tagRECT& rect) {
    return {rect.left, rect.top, rect.right, rect.bottom};
}

// With W = 100 and H = 200, code 8 maps (x, y) to (H - y, x), code 4 to (y, W - x) and code 2 to
// (W - x, H - y). A rectangle also has its sides reassigned so that left stays below right: by
// code 8, {10, 20, 30, 60} becomes {200 - 60, 10, 200 - 20, 30} = {140, 10, 180, 30}.
TEST(RecordsRotation, RectanglesPointsAndFloatRectanglesOnAPage) {
    struct Case {
        int code;
        std::vector<int> rect;
        tagPOINT point;
    } const cases[] = {
        {8, {140, 10, 180, 30}, {180, 10}},
        {4, {20, 70, 60, 90}, {20, 90}},
        {2, {70, 140, 90, 180}, {90, 180}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        tagRECT rect{10, 20, 30, 60};
        RotateRect(&rect, code(c.code), kPage);
        EXPECT_EQ(valuesOf(rect), c.rect);

        tagPOINT point{10, 20};
        RotatePoint(&point, code(c.code), kPage);
        EXPECT_EQ(point.x, c.point.x);
        EXPECT_EQ(point.y, c.point.y);

        // The fractions are exact in binary, and they show that the float overload does not round.
        // By code 8, (10.5, 20.25) becomes (200 - 20.25, 10.5) = (179.75, 10.5), which is the
        // whole point (180, 10) moved by -0.25 and 0.5.
        _POINTFLOAT floatPoint{10.5f, 20.25f};
        RotatePoint(&floatPoint, code(c.code), kPage);
        tagPOINT whole{10, 20};
        RotatePoint(&whole, code(c.code), kPage);
        // The half and quarter travel with the axis they belong to.
        const float dx = c.code == 2 ? -0.5f : c.code == 4 ? 0.25f : -0.25f;
        // A fraction changes its sign where its coordinate is subtracted from a page side and
        // keeps it where the coordinate is only moved to the other axis.
        const float dy = c.code == 2 ? -0.25f : c.code == 4 ? -0.5f : 0.5f;
        EXPECT_FLOAT_EQ(floatPoint.x, static_cast<float>(whole.x) + dx);
        EXPECT_FLOAT_EQ(floatPoint.y, static_cast<float>(whole.y) + dy);

        // The float rectangle follows the same formulas as tagRECT, so the same expected row
        // serves for both. The casts lose nothing because all inputs are whole numbers.
        TSingleRect single{10, 20, 30, 60};
        RotateTSingleRect(&single, code(c.code), kPage);
        EXPECT_EQ((std::vector<int>{static_cast<int>(single.Left), static_cast<int>(single.Top),
                                    static_cast<int>(single.Right), static_cast<int>(single.Bottom)}),
                  c.rect);
    }
}

// An integer rectangle is skipped only when all four sides are zero. The float version has no such
// exception, so by code 8 its zeros become {200, 0, 200, 0}. Code that uses a zero rectangle as a
// mark for "none" can therefore rely on it after a turn only with tagRECT.
TEST(RecordsRotation, AZeroRectangleStandsForNoneButAFloatOneTurns) {
    for (int c : {2, 4, 8}) {
        SCOPED_TRACE(c);
        tagRECT none{0, 0, 0, 0};
        RotateRect(&none, code(c), kPage);
        EXPECT_EQ(valuesOf(none), (std::vector<int>{0, 0, 0, 0}));

        // One side other than zero is enough to make the rectangle count as real, even though this
        // one has no width and its top lies below its bottom.
        tagRECT thin{0, 5, 0, 0};
        RotateRect(&thin, code(c), kPage);
        EXPECT_NE(valuesOf(thin), (std::vector<int>{0, 5, 0, 0}));

        TSingleRect single{0, 0, 0, 0};
        RotateTSingleRect(&single, code(c), kPage);
        EXPECT_FALSE(single.Left == 0 && single.Top == 0 && single.Right == 0 && single.Bottom == 0);
    }
    // The sides are computed one by one and not sorted afterwards: left = 200 - 0, top = 0, right
    // = 200 - 5 and bottom = 0. An inverted rectangle therefore stays inverted, here with left 200
    // and right 195.
    tagRECT thin{0, 5, 0, 0};
    RotateRect(&thin, ZAVO_Orientation_90, kPage);
    EXPECT_EQ(valuesOf(thin), (std::vector<int>{200, 0, 195, 0}));
}

// Each helper needs both a code of 2, 4 or 8 and a page with two positive sides, otherwise its
// data stay as they were. The size is tested even where the formula would not use the bad side, as
// in code 8 with a width of 0, which needs only the height.
TEST(RecordsRotation, NoCoordinateTurnsWithoutAKnownCodeOrAPositivePage) {
    struct Case {
        int code;
        tagSIZE size;
    } const cases[] = {
        {1, kPage},    {0, kPage},    {3, kPage},       {16, kPage},    {-8, kPage},
        {8, {0, 200}}, {8, {100, 0}}, {2, {-100, 200}}, {4, {100, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " on " << c.size.cx << "x" << c.size.cy);
        tagRECT rect{10, 20, 30, 60};
        RotateRect(&rect, code(c.code), c.size);
        EXPECT_EQ(valuesOf(rect), (std::vector<int>{10, 20, 30, 60}));
        tagPOINT point{10, 20};
        RotatePoint(&point, code(c.code), c.size);
        EXPECT_EQ(point.x, 10);
        EXPECT_EQ(point.y, 20);
        _POINTFLOAT floatPoint{1.5f, 2.5f};
        RotatePoint(&floatPoint, code(c.code), c.size);
        EXPECT_EQ(floatPoint.x, 1.5f);
        EXPECT_EQ(floatPoint.y, 2.5f);
        TSingleRect single{1, 2, 3, 4};
        RotateTSingleRect(&single, code(c.code), c.size);
        EXPECT_EQ(single.Left, 1.0f);
        EXPECT_EQ(single.Bottom, 4.0f);
        int quad[4][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
        RotateTriQuad(quad, code(c.code), c.size);
        EXPECT_EQ(quad[0][0], 1);
        EXPECT_EQ(quad[3][1], 11);
        // The stored code needs no page side for its new value, yet it is held to the same size
        // test, so that it does not change while the coordinates beside it stay.
        eZAVO_Orientation stored = ZAVO_Orientation_90;
        RotateOrientation(&stored, code(c.code), c.size);
        EXPECT_EQ(stored, ZAVO_Orientation_90);
    }
    // Null records are skipped.
    RotateRect(nullptr, ZAVO_Orientation_90, kPage);
    // The cast picks the tagPOINT overload; a bare nullptr would fit the _POINTFLOAT one equally
    // well and would not compile.
    RotatePoint(static_cast<tagPOINT*>(nullptr), ZAVO_Orientation_90, kPage);
    RotateTriQuad(nullptr, ZAVO_Orientation_90, kPage);
    RotateOrientation(nullptr, ZAVO_Orientation_90, kPage);
    RotateResultContainer(nullptr, ZAVO_Orientation_90, kPage);
    RotateResultContainerPointersList(nullptr, ZAVO_Orientation_90, kPage);
}

// A half turn gives left = 100 - right and right = 100 - left. The second one, 100 + 2147483648,
// is beyond int32_t and wraps to -2147483548. In signed arithmetic that step would be undefined
// behaviour, so the expected value is built from unsigned operands and then converted.
TEST(RecordsRotation, ExtremeCoordinatesTurnWithoutOverflow) {
    tagRECT rect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
    RotateRect(&rect, ZAVO_Orientation_180, kPage);
    // 100 - INT32_MAX and 100 - INT32_MIN, kept modulo 2^32.
    EXPECT_EQ(rect.left, 100 - INT32_MAX);
    // The sum is taken in unsigned arithmetic, where wrapping is defined, and only the result is
    // turned into a signed number.
    EXPECT_EQ(rect.right, static_cast<int32_t>(100u + 0x80000000u));
}

// Each corner is a row of x, y and a third number that travels with it. After the turn the rows
// are put back in the order left-top, right-top, right-bottom, left-bottom, so the third number
// tells which old corner now stands in a place. By code 8 the first row is {140, 10, 4}: the old
// left-bottom corner has become the left-top one.
TEST(RecordsRotation, QuadrangleCornersKeepTheirRoles) {
    // Left-top, right-top, right-bottom, left-bottom of the rectangle {10, 20, 30, 60}.
    struct Case {
        int code;
        int expected[4][3];
    } const cases[] = {
        // Turned corners: (10,20)->(180,10) (30,20)->(180,30) (30,60)->(140,30) (10,60)->(140,10).
        {8, {{140, 10, 4}, {180, 10, 1}, {180, 30, 2}, {140, 30, 3}}},
        // (10,20)->(20,90) (30,20)->(20,70) (30,60)->(60,70) (10,60)->(60,90).
        {4, {{20, 70, 2}, {60, 70, 3}, {60, 90, 4}, {20, 90, 1}}},
        // (10,20)->(90,180) (30,20)->(70,180) (30,60)->(70,140) (10,60)->(90,140).
        {2, {{70, 140, 3}, {90, 140, 4}, {90, 180, 1}, {70, 180, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // The third numbers 1 to 4 mark the starting places, so a result with the right
        // coordinates but the wrong order of rows still fails.
        int quad[4][3] = {{10, 20, 1}, {30, 20, 2}, {30, 60, 3}, {10, 60, 4}};
        RotateTriQuad(quad, code(c.code), kPage);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(quad[k][0], c.expected[k][0]) << k;
            EXPECT_EQ(quad[k][1], c.expected[k][1]) << k;
            EXPECT_EQ(quad[k][2], c.expected[k][2]) << k;
        }
        // The first position is the top-left corner of the turned rectangle.
        tagRECT rect{10, 20, 30, 60};
        // The rectangle and the quadrangle describe the same area and are turned by separate
        // functions. Comparing rows 0 and 2 with the rectangle's corners keeps the two sets of
        // formulas in step.
        RotateRect(&rect, code(c.code), kPage);
        EXPECT_EQ(quad[0][0], rect.left);
        EXPECT_EQ(quad[0][1], rect.top);
        EXPECT_EQ(quad[2][0], rect.right);
        EXPECT_EQ(quad[2][1], rect.bottom);
    }
}

// The degrees of the stored code and of the turn add up modulo 360. Stored 4 turned by 4 is 270 +
// 270 = 540, which leaves 180, hence code 2; stored 8 turned by 4 is 360, hence code 1.
TEST(RecordsRotation, OrientationCodesCompose) {
    const int table[4][4] = {
        // stored, by 2, by 4, by 8
        {1, 2, 4, 8},
        {2, 1, 8, 4},
        {4, 8, 2, 1},
        {8, 4, 1, 2},
    };
    for (const auto& row : table) {
        for (int column = 1; column < 4; ++column) {
            const int turn = column == 1 ? 2 : column == 2 ? 4 : 8;
            SCOPED_TRACE(testing::Message() << row[0] << " by " << turn);
            eZAVO_Orientation stored = code(row[0]);
            RotateOrientation(&stored, code(turn), kPage);
            EXPECT_EQ(stored, row[column]);
        }
    }
    // A stored value that is not one of the four codes has no degrees to add to, so even a valid
    // turn on a valid page keeps it.
    for (int other : {0, 3, 16, -1}) {
        eZAVO_Orientation stored = code(other);
        RotateOrientation(&stored, ZAVO_Orientation_90, kPage);
        EXPECT_EQ(stored, other);
    }
}

// The page images turn as ImageMagick turns the displayed picture clockwise by the code's degrees.
TEST(RecordsRotation, PageImagesTurnClockwiseLikeImageMagick) {
    constexpr const char* kConvert = "/usr/bin/convert";
    // The check is an assertion, so a machine without the tool fails this test instead of passing
    // it without a comparison.
    ASSERT_TRUE(paravon_test::haveTool(kConvert));
    paravon_test::TempDir dir;
    struct Case {
        int code;
        const char* degrees;
    } const cases[] = {{8, "90"}, {2, "180"}, {4, "270"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        PageImage image(5, 3);  // odd width: rows are padded
        const std::vector<uint8_t> before = image.displayed();
        {
            // Binary PGM holds one byte per pixel, rows from the top down and without padding.
            // That is how the test uses displayed(), so its bytes can follow the header directly.
            std::string pgm = "P5\n5 3\n255\n";
            pgm.append(before.begin(), before.end());
            paravon_test::writeFile(dir.file("in.pgm"), std::vector<unsigned char>(pgm.begin(), pgm.end()));
        }
        ASSERT_TRUE(paravon_test::runTool(std::string(kConvert) + " " + dir.file("in.pgm") + " -rotate " +
                                          c.degrees + " " + dir.file("out.pgm"))
                        .ok);
        const std::string out = paravon_test::readFile(dir.file("out.pgm"));
        // A quarter turn of the 5 x 3 picture gives 3 x 5, and the header that the tool writes
        // must say so. The header is checked in full before it is cut off, because the pixels are
        // taken from everything behind it.
        const bool quarter = c.code != 2;
        const std::string header = quarter ? "P5\n3 5\n255\n" : "P5\n5 3\n255\n";
        ASSERT_EQ(out.substr(0, header.size()), header);
        const std::vector<uint8_t> expected(out.begin() + static_cast<long>(header.size()), out.end());

        // The picture is 5 x 3 while the page size passed is 100 x 200. The image turns by the
        // size in its own bitmap header, and the new width, height and biSizeImage are written
        // back to that header.
        TResultContainer container = resultRecord(1, image.raw());
        RotateResultContainer(&container, code(c.code), kPage);
        EXPECT_EQ(image.width(), quarter ? 3 : 5);
        EXPECT_EQ(image.height(), quarter ? 5 : 3);
        EXPECT_EQ(image.raw()->bmi->bmiHeader.biSizeImage,
                  static_cast<uint32_t>(PageImage::stride(image.width()) * image.height()));
        EXPECT_EQ(image.displayed(), expected);
    }
}

// Coordinates mark edges and turn with H - y, while a pixel covers the space up to the next edge
// and so lands at H - 1 - y. With rectangles that exclude right and bottom the two agree: by code
// 8 the rows 3 to 10 become the columns 26 to 19, and the turned rectangle runs from 30 - 11 = 19
// up to, but not including, 30 - 3 = 27.
TEST(RecordsRotation, ImagesAndCoordinatesTurnAlike) {
    // A marked rectangle of a 40 x 30 picture lands on the turned rectangle of the turned picture.
    const tagRECT marked{5, 3, 17, 11};
    for (int c : {2, 4, 8}) {
        SCOPED_TRACE(c);
        PageImage image(40, 30);
        for (int y = 0; y < 30; ++y) {
            for (int x = 0; x < 40; ++x) {
                const bool inside =
                    x >= marked.left && x < marked.right && y >= marked.top && y < marked.bottom;
                image.set(x, y, inside ? 255 : 0);
            }
        }
        const tagSIZE size{40, 30};
        RotateTRawImageContainer(image.raw(), code(c), size);
        tagRECT turned = marked;
        RotateRect(&turned, code(c), size);
        // Mismatches are counted over the whole picture and checked once, so that one wrong
        // formula gives one failure and not hundreds. Pixels outside the rectangle count too,
        // which also catches marks that land in a wrong place.
        int mismatches = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const bool inside =
                    x >= turned.left && x < turned.right && y >= turned.top && y < turned.bottom;
                mismatches += (image.at(x, y) == 255) != inside ? 1 : 0;
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
}

// The container function stops early for code 1 only. Any pointer to the pixels that was taken
// before a call with another code may be out of date afterwards, even when the picture looks the
// same.
TEST(RecordsRotation, OtherCodesGiveAnUnchangedCopyOfTheImage) {
    PageImage image(5, 3);
    const std::vector<uint8_t> before = image.displayed();
    const unsigned char* const buffer = image.raw()->bits;
    // Code 1 on a container does nothing at all.
    TResultContainer container = resultRecord(1, image.raw());
    RotateResultContainer(&container, ZAVO_Orientation_0, kPage);
    EXPECT_EQ(image.raw()->bits, buffer);
    // Code 0 reaches the image, which is replaced by a copy.
    RotateResultContainer(&container, code(0), kPage);
    EXPECT_NE(image.raw()->bits, buffer);
    EXPECT_EQ(image.width(), 5);
    EXPECT_EQ(image.displayed(), before);
}

// One record of each rotatable type on one page, with owners for everything they point to.
struct PageFixture {
    // The three images have different sizes, none of them square, so every quarter turn shows in
    // the width and height.
    PageImage page{7, 5};
    PageImage identImage{3, 2};
    PageImage identEtalon{4, 3};

    TSymbolResult symbols[2]{};
    TStringResultSDK line{};
    TDocVisualExtendedField textField{};
    TDocVisualExtendedInfo text{};

    TDocBarCodeField barcodeField{};
    TDocBarCodeInfo barcodes{};

    TDocGraphicField graphicField{};
    TDocGraphicsInfo graphics{};

    std::unique_ptr<TDocMRZTestQuality> mrzQuality = std::make_unique<TDocMRZTestQuality>();

    // These two areas are shared by the three area lists below. Records and lists hold pointers
    // into this object's own members, so a fixture must stay where it was built and must not be
    // copied.
    tagRECT areaRects[2]{};
    tagPOINT areaPoints[2][2]{};
    TPointArraySDK areaPointArrays[2]{};
    TAreaArray featureAreas{};
    TAreaArray identAreas{};
    TAreaArray qualityAreas{};
    TSecurityFeatureCheck feature{};
    TIdentResult ident{};
    tagRECT fiberRects[2]{};
    TFibersType fibers{};
    TOCRSecurityTextResult ocr{};
    TPhotoIdentResult photo{};
    void* featureElements[1]{};
    void* identElements[1]{};
    void* fiberElements[1]{};
    void* ocrElements[1]{};
    void* photoElements[1]{};
    // One check for each kind of element that carries rectangles. The list does not hold the
    // checks themselves but pointers to them, which is why checkPointers exists beside this array.
    TAuthenticityCheckResult checks[5]{};
    TAuthenticityCheckResult* checkPointers[5]{};
    TAuthenticityCheckList authenticity{};

    TImageQualityCheck quality{};
    TImageQualityCheck* qualityPointers[1]{};
    TImageQualityCheckList qualityList{};

    TTextSymbol textSymbols[2]{};
    TTextFieldValue textValue{};
    TTextField textResultField{};
    TTextResult textResult{};

    TImageFieldValue imageValue{};
    TImageField imageField{};
    TImagesResult images{};

    TBoundsResult bounds{};
    std::unique_ptr<TResultMRZDetector> detector = std::make_unique<TResultMRZDetector>();
    tagRECT rectangle{};
    ResultList face{};
    CRectCandidats faces{};

    std::vector<TResultContainer> records;

    PageFixture() {
        // A running number makes the rectangles and points differ from one another, so data
        // swapped between two fields are noticed. It starts at 3 because an integer rectangle of
        // zeros would not turn. The first rectangle is {3, 4, 10, 14} and the second {5, 6, 12,
        // 16}.
        int next = 3;
        auto rect = [&next]() {
            const tagRECT r{next, next + 1, next + 7, next + 11};
            next += 2;
            return r;
        };
        auto point = [&next]() {
            const tagPOINT p{next, next + 5};
            next += 3;
            return p;
        };

        symbols[0].SymbolRect = rect();
        symbols[1].SymbolRect = rect();
        line = {2, 0, symbols};
        textField.FieldRect = rect();
        textField.StringsCount = 1;
        textField.StringsResult = &line;
        text = {1, &textField};

        barcodeField.bcROI_DETECT = rect();
        barcodes = {1, &barcodeField};

        graphicField.FieldRect = rect();
        graphics = {1, &graphicField};

        mrzQuality->StrCount = 3;
        // All lines and all their symbols are filled, whatever StrCount says, because the turn
        // goes through the full arrays. The float error positions use halves and quarters, which
        // are exact in binary, so the way back restores them without a rounding difference.
        for (TStrEstimation& estimation : mrzQuality->Strings) {
            estimation.StringBorders = rect();
            estimation.ErrorPOSITION = {1.5f, 2.25f, 7.5f, 9.75f};
            estimation.SymbolsCount = 44;
            for (TSymbolEstimation& symbol : estimation.SymbolsEstimations) {
                symbol.SymbolBounds = rect();
            }
        }

        // Each area has a rectangle and a list of two points, tied together by the same index in
        // areaRects and areaPointArrays.
        for (int i = 0; i < 2; ++i) {
            areaRects[i] = rect();
            areaPoints[i][0] = point();
            areaPoints[i][1] = point();
            areaPointArrays[i] = {2, areaPoints[i]};
        }
        // The second area is also the whole of identAreas, and the first is also the whole of
        // qualityAreas. One pass over the page can therefore reach an area more than once. The
        // test for the way back still holds, since the second pass takes the same path and undoes
        // each turn with its exact inverse.
        featureAreas = {2, areaRects, areaPointArrays};
        identAreas = {1, &areaRects[1], &areaPointArrays[1]};
        qualityAreas = {1, &areaRects[0], &areaPointArrays[0]};

        feature.ElementRect = rect();
        feature.AreaList = &featureAreas;
        ident.Area = rect();
        ident.AreaList = &identAreas;
        // This copies the container struct, not the picture: the copy and its owner share one
        // bitmap header and, until the first turn, one pixel buffer. A turn replaces the buffer in
        // the copy only, which is why the destructor has to write the pointers back.
        ident.Image = *identImage.raw();
        ident.EtalonImage = *identEtalon.raw();
        fiberRects[0] = rect();
        fiberRects[1] = rect();
        fibers.RectCount = 2;
        fibers.RectArray = fiberRects;
        ocr.FieldRect = rect();
        ocr.EtalonFieldRect = rect();
        photo.Area = rect();
        featureElements[0] = &feature;
        identElements[0] = &ident;
        fiberElements[0] = &fibers;
        ocrElements[0] = &ocr;
        photoElements[0] = &photo;
        // The type decides as which struct the element pointers are read, so each type must match
        // the array next to it. The cast is needed because 0x80000000 does not fit a signed 32-bit
        // field without a conversion.
        checks[0] = {static_cast<int32_t>(0x80000000u), 0, 1, featureElements};
        checks[1] = {0x100000, 0, 1, identElements};
        checks[2] = {0x4000, 0, 1, fiberElements};
        checks[3] = {0x1000000, 0, 1, ocrElements};
        checks[4] = {256, 0, 1, photoElements};
        for (int i = 0; i < 5; ++i) {
            checkPointers[i] = &checks[i];
        }
        authenticity = {5, checkPointers};

        quality.areas = &qualityAreas;
        qualityPointers[0] = &quality;
        qualityList = {1, 0, qualityPointers};

        textSymbols[0].rect = rect();
        textSymbols[1].rect = rect();
        textValue.fieldRect = rect();
        textValue.originalSymbolsCount = 2;
        textValue.originalSymbols = textSymbols;
        textResultField.valueCount = 1;
        textResultField.valueList = &textValue;
        textResult.fieldCount = 1;
        textResult.fieldList = &textResultField;

        imageValue.fieldRect = rect();
        imageField.valueCount = 1;
        imageField.valueList = &imageValue;
        images.fieldCount = 1;
        images.fieldList = &imageField;

        bounds.LeftTop = point();
        bounds.RightTop = point();
        bounds.RightBottom = point();
        bounds.LeftBottom = point();
        bounds.Center = point();

        // Eight floats, x and y of four corners in turn. They are copied with memcpy because an
        // array member cannot be assigned.
        const float quad[8] = {10.5f, 20.25f, 60.5f, 20.25f, 60.5f, 40.75f, 10.5f, 40.75f};
        std::memcpy(detector->boundingQuadrangle, quad, sizeof quad);
        detector->MRZRowsNum = 2;
        // Only two rows of three symbols are filled, and both counts are set to match. Rows and
        // symbols past the counts are not turned, so the snapshot reads just these.
        for (int row = 0; row < 2; ++row) {
            detector->MRZRows[row].length = 3;
            for (int s = 0; s < 3; ++s) {
                for (int v = 0; v < 8; ++v) {
                    detector->MRZRows[row].symbols[s].boundingRect[v] = static_cast<float>(next + v) + 0.5f;
                }
                next += 2;
            }
        }

        rectangle = rect();
        face.FaceRect = rect();
        for (tagPOINT& landmark : face.Landmarks) {
            landmark = point();
        }
        face.FieldRect = rect();
        // The face starts at 0 degrees, so after one turn by 90 degrees the stored code must be 8.
        face.Orientation = ZAVO_Orientation_0;
        faces.Count = 1;
        faces.Res = &face;

        // The order matters to the test of the pointer list, which takes the rectangle at index 11
        // and the faces at index 12. New records belong at the end.
        records = {resultRecord(1, page.raw()),       resultRecord(3, &text),
                   resultRecord(5, &barcodes),        resultRecord(6, &graphics),
                   resultRecord(7, mrzQuality.get()), resultRecord(20, &authenticity),
                   resultRecord(30, &qualityList),    resultRecord(36, &textResult),
                   resultRecord(37, &images),         resultRecord(85, &bounds),
                   resultRecord(87, detector.get()),  resultRecord(88, &rectangle),
                   resultRecord(97, &faces)};
    }
    // The body runs before the members are destroyed, so the two image owners get the current
    // pixel pointers back in time. Without it they would still hold the pointers from before the
    // turns.
    ~PageFixture() {
        // The ident images were copied into the record; whichever buffers they hold now are theirs.
        identImage.raw()->bits = ident.Image.bits;
        identEtalon.raw()->bits = ident.EtalonImage.bits;
    }

    // Every number that a turn may change, by record.
    std::map<std::string, std::vector<double>> snapshot() const {
        // A key begins with the number of the record type, followed by the part of the record.
        // Values under one key are appended in a fixed order, so two snapshots can be compared
        // with plain equality. A double holds every 32-bit integer and every float exactly.
        std::map<std::string, std::vector<double>> values;
        auto add = [&values](const std::string& key, const tagRECT& r) {
            values[key].insert(values[key].end(),
                               {double(r.left), double(r.top), double(r.right), double(r.bottom)});
        };
        auto addPoint = [&values](const std::string& key, const tagPOINT& p) {
            values[key].insert(values[key].end(), {double(p.x), double(p.y)});
        };
        auto addFloats = [&values](const std::string& key, const float* f, int n) {
            values[key].insert(values[key].end(), f, f + n);
        };
        // The width and height come first, so a turned picture differs even if its bytes happen to
        // match. The bytes are taken over the full biSizeImage, row padding included, so a picture
        // that is turned back must also have the same padding.
        auto addImage = [&values](const std::string& key, const TRawImageContainer& image) {
            const tagBITMAPINFOHEADER& info = image.bmi->bmiHeader;
            values[key].insert(values[key].end(), {double(info.biWidth), double(info.biHeight)});
            values[key].insert(values[key].end(), image.bits, image.bits + info.biSizeImage);
        };
        addImage("1 image", *page.raw());
        add("3 field", textField.FieldRect);
        add("3 symbols", symbols[0].SymbolRect);
        add("3 symbols", symbols[1].SymbolRect);
        add("5 roi", barcodeField.bcROI_DETECT);
        add("6 field", graphicField.FieldRect);
        for (const TStrEstimation& estimation : mrzQuality->Strings) {
            add("7 borders", estimation.StringBorders);
            // Reads four floats beginning at Left, which needs the four sides to lie next to each
            // other in the struct.
            addFloats("7 error", &estimation.ErrorPOSITION.Left, 4);
            for (const TSymbolEstimation& symbol : estimation.SymbolsEstimations) {
                add("7 symbols", symbol.SymbolBounds);
            }
        }
        add("20 feature", feature.ElementRect);
        for (int i = 0; i < 2; ++i) {
            add("20 feature areas", areaRects[i]);
            addPoint("20 feature areas", areaPoints[i][0]);
            addPoint("20 feature areas", areaPoints[i][1]);
        }
        add("20 ident", ident.Area);
        addImage("20 ident image", ident.Image);
        addImage("20 ident etalon", ident.EtalonImage);
        add("20 fibers", fiberRects[0]);
        add("20 fibers", fiberRects[1]);
        add("20 ocr", ocr.FieldRect);
        add("20 ocr", ocr.EtalonFieldRect);
        add("20 photo", photo.Area);
        add("36 value", textValue.fieldRect);
        add("36 symbols", textSymbols[0].rect);
        add("36 symbols", textSymbols[1].rect);
        add("37 value", imageValue.fieldRect);
        addPoint("85 bounds", bounds.LeftTop);
        addPoint("85 bounds", bounds.RightTop);
        addPoint("85 bounds", bounds.RightBottom);
        addPoint("85 bounds", bounds.LeftBottom);
        addPoint("85 bounds", bounds.Center);
        addFloats("87 quadrangle", detector->boundingQuadrangle, 8);
        for (int row = 0; row < 2; ++row) {
            for (int s = 0; s < 3; ++s) {
                addFloats("87 symbols", detector->MRZRows[row].symbols[s].boundingRect, 8);
            }
        }
        add("88 rect", rectangle);
        add("97 face", face.FaceRect);
        for (const tagPOINT& landmark : face.Landmarks) {
            addPoint("97 landmarks", landmark);
        }
        values["97 orientation"].push_back(face.Orientation);
        // This rectangle lies in the same record as FaceRect but is left out of the turn. It has a
        // key of its own so that the test can demand the opposite result for it.
        add("97 field (stays)", face.FieldRect);
        return values;
    }
};

// After the first turn the page is 200 x 100, so the way back must be given the swapped size. By
// code 8, {10, 20, 30, 60} becomes {140, 10, 180, 30}; code 4 with a width of 200 then gives {10,
// 200 - 180, 30, 200 - 140}, the rectangle from the start.
TEST(RecordsRotation, AQuarterTurnAndBackRestoresEveryRecordOfAPage) {
    PageFixture fixture;
    const auto before = fixture.snapshot();
    TResultContainerList list = paravon_test::listOf(fixture.records);

    // The empty last argument means that no record type is left out.
    RotateRcl(list, ZAVO_Orientation_90, kPage, {});
    const auto turned = fixture.snapshot();
    for (const auto& [key, values] : before) {
        SCOPED_TRACE(key);
        // The corners in the bounds record keep both their places and their values on a quarter
        // turn. Every other key must change, so a record type that the turn forgets is found here
        // and not hidden by the comparison after the way back.
        const bool stays = key == "85 bounds" || key == "97 field (stays)";
        if (stays) {
            EXPECT_EQ(turned.at(key), values);
        } else {
            EXPECT_NE(turned.at(key), values);
        }
    }
    EXPECT_EQ(turned.at("97 orientation"), std::vector<double>{8});
    EXPECT_EQ(fixture.page.width(), 5);
    EXPECT_EQ(fixture.page.height(), 7);

    RotateRcl(list, ZAVO_Orientation_270, {kPage.cy, kPage.cx}, {});
    const auto restored = fixture.snapshot();
    for (const auto& [key, values] : before) {
        SCOPED_TRACE(key);
        EXPECT_EQ(restored.at(key), values);
    }
}

// The last argument of RotateRcl names the record types to leave alone, in any order. The other
// records of the same list are still turned.
TEST(RecordsRotation, ExcludedTypesAndNullPayloadsAreLeft) {
    PageFixture fixture;
    const auto before = fixture.snapshot();
    // A second record of type 88 without data must be passed over while the real one turns. It is
    // added before the list is built, so that the list includes it.
    fixture.records.push_back(resultRecord(88, nullptr));
    TResultContainerList list = paravon_test::listOf(fixture.records);
    RotateRcl(list, ZAVO_Orientation_180, kPage, {97, 3, 1});
    const auto after = fixture.snapshot();
    for (const std::string key :
         {"97 face", "97 landmarks", "97 orientation", "3 field", "3 symbols", "1 image"}) {
        EXPECT_EQ(after.at(key), before.at(key)) << key;
    }
    EXPECT_NE(after.at("88 rect"), before.at("88 rect"));
    EXPECT_NE(after.at("85 bounds"), before.at("85 bounds"));  // a half turn exchanges the corners
}

// The null entry in the middle is counted in the list's length and must not end the loop,
// otherwise the faces behind it would stay unturned. Records without a pointer in the list are not
// touched, as the text values show.
TEST(RecordsRotation, ThePointerListTurnsEachContainer) {
    PageFixture fixture;
    const auto before = fixture.snapshot();
    std::vector<TResultContainer*> pointers = {&fixture.records[11], nullptr, &fixture.records[12]};
    TResultContainerPointersList list{static_cast<uint32_t>(pointers.size()), pointers.data()};
    RotateResultContainerPointersList(&list, ZAVO_Orientation_90, kPage);
    const auto after = fixture.snapshot();
    EXPECT_NE(after.at("88 rect"), before.at("88 rect"));
    EXPECT_NE(after.at("97 face"), before.at("97 face"));  // turned when called directly
    EXPECT_EQ(after.at("36 value"), before.at("36 value"));
}

// The corners are not moved across the page. A half turn swaps LeftTop with RightBottom and
// RightTop with LeftBottom, with the numbers unchanged: LeftTop becomes (7, 8), where a turned
// coordinate on this page would be (93, 192). The center has no counterpart and stays.
TEST(RecordsRotation, BoundsOnlyExchangeCornerRolesOnAHalfTurn) {
    TBoundsResult bounds{};
    bounds.LeftTop = {1, 2};
    bounds.LeftBottom = {3, 4};
    bounds.RightTop = {5, 6};
    bounds.RightBottom = {7, 8};
    bounds.Center = {9, 10};
    for (int c : {4, 8, 1}) {
        TResultContainer container = resultRecord(85, &bounds);
        RotateResultContainer(&container, code(c), kPage);
        EXPECT_EQ(bounds.LeftTop.x, 1) << c;
        EXPECT_EQ(bounds.RightBottom.y, 8) << c;
    }
    // No size test for the exchange.
    TResultContainer container = resultRecord(85, &bounds);
    // A page of 0 x 0 would stop the coordinate formulas, but the swap uses no page side and still
    // takes place.
    RotateResultContainer(&container, ZAVO_Orientation_180, {0, 0});
    EXPECT_EQ(bounds.LeftTop.x, 7);
    EXPECT_EQ(bounds.LeftTop.y, 8);
    EXPECT_EQ(bounds.RightBottom.x, 1);
    EXPECT_EQ(bounds.LeftBottom.x, 5);
    EXPECT_EQ(bounds.RightTop.x, 3);
    EXPECT_EQ(bounds.Center.x, 9);
}

// The two parts of the record follow different rules. The area needs a page with positive sides
// and stays at {1, 2, 3, 4}, while both images take their size from their own headers, so 3 x 2
// becomes 2 x 3 and 4 x 1 becomes 1 x 4.
TEST(RecordsRotation, IdentImagesTurnEvenWithoutAPageSize) {
    PageImage image(3, 2);
    PageImage etalon(4, 1);
    TIdentResult ident{};
    ident.Area = {1, 2, 3, 4};
    ident.Image = *image.raw();
    ident.EtalonImage = *etalon.raw();
    RotateTIdentResult(&ident, ZAVO_Orientation_90, {0, 200});
    EXPECT_EQ(valuesOf(ident.Area), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(ident.Image.bmi->bmiHeader.biWidth, 2);
    EXPECT_EQ(ident.Image.bmi->bmiHeader.biHeight, 3);
    EXPECT_EQ(ident.EtalonImage.bmi->bmiHeader.biWidth, 1);
    EXPECT_EQ(ident.EtalonImage.bmi->bmiHeader.biHeight, 4);
    // The struct copies hold the new pixel buffers, so the pointers go back to the two owners
    // before those are destroyed.
    image.raw()->bits = ident.Image.bits;
    etalon.raw()->bits = ident.EtalonImage.bits;
}

// StrCount is 1 and SymbolsCount is 0, yet every line and the symbol at index 43 must turn.
// Neither count limits the loops, so unused entries are turned as well, except for integer
// rectangles that are still all zero.
TEST(RecordsRotation, EveryMrzQualityLineTurnsWhateverTheCount) {
    auto quality = std::make_unique<TDocMRZTestQuality>();
    quality->StrCount = 1;
    for (TStrEstimation& line : quality->Strings) {
        line.StringBorders = {10, 20, 30, 60};
        line.SymbolsCount = 0;
        line.SymbolsEstimations[43].SymbolBounds = {10, 20, 30, 60};
    }
    RotateTDocMRZTestQuality(quality.get(), ZAVO_Orientation_90, kPage);
    for (const TStrEstimation& line : quality->Strings) {
        EXPECT_EQ(valuesOf(line.StringBorders), (std::vector<int>{140, 10, 180, 30}));
        EXPECT_EQ(valuesOf(line.SymbolsEstimations[43].SymbolBounds), (std::vector<int>{140, 10, 180, 30}));
        EXPECT_EQ(valuesOf(line.SymbolsEstimations[0].SymbolBounds), (std::vector<int>{0, 0, 0, 0}));
        EXPECT_FLOAT_EQ(line.ErrorPOSITION.Left, 200.0f);  // a float rectangle of zeros turns
    }
}

// The counts may be larger than the arrays, and the loops must then stop at the end of the arrays.
// The symbol at index 87 shows that the limit is not too low: its first corner (10, 20) becomes
// (200 - 20, 10) = (180, 10).
TEST(RecordsRotation, DetectorCountsBeyondItsRowsAreCapped) {
    auto detector = std::make_unique<TResultMRZDetector>();
    detector->MRZRowsNum = 1000;
    for (SymbolRow& row : detector->MRZRows) {
        row.length = 100000;
        row.symbols[87].boundingRect[0] = 10;
        row.symbols[87].boundingRect[1] = 20;
    }
    RotateTResultMRZDetector(detector.get(), ZAVO_Orientation_90, kPage);
    for (const SymbolRow& row : detector->MRZRows) {
        EXPECT_FLOAT_EQ(row.symbols[87].boundingRect[0], 180.0f);
        EXPECT_FLOAT_EQ(row.symbols[87].boundingRect[1], 10.0f);
    }
    // Scaling goes through the same rows and symbols and needs the same limit. It doubles the
    // value left by the turn, from 180 to 360.
    ScaleTResultMRZDetector(detector.get(), 2.0f);
    EXPECT_FLOAT_EQ(detector->MRZRows[2].symbols[87].boundingRect[0], 360.0f);
}

// The element kind comes from authenticityElementOf, the function that also guides copying, so the
// turn and the copy must read an element as the same struct.
TEST(RecordsRotation, AuthenticityElementsTurnByTheirCopyKind) {
    // Types whose elements carry rectangles in the copy rules are all turned, unknown ones are not.
    struct Case {
        uint32_t type;
        bool turns;
    } const cases[] = {
        {0x80000000u, true}, {0x20000, true}, {0x100000, true}, {2, true},
        {64, true},          {0x4000, true},  {128, true},      {0x2000000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.type);
        // Every element kind begins with a 32-bit word; the rectangle sits where the kind keeps it.
        TSecurityFeatureCheck feature{};
        TIdentResult ident{};
        TFibersType fibers{};
        TOCRSecurityTextResult ocr{};
        TPhotoIdentResult photo{};
        tagRECT fiberRect{10, 20, 30, 60};
        // The same rectangle goes into each kind that holds it directly. The fibers keep theirs in
        // a separate array and get it through RectArray.
        feature.ElementRect = ident.Area = ocr.FieldRect = photo.Area = {10, 20, 30, 60};
        fibers.RectCount = 1;
        fibers.RectArray = &fiberRect;
        void* element = nullptr;
        tagRECT* rect = nullptr;
        switch (authenticityElementOf(static_cast<int32_t>(c.type))) {
            case AuthenticityElement::securityFeature:
                element = &feature;
                rect = &feature.ElementRect;
                break;
            case AuthenticityElement::ident:
                element = &ident;
                rect = &ident.Area;
                break;
            case AuthenticityElement::fibers:
                element = &fibers;
                rect = &fiberRect;
                break;
            case AuthenticityElement::ocrSecurityText:
                element = &ocr;
                rect = &ocr.FieldRect;
                break;
            case AuthenticityElement::photoIdent:
                element = &photo;
                rect = &photo.Area;
                break;
            // An opaque element has a layout that the rotation does not know. A security feature
            // stands in for it here, so that there is a rectangle which can be seen to stay
            // unchanged.
            case AuthenticityElement::opaque:
                element = &feature;
                rect = &feature.ElementRect;
                break;
        }
        // The second element is null and is counted in the check, so the loop has to skip it after
        // turning the first.
        void* elements[2] = {element, nullptr};
        TAuthenticityCheckResult check{static_cast<int32_t>(c.type), 0, 2, elements};
        RotateTAuthenticityCheckResult(&check, ZAVO_Orientation_90, kPage);
        const std::vector<int> expected =
            c.turns ? std::vector<int>{140, 10, 180, 30} : std::vector<int>{10, 20, 30, 60};
        EXPECT_EQ(valuesOf(*rect), expected);
    }
}

// Integer results are cut toward zero and not rounded: 101 * 0.5 = 50.5 gives 50, and -3 * 0.5 =
// -1.5 gives -1. Dpi and Angle do not depend on the scale and are kept.
TEST(RecordsRotation, BoundsAndDetectorScale) {
    TBoundsResult bounds{};
    bounds.Width = 101;
    bounds.Height = 51;
    bounds.Center = {11, 21};
    bounds.LeftTop = {3, 5};
    bounds.RightBottom = {-3, 7};
    bounds.Dpi = 300;
    bounds.Angle = 1.5f;
    ScaleTBoundsResult(&bounds, 0.5f);
    EXPECT_EQ(bounds.Width, 50);
    EXPECT_EQ(bounds.Height, 25);
    EXPECT_EQ(bounds.Center.x, 5);
    EXPECT_EQ(bounds.Center.y, 10);
    EXPECT_EQ(bounds.RightBottom.x, -1);  // toward zero
    EXPECT_EQ(bounds.Dpi, 300);
    EXPECT_EQ(bounds.Angle, 1.5f);
    // A factor within 1e-6 of 1 leaves the corners; the sizes are still multiplied.
    ScaleTBoundsResult(&bounds, 1.0000001f);
    EXPECT_EQ(bounds.Width, 50);
    EXPECT_EQ(bounds.Center.x, 5);

    TBoundsResult other{};
    other.Width = 10;
    other.Center = {4, 4};
    TResultContainer boundsRecord = resultRecord(85, &other);
    // Through the container, the record type decides what is scaled. Bounds and detector records
    // are; the plain rectangle of type 88 below is not, although it does turn.
    ScaleContainer(&boundsRecord, 3.0f);
    EXPECT_EQ(other.Width, 30);
    EXPECT_EQ(other.Center.y, 12);
    ScaleContainer(&boundsRecord, 1.0f);
    EXPECT_EQ(other.Width, 30);
    tagRECT rect{1, 2, 3, 4};
    TResultContainer rectRecord = resultRecord(88, &rect);
    ScaleContainer(&rectRecord, 3.0f);
    EXPECT_EQ(valuesOf(rect), (std::vector<int>{1, 2, 3, 4}));
    ScaleContainer(nullptr, 2.0f);

    auto detector = std::make_unique<TResultMRZDetector>();
    detector->boundingQuadrangle[7] = 2.5f;
    detector->MRZRowsNum = 1;
    detector->MRZRows[0].length = 1;
    detector->MRZRows[0].symbols[0].boundingRect[3] = 4.0f;
    // This symbol lies just past the row's length of 1. It gets the same value as the one before
    // it, so the two results show where the loop ends.
    detector->MRZRows[0].symbols[1].boundingRect[3] = 4.0f;
    TResultContainer detectorRecord = resultRecord(87, detector.get());
    ScaleContainer(&detectorRecord, 2.0f);
    EXPECT_FLOAT_EQ(detector->boundingQuadrangle[7], 5.0f);
    EXPECT_FLOAT_EQ(detector->MRZRows[0].symbols[0].boundingRect[3], 8.0f);
    EXPECT_FLOAT_EQ(detector->MRZRows[0].symbols[1].boundingRect[3], 4.0f);  // beyond length

    tagPOINT point{7, -7};
    // 7 * 1.5 = 10.5 is cut to 10 and -10.5 to -10. The fraction is lost, so scaling an integer
    // point by the inverse factor need not bring it back.
    ScalePoint(&point, 1.5f);
    EXPECT_EQ(point.x, 10);
    EXPECT_EQ(point.y, -10);
    ScalePoint(&point, 1.0f);
    EXPECT_EQ(point.x, 10);
    _POINTFLOAT floatPoint{1.5f, 3.0f};
    ScalePoint(&floatPoint, 2.0f);
    EXPECT_FLOAT_EQ(floatPoint.x, 3.0f);
    EXPECT_FLOAT_EQ(floatPoint.y, 6.0f);
}

// A shift adds dx to left and right and dy to top and bottom. Unlike a turn, it makes no exception
// for a rectangle of zeros, which moves to {-2, 0, -2, 0}; a caller that uses zeros for "none" has
// to test for that first.
TEST(RecordsRotation, Shifts) {
    struct Case {
        tagRECT rect;
        int dx;
        int dy;
        std::vector<int> expected;
    } const cases[] = {
        {{10, 20, 30, 60}, 5, -3, {15, 17, 35, 57}},
        {{0, 0, 3, 3}, 1, 1, {1, 1, 4, 4}},
        {{0, 0, 0, 0}, -2, 0, {-2, 0, -2, 0}},
    };
    for (const Case& c : cases) {
        tagRECT rect = c.rect;
        // The last argument has no effect on the result: 123 here and 0 for the float rectangle
        // both give a plain shift.
        ShiftRect(&rect, c.dx, c.dy, 123.0f);
        EXPECT_EQ(valuesOf(rect), c.expected);
    }
    TSingleRect single{0.5f, 1.0f, 2.5f, 4.0f};
    ShiftRect(&single, 1.25f, -1.0f, 0.0f);
    EXPECT_FLOAT_EQ(single.Left, 1.75f);
    EXPECT_FLOAT_EQ(single.Top, 0.0f);
    EXPECT_FLOAT_EQ(single.Right, 3.75f);
    EXPECT_FLOAT_EQ(single.Bottom, 3.0f);
    _POINTFLOAT point{1.0f, 2.0f};
    // Despite the name, the point is only moved, and the 9 passed last does not turn it: (1 + 0.5,
    // 2 - 0.5) = (1.5, 1.5).
    ShiftRotatePoint(&point, 0.5f, -0.5f, 9.0f);
    EXPECT_FLOAT_EQ(point.x, 1.5f);
    EXPECT_FLOAT_EQ(point.y, 1.5f);
    ShiftRect(static_cast<tagRECT*>(nullptr), 1, 1, 0);
    ShiftRotatePoint(nullptr, 1, 1, 0);
}

// These structs are turned through their own functions. For some of them only a part changes, and
// the expectations fix which part: both rectangles of the corrector turn, but its Quad does not.
TEST(RecordsRotation, SmallRecordsOfTheirOwn) {
    TFieldPosCorrectorResult corrector{};
    corrector.FieldRect = {10, 20, 30, 60};
    corrector.Side_status = {10, 20, 30, 60};
    corrector.Quad[0] = 10;
    RotateTFieldPosCorrectorResult(&corrector, ZAVO_Orientation_180, kPage);
    EXPECT_EQ(valuesOf(corrector.FieldRect), (std::vector<int>{70, 140, 90, 180}));
    EXPECT_EQ(valuesOf(corrector.Side_status), (std::vector<int>{70, 140, 90, 180}));
    EXPECT_EQ(corrector.Quad[0], 10);

    TIRVisibilityElement visibility{{10, 20, 30, 60}};
    RotateTIRVisibilityElement(&visibility, ZAVO_Orientation_270, kPage);
    EXPECT_EQ(valuesOf(visibility.ElementRect), (std::vector<int>{20, 70, 60, 90}));

    POSITIONDOCUMENT position{};
    position.corners[0] = {10, 20};
    RotatePOSITIONDOCUMENT(&position, ZAVO_Orientation_90, kPage);
    // The corners of this struct stay as they are; a turn by code 8 would have given x = 180.
    EXPECT_EQ(position.corners[0].x, 10.0f);

    PageImage frame(3, 2);
    TBoundsResult bounds{};
    bounds.LeftTop = {1, 1};
    // The notification points at the frame and the bounds, so the turn acts on the originals and
    // no pointer has to be handed back. The frame turns to 2 x 3, while the bounds keep their
    // corners, as on every quarter turn.
    TVideodetectionNotification notification{0, frame.raw(), &bounds};
    RotateTVideodetectionNotification(&notification, ZAVO_Orientation_90, kPage);
    EXPECT_EQ(frame.width(), 2);
    EXPECT_EQ(bounds.LeftTop.x, 1);

    PageImage first(3, 2);
    PageImage second(5, 1);
    // The list needs its containers side by side, so they are copied here. The bitmap headers stay
    // shared, which lets first and second report the new sizes, but the new pixel pointers exist
    // only in the copies.
    TRawImageContainer pair[2] = {*first.raw(), *second.raw()};
    TRawImageContainerList list{2, pair};
    RotateRawImageContainerList(&list, ZAVO_Orientation_270, kPage);
    EXPECT_EQ(first.width(), 2);
    EXPECT_EQ(second.height(), 5);
    // Returns the replaced buffers to their owners, as the pair array does not release them.
    first.raw()->bits = pair[0].bits;
    second.raw()->bits = pair[1].bits;
}

}  // namespace
