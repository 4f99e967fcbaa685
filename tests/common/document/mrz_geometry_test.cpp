// MRZ corner geometry. The position tests lay symbol boxes and a detector quadrangle on the MRZ of
// a document placed in the image by a known scale and shift (then a mild perspective), and expect
// the document corners and the resolution that this construction predicts.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/container/rcl_holder.h"
#include "common/document/mrz_geometry.h"
#include "mrz_fixture.h"
#include "support/result_records.h"

namespace {

using namespace MRZAnalyze;
using paravon_test::MrzFixture;
using paravon_test::MrzSymbol;

using Points = std::vector<cv::Point2f>;

void expectPoints(Points const& actual, Points const& expected, float tolerance) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(actual[i].x, expected[i].x, tolerance);
        EXPECT_NEAR(actual[i].y, expected[i].y, tolerance);
    }
}

TEST(MrzTemplate, PlainTemplates) {
    struct Case {
        int format;
        float width;
        float height;
        float left;
        float right;
        float lower;
        float upper;
    };
    // The left edges are (document width - MRZ width) / 2 in single precision.
    Case const cases[] = {
        {0, 85.6f, 54.0f, 3.9500008f, 81.649994f, 6.08f, 16.92f},
        {1, 105.0f, 74.0f, 5.8499985f, 99.15f, 8.37f, 16.78f},
        {2, 125.0f, 88.0f, 5.5f, 119.5f, 8.185f, 16.965f},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.format);
        Points mrz;
        Points doc{{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}};
        EXPECT_EQ(getIDParam(c.format, mrz, doc), 0);
        EXPECT_EQ(doc, (Points{{0, c.height}, {0, 0}, {c.width, 0}, {c.width, c.height}}));
        EXPECT_EQ(mrz,
                  (Points{{c.left, c.upper}, {c.left, c.lower}, {c.right, c.lower}, {c.right, c.upper}}));
    }
    EXPECT_EQ(3.9500008f, (85.6f - 77.7f) / 2.0f);
    EXPECT_NE(3.9500008f, 3.95f);
    EXPECT_EQ(5.8499985f, (105.0f - 93.3f) / 2.0f);

    for (int format : {3, 4, 5, 1000, -1}) {
        SCOPED_TRACE(format);
        Points mrz{{7, 7}};
        Points doc;
        getIDParam(format, mrz, doc);
        EXPECT_EQ(mrz, (Points{{7, 7}, {0, 0}, {0, 0}, {0, 0}}));
        EXPECT_EQ(doc, Points(4));
    }
}

TEST(MrzTemplate, LineMetricsTemplates) {
    struct Case {
        char const* name;
        int format;
        float symbolHeight;
        float lineGap;
        float centre;
        float height;
        float docWidth;
        float docHeight;
    };
    Case const cases[] = {
        // A single line has no gap: three lines of 2.54 mm, or two.
        {"ID-1 single line", 0, 30.0f, 0.0f, 11.5f, 7.62f, 85.6f, 54.0f},
        {"ID-2 single line", 1, 30.0f, 0.0f, 12.575f, 5.08f, 105.0f, 74.0f},
        {"ID-3 single line", 2, 30.0f, 0.0f, 12.575f, 5.08f, 125.0f, 88.0f},
        {"spread single line", 5, 30.0f, 0.0f, 12.575f, 5.08f, 125.0f, 176.0f},
        // Gaps as high as the symbols: each gap is a further 2.54 mm.
        {"ID-1 gaps of a line", 0, 30.0f, 30.0f, 11.5f, 12.7f, 85.6f, 54.0f},
        {"ID-3 gaps of half a line", 2, 30.0f, 15.0f, 12.575f, 6.35f, 125.0f, 88.0f},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Points mrz;
        Points doc;
        EXPECT_EQ(getIDParam(c.format, c.symbolHeight, c.lineGap, mrz, doc), 0);
        ASSERT_EQ(mrz.size(), 4u);
        EXPECT_NEAR(mrz[0].y - mrz[3].y, c.height, 1e-5);
        EXPECT_NEAR((mrz[0].y + mrz[3].y) / 2.0f, c.centre, 1e-5);
        EXPECT_EQ(mrz[0].y, mrz[1].y);
        EXPECT_EQ(mrz[2].y, mrz[3].y);
        EXPECT_EQ(mrz[0].x, mrz[3].x);
        EXPECT_EQ(mrz[1].x, mrz[2].x);
        EXPECT_EQ(doc, (Points{{0, c.docHeight}, {c.docWidth, c.docHeight}, {c.docWidth, 0}, {0, 0}}));
    }
}

