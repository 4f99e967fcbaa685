// UV page corrections and the colour evaluation of test objects: the gamma table against numpy,
// the glare strip and the dull-paper rule on synthetic pages, and a drawn grid of coloured 1 cm
// squares measured against a reference (HLS figures checked with Python's colorsys), with the
// evaluation's log lines captured through the logger.
#include "imageanalysis/pages/uv_analysis.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <json/reader.h>
#include <opencv2/imgproc.hpp>

#include "imageanalysis/pages/log_capture.h"
#include "imageanalysis/pages/page_holder.h"
#include "imageanalysis/python_oracle.h"

namespace {

using common::container::RclHolder;
using paravon_test::addPage;
using paravon_test::pageOf;
using paravon_test::sameBytes;

// Builds small synthetic pages, runs the UV routines on them and compares the pixels, return codes
// or JSON figures with values worked out independently. Expected images come either from the same
// steps written out in OpenCV (meanCorrected, glareCleared) or from Python (the gamma table,
// colorsysHls). The page tests put pages into an RclHolder with addPage, call the routine on the
// holder and read the pixels back through the container pointer, so they check changes made in
// place. The colour tests draw gridPage from the fixture's six colours and read the result areas
// by the same index. DrawValues needs no holder: it feeds hand-written JSON to drawValues.
TEST(ContrastUV, GammaTableEqualsNumpy) {
    const std::vector<double> table = paravon_test::runPythonNumbers(
        "import numpy as np\n"
        "print(' '.join(str(int(v)) for v in np.round((np.arange(256)/255)**0.6000000238418579*255)))\n");
    ASSERT_EQ(table.size(), 256u);
    // A single pixel is its own neighbourhood for the blur, so it shows the table alone.
    for (int i = 0; i < 256; ++i) {
        cv::Mat pixel(1, 1, CV_8UC1, cv::Scalar(i));
        ASSERT_EQ(imagemanipulation::enhancementContrastUV(pixel), 0);
        EXPECT_EQ(pixel.at<uchar>(0, 0), static_cast<int>(table[static_cast<std::size_t>(i)])) << i;
    }
    cv::Mat empty;
    EXPECT_EQ(imagemanipulation::enhancementContrastUV(empty), -1);
}

TEST(ContrastUV, TableThenNineByNineBlur) {
    // Noise gives neighbouring pixels different values, so a wrong kernel size, border rule or
    // order of the two steps shows up in the byte comparison. On a flat page the blur would change
    // nothing.
    cv::Mat image = paravon_test::noisePage(40, 50, CV_8UC3, 7);
    cv::Mat table(1, 256, CV_8U);
    for (int i = 0; i < 256; ++i) {
        table.at<uchar>(i) =
            cv::saturate_cast<uchar>(std::nearbyint(std::pow(i / 255.0, 0.6000000238418579) * 255.0));
    }
    cv::Mat expected;
    // The one-channel table is applied to all three channels. The table must come before the blur:
    // the curve is not linear, so blurring first would give other bytes.
    cv::LUT(image, table, expected);
    // Sigma 0 makes OpenCV derive it from the kernel size: 0.3 * ((9 - 1) * 0.5 - 1) + 0.8 = 1.7.
    cv::GaussianBlur(expected, expected, cv::Size(9, 9), 0, 0, cv::BORDER_REFLECT_101);
    // The call overwrites its argument, so the expected image has to be finished before this
    // point.
    ASSERT_EQ(imagemanipulation::enhancementContrastUV(image), 0);
    EXPECT_TRUE(sameBytes(image, expected));
}

// The EOS image under UV comes first, then the UV page image; the result is a view of the
// container's own pixels.
TEST(ContrastUV, ListFormFindsTheUvImage) {
    const cv::Mat page = paravon_test::noisePage(20, 30, CV_8UC3, 3);
    struct Case {
        char const* name;
        bool eos;
        bool eosPayload;
        bool uvPage;
        int expected;
    };
    const Case cases[] = {
        {"EOS image first", true, true, true, 0},
        {"EOS without payload, page image", true, false, true, 0},
        {"only a page image", false, false, true, 0},
        {"no UV image", false, false, false, -1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        RclHolder holder;
        // The white page is there in all four cases, so the last case tests a list that has a page
        // but no UV image, not an empty list.
        addPage(holder, page, ZAVO_Light_White_Full);
        TRawImageContainer* eos = nullptr;
        if (c.eos) {
            if (c.eosPayload) {
                eos = addPage(holder, page, ZAVO_Light_UV, 0, 0, ZAVO_ResultType_EOSImage);
            } else {
                // Zero-initialised, so the entry carries the EOS type and the UV light but no
                // image. The search has to pass over it and fall back to the UV page.
                TResultContainer empty{};
                empty.result_type = ZAVO_ResultType_EOSImage;
                empty.light = ZAVO_Light_UV;
                holder.addNoCopy(empty);
            }
        }
        TRawImageContainer* const uv = c.uvPage ? addPage(holder, page, ZAVO_Light_UV) : nullptr;
        TResultContainerList list = holder;
        cv::Mat image;
        EXPECT_EQ(imagemanipulation::enhancementContrastUV(&list, image), c.expected);
        if (c.expected == 0) {
            // With a filled EOS entry the UV page is present too, and the EOS one must win. In the
            // case without payload eos stays null and uv is expected.
            TRawImageContainer* const chosen = eos != nullptr ? eos : uv;
            // Equal data pointers show that no pixels were copied; the next check shows that the
            // correction was written into the container itself.
            EXPECT_EQ(image.data, chosen->bits);
            EXPECT_FALSE(sameBytes(pageOf(chosen), page));
        }
    }
    cv::Mat image;
    EXPECT_EQ(imagemanipulation::enhancementContrastUV(nullptr, image), -1);
}

TEST(DullPaper, BrightBlueAndGreenTable) {
    struct Case {
        char const* name;
        cv::Scalar colour;
        eZAVO_Lights light;
        bool threeChannels;
        bool expected;
    };
    // Scalars are in blue, green, red order. Both limits are exclusive: 245 for blue and 220 for
    // green already fail while the other channel is high enough. The last two rows keep bright
    // values but change the light or the channel count, so brightness alone does not decide.
    const Case cases[] = {
        {"blue 250 and green 230", cv::Scalar(250, 230, 10), ZAVO_Light_UV, true, true},
        {"blue at 245 is not enough", cv::Scalar(245, 230, 10), ZAVO_Light_UV, true, false},
        {"green at 220 is not enough", cv::Scalar(250, 220, 10), ZAVO_Light_UV, true, false},
        {"not a UV page", cv::Scalar(250, 230, 10), ZAVO_Light_White_Full, true, false},
        {"one channel", cv::Scalar(250), ZAVO_Light_UV, false, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        RclHolder holder;
        addPage(holder, cv::Mat(50, 40, c.threeChannels ? CV_8UC3 : CV_8UC1, c.colour), c.light);
        EXPECT_EQ(imagemanipulation::isUVDullPaper(holder), c.expected);
    }
    RclHolder none;
    EXPECT_FALSE(imagemanipulation::isUVDullPaper(none));
}

// The same steps written out with OpenCV: mean over the inner 80 %, the 1/25 image minus the mean,
// a 7 x 7 box, scaled up and subtracted.
cv::Mat meanCorrected(cv::Mat const& page) {
    cv::Scalar mean;
    cv::Scalar deviation;
    // For the page of 400 x 500 pixels used below this is the rectangle at (40, 50) of 320 x 400.
    // Leaving out the border keeps edge content from shifting the mean.
    cv::meanStdDev(page(cv::Rect(static_cast<int>(0.1 * page.cols), static_cast<int>(0.1 * page.rows),
                                 static_cast<int>(0.8 * page.cols), static_cast<int>(0.8 * page.rows))),
                   mean, deviation);
    cv::Mat small;
    // Integer division: 400 x 500 becomes 16 x 20. A side below 25 pixels would become 0, which
    // cv::resize rejects, so this helper needs pages of at least 25 pixels each way.
    cv::resize(page, small, cv::Size(page.cols / 25, page.rows / 25), 0, 0, cv::INTER_LINEAR);
    // The 8-bit subtraction saturates at 0, so parts darker than the mean become 0 and are left
    // alone later; what remains is how far the bright parts stand above the mean.
    cv::subtract(small, mean, small);
    cv::blur(small, small, cv::Size(7, 7));
    cv::Mat big;
    cv::resize(small, big, page.size(), 0, 0, cv::INTER_LINEAR);
    cv::Mat out;
    cv::subtract(page, big, out);
    return out;
}

TEST(MeanColorCorrection, BrightLowFrequencyPartsAreSubtracted) {
    cv::Mat page(500, 400, CV_8UC3, cv::Scalar(80, 90, 100));
    // The disc is 120 above the background in each channel. Blurred, it forms the broad bright
    // patch that survives shrinking to 1/25 and is then subtracted.
    cv::circle(page, cv::Point(300, 120), 60, cv::Scalar(200, 210, 220), cv::FILLED);
    cv::GaussianBlur(page, page, cv::Size(31, 31), 0);
    RclHolder holder;
    TRawImageContainer* const uv = addPage(holder, page, ZAVO_Light_UV, 11811);
    // Same pixels under another light: the control that must come through unchanged.
    TRawImageContainer* const white = addPage(holder, page, ZAVO_Light_White_Full, 11811);
    imagemanipulation::meanColorCorrection(holder, ZAVO_Light_UV, 0.0);
    const cv::Mat expected = meanCorrected(page);
    EXPECT_TRUE(sameBytes(pageOf(uv), expected));
    // Guards against an empty test: if the expected image equalled the input, a correction that
    // did nothing would pass as well.
    EXPECT_FALSE(sameBytes(expected, page));
    EXPECT_TRUE(sameBytes(pageOf(white), page));
}

TEST(MeanColorCorrection, PagesTooSmallToShrinkStayAsTheyAre) {
    // One side is 20 pixels, and 20 / 25 is 0, so there is no shrunken image to work with. The
    // page must be skipped without an OpenCV exception.
    const cv::Mat tiny = paravon_test::noisePage(20, 100, CV_8UC3, 5);
    const cv::Mat page = paravon_test::noisePage(100, 100, CV_8UC3, 6);
    RclHolder holder;
    TRawImageContainer* const first = addPage(holder, tiny, ZAVO_Light_UV);
    TRawImageContainer* const second = addPage(holder, page, ZAVO_Light_UV);
    ASSERT_NO_THROW(imagemanipulation::meanColorCorrection(holder, ZAVO_Light_UV, 0.0));
    EXPECT_TRUE(sameBytes(pageOf(first), tiny));
    // The second page is still corrected (100 / 25 = 4), so a small page is skipped and does not
    // end the loop.
    EXPECT_TRUE(sameBytes(pageOf(second), meanCorrected(page)));
}

// Grey paper (100) with bright lines (200) below the inner 80 %, so the page mean stays 100.
cv::Mat glarePage(int rows) {
    cv::Mat page(rows, 60, CV_8UC3, cv::Scalar(100, 100, 100));
    // For 1400 rows the inner 80 % covers rows 140 to 1259 and the first bright line is row 1261,
    // with one more at each third row. None of them touches the area the mean is taken from.
    for (int y = static_cast<int>(0.9 * rows) + 1; y < rows; y += 3) {
        page.row(y).setTo(cv::Scalar(200, 200, 200));
    }
    return page;
}

cv::Mat glareCleared(cv::Mat const& page, int top, int height) {
    cv::Mat out = page.clone();
    for (int y = top; y < top + height; ++y) {
        for (int x = 0; x < page.cols; ++x) {
            // Testing blue alone is enough because glarePage paints just two greys, 100 and 200.
            // Cleared pixels get 130 in blue and green, while red goes back to the paper value of
            // 100.
            if (out.at<cv::Vec3b>(y, x)[0] == 200) {
                out.at<cv::Vec3b>(y, x) = cv::Vec3b(130, 130, 100);
            }
        }
    }
    return out;
}

TEST(LampGlares, StripByPageHeight) {
    struct Case {
        char const* name;
        int rows;
        int ppm;
        int top;
        int height;
    };
    // Heights in mm are rows / (ppm / 1000): 1400 / 15.748 = 88.9 and 1584 / 20 = 79.2. The
    // strip's top and height are truncated: 0.87 * 1584 = 1378.08 gives 1378 and 0.08 * 1584 =
    // 126.72 gives 126, whereas the 1600-row page uses 0.875 and 0.1. Bright lines continue below
    // the strip (row 1330 in the first case) and must stay, which fixes its lower edge.
    const Case cases[] = {
        {"no resolution: 15.748 px/mm, 88.9 mm", 1400, 0, 1218, 112},
        {"101.6 mm: the lower, taller strip", 1600, 15748, 1400, 160},
        {"exactly 79.2 mm still counts", 1584, 20000, 1378, 126},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        const cv::Mat page = glarePage(c.rows);
        RclHolder holder;
        TRawImageContainer* const uv = addPage(holder, page, ZAVO_Light_UV, c.ppm);
        imagemanipulation::uvLampsGlaresClearThirdParty(holder);
        EXPECT_TRUE(sameBytes(pageOf(uv), glareCleared(page, c.top, c.height)));
    }
}

// 1200 rows at 15.748 px/mm are 76.2 mm: that page and every later one stay untouched.
TEST(LampGlares, ALowPageStopsTheWalk) {
    const cv::Mat low = glarePage(1200);
    // 1400 rows are 88.9 mm, which is corrected when the page stands alone. Here it stays
    // untouched solely because the low page before it ended the walk.
    const cv::Mat high = glarePage(1400);
    RclHolder holder;
    TRawImageContainer* const first = addPage(holder, low, ZAVO_Light_UV, 15748);
    TRawImageContainer* const second = addPage(holder, high, ZAVO_Light_UV, 15748);
    imagemanipulation::uvLampsGlaresClearThirdParty(holder);
    EXPECT_TRUE(sameBytes(pageOf(first), low));
    EXPECT_TRUE(sameBytes(pageOf(second), high));
}

TEST(LampGlares, NonColourPagesAreSkipped) {
    cv::Mat grey(1400, 40, CV_8UC1, cv::Scalar(100));
    // Row 1300 lies inside the strip a page of 1400 rows gets (1218 to 1329), so the grey page
    // would change if the channel count were not checked.
    grey.row(1300).setTo(200);
    const cv::Mat colour = glarePage(1400);
    RclHolder holder;
    TRawImageContainer* const first = addPage(holder, grey, ZAVO_Light_UV, 0);
    TRawImageContainer* const second = addPage(holder, colour, ZAVO_Light_UV, 0);
    imagemanipulation::uvLampsGlaresClearThirdParty(holder);
    EXPECT_TRUE(sameBytes(pageOf(first), grey));
    // Unlike a page that is too low, a one-channel page does not stop the walk: the colour page
    // after it is cleared as usual.
    EXPECT_TRUE(sameBytes(pageOf(second), glareCleared(colour, 1218, 112)));
}

// ---- Colour evaluation -----------------------------------------------------------------------

constexpr int ppm300dpi = 11811;

struct Square {
    cv::Scalar bgr;
};

// Two rows of three coloured 118-pixel squares, 145 pixels apart, on black.
cv::Mat gridPage(std::vector<cv::Scalar> const& colours, cv::Point origin = {100, 80}) {
    cv::Mat page(450, 700, CV_8UC3, cv::Scalar(0, 0, 0));
    for (std::size_t i = 0; i < colours.size(); ++i) {
        // The index runs along the rows: i = 4 is column 1, row 1, so x = 100 + 145 = 245 and y =
        // 80 + 145 = 225. 118 pixels at 11811 pixels per metre are 9.99 mm, and 27 black pixels
        // separate neighbouring squares.
        const cv::Rect square(origin.x + 145 * static_cast<int>(i % 3),
                              origin.y + 145 * static_cast<int>(i / 3), 118, 118);
        cv::rectangle(page, square, colours[i], cv::FILLED);
    }
    return page;
}

// OpenCV's 8-bit HLS by colorsys: hue in half degrees, lightness and saturation scaled to 255.
std::vector<double> colorsysHls(std::vector<cv::Scalar> const& colours) {
    std::ostringstream input;
    for (cv::Scalar const& c : colours) {
        // The colours are stored as blue, green, red and the script reads red, green, blue, hence
        // the reversed order. Each colour yields three numbers: hue, lightness, saturation.
        input << c[2] << ' ' << c[1] << ' ' << c[0] << '\n';
    }
    return paravon_test::runPythonNumbers(
        "import colorsys, sys\n"
        "for line in sys.stdin:\n"
        "    r, g, b = (float(v) / 255 for v in line.split())\n"
        "    h, l, s = colorsys.rgb_to_hls(r, g, b)\n"
        "    print(round(h * 180) % 180, round(l * 255), round(s * 255))\n",
        input.str());
}

Json::Value parse(std::string const& text) {
    Json::Value value;
    Json::Reader().parse(text, value);
    return value;
}

// Shared input of the evaluation tests. A colour's index is also its place in gridPage and in the
// result's areas, so reordering the list breaks the reference edits and the expected figures that
// use fixed indices.
class ColourEvaluation : public ::testing::Test {
protected:
    // Blue is high in every square: the objects are found in the first channel.
    const std::vector<cv::Scalar> colours{
        cv::Scalar(200, 100, 220),  // 0: far off the reference, but not limit-checked
        cv::Scalar(180, 120, 200),  // 1: red 64 above the reference
        cv::Scalar(150, 168, 255),  // 2: hue 5 against 175
        cv::Scalar(160, 200, 100),  // 3: green, red and hue beyond their limits
        cv::Scalar(220, 220, 220),  // 4: grey, as the reference says
        cv::Scalar(250, 50, 50),    // 5: blue off, but blue has no limit
    };
};

TEST_F(ColourEvaluation, DifferencesAndBadChannels) {
    const std::vector<double> hls = colorsysHls(colours);
    ASSERT_EQ(hls.size(), 18u);
    const auto hueOf = [&hls](int i) { return static_cast<int>(hls[static_cast<std::size_t>(3 * i)]); };
    const auto lightOf = [&hls](int i) { return hls[static_cast<std::size_t>(3 * i + 1)]; };
    const auto satOf = [&hls](int i) { return hls[static_cast<std::size_t>(3 * i + 2)]; };
    // Precondition of the wrap-around case: red 255, green 168, blue 150 has a hue of 60 * 18 /
    // 105 = 10.3 degrees, which is 5 in half degrees.
    ASSERT_EQ(hueOf(2), 5);

    Json::Value reference(Json::objectValue);
    // Blue has no entry here. The light limit is 0, yet area 5, whose reference lightness is moved
    // by 100, is expected to have no bad channels.
    reference["maxDifference"] = parse(R"({"green": 5, "red": 5, "hue": 5, "light": 0})");
    Json::Value& areas = reference["areas"];
    // The reference first repeats the true colours, so the differences checked below come from the
    // edits after this loop.
    for (int i = 0; i < 6; ++i) {
        Json::Value area(Json::objectValue);
        area["blue"] = colours[static_cast<std::size_t>(i)][0];
        area["green"] = colours[static_cast<std::size_t>(i)][1];
        area["red"] = colours[static_cast<std::size_t>(i)][2];
        area["lightness"] = lightOf(i);
        area["saturation"] = satOf(i);
        area["hue"] = hueOf(i);
        areas.append(area);
    }
    areas[0]["red"] = 100;
    areas[0]["green"] = 10;
    areas[0]["hue"] = 90;
    // An offset of 64 is chosen because 64 * 100 / 256 is exactly 25, so rounding plays no part in
    // that figure.
    areas[1]["red"] = 200 - 64;
    // Across the wrap, hue 5 is just 10 half degrees from 175, and 100 * 10 / 90 = 11.1. The
    // expected -11 has the size of this short way and the sign of 5 - 175.
    areas[2]["hue"] = 175;
    areas[3]["green"] = 200 - 64;
    areas[3]["red"] = 100 + 40;
    areas[3]["hue"] = (hueOf(3) + 30) % 180;
    areas[5]["blue"] = 250 - 64;
    areas[5]["lightness"] = lightOf(5) + 100;

    RclHolder holder;
    addPage(holder, gridPage(colours), ZAVO_Light_UV, ppm300dpi);
    Json::Value result;
    cv::Mat drawing;
    ASSERT_EQ(imagemanipulation::evaluateColorsUV(holder, reference, result, drawing), 0);
    ASSERT_EQ(result["areas"].size(), 6u);
    EXPECT_EQ(drawing.size(), cv::Size(700, 450));

    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        Json::Value const& a = result["areas"][i];
        // JsonCpp's equality compares types as well as values, so the rectangle's members must be
        // stored as integers; 118.0 would not match 118.
        EXPECT_EQ(a["rect"], parse("{\"x\": " + std::to_string(100 + 145 * (i % 3)) +
                                   ", \"y\": " + std::to_string(80 + 145 * (i / 3)) +
                                   ", \"width\": 118, \"height\": 118}"));
        // The means are exact because each square has one flat colour. A single black background
        // pixel taken into the measured area would pull them down.
        EXPECT_DOUBLE_EQ(a["blue"].asDouble(), colours[static_cast<std::size_t>(i)][0]);
        EXPECT_DOUBLE_EQ(a["green"].asDouble(), colours[static_cast<std::size_t>(i)][1]);
        EXPECT_DOUBLE_EQ(a["red"].asDouble(), colours[static_cast<std::size_t>(i)][2]);
        EXPECT_NEAR(a["lightness"].asDouble(), lightOf(i), 1.0);
        EXPECT_NEAR(a["saturation"].asDouble(), satOf(i), 1.0);
        EXPECT_NEAR(a["hue"].asInt(), hueOf(i), 1);
        // The key is spelled this way in the result, and the values handed to drawValues below use
        // the same spelling. Changing it on one side alone would separate the two.
        EXPECT_TRUE(a.isMember("suturationDifference"));
        EXPECT_FALSE(a.isMember("saturationDifference"));
    }
    Json::Value const& got = result["areas"];
    EXPECT_EQ(got[0]["redDifference"].asInt(), 47);  // (220 - 100) * 100 / 256 = 46.9
    EXPECT_FALSE(got[0].isMember("bad channels"));   // index 0 is not limit-checked
    EXPECT_EQ(got[1]["redDifference"].asInt(), 25);
    EXPECT_EQ(got[2]["hueDifference"].asInt(), -11);
    EXPECT_EQ(got[3]["greenDifference"].asInt(), 25);
    // (100 - 140) * 100 / 256 = -15.6, rounded to -16 and not cut to -15.
    EXPECT_EQ(got[3]["redDifference"].asInt(), -16);
    EXPECT_EQ(got[3]["hueDifference"].asInt(), -100 * 30 / 90);
    // The names are listed as green, red, hue, each followed by a space, so the text ends in a
    // space too.
    EXPECT_EQ(got[3]["bad channels"].asString(), "green red hue ");
    EXPECT_FALSE(got[4].isMember("bad channels"));
    EXPECT_EQ(got[4]["hue"].asInt(), 0);
    EXPECT_EQ(got[4]["hueDifference"].asInt(), 0);
    EXPECT_EQ(got[5]["blueDifference"].asInt(), 25);
    EXPECT_FALSE(got[5].isMember("bad channels"));
}

TEST_F(ColourEvaluation, WithoutReferenceOnlyMeasures) {
    RclHolder holder;
    addPage(holder, gridPage(colours), ZAVO_Light_UV, ppm300dpi);
    Json::Value result;
    cv::Mat drawing;
    ASSERT_EQ(imagemanipulation::evaluateColorsUV(holder, Json::Value(), result, drawing), 0);
    ASSERT_EQ(result["areas"].size(), 6u);
    for (Json::Value const& area : result["areas"]) {
        // JsonCpp returns member names sorted, and the comparison is with the full list: without a
        // reference no difference and no bad channels entry may appear.
        EXPECT_EQ(area.getMemberNames(), (std::vector<std::string>{"blue", "green", "hue", "lightness",
                                                                   "rect", "red", "saturation"}));
    }
}

// A square against the left edge: widened by k = 11 it would leave the page; it is clipped and
// measured like the others.
TEST_F(ColourEvaluation, AWidenedRectangleAtTheBorderIsClipped) {
    RclHolder holder;
    addPage(holder, gridPage(colours, cv::Point(0, 0)), ZAVO_Light_UV, ppm300dpi);
    Json::Value result;
    cv::Mat drawing;
    ASSERT_NO_THROW(
        EXPECT_EQ(imagemanipulation::evaluateColorsUV(holder, Json::Value(), result, drawing), 0));
    ASSERT_EQ(result["areas"].size(), 6u);
    EXPECT_EQ(result["areas"][0]["rect"], parse(R"({"x": 0, "y": 0, "width": 118, "height": 118})"));
    // The exact 220 shows that clipping the widened rectangle brought no background into the mean.
    EXPECT_DOUBLE_EQ(result["areas"][0]["red"].asDouble(), 220.0);
}

TEST_F(ColourEvaluation, LogLinesThroughTheLogger) {
    struct Case {
        char const* name;
        bool withPage;
        int result;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {"measured", true, 0, {"begin", "end"}},
        {"no UV page", false, -1, {"begin", "uv image not found", "end"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        RclHolder holder;
        addPage(holder, gridPage(colours), c.withPage ? ZAVO_Light_UV : ZAVO_Light_White_Full, ppm300dpi);
        // The capture has to exist before the evaluation starts, or the begin line would be
        // missed.
        paravon_test::LogCapture capture;
        Json::Value result;
        cv::Mat drawing;
        EXPECT_EQ(imagemanipulation::evaluateColorsUV(holder, Json::Value(), result, drawing), c.result);
        std::vector<std::string> texts;
        for (auto const& line : capture.lines()) {
            EXPECT_EQ(line.tag, "imagemanipulation::evaluateColorsUV");
            EXPECT_EQ(line.level, common::log::level::Info);
            texts.push_back(paravon_test::withoutElapsed(line.text));
            // The first line, begin, needs no elapsed time. From the second line on, stripping the
            // time must alter the text, which proves that one was there.
            if (texts.size() > 1) {
                EXPECT_NE(texts.back(), line.text) << "no elapsed time on " << line.text;
            }
        }
        EXPECT_EQ(texts, c.texts);
    }
}

TEST_F(ColourEvaluation, PagesWithoutObjectsFail) {
    RclHolder holder;
    addPage(holder, cv::Mat(200, 200, CV_8UC3, cv::Scalar(30, 30, 30)), ZAVO_Light_UV, ppm300dpi);
    Json::Value result;
    // The value 9 is a marker: a failed evaluation must leave the caller's drawing as it was.
    cv::Mat drawing(1, 1, CV_8UC1, cv::Scalar(9));
    EXPECT_EQ(imagemanipulation::evaluateColorsUV(holder, Json::Value(), result, drawing), -1);
    EXPECT_EQ(drawing.at<uchar>(0, 0), 9);
    RclHolder grey;
    addPage(grey, cv::Mat(450, 700, CV_8UC1, cv::Scalar(0)), ZAVO_Light_UV, ppm300dpi);
    // The square has the place and size of the grid's first one and stands out clearly, so the
    // failure comes from the single channel and not from a lack of objects.
    cv::rectangle(common::container::wrapByMat(grey), cv::Rect(100, 80, 118, 118), cv::Scalar(200),
                  cv::FILLED);
    EXPECT_EQ(imagemanipulation::evaluateColorsUV(grey, Json::Value(), result, drawing), -1);
}

// Each figure line drawn as OpenCV draws it at the expected place: a third down plus 40 when the
// first area lies in the top tenth, else from 40, 35 pixels apart.
TEST(DrawValues, LinesStartByTheFirstArea) {
    const cv::Mat image(300, 900, CV_8UC3, cv::Scalar(0, 0, 0));
    // The first area has no difference members and is printed in the plain form, with hue 5.7 cut
    // to 5. The second has them and gets the form with percentages and the bad channels at the
    // end.
    Json::Value values = parse(R"({"areas": [
        {"rect": {"x": 0, "y": 10, "width": 5, "height": 5}, "hue": 5.7, "lightness": 100, "saturation": 50,
         "red": 200, "green": 20, "blue": 30},
        {"rect": {"x": 0, "y": 10, "width": 5, "height": 5}, "hue": 3, "hueDifference": -11, "lightness": 90,
         "lightDifference": 2, "saturation": 40, "suturationDifference": 1, "red": 10, "redDifference": 25,
         "green": 220, "greenDifference": 0, "blue": 40, "blueDifference": -3, "bad channels": "red hue "}]})");
    const std::string first = "HLS: (5,  100,  50)  RGB: (200, 20, 30)";
    const std::string second =
        "HLS: (3 (-11 %), 90 (2 %), 40 (1 %))  RGB: (10 (25 %), 220 (0 %), 40 (-3 %))   BAD CHANNELS: red "
        "hue ";
    struct Case {
        char const* name;
        int firstY;
        int top;
    };
    // The image is 300 rows high, so its top tenth ends at row 30. At y = 10 the text starts at
    // 300 / 3 + 40 = 140; y = 30 no longer counts as the top tenth and gives 40.
    const Case cases[] = {{"first area in the top tenth", 10, 100 + 40}, {"first area lower", 30, 40}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Just the first area is moved; the second stays at y = 10 in both cases, so it cannot be
        // the one that decides the start.
        values["areas"][0]["rect"]["y"] = c.firstY;
        cv::Mat out;
        drawValues(image, values, out);
        cv::Mat expected = image.clone();
        // Each line is drawn in the measured colour of its own area: red 200, green 20, blue 30
        // becomes Scalar(30, 20, 200).
        cv::putText(expected, first, cv::Point(20, c.top), cv::FONT_HERSHEY_SIMPLEX, 1.0,
                    cv::Scalar(30, 20, 200), 3, cv::LINE_8);
        cv::putText(expected, second, cv::Point(20, c.top + 35), cv::FONT_HERSHEY_SIMPLEX, 1.0,
                    cv::Scalar(40, 220, 10), 3, cv::LINE_8);
        EXPECT_TRUE(sameBytes(out, expected));
        // The text must go onto a copy, because the same input image serves both cases and the
        // null-values check at the end.
        EXPECT_NE(out.data, image.data);
    }
    cv::Mat out;
    drawValues(image, Json::Value(), out);
    EXPECT_TRUE(sameBytes(out, image));
}

}  // namespace
