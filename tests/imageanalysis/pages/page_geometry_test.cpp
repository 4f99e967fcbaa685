// White frames, test distortions, the bright-peak check and the test-object grid, on pages that
// ImageMagick draws (spliced white margins, a grid of 1 cm squares at 300 dpi with one left out)
// and on synthetic pages whose expected results follow from the amounts by hand.
#include "imageanalysis/pages/page_geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <json/reader.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "imageanalysis/pages/page_holder.h"
#include "support/tools.h"

namespace {

using common::container::RclHolder;
using paravon_test::addPage;
using paravon_test::pageOf;
using paravon_test::rawOf;
using paravon_test::sameBytes;

// Checks page-geometry functions against results worked out beside each call instead of stored
// reference images. The ImageMagick fixture draws real pages through a shell command, reads them
// back with OpenCV and skips its tests when the tool is absent; the remaining tests build their
// matrices in memory and run without it. Distortion tests pair a source from gradient with an
// expectation from bordered, which cuts, pads and rescales by amounts written out in pixels.
// Holder tests put pages in with addPage and read them back with pageOf after the call. Where a
// refusal must leave the output alone, the output is preset to a marker value first.
constexpr char imageMagick[] = "/usr/bin/convert";

// A 1000 x 1000 page: ImageMagick's rose scaled into the middle, white margins spliced on.
cv::Mat splicedPage(paravon_test::TempDir const& dir, int left, int top, int right, int bottom) {
    // Each call writes the same file name, so a later page replaces the earlier one on disk; the
    // matrices already read keep their own pixels.
    const std::string file = dir.file("page.png");
    // The rose is scaled to what the margins leave, with "!" dropping its aspect ratio, so the
    // spliced result is 1000 x 1000 again: margins of 5 and 7 give a rose 988 wide. The quotes
    // keep the shell away from "!" and from the file name. Colour type 2 stores plain RGB.
    const std::string command =
        std::string(imageMagick) + " rose: -resize '" + std::to_string(1000 - left - right) + "x" +
        std::to_string(1000 - top - bottom) + "!' -background white -gravity west -splice " +
        std::to_string(left) + "x0 -gravity north -splice 0x" + std::to_string(top) +
        " -gravity east -splice " + std::to_string(right) + "x0 -gravity south -splice 0x" +
        std::to_string(bottom) + " -define png:color-type=2 '" + file + "'";
    // EXPECT is used because ASSERT needs a function returning void. After a failed command imread
    // can give an empty matrix, which the callers' size checks or comparisons then report.
    EXPECT_TRUE(paravon_test::runTool(command).ok) << command;
    return cv::imread(file, cv::IMREAD_COLOR);
}

// Owns the temporary directory in which the drawn pages are stored, and stands between the tests
// and a machine without ImageMagick.
class ImageMagickPages : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP in SetUp keeps the test body from running, so no test here has to ask for the
        // tool itself.
        if (!paravon_test::haveTool(imageMagick)) {
            GTEST_SKIP() << "ImageMagick's convert is not installed";
        }
    }
    paravon_test::TempDir dir_;
};