TEST(MrzTemplate, OneLineID1AndDegenerateMetrics) {
    Points mrz;
    Points doc;
    getIDParam(1000, 30.0f, 12.0f, mrz, doc);
    EXPECT_EQ(
        mrz,
        (Points{{3.9500008f, 8.745f}, {81.649994f, 8.745f}, {81.649994f, 5.795f}, {3.9500008f, 5.795f}}));
    EXPECT_EQ(doc, (Points{{0, 54}, {85.6f, 54}, {85.6f, 0}, {0, 0}}));

    // Without a symbol height the metrics say nothing: the fixed band of the format.
    getIDParam(2, 0.0f, 0.0f, mrz, doc);
    EXPECT_EQ(mrz, (Points{{5.5f, 16.965f}, {119.5f, 16.965f}, {119.5f, 8.185f}, {5.5f, 8.185f}}));
    getIDParam(0, 0.0f, 5.0f, mrz, doc);
    EXPECT_EQ(mrz[0].y, 16.92f);
    EXPECT_EQ(mrz[3].y, 6.08f);

    Points sized{{9, 9}};
    getIDParam(4, 30.0f, 10.0f, sized, doc);
    EXPECT_EQ(sized, (Points{{9, 9}, {0, 0}, {0, 0}, {0, 0}}));
}

TEST(MrzTemplate, ShrunkRectangles) {
    Points area;
    getIDParam(0, 0.9f, area);
    float const m = 54.0f * (1.0f - 0.9f) / 2.0f;
    EXPECT_EQ(area, (Points{{m, 54.0f - m}, {m, m}, {85.6f - m, m}, {85.6f - m, 54.0f - m}}));
    Points oneLine;
    getIDParam(1000, 0.9f, oneLine);
    EXPECT_EQ(oneLine, area);
    getIDParam(2, 1.0f, area);
    EXPECT_EQ(area, (Points{{0, 88}, {0, 0}, {125, 0}, {125, 88}}));
    getIDParam(5, 0.5f, area);
    EXPECT_EQ(area, (Points{{0, 88}, {0, 0}, {125, 0}, {125, 88}}));
}

TEST(MrzGeometry, PerspectiveMappings) {
    Points from{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    Points to{{100, 50}, {120, 50}, {120, 70}, {100, 70}};
    Points points{{5, 5}, {0, 10}, {20, 0}};
    Points out;
    EXPECT_EQ(getRealPos(from, to, points, out), 0);
    expectPoints(out, Points{{110, 60}, {100, 70}, {140, 50}}, 1e-3f);

    // Points in the quadrangle's own frame: origin at corner 0, y towards corner 3.
    Points quad{{100, 50}, {140, 50}, {140, 70}, {100, 70}};
    Points framed{{0, 0}, {40, 0}, {40, 20}, {10, 5}};
    getRealMRZPos(quad, framed, out);
    expectPoints(out, Points{{100, 50}, {140, 50}, {140, 70}, {110, 55}}, 1e-3f);

    cv::Size size(200, 100);
    Points mirrored;
    HInv(size, framed, mirrored);
    EXPECT_EQ(mirrored, (Points{{0, 100}, {40, 100}, {40, 80}, {10, 95}}));

    // The area between two shrunk rectangles of an ID-2, mapped by a plain scale of 10.
    Points docMM{{0, 74}, {105, 74}, {105, 0}, {0, 0}};
    Points docPx{{0, 0}, {1050, 0}, {1050, 740}, {0, 740}};
    getBoundaryArea(docMM, docPx, 1, 0.8f, 0.9f, out);
    float const lower = 74.0f * (1.0f - 0.8f) / 2.0f;
    float const upper = 74.0f * (1.0f - 0.9f) / 2.0f;
    expectPoints(out,
                 Points{{upper * 10, upper * 10},
                        {lower * 10, 740 - lower * 10},
                        {1050 - lower * 10, 740 - lower * 10},
                        {1050 - upper * 10, upper * 10}},
                 1e-2f);
}

TEST(MrzGeometry, CorrectSymbolRect) {
    struct Case {
        char const* name;
        tagRECT rect;
        tagRECT expected;
    };
    Case const cases[] = {
        // 0.7 x 40 = 28 in double precision: 18 pixels are missing, 9 on each side.
        {"10 x 40", {100, 0, 110, 40}, {91, 0, 119, 40}},
        {"27 x 40", {100, 0, 127, 40}, {100, 0, 128, 40}},
        {"26 x 40", {100, 0, 126, 40}, {99, 0, 127, 40}},
        {"wide enough", {100, 0, 128, 40}, {100, 0, 128, 40}},
        {"no width", {100, 0, 100, 40}, {100, 0, 100, 40}},
        {"no height", {100, 5, 103, 5}, {100, 5, 103, 5}},
        {"upside down", {100, 40, 110, 0}, {91, 40, 119, 0}},
        {"odd difference", {0, 0, 10, 30}, {-5, 0, 15, 30}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        tagRECT rect = c.rect;
        correctSymbolRect(rect);
        EXPECT_EQ(rect.left, c.expected.left);
        EXPECT_EQ(rect.top, c.expected.top);
        EXPECT_EQ(rect.right, c.expected.right);
        EXPECT_EQ(rect.bottom, c.expected.bottom);
    }
}

MrzSymbol box(int left, int top, int width, int height, char code) {
    return {{left, top, left + width, top + height}, code};
}

TEST(MrzGeometry, LetterToDigitRatio) {
    MrzFixture fixture;
    // Letters 30 high next to digits 25 high: three mixed pairs of 1.2 each.
    fixture.setLines({{box(0, 0, 20, 30, 'A'), box(20, 5, 20, 25, '7'), box(40, 0, 20, 30, 'B'),
                       box(60, 5, 20, 25, '4'), box(80, 5, 20, 25, '4')}});
    float ratio = 0.0f;
    getKHLetterDigit(fixture.mrzField(), ratio, 0.95f);
    EXPECT_FLOAT_EQ(ratio, 1.2f);

    // One pair sums to 1.2, not above 2: the default stays.
    fixture.setLines({{box(0, 0, 20, 30, 'A'), box(20, 5, 20, 25, '7')}});
    getKHLetterDigit(fixture.mrzField(), ratio, 0.95f);
    EXPECT_EQ(ratio, 0.95f);

    // A digit without height is no measure.
    fixture.setLines({{box(0, 0, 20, 30, 'A'), box(20, 5, 20, 0, '7'), box(40, 0, 20, 30, 'B'),
                       box(60, 5, 20, 0, '4'), box(80, 0, 20, 30, 'C')}});
    getKHLetterDigit(fixture.mrzField(), ratio, 0.95f);
    EXPECT_EQ(ratio, 0.95f);
}

TEST(MrzGeometry, EdgeAverages) {
    MrzFixture fixture;
    // Narrow symbols (1, F, I) give no width sample; digit heights are scaled by the ratio.
    fixture.setLines({{box(0, 0, 10, 40, 'I'), box(10, 0, 20, 40, 'A'), box(30, 0, 22, 40, 'B')},
                      {box(0, 50, 18, 30, '5'), box(10, 50, 24, 40, 'C')}});
    float width = -1.0f;
    float height = -1.0f;
    float ratio = 2.0f;
    EXPECT_EQ(getWHParamLeft(fixture.mrzField(), width, height, ratio, 2), 0);
    // Column 0: I (40, no sample), 5 (30 x 2, width 18); column 1: A (40, width 20) - two samples.
    EXPECT_FLOAT_EQ(width, 19.0f);
    EXPECT_FLOAT_EQ(height, (40.0f + 60.0f + 40.0f) / 3.0f);

    // From the last column down to column 1: B, then A and C.
    EXPECT_EQ(getWHParamRight(fixture.mrzField(), width, height, ratio, 4), 0);
    EXPECT_FLOAT_EQ(width, (22.0f + 20.0f + 24.0f) / 3.0f);
    EXPECT_FLOAT_EQ(height, 40.0f);

    fixture.setLines({});
    EXPECT_EQ(getWHParamLeft(fixture.mrzField(), width, height, ratio, 4), 1);
    EXPECT_EQ(width, 0.0f);
    EXPECT_EQ(height, 0.0f);
    // Lines without symbols count as no lines.
    fixture.setLines({{}, {}});
    EXPECT_EQ(getWHParamRight(fixture.mrzField(), width, height, ratio, 4), 1);
}

TEST(MrzGeometry, LineMetrics) {
    MrzFixture fixture;
    fixture.setLines({{box(0, 100, 20, 30, 'A'), box(20, 100, 20, 30, 'B')},
                      {box(0, 150, 20, 30, 'C'), box(20, 152, 20, 32, 'D'), box(40, 150, 20, 30, 'E')}});
    float symbolHeight = -1.0f;
    float lineGap = -1.0f;
    EXPECT_EQ(getRealMRZLineH(fixture.info(), symbolHeight, lineGap), 0);
    EXPECT_FLOAT_EQ(symbolHeight, (30.0f * 4 + 32.0f) / 5.0f);
    // Column 0: 150 - 130, column 1: 152 - 130.
    EXPECT_FLOAT_EQ(lineGap, 21.0f);

    fixture.setLines({{box(0, 100, 20, 30, 'A'), box(20, 100, 20, 30, 'B')}});
    getRealMRZLineH(fixture.info(), symbolHeight, lineGap);
    EXPECT_FLOAT_EQ(symbolHeight, 30.0f);
    EXPECT_EQ(lineGap, 0.0f);

    fixture.setMrzFieldType(52);
    getRealMRZLineH(fixture.info(), symbolHeight, lineGap);
    EXPECT_EQ(symbolHeight, 0.0f);
    // The MRZ-lines field is found by the low 16 bits of its type word.
    fixture.setMrzFieldType(51 | (1033 << 16));
    getRealMRZLineH(fixture.info(), symbolHeight, lineGap);
    EXPECT_FLOAT_EQ(symbolHeight, 30.0f);
}

// Places a document in the image: millimetres from its bottom-left corner, y up, to pixels,
// y down, by scale and shift, then through an optional perspective.
struct Placement {
    double scale = 11.811;  // 300 dpi in pixels per millimetre
    double x0 = 120.0;
    double y0 = 90.0;
    double docHeight = 88.0;
    double p20 = 0.0;
    double p21 = 0.0;

    cv::Point2f operator()(double xMM, double yMM) const {
        double const x = x0 + scale * xMM;
        double const y = y0 + scale * (docHeight - yMM);
        double const w = p20 * x + p21 * y + 1.0;
        return {static_cast<float>(x / w), static_cast<float>(y / w)};
    }
};

// Symbol boxes of an MRZ of `lines` lines of `count` cells from `left` to `right` mm, 30 pixels
// high with 18-pixel gaps, each box 31 pixels wide at its cell's mapped top-left corner. Whole
// pixels cannot follow a perspective: the later lines keep the 48-pixel pitch below the first
// line's boxes, as the symbol heights and gaps of a printed MRZ keep their ratio. The band's
// centre is `centre` mm; returns the band's bottom and top in mm.
std::pair<double, double> layMrz(MrzFixture& fixture, Placement const& place, int lines, int count,
                                 double left, double right, double centre, char code = 'A') {
    double const symbolMM = 30.0 / place.scale;
    double const gapMM = 18.0 / place.scale;
    double const bandMM = lines * symbolMM + (lines - 1) * gapMM;
    double const bottom = centre - bandMM / 2.0;
    double const top = bottom + bandMM;
    double const cell = (right - left) / count;
    std::vector<std::vector<MrzSymbol>> rows;
    for (int i = 0; i < lines; ++i) {
        std::vector<MrzSymbol> row;
        for (int j = 0; j < count; ++j) {
            cv::Point2f const corner = place(left + j * cell, top);
            row.push_back(box(static_cast<int>(std::lround(corner.x)),
                              static_cast<int>(std::lround(corner.y)) + 48 * i, 31, 30, code));
        }
        rows.push_back(row);
    }
    fixture.setLines(rows);
    return {bottom, top};
}

void setDetected(MrzFixture& fixture, unsigned format, int rows, Points const& quad) {
    std::vector<float> values;
    for (cv::Point2f const& point : quad) {
        values.push_back(point.x);
        values.push_back(point.y);
    }
    fixture.setDetector(format, rows, values);
}

TEST(MrzDocumentPosition, ID3UnderScaleAndShift) {
    for (Placement const place : {Placement{}, Placement{11.811, 120.0, 90.0, 88.0, 4e-6, 3e-6}}) {
        SCOPED_TRACE(place.p20 == 0.0 ? "scale and shift" : "mild perspective");
        MrzFixture fixture;
        auto const [bottom, top] = layMrz(fixture, place, 2, 44, 5.5, 119.5, 12.575);
        Points const mrzCorners{place(5.5, top), place(119.5, top), place(119.5, bottom), place(5.5, bottom)};
        setDetected(fixture, 2, 2, mrzCorners);

        TResultContainerList list = fixture.list();
        Points mrzTemplate;
        Points mrzInImage;
        std::vector<MrzCornerResult> results{MrzCornerResult{}, MrzCornerResult{}, MrzCornerResult{}};
        int resolution = 0;
        ASSERT_EQ(getRealDocPos(list, mrzTemplate, mrzInImage, results, resolution), 0);
        expectPoints(mrzInImage, mrzCorners, 0.01f);
        EXPECT_NEAR(mrzTemplate[0].y - mrzTemplate[3].y, top - bottom, 1e-4);
        ASSERT_EQ(results.size(), 2u);
        EXPECT_EQ(results[0].format, 2);
        expectPoints(results[0].corners, Points{place(0, 88), place(125, 88), place(125, 0), place(0, 0)},
                     1.0f);
        EXPECT_EQ(results[1].format, 5);
        expectPoints(results[1].corners, Points{place(0, 176), place(125, 176), place(125, 0), place(0, 0)},
                     1.0f);
        double const expectedResolution = cv::norm(mrzCorners[1] - mrzCorners[0]) * 1000.0 / 114.0;
        EXPECT_NEAR(resolution, expectedResolution, 1.0);
        if (place.p20 == 0.0) {
            EXPECT_NEAR(resolution, 11811, 1);
        }
        // The MRZ width runs between the midpoints of the short sides.
        double const midpointWidth =
            cv::norm((mrzCorners[1] + mrzCorners[2]) * 0.5f - (mrzCorners[0] + mrzCorners[3]) * 0.5f);
        EXPECT_NEAR(resolutionFromMrzWidth(list, 0.0f), midpointWidth * 1000.0 / 114.0, 1.0);

        // The short overloads agree.
        std::vector<MrzCornerResult> again;
        int againResolution = 0;
        EXPECT_EQ(getRealDocPos(list, again, againResolution), 0);
        EXPECT_EQ(againResolution, resolution);
        ASSERT_EQ(again.size(), 2u);
        EXPECT_EQ(again[0].corners, results[0].corners);
    }
}

TEST(MrzDocumentPosition, ID2AndOneLineID1) {
    Placement place;
    place.docHeight = 74.0;
    MrzFixture id2;
    auto const [bottom, top] = layMrz(id2, place, 2, 36, 5.8499985, 99.15, 12.575);
    setDetected(id2, 1, 2, {place(5.85, top), place(99.15, top), place(99.15, bottom), place(5.85, bottom)});
    TResultContainerList list = id2.list();
    std::vector<MrzCornerResult> results;
    int resolution = 0;
    ASSERT_EQ(getRealDocPos(list, results, resolution), 0);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].format, 1);
    expectPoints(results[0].corners, Points{place(0, 74), place(105, 74), place(105, 0), place(0, 0)}, 1.0f);
    EXPECT_NEAR(resolution, 11811, 1);

    // A one-line ID-1 MRZ uses the fixed band and still reports format 0.
    place.docHeight = 54.0;
    MrzFixture oneLine;
    layMrz(oneLine, place, 1, 30, 3.95, 81.65, (5.795 + 8.745) / 2.0);
    setDetected(oneLine, 0, 1,
                {place(3.95, 8.745), place(81.65, 8.745), place(81.65, 5.795), place(3.95, 5.795)});
    TResultContainerList oneLineList = oneLine.list();
    Points mrzTemplate;
    Points mrzInImage;
    ASSERT_EQ(getRealDocPos(oneLineList, mrzTemplate, mrzInImage, results, resolution), 0);
    EXPECT_EQ(mrzTemplate[0].y, 8.745f);
    EXPECT_EQ(mrzTemplate[3].y, 5.795f);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].format, 0);
    expectPoints(results[0].corners, Points{place(0, 54), place(85.6, 54), place(85.6, 0), place(0, 0)},
                 1.0f);
}