// An accepted frame loses one pixel more than its margin on each side: 5/6/5/7 starts at (6, 7)
// and is 1000 - 5 - 5 - 2 = 988 wide and 1000 - 6 - 7 - 2 = 985 high. Margins 5 to 7, a spread of
// 2, pass, while 5 and 8 do not. In the rows with 30 and with 2 the margins differ by only 1, so
// the spread cannot be what refuses them.
TEST_F(ImageMagickPages, WhiteMarginsGiveTheInnerRectangle) {
    struct Case {
        char const* name;
        int left, top, right, bottom;
        int result;
        cv::Rect inner;
    };
    const Case cases[] = {
        {"5/6/5/7", 5, 6, 5, 7, 0, cv::Rect(6, 7, 988, 985)},
        {"all 3", 3, 3, 3, 3, 0, cv::Rect(4, 4, 992, 992)},
        {"5 and 8 differ by 3", 5, 5, 8, 5, 1, cv::Rect()},
        {"a margin of 30 reaches the cap", 30, 29, 29, 29, 1, cv::Rect()},
        {"2 is too thin", 2, 3, 3, 3, 1, cv::Rect()},
        {"no margin", 0, 0, 0, 0, 1, cv::Rect()},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        const cv::Mat page = splicedPage(dir_, c.left, c.top, c.right, c.bottom);
        ASSERT_EQ(page.size(), cv::Size(1000, 1000));
        // No valid rectangle looks like this one, so a refusal that still wrote to its output
        // would show.
        cv::Rect inner(-1, -1, -1, -1);
        EXPECT_EQ(imagemanipulation::detectWhiteMargins(page, inner), c.result);
        if (c.result == 0) {
            EXPECT_EQ(inner, c.inner);
        } else {
            EXPECT_EQ(inner, cv::Rect(-1, -1, -1, -1));
        }
    }
    // An empty page is refused like a page without a frame, with code 1 and the rectangle left as
    // it was.
    cv::Rect untouched(1, 2, 3, 4);
    EXPECT_EQ(imagemanipulation::detectWhiteMargins(cv::Mat(), untouched), 1);
    EXPECT_EQ(untouched, cv::Rect(1, 2, 3, 4));
}

// The frame is measured on the page's first image; every image of that page is cut, other pages
// are not.
TEST_F(ImageMagickPages, RemoveWhiteMarginsCropsOnlyThatPage) {
    const cv::Mat framed = splicedPage(dir_, 5, 6, 5, 7);
    cv::Mat infrared;
    // The infrared page has one channel, so the cut is checked on both pixel layouts with the same
    // rectangle.
    cv::cvtColor(framed, infrared, cv::COLOR_BGR2GRAY);
    const cv::Mat other = splicedPage(dir_, 0, 0, 0, 0);
    RclHolder holder;
    // The returned pointers stay usable while further pages are added, and after the call they are
    // used to read the cropped pixels and headers.
    TRawImageContainer* const white = addPage(holder, framed, ZAVO_Light_White_Full, 11811, 0);
    TRawImageContainer* const ir = addPage(holder, infrared, ZAVO_Light_IR_Full, 11811, 0);
    TRawImageContainer* const second = addPage(holder, framed, ZAVO_Light_White_Full, 11811, 1);
    // Page 1 is judged by its own first image, which has no frame.
    RclHolder page1First;
    // The unframed image goes in first because the first image of a page decides. The framed UV
    // image behind it must therefore come through uncut, although it would pass the check on its
    // own.
    addPage(page1First, other, ZAVO_Light_White_Full, 11811, 1);
    TRawImageContainer* const secondFramed = addPage(page1First, framed, ZAVO_Light_UV, 11811, 1);

    EXPECT_EQ(imagemanipulation::removeWhiteMargins(holder), 0);
    const cv::Rect inner(6, 7, 988, 985);
    EXPECT_TRUE(sameBytes(pageOf(white), framed(inner)));
    EXPECT_TRUE(sameBytes(pageOf(ir), infrared(inner)));
    // The bitmap header has to follow the crop; a header still saying 1000 would describe pixels
    // that are no longer there.
    EXPECT_EQ(white->bmi->bmiHeader.biWidth, 988);
    EXPECT_EQ(white->bmi->bmiHeader.biHeight, 985);
    // The second page's first image has the frame as well: it is cut too.
    EXPECT_TRUE(sameBytes(pageOf(second), framed(inner)));

    EXPECT_EQ(imagemanipulation::removeWhiteMargins(page1First), 0);
    EXPECT_TRUE(sameBytes(pageOf(secondFramed), framed));
}