TEST(MrzDocumentPosition, TruePitchShowsTheWidthBias) {
    // At the true 2.54 mm pitch 44 characters cover 111.76 mm, less than the 114 mm that the
    // template spans: the resolution comes out low by that share.
    Placement place;
    MrzFixture fixture;
    double const covered = 44 * 2.54;
    double const left = 62.5 - covered / 2.0;
    double const right = 62.5 + covered / 2.0;
    auto const [bottom, top] = layMrz(fixture, place, 2, 44, left, right, 12.575);
    setDetected(fixture, 2, 2,
                {place(left, top), place(right, top), place(right, bottom), place(left, bottom)});
    TResultContainerList list = fixture.list();
    std::vector<MrzCornerResult> results;
    int resolution = 0;
    ASSERT_EQ(getRealDocPos(list, results, resolution), 0);
    EXPECT_NEAR(resolution, 11811.0 * covered / 114.0, 1.0);
    EXPECT_LT(resolution, 11600);
}

TEST(MrzDocumentPosition, HalfTurnGivesTheSameCorners) {
    Placement place;
    MrzFixture upright;
    auto const [bottom, top] = layMrz(upright, place, 2, 44, 5.5, 119.5, 12.575);
    Points const corners{place(5.5, top), place(119.5, top), place(119.5, bottom), place(5.5, bottom)};
    setDetected(upright, 2, 2, corners);

    // The same page turned by 180 degrees within a 1700 x 1300 image: symbols keep their reading
    // order, so the first symbol now lies right of the last.
    int const imageWidth = 1700;
    int const imageHeight = 1300;
    auto const turn = [&](cv::Point2f p) { return cv::Point2f(imageWidth - p.x, imageHeight - p.y); };
    std::vector<std::vector<MrzSymbol>> turnedLines;
    TDocVisualExtendedField const& field = upright.mrzField();
    for (int i = 0; i < field.StringsCount; ++i) {
        std::vector<MrzSymbol> line;
        for (uint32_t j = 0; j < field.StringsResult[i].SymbolsCount; ++j) {
            tagRECT const r = field.StringsResult[i].StringResult[j].SymbolRect;
            line.push_back(
                {{imageWidth - r.right, imageHeight - r.bottom, imageWidth - r.left, imageHeight - r.top},
                 'A'});
        }
        turnedLines.push_back(line);
    }
    MrzFixture turned;
    turned.setLines(turnedLines);
    setDetected(turned, 2, 2, {turn(corners[2]), turn(corners[3]), turn(corners[0]), turn(corners[1])});

    Points uprightBase;
    Points turnedBase;
    getMRZPosHorBase(upright.info(), uprightBase);
    getMRZPosHorBase(turned.info(), turnedBase);
    ASSERT_EQ(uprightBase.size(), 4u);
    EXPECT_EQ(turnedBase, (Points{turn(uprightBase[2]), turn(uprightBase[3]), turn(uprightBase[0]),
                                  turn(uprightBase[1])}));
    Points uprightRefined;
    Points turnedRefined;
    getRealMRZPosHor(upright.info(), uprightRefined);
    getRealMRZPosHor(turned.info(), turnedRefined);
    expectPoints(turnedRefined,
                 Points{turn(uprightRefined[2]), turn(uprightRefined[3]), turn(uprightRefined[0]),
                        turn(uprightRefined[1])},
                 1e-3f);

    float uprightHeight = 0.0f;
    float uprightGap = 0.0f;
    float turnedHeight = 0.0f;
    float turnedGap = 0.0f;
    getRealMRZLineH(upright.info(), uprightHeight, uprightGap);
    getRealMRZLineH(turned.info(), turnedHeight, turnedGap);
    EXPECT_EQ(turnedHeight, uprightHeight);
    EXPECT_EQ(turnedGap, uprightGap);
    EXPECT_EQ(uprightGap, 18.0f);

    TResultContainerList uprightList = upright.list();
    TResultContainerList turnedList = turned.list();
    Points mrzTemplate;
    Points uprightMrz;
    Points turnedMrz;
    std::vector<MrzCornerResult> results;
    int uprightResolution = 0;
    int turnedResolution = 0;
    ASSERT_EQ(getRealDocPos(uprightList, mrzTemplate, uprightMrz, results, uprightResolution), 0);
    ASSERT_EQ(getRealDocPos(turnedList, mrzTemplate, turnedMrz, results, turnedResolution), 0);
    expectPoints(turnedMrz,
                 Points{turn(uprightMrz[2]), turn(uprightMrz[3]), turn(uprightMrz[0]), turn(uprightMrz[1])},
                 0.01f);
    EXPECT_NEAR(turnedResolution, uprightResolution, 1);
}

TEST(MrzDocumentPosition, MissingInputsAnswerThree) {
    Placement place;
    MrzFixture fixture;
    auto const [bottom, top] = layMrz(fixture, place, 2, 44, 5.5, 119.5, 12.575);
    setDetected(fixture, 2, 2,
                {place(5.5, top), place(119.5, top), place(119.5, bottom), place(5.5, bottom)});
    Points const untouched{{1, 2}};
    struct Case {
        char const* name;
        bool detector;
        bool text;
        int fieldType;
        unsigned format;
        bool emptyLines;
        int expectedResolution;
    };
    Case const cases[] = {
        {"no detector", false, true, 51, 2, false, 42},
        {"no text", true, false, 51, 2, false, 42},
        {"no MRZ-lines field", true, true, 52, 2, false, 0},
        {"format without a template", true, true, 51, 3, false, 0},
        {"A4 has no template", true, true, 51, 4, false, 0},
        {"lines without symbols", true, true, 51, 2, true, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.emptyLines) {
            fixture.setLines({{}, {}});
        }
        fixture.setMrzFieldType(c.fieldType);
        fixture.detector().MRZFormat = c.format;
        TResultContainerList list = fixture.list(c.detector, c.text);
        Points mrzTemplate = untouched;
        Points mrzInImage = untouched;
        std::vector<MrzCornerResult> results(3);
        int resolution = 42;
        EXPECT_EQ(getRealDocPos(list, mrzTemplate, mrzInImage, results, resolution), 3);
        EXPECT_EQ(mrzTemplate, untouched);
        EXPECT_EQ(mrzInImage, untouched);
        EXPECT_EQ(results.size(), 3u);
        EXPECT_EQ(resolution, c.expectedResolution);
    }
}