// A grid of 2 rows of 4 squares of 118 pixels (1 cm at 300 dpi) 145 pixels apart (the side plus
// 2.3 mm), bright on black, with the square at row 0, column 2 left out.
TEST_F(ImageMagickPages, TestObjectGridGetsTheMissingSquare) {
    std::string draw;
    std::vector<cv::Rect> drawn;
    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 4; ++col) {
            const cv::Rect square(100 + 145 * col, 80 + 145 * row, 118, 118);
            if (row == 0 && col == 2) {
                continue;
            }
            // Only the drawn squares are collected here; the expected list further down is built
            // for all eight places.
            drawn.push_back(square);
            // ImageMagick's rectangle includes both corner points, hence the - 1: a square at x =
            // 100 is drawn from 100 to 217, which is 118 pixels.
            draw += " -draw 'rectangle " + std::to_string(square.x) + "," + std::to_string(square.y) + " " +
                    std::to_string(square.br().x - 1) + "," + std::to_string(square.br().y - 1) + "'";
        }
    }
    const std::string file = dir_.file("grid.png");
    // "+antialias" switches smoothing off, so the squares keep hard edges and their measured
    // rectangles can be compared exactly.
    const std::string command =
        std::string(imageMagick) + " -size 800x450 xc:'rgb(20,20,30)' +antialias -fill 'rgb(200,230,240)'" +
        draw + " -density 300 -units PixelsPerInch -define png:color-type=2 '" + file + "'";
    ASSERT_TRUE(paravon_test::runTool(command).ok) << command;
    const cv::Mat page = cv::imread(file, cv::IMREAD_COLOR);
    ASSERT_EQ(page.size(), cv::Size(800, 450));

    cv::Rect overall;
    std::vector<cv::Rect> objects;
    // 11811 pixels per metre is 300 dpi, and a hundredth of it gives the 118 pixels of a 1 cm
    // side.
    ASSERT_EQ(getTestObjectPosition(page, 11811, overall, objects), 0);
    // The box spans the whole grid: 145 * 3 + 118 = 553 wide and 145 + 118 = 263 high.
    EXPECT_EQ(overall, cv::Rect(100, 80, 145 * 3 + 118, 145 + 118));
    std::vector<cv::Rect> expected;
    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 4; ++col) {
            expected.emplace_back(100 + 145 * col, 80 + 145 * row, 118, 118);
        }
    }
    // The comparison is ordered: row by row, left to right, with the square that was never drawn
    // at index 2, x = 100 + 2 * 145 = 390.
    EXPECT_EQ(objects, expected);
}

// The expected side follows from the resolution: 11811 / 100 gives 118 and matches the drawn
// square, 5906 / 100 gives 59 and does not, and 99 / 100 in whole numbers gives 0, leaving no side
// to look for.
TEST(TestObjects, NothingFoundOrNoResolutionGivesMinusOne) {
    cv::Mat page(300, 300, CV_8UC3, cv::Scalar(0, 0, 0));
    cv::rectangle(page, cv::Rect(50, 50, 118, 118), cv::Scalar(255, 255, 255), cv::FILLED);
    struct Case {
        char const* name;
        cv::Mat image;
        int ppm;
        int result;
    };
    const Case cases[] = {
        {"one square at 300 dpi", page, 11811, 0},
        {"squares of another size", page, 5906, -1},
        {"no resolution", page, 0, -1},
        {"below one pixel per centimetre", page, 99, -1},
        {"empty", cv::Mat(), 11811, -1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        cv::Rect overall;
        std::vector<cv::Rect> objects;
        EXPECT_EQ(getTestObjectPosition(c.image, c.ppm, overall, objects), c.result);
        // A refusal must come with an empty list, and the lone square must not be joined by
        // invented neighbours.
        EXPECT_EQ(objects.size(), c.result == 0 ? 1u : 0u);
    }
}

// Rows are bands of tops within half a height of the band's first; an uneven row stays one row.
TEST(TestObjects, RowOrderGroupsUnevenTops) {
    // The first row has tops 30, 40 and 55, all within 30 pixels (half of 60) of the topmost.
    // Sorting by top alone would give x = 250, 400, 100; the expected order is 100, 250, 400. Tops
    // 200 and 215 form the second row.
    cv::Mat page(500, 700, CV_8UC1, cv::Scalar(0));
    const std::vector<cv::Rect> squares = {
        {400, 40, 60, 60}, {100, 55, 60, 60}, {250, 30, 60, 60}, {100, 200, 60, 60}, {400, 215, 60, 60}};
    for (cv::Rect const& r : squares) {
        cv::rectangle(page, r, cv::Scalar(255), cv::FILLED);
    }
    cv::Rect overall;
    std::vector<cv::Rect> objects;
    // 6100 pixels per metre asks for sides of about 61 pixels, so the 60-pixel squares also show
    // that a small difference in size is accepted.
    ASSERT_EQ(getTestObjectPosition(page, 6100, overall, objects), 0);
    std::vector<cv::Rect> found;
    // Squares the function adds at empty grid places are dropped here, since only the order of the
    // drawn ones is under test.
    for (cv::Rect const& r : objects) {
        if (std::find(squares.begin(), squares.end(), r) != squares.end()) {
            found.push_back(r);
        }
    }
    EXPECT_EQ(found, (std::vector<cv::Rect>{{100, 55, 60, 60},
                                            {250, 30, 60, 60},
                                            {400, 40, 60, 60},
                                            {100, 200, 60, 60},
                                            {400, 215, 60, 60}}));
}

// Blue follows the column, green the row and red both, so a shifted, mirrored or swapped result
// differs from the source. At the largest size used, 200 x 100, the values reach 199 and 198,
// which fits a byte without wrapping.
cv::Mat gradient(int rows, int cols) {
    cv::Mat image(rows, cols, CV_8UC3);
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < cols; ++x) {
            image.at<cv::Vec3b>(y, x) =
                cv::Vec3b(static_cast<uchar>(x), static_cast<uchar>(2 * y), static_cast<uchar>((x + y) / 2));
        }
    }
    return image;
}

// The reference for a distortion: cut first, then repeat the edge pixels outwards, then scale back
// to the source size. The order matters, because the border repeats the edge of what the cut left.
cv::Mat bordered(cv::Mat const& src, cv::Rect cut, int top, int bottom, int left, int right) {
    cv::Mat work;
    cv::copyMakeBorder(src(cut), work, top, bottom, left, right, cv::BORDER_REPLICATE);
    cv::Mat out;
    cv::resize(work, out, src.size(), 0, 0, cv::INTER_LINEAR);
    return out;
}

// Turns a literal into the settings value; "null" gives a null value, which one test passes on
// purpose.
Json::Value params(std::string const& text) {
    Json::Value value;
    Json::Reader().parse(text, value);
    return value;
}