TEST(MrzSize, WidthHeightAndResolution) {
    MrzFixture fixture;
    // A slightly tilted quadrangle: the width runs between the midpoints of the short sides.
    fixture.setDetector(1, 2, {100, 200, 1202, 210, 1202, 270, 100, 260});
    TResultContainerList list = fixture.list();
    double const width = std::hypot(1102.0, 10.0);
    EXPECT_NEAR(mrzWidthInPixel(list), width, 1e-3);
    EXPECT_FLOAT_EQ(mrzHeightInPixel(list), 60.0f);
    // Width 0 takes the format's MRZ width: 93.3 mm for ID-2.
    EXPECT_EQ(resolutionFromMrzWidth(list, 0.0f),
              static_cast<unsigned>(static_cast<float>(width) / 93.3f * 1000.0f));
    EXPECT_EQ(resolutionFromMrzWidth(list, 100.0f),
              static_cast<unsigned>(static_cast<float>(width) / 100.0f * 1000.0f));
    EXPECT_EQ(resolutionFromMrzWidth(list, std::numeric_limits<float>::quiet_NaN()), 0u);
    // 60 pixels over 5.08 mm.
    EXPECT_EQ(resolutionFromMrzHeight(list, 5.08f), 11811u);
    EXPECT_EQ(resolutionFromMrzHeight(list, 0.0f), 0u);

    fixture.detector().MRZFormat = 7;
    EXPECT_EQ(resolutionFromMrzWidth(list, 0.0f), 0u);
    fixture.detector().MRZFormat = 2;
    EXPECT_EQ(resolutionFromMrzWidth(list, 0.0f),
              static_cast<unsigned>(static_cast<float>(width) / 114.0f * 1000.0f));

    TResultContainerList withoutDetector = fixture.list(false);
    EXPECT_EQ(mrzWidthInPixel(withoutDetector), 0.0f);
    EXPECT_EQ(mrzHeightInPixel(withoutDetector), 0.0f);
    EXPECT_EQ(resolutionFromMrzWidth(withoutDetector, 77.7f), 0u);
    EXPECT_EQ(resolutionFromMrzHeight(withoutDetector, 5.08f), 0u);

    EXPECT_EQ(getMrzWidthMM(dfID1), 77.7f);
    EXPECT_EQ(getMrzWidthMM(dfID2), 93.3f);
    EXPECT_EQ(getMrzWidthMM(dfID3), 114.0f);
    EXPECT_EQ(getMrzWidthMM(dfID3Spread), 0.0f);
}