// Amounts are percentages of the page's own width or height, positive for a border and negative
// for a cut: on 200 x 100, l 10 is 20 columns and b 25 is 25 rows. The percentage loses its
// fraction before it is scaled: 0.5 % of 200 would be exactly one column, yet none is added. A
// pair summing to -100 or less, such as -50 and -60, is ignored.
TEST(Distortions, AmountsTable) {
    const cv::Mat src = gradient(100, 200);
    struct Case {
        char const* name;
        char const* json;
        cv::Mat expected;
    };
    const cv::Rect whole(0, 0, 200, 100);
    const Case cases[] = {
        {"l 10 adds 20 replicated columns", R"({"l": 10})", bordered(src, whole, 0, 0, 20, 0)},
        {"b 25 adds 25 rows", R"({"b": 25})", bordered(src, whole, 0, 25, 0, 0)},
        {"negative cuts", R"({"l": -10, "t": -20})", bordered(src, cv::Rect(20, 20, 180, 80), 0, 0, 0, 0)},
        {"a cut and a border", R"({"r": -5, "t": 3})", bordered(src, cv::Rect(0, 0, 190, 100), 3, 0, 0, 0)},
        {"l -50 and r -60 together are ignored", R"({"l": -50, "r": -60})", src.clone()},
        {"t -100 is ignored", R"({"t": -100})", src.clone()},
        {"half a percent is cut to no column", R"({"l": 0.5, "r": 1})", bordered(src, whole, 0, 0, 0, 2)},
        {"a huge border is bounded to 1000 %", R"({"l": 100000})", bordered(src, whole, 0, 0, 2000, 0)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        cv::Mat dst;
        EXPECT_EQ(imagemanipulation::applyDistortions(params(c.json), src, dst), 0);
        EXPECT_TRUE(sameBytes(dst, c.expected));
        // Even an ignored amount yields a separate copy; only settings that ask for nothing, as in
        // the next test, share the source's pixels.
        EXPECT_NE(dst.data, src.data);
    }
}

// Sharing is part of the result here: writing into dst afterwards would change src too. Missing
// keys, zero amounts and a null value all count as nothing to do.
TEST(Distortions, NothingToDoSharesThePixels) {
    const cv::Mat src = gradient(10, 20);
    for (char const* json : {"{}", R"({"l": 0, "turn": false})", "null"}) {
        SCOPED_TRACE(json);
        cv::Mat dst;
        EXPECT_EQ(imagemanipulation::applyDistortions(params(json), src, dst), 0);
        EXPECT_EQ(dst.data, src.data);
    }
}

// Cuts that would leave no column leave that axis uncut instead of making OpenCV throw.
TEST(Distortions, AnOverCutAxisStaysUncut) {
    const cv::Mat src = gradient(10, 10);
    cv::Mat dst;
    // -50 and -49 sum to -99, so the percentage limit does not catch them. On 10 columns they are
    // 5 and 4.9, and with the second rounded to 5 nothing would remain.
    ASSERT_NO_THROW(imagemanipulation::applyDistortions(params(R"({"l": -50, "r": -49})"), src, dst));
    EXPECT_TRUE(sameBytes(dst, src));
    ASSERT_NO_THROW(imagemanipulation::applyDistortions(params(R"({"t": -99, "b": 20})"), src, dst));
    // Only the cut is dropped: b 20 still adds 2 of 10 rows.
    EXPECT_TRUE(sameBytes(dst, bordered(src, cv::Rect(0, 0, 10, 10), 0, 2, 0, 0)));
}

// The half turn goes through the canvas-growing rotation: the page equals the page turned by
// OpenCV's exact half turn, edges included (no black row or column).
TEST(Distortions, TurnAloneTurnsByHalfATurn) {
    cv::Mat src = gradient(60, 80);
    cv::GaussianBlur(src, src, cv::Size(5, 5), 0);
    cv::Mat dst;
    EXPECT_EQ(imagemanipulation::applyDistortions(params(R"({"turn": true})"), src, dst), 0);
    // Asserted first because cv::norm throws when the sizes differ.
    ASSERT_EQ(dst.size(), src.size());
    cv::Mat turned;
    cv::rotate(src, turned, cv::ROTATE_180);
    EXPECT_EQ(cv::norm(dst, turned, cv::NORM_INF), 0.0);
}

// Distorted pages are new images owned by dst, while other records are passed on with their buffer
// pointer unchanged, so whatever they point to must outlive dst. A false return means success.
TEST(Distortions, HolderFormAddsOwnedPagesAndBorrowsTheRest) {
    RclHolder src;
    const cv::Mat white = gradient(40, 60);
    cv::Mat uv;
    cv::cvtColor(white, uv, cv::COLOR_BGR2GRAY);
    addPage(src, white, ZAVO_Light_White_Full, 11811, 0);
    int candidate = 5;
    TResultContainer other{};
    // A record that is not an image sits between the two pages, and its payload is a local
    // variable that the holder must not free.
    other.result_type = 9;
    other.buffer = &candidate;
    other.page_idx = 0;
    src.addNoCopy(other);
    addPage(src, uv, ZAVO_Light_UV, 11811, 1);

    RclHolder dst;
    EXPECT_FALSE(imagemanipulation::applyDistortions(params(R"({"l": 10})"), src, dst));
    const auto records = dst.getRcList();
    // Asserted because the checks below index up to records[2].
    ASSERT_EQ(records.size(), 3u);
    // The borrowed record comes first although it was added second; the distorted pages follow in
    // their own order, hence the k + 1 in the loop.
    EXPECT_EQ(records[0]->result_type, 9);
    void* const borrowed = records[0]->buffer;  // packed member: read it out
    EXPECT_EQ(borrowed, static_cast<void*>(&candidate));
    const std::vector<std::pair<unsigned, int>> lightsAndPages = {{ZAVO_Light_White_Full, 0},
                                                                  {ZAVO_Light_UV, 1}};
    const cv::Mat sources[] = {white, uv};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        TResultContainer const* record = records[static_cast<std::size_t>(k) + 1];
        EXPECT_EQ(record->result_type, ZAVO_ResultType_RawImage);
        EXPECT_EQ(record->light, lightsAndPages[static_cast<std::size_t>(k)].first);
        EXPECT_EQ(record->page_idx, lightsAndPages[static_cast<std::size_t>(k)].second);
        EXPECT_EQ(record->buf_length, 8u);
        EXPECT_EQ(rawOf(record)->bmi->bmiHeader.biXPelsPerMeter, 11811);
        EXPECT_EQ(rawOf(record)->bmi->bmiHeader.biYPelsPerMeter, 11811);
        const cv::Mat& s = sources[k];
        // l 10 on a page 60 wide adds 6 columns, for the colour page and the grey one alike.
        EXPECT_TRUE(sameBytes(pageOf(record), bordered(s, cv::Rect(0, 0, s.cols, s.rows), 0, 0, 6, 0)));
    }
}