TEST(MrzSize, CentreAndDetectorQuadrangle) {
    MrzFixture fixture;
    fixture.setDetector(0, 3, {10.5f, 20.0f, 101.0f, 20.0f, 101.0f, 51.0f, 10.5f, 50.0f});
    common::container::RclHolder holder(fixture.list(), true);
    // Means 55.75 and 35.25, truncated.
    EXPECT_EQ(rclhelp::mrz::getMrzCenter(holder), cv::Point(55, 35));
    EXPECT_EQ(rclhelp::mrz::getMrzCenter(common::container::RclHolder()), cv::Point(0, 0));
    std::vector<TResultContainer> nullDetector{paravon_test::resultRecord(87, nullptr)};
    EXPECT_EQ(
        rclhelp::mrz::getMrzCenter(common::container::RclHolder(paravon_test::listOf(nullDetector), true)),
        cv::Point(0, 0));

    Points quad{{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}};
    EXPECT_EQ(getMRZPos(fixture.detector(), quad), 0);
    EXPECT_EQ(quad, (Points{{10.5f, 20}, {101, 20}, {101, 51}, {10.5f, 50}}));
}

TEST(MrzGeometry, QuadranglesFromSymbols) {
    MrzFixture fixture;
    Points untouched{{3, 3}};
    Points quad = untouched;
    fixture.setMrzFieldType(52);
    getMRZPosHorBase(fixture.info(), quad);
    EXPECT_EQ(quad, untouched);
    getRealMRZPosHor(fixture.info(), quad);
    EXPECT_EQ(quad, untouched);
    EXPECT_TRUE(getRealMRZPos(&fixture.detector(), &fixture.info()).empty());
    EXPECT_TRUE(getRealMRZPos(nullptr, &fixture.info()).empty());

    // One line: of its first and last symbols, the one further left starts the quadrangle.
    fixture.setLines({{box(300, 12, 20, 30, 'A'), box(100, 10, 20, 30, '<'), box(200, 11, 20, 30, 'B')}});
    getMRZPosHorBase(fixture.info(), quad);
    EXPECT_EQ(quad, (Points{{200, 11}, {320, 12}, {320, 42}, {200, 41}}));
    // No letter/digit pairs: half an average width beyond the outer centres, one average height
    // above the bottoms.
    getRealMRZPosHor(fixture.info(), quad);
    EXPECT_EQ(quad, (Points{{200, 11}, {320, 12}, {320, 42}, {200, 41}}));

    // Digits next to letters scale the heights used for the tops.
    fixture.setLines({{box(100, 10, 20, 30, 'A'), box(120, 15, 20, 25, '1'), box(140, 10, 20, 30, 'B'),
                       box(160, 15, 20, 25, '2'), box(180, 10, 20, 30, 'C')}});
    getRealMRZPosHor(fixture.info(), quad);
    // Ratio 1.2 from four pairs; the left walk sees A, 1 (25 x 1.2), B, 2 (25 x 1.2): width from A,
    // B and 2 (1 is narrow) before its four samples run out.
    EXPECT_FLOAT_EQ(quad[0].x, 110.0f - 10.0f);
    EXPECT_FLOAT_EQ(quad[0].y, 40.0f - 30.0f);
    EXPECT_FLOAT_EQ(quad[1].x, 190.0f + 10.0f);
}

}  // namespace