// The return is true on failure, and the work is not rolled back: page 0 was finished before the
// record without a buffer and stays in dst, while page 2 behind it is never reached.
TEST(Distortions, APageWithoutPixelsStopsTheWork) {
    RclHolder src;
    addPage(src, gradient(20, 20), ZAVO_Light_White_Full, 3780, 0);
    TResultContainer empty{};
    empty.result_type = ZAVO_ResultType_RawImage;
    empty.buf_length = 8;
    empty.page_idx = 1;
    src.addNoCopy(empty);
    addPage(src, gradient(20, 20), ZAVO_Light_White_Full, 3780, 2);
    RclHolder dst;
    EXPECT_TRUE(imagemanipulation::applyDistortions(params(R"({"t": 10})"), src, dst));
    const auto images = dst.getRcList(ZAVO_ResultType_RawImage);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0]->page_idx, 0);
}

// The peak fills the top peakShare rows of a 100 x 100 page, so the row count is also the
// percentage. In the second row, values 200 and 201 hold 5000 pixels each, and 201 does not count
// as a peak beside so full a neighbour. The area from -50 with side 150 is clipped to the whole
// page; the one at x = 200 keeps nothing and gives false.
TEST(SyntheticBackground, BrightPeakTable) {
    struct Case {
        char const* name;
        int background;
        int peakValue;
        int peakShare;  // percent of the area
        cv::Rect area;
        bool expected;
    };
    const Case cases[] = {
        {"a 30 % peak at 250", 120, 250, 30, cv::Rect(0, 0, 100, 100), true},
        {"a peak at 201 beside a full bin 200", 200, 201, 50, cv::Rect(0, 0, 100, 100), false},
        {"below 10 % of the area", 120, 250, 5, cv::Rect(0, 0, 100, 100), false},
        {"peak at 200 is not bright enough", 120, 200, 40, cv::Rect(0, 0, 100, 100), false},
        {"area partly outside is clipped", 120, 255, 30, cv::Rect(-50, -50, 150, 150), true},
        {"area outside the page", 120, 255, 30, cv::Rect(200, 0, 10, 10), false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        cv::Mat grey(100, 100, CV_8UC1, cv::Scalar(c.background));
        grey.rowRange(0, c.peakShare).setTo(c.peakValue);
        cv::Mat page;
        cv::cvtColor(grey, page, cv::COLOR_GRAY2BGR);
        RclHolder holder;
        addPage(holder, page, ZAVO_Light_White_Full);
        EXPECT_EQ(imagemanipulation::syntheticBackgroundCheck(holder, c.area), c.expected);
    }
    // Wholly bright pixels are not enough: without a white-light image the answer is false.
    RclHolder onlyUv;
    addPage(onlyUv, cv::Mat(10, 10, CV_8UC3, cv::Scalar::all(255)), ZAVO_Light_UV);
    EXPECT_FALSE(imagemanipulation::syntheticBackgroundCheck(onlyUv, cv::Rect(0, 0, 10, 10)));
}

TEST(TextSlant, AngleZeroIsAPlainCropAndEmptyAreasLeaveDst) {
    const cv::Mat src = gradient(50, 80);
    cv::Mat dst;
    imagemanipulation::removeTextSlant(src, cv::Rect(10, 5, 30, 20), 0.0f, dst);
    EXPECT_TRUE(sameBytes(dst, src(cv::Rect(10, 5, 30, 20))));
    // An area of width 0 must return before dst is touched, so the 7 has to survive.
    cv::Mat kept(3, 3, CV_8UC1, cv::Scalar(7));
    imagemanipulation::removeTextSlant(src, cv::Rect(10, 5, 0, 20), 10.0f, kept);
    EXPECT_EQ(kept.at<uchar>(1, 1), 7);
}

// A slanted bar becomes upright: the top row of the bar sits above its bottom row after the warp.
TEST(TextSlant, ASlantedBarIsStraightened) {
    // The one-pixel tolerance at the end allows for the bar being two columns wide and for
    // interpolation in the warp.
    cv::Mat src(40, 60, CV_8UC1, cv::Scalar(0));
    // Leans right by one column per two rows going up: tan(angle) = 0.5 with the top shifted by s.
    for (int y = 0; y < 40; ++y) {
        const int x = 20 + (39 - y) / 2;
        src.at<uchar>(y, x) = 255;
        src.at<uchar>(y, x + 1) = 255;
    }
    cv::Mat dst;
    // A lean to the right takes a negative angle, here about -26.6 degrees.
    const float angle = static_cast<float>(-std::atan(0.5) * 180.0 / CV_PI);
    imagemanipulation::removeTextSlant(src, cv::Rect(0, 0, 60, 40), angle, dst);
    ASSERT_EQ(dst.size(), cv::Size(60, 40));
    cv::Point top;
    cv::Point bottom;
    // Before the warp the bar starts at column 38 in row 2 and at column 20 in row 38, so an
    // untouched copy would miss by 18.
    cv::minMaxLoc(dst.row(2), nullptr, nullptr, nullptr, &top);
    cv::minMaxLoc(dst.row(38), nullptr, nullptr, nullptr, &bottom);
    EXPECT_NEAR(top.x, bottom.x, 1);
}

// The answer is -1 for a usable name, for one too short to hold an extension, for one without a
// dot and for an empty one, even with the last argument true.
TEST(DebugImages, NothingIsEverWritten) {
    const cv::Mat image(4, 4, CV_8UC1, cv::Scalar(1));
    for (char const* name : {"page.png", "ab", "noextension", ""}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(saveDebugInfo::saveDebugImage(image, name, true), -1);
    }
}

}  // namespace
