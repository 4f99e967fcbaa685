// Colour judgements: ImageMagick's built-in photographs and their grey copies, the examined
// region of a page, the object-colour diagnoses on synthetic squares, and the histogram steps
// the checks share.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "imageanalysis/color_check.h"
#include "python_oracle.h"
#include "support/tools.h"

namespace {

using namespace imagemanipulation;

// Size and type are compared first because cv::norm needs them to match. Two empty matrices of one
// type count as equal without reaching the norm; otherwise a largest difference of 0 means that
// every element agrees.
bool sameMat(cv::Mat const& a, cv::Mat const& b) {
    if (a.size() != b.size() || a.type() != b.type()) {
        return false;
    }
    return a.empty() || cv::norm(a, b, cv::NORM_INF) == 0.0;
}

// ImageMagick's own colour pictures, and the same pictures made grey (kept as three channels).
// The wizard is a flat-colour drawing on white: more than 45 % of it is at lightness 235 or above
// and its saturated pixels take only 14 to 16 hues (not more than 21), so the rules call it grey.
TEST(ColorCheck, BuiltInPicturesAndTheirGreyCopies) {
    if (!paravon_test::haveTool("/usr/bin/convert")) {
        GTEST_SKIP() << "needs ImageMagick";
    }
    paravon_test::TempDir dir;
    // The verdict is the one expected for the coloured file; the grey copy must come out fcGray in
    // every row.
    struct Case {
        const char* picture;
        tFullColors_cv verdict;
    } const cases[] = {
        {"rose", fcColor}, {"logo", fcColor}, {"netscape", fcColor}, {"wizard", fcGray}, {"granite", fcGray}};
    for (Case const& c : cases) {
        const std::string colour = dir.file(std::string(c.picture) + ".png");
        const std::string grey = dir.file(std::string(c.picture) + "-grey.png");
        // A name with a trailing colon, such as "rose:", makes ImageMagick produce its built-in
        // picture. TrueColor keeps the PNG from being stored with a palette or as a single grey
        // channel.
        ASSERT_TRUE(paravon_test::runTool(std::string("/usr/bin/convert ") + c.picture +
                                          ": -depth 8 -type TrueColor '" + colour + "'")
                        .ok);
        // Going to Gray and back to sRGB makes the three channels equal while the file stays a
        // colour file, so the verdict has to come from the pixels and not from the channel count.
        ASSERT_TRUE(paravon_test::runTool(std::string("/usr/bin/convert ") + c.picture +
                                          ": -colorspace Gray -colorspace sRGB -depth 8 -type TrueColor '" +
                                          grey + "'")
                        .ok);
        const cv::Mat colourImage = cv::imread(colour, cv::IMREAD_COLOR);
        const cv::Mat greyImage = cv::imread(grey, cv::IMREAD_COLOR);
        ASSERT_FALSE(colourImage.empty());
        ASSERT_EQ(greyImage.channels(), 3);
        for (bool whole : {true, false}) {
            SCOPED_TRACE(std::string(c.picture) + (whole ? ", whole image" : ", inner region"));
            // -1 is none of the expected verdicts, so a result that was never written fails the
            // comparison. It is set again before the second call for the same reason.
            tFullColors_cv result = static_cast<tFullColors_cv>(-1);
            EXPECT_EQ(checkImageColor(colourImage, result, whole), 0);
            EXPECT_EQ(result, c.verdict);
            result = static_cast<tFullColors_cv>(-1);
            EXPECT_EQ(checkImageColor(greyImage, result, whole), 0);
            EXPECT_EQ(result, fcGray);
        }
    }
    // Independently of OpenCV: more than 45 % of the wizard is at lightness 235 or above.
    const std::vector<double> white = paravon_test::runPythonNumbers(
        "import colorsys\n"
        "from PIL import Image\n"
        "px = list(Image.open('" +
        dir.file("wizard.png") +
        "').convert('RGB').getdata())\n"
        "bright = sum(1 for r, g, b in px if colorsys.rgb_to_hls(r / 255, g / 255, b / 255)[1] * 255 >= "
        "234.5)\n"
        "print(bright / len(px))\n");
    ASSERT_EQ(white.size(), 1u);
    EXPECT_GT(white[0], 0.45);
}

// Without wholeImage a 100 x 200 page is examined on x 6, y 3, width 188, height 94: a red frame
// just outside that region is not seen.
TEST(ColorCheck, InnerRegionLeavesTheMarginOut) {
    // The region leaves out 3 % on each side: 200 * 0.03 = 6 columns and 100 * 0.03 = 3 rows,
    // hence 200 - 12 = 188 by 100 - 6 = 94.
    cv::Mat page(100, 200, CV_8UC3, cv::Scalar(128, 128, 128));
    const cv::Scalar red(0, 0, 255);
    // The four strips fill the margin exactly: columns 0 to 5 and 194 to 199, rows 0 to 2 and 97
    // to 99. One pixel more would reach into the examined region.
    page(cv::Rect(0, 0, 6, 100)).setTo(red);
    page(cv::Rect(194, 0, 6, 100)).setTo(red);
    page(cv::Rect(0, 0, 200, 3)).setTo(red);
    page(cv::Rect(0, 97, 200, 3)).setTo(red);
    tFullColors_cv result = fcRed;
    EXPECT_EQ(checkImageColor(page, result, true), 0);
    EXPECT_EQ(result, fcColor);
    EXPECT_EQ(checkImageColor(page, result, false), 0);
    EXPECT_EQ(result, fcGray);

    // The rectangle is a view on the page's own pixels, so filling it changes the page. With
    // colour noise inside the region the same call now answers colour, which shows that the region
    // is really read.
    cv::Mat inside = page(cv::Rect(6, 3, 188, 94));
    cv::RNG(21).fill(inside, cv::RNG::UNIFORM, 0, 256);
    EXPECT_EQ(checkImageColor(page, result, false), 0);
    EXPECT_EQ(result, fcColor);
}

// Half grey, half one uniform pale colour of saturation 34: the top-3 % saturation level is 34
// itself, so no pixel lies above it and the opened-to-saturated ratio is 0 / 0. Every rule that
// compares that ratio then fails, and with mean 17 over 2 significant bins the inner-region rules
// end in colour; the whole-image rules see no strong saturation and answer grey.
TEST(ColorCheck, OneSaturationLevelLeavesTheRatioUndefined) {
    const cv::Scalar pale(183, 188, 200);
    // The case depends on the exact saturation, so one pixel is converted first. With largest
    // channel 200 and smallest 183, saturation is 17 / (510 - 383) * 255, about 34. If the
    // conversion ever rounds differently, this check fails instead of the verdicts below.
    cv::Mat probe(1, 1, CV_8UC3, pale);
    cv::Mat hls;
    cv::cvtColor(probe, hls, cv::COLOR_BGR2HLS);
    ASSERT_EQ(hls.at<cv::Vec3b>(0, 0)[2], 34) << "the pale half's saturation";
    ASSERT_LT(hls.at<cv::Vec3b>(0, 0)[1], 235) << "and its lightness stays below the bright band";

    cv::Mat page(100, 200, CV_8UC3, cv::Scalar(100, 100, 100));
    // The split at column 100 leaves 94 columns of each half inside the inner region too, so the
    // mean saturation is (0 + 34) / 2 = 17 in both modes.
    page(cv::Rect(100, 0, 100, 100)).setTo(pale);
    tFullColors_cv result = fcRed;
    EXPECT_EQ(checkImageColor(page, result, false), 0);
    EXPECT_EQ(result, fcColor);
    result = fcRed;
    EXPECT_EQ(checkImageColor(page, result, true), 0);
    EXPECT_EQ(result, fcGray);
}

TEST(ColorCheck, BrightPagesAndRefusals) {
    // Mostly white paper with grey print: over 45 % of the lightness at 235 or above.
    cv::Mat page(80, 80, CV_8UC3, cv::Scalar(250, 250, 250));
    // The print covers 900 of 6400 pixels, so about 86 % of the page stays bright.
    page(cv::Rect(10, 10, 30, 30)).setTo(cv::Scalar(60, 60, 60));
    tFullColors_cv result = fcRed;
    EXPECT_EQ(checkImageColor(page, result, true), 0);
    EXPECT_EQ(result, fcGray);

    result = fcRed;
    EXPECT_EQ(checkImageColor(cv::Mat(), result, true), -1);
    EXPECT_EQ(result, fcRed) << "untouched";
    // Only three-channel images are accepted. Even a one-channel image, which could not be
    // anything but grey, is refused with -1, and the caller's result is left as it was.
    EXPECT_EQ(checkImageColor(cv::Mat(5, 5, CV_8UC1, cv::Scalar(9)), result, false), -1);
    EXPECT_EQ(checkImageColor(cv::Mat(5, 5, CV_8UC4, cv::Scalar(9)), result, false), -1);
    EXPECT_EQ(result, fcRed);
}

// A square of `square` colour in the middle of a 60 x 60 `background`.
cv::Mat squareOn(cv::Scalar square, cv::Scalar background) {
    cv::Mat img(60, 60, CV_8UC3, background);
    // The square is a quarter of the image with 15 pixels of background all round. That margin
    // matters: an object that nearly fills the image gets no verdict, as
    // ObjectMaskCoveringTheImageGivesNoVerdict shows.
    img(cv::Rect(15, 15, 30, 30)).setTo(square);
    return img;
}

// The return value only tells that the check ran; the judgement is in the diagnosis. 1 confirms
// the expected colour, 130 to 133 contradict an expected blue, green, red or grey, and 0 means no
// judgement, either because the found colour is unclear or because the expectation is not one of
// those four.
TEST(ColorCheck, ObjectColourDiagnoses) {
    const cv::Scalar white(255, 255, 255);
    const cv::Scalar black(0, 0, 0);
    const cv::Scalar red(0, 0, 255);
    const cv::Scalar green(0, 255, 0);
    const cv::Scalar blue(255, 0, 0);
    const cv::Scalar grey(128, 128, 128);
    const cv::Scalar hue180(255, 255, 0);  // cyan: coloured, in none of the three bands
    const cv::Scalar pale(150, 170, 190);  // neither grey nor clearly coloured
    // Marks rows in which the found colour must not be written: cyan contradicts the expectation
    // but matches none of the named colours.
    constexpr int untouched = 99;
    struct Case {
        const char* name;
        cv::Scalar square;
        cv::Scalar background;
        // Set in the rows with a black background, where the object is the brighter part, and
        // clear in those with a white one.
        bool bright;
        // Kept as int so that a row can also hold 9, which is outside the expected colours.
        int expected;
        int diagnose;
        int found;
    } const cases[] = {
        {"red confirmed", red, white, false, fcRed, 1, fcRed},
        {"green confirmed", green, white, false, fcGreen, 1, fcGreen},
        {"blue confirmed", blue, white, false, fcBlue, 1, fcBlue},
        {"grey confirmed", grey, white, false, fcGray, 1, fcGray},
        {"bright red confirmed", red, black, true, fcRed, 1, fcRed},
        {"green when blue expected", green, white, false, fcBlue, 130, fcGreen},
        {"blue when green expected", blue, white, false, fcGreen, 131, fcBlue},
        {"blue when red expected", blue, white, false, fcRed, 132, fcBlue},
        {"grey when red expected", grey, white, false, fcRed, 132, fcGray},
        {"red when grey expected", red, white, false, fcGray, 133, fcRed},
        {"green when grey expected", green, black, true, fcGray, 133, fcGreen},
        {"hue 180 when grey expected", hue180, black, true, fcGray, 133, untouched},
        {"hue 180 when blue expected", hue180, black, true, fcBlue, 130, untouched},
        {"pale when grey expected", pale, black, true, fcGray, 0, fcColor},
        {"no expectation", green, black, true, fcColor, 0, fcGreen},
        {"expectation out of range", blue, white, false, 9, 0, fcBlue},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // -5 is not among the expected diagnoses, so each row also proves that the diagnosis is
        // written.
        eCheckDiagnose diagnose = static_cast<eCheckDiagnose>(-5);
        tFullColors_cv found = static_cast<tFullColors_cv>(untouched);
        EXPECT_EQ(checkObjectColor(squareOn(c.square, c.background), static_cast<tFullColors_cv>(c.expected),
                                   diagnose, found, c.bright),
                  0);
        EXPECT_EQ(static_cast<int>(diagnose), c.diagnose);
        EXPECT_EQ(static_cast<int>(found), c.found);
    }
}

TEST(ColorCheck, ObjectMaskCoveringTheImageGivesNoVerdict) {
    cv::Mat img(60, 60, CV_8UC3, cv::Scalar(255, 255, 255));
    // The object takes 58 * 58 = 3364 of 3600 pixels, about 93 %, leaving a background frame one
    // pixel wide.
    img(cv::Rect(1, 1, 58, 58)).setTo(cv::Scalar(0, 0, 255));
    eCheckDiagnose diagnose = static_cast<eCheckDiagnose>(7);
    tFullColors_cv found = static_cast<tFullColors_cv>(42);
    EXPECT_EQ(checkObjectColor(img, fcRed, diagnose, found, false), 0);
    // No verdict still resets the diagnosis to 0, while the found colour keeps its 42. A refused
    // image, further down, leaves the diagnosis at 7 as well.
    EXPECT_EQ(static_cast<int>(diagnose), 0);
    EXPECT_EQ(static_cast<int>(found), 42);

    diagnose = static_cast<eCheckDiagnose>(7);
    EXPECT_EQ(checkObjectColor(cv::Mat(), fcRed, diagnose, found, false), -1);
    EXPECT_EQ(checkObjectColor(cv::Mat(4, 4, CV_8UC1), fcRed, diagnose, found, false), -1);
    EXPECT_EQ(checkObjectColor(cv::Mat(4, 4, CV_8UC4), fcRed, diagnose, found, false), -1);
    EXPECT_EQ(static_cast<int>(diagnose), 7);
}

TEST(ColorCheck, HueSpreadMasksTheCallersPlane) {
    cv::Mat hue(10, 30, CV_8UC1);
    for (int x = 0; x < 30; ++x) {
        // Columns run from 1 to 146, within OpenCV's 8-bit hue range and never 0, so a 0 found
        // later can only come from masking.
        hue.col(x).setTo(x * 5 + 1);  // 30 distinct hues
    }
    cv::Mat all(10, 30, CV_8UC1, cv::Scalar(255));
    // Copying a cv::Mat copies the header only: view and hue share pixels. The full mask clears
    // none of them, so hue is still complete for the next call.
    cv::Mat view = hue;
    EXPECT_TRUE(checkRangeHue(all, view));
    cv::Mat some = cv::Mat::zeros(10, 30, CV_8UC1);
    some(cv::Rect(0, 0, 20, 10)).setTo(255);  // 20 hues: not more than 21
    EXPECT_FALSE(checkRangeHue(some, hue));
    // Column 25 held 25 * 5 + 1 = 126 before the call.
    EXPECT_EQ(hue.at<uchar>(0, 25), 0) << "the caller's plane is masked in place";
    EXPECT_EQ(hue.at<uchar>(0, 5), 26);
    EXPECT_FALSE(checkRangeHue(some, hue)) << "the same answer again";
    // The mask is widened to the whole plane, but columns 20 to 29 were already cleared, so the
    // answer stays false. A caller that needs the hues again has to pass a clone.
    some(cv::Rect(20, 0, 10, 10)).setTo(255);
    EXPECT_FALSE(checkRangeHue(some, hue)) << "the masked-out hues are gone";
    EXPECT_FALSE(checkRangeHue(cv::Mat(), cv::Mat()));
}

TEST(ColorCheck, SignificantBinsOfAHistogram) {
    std::vector<int> hist(256, 0);
    hist[10] = 100;
    hist[20] = 50;
    // A single pixel is too few to count as a significant bin. The mean would not show it, since
    // 2030 / 151 also truncates to 13; the bin count and the last bin do.
    hist[30] = 1;
    unsigned long mean = 0;
    unsigned long count = 0;
    unsigned long last = 0;
    calculateAver(hist, mean, count, last);
    EXPECT_EQ(mean, 13ul) << "(100 * 10 + 50 * 20) / 150";
    EXPECT_EQ(count, 2ul);
    EXPECT_EQ(last, 20ul);

    // Three different markers: an empty histogram writes none of the outputs, so callers must give
    // them starting values.
    mean = 4;
    count = 5;
    last = 6;
    calculateAver(std::vector<int>{}, mean, count, last);
    EXPECT_EQ(mean, 4ul);
    EXPECT_EQ(count, 5ul);
    EXPECT_EQ(last, 6ul);
}

TEST(ColorCheck, SaturationMaskedByALightnessBand) {
    // Half the pixels at lightness 100, half at 200: band from 100 + 15 = 115 up to `upper`.
    cv::Mat lightness(10, 20, CV_8UC1, cv::Scalar(100));
    lightness(cv::Rect(10, 0, 10, 10)).setTo(200);
    const cv::Mat saturation(10, 20, CV_8UC1, cv::Scalar(77));
    std::vector<int> hist(256, 0);
    hist[100] = 100;
    hist[200] = 100;

    // Fresh clones for each masking check, because the call clears saturation in the plane it is
    // given.
    cv::Mat l = lightness.clone();
    cv::Mat s = saturation.clone();
    int t = 0;
    correctImgSatByImgLigth(l, s, hist, t, 235, false);
    EXPECT_EQ(t, 115);
    // Column 5 has lightness 100, below 115, and loses its saturation; column 15 has 200, inside
    // 115 to 235, and keeps it.
    EXPECT_EQ(s.at<uchar>(5, 5), 0);
    EXPECT_EQ(s.at<uchar>(5, 15), 77);

    l = lightness.clone();
    s = saturation.clone();
    correctImgSatByImgLigth(l, s, hist, t, 180, false);
    EXPECT_EQ(cv::countNonZero(s), 0) << "200 lies above the band";

    // 80 and 200: 80 + min(18, 25) = 98, capped at 60.
    std::vector<int> low(256, 0);
    // The threshold comes from the histogram, not from the planes: this one has a peak at 80
    // although the plane holds 100. Both steps equal 15 % of the distance between the peaks: 0.15
    // * 100 = 15 above and 0.15 * 120 = 18 here.
    low[80] = 100;
    low[200] = 100;
    l = lightness.clone();
    s = saturation.clone();
    // The last argument switches on the cap of 60; the same histogram without it gives 98.
    correctImgSatByImgLigth(l, s, low, t, 235, true);
    EXPECT_EQ(t, 60);
    correctImgSatByImgLigth(l, s, low, t, 235, false);
    EXPECT_EQ(t, 98);
}

// Selectors 2, 3 and 4 take the red, green and blue plane, 5 to 7 mix two planes, and the others
// tried here give plain grey. The mixing weights are the usual grey weights scaled to sum to 1:
// for green and red, 0.587 / (0.587 + 0.299) = 0.663 and 0.337.
TEST(ColorCheck, OneChannelByColourSelector) {
    cv::Mat src(3, 4, CV_8UC3);
    cv::RNG(1).fill(src, cv::RNG::UNIFORM, 0, 256);
    std::vector<cv::Mat> p;
    cv::split(src, p);
    // Indices follow OpenCV's channel order: 0 is blue, 1 green, 2 red.
    auto weighted = [&](int a, double wa, int b, double wb) {
        cv::Mat out;
        cv::addWeighted(p[a], wa, p[b], wb, 0.0, out);
        return out;
    };
    cv::Mat grey;
    cv::cvtColor(src, grey, cv::COLOR_BGR2GRAY);
    struct Case {
        int colour;
        cv::Mat expected;
    } const cases[] = {
        {0, grey},
        {1, grey},
        {2, p[2]},
        {3, p[1]},
        {4, p[0]},
        {5, weighted(1, 0.663, 2, 0.337)},
        {6, weighted(0, 0.276, 2, 0.724)},
        {7, weighted(0, 0.163, 1, 0.837)},
        {12, grey},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.colour);
        cv::Mat dst;
        convertImage24to8ByFieldDesc(src, dst, c.colour);
        EXPECT_TRUE(sameMat(dst, c.expected));
    }
    // A one-channel image is passed on unchanged even when a colour plane is asked for.
    cv::Mat one(2, 2, CV_8UC1, cv::Scalar(5));
    cv::Mat dst;
    convertImage24to8ByFieldDesc(one, dst, 4);
    EXPECT_TRUE(sameMat(dst, one));
    cv::Mat four(2, 2, CV_8UC4, cv::Scalar(1, 2, 3, 4));
    // A 1 x 1 destination makes a skipped conversion visible: the two grey selectors leave it
    // alone for four channels, whereas picking one plane works and resizes it to 2 x 2.
    cv::Mat kept(1, 1, CV_8UC1, cv::Scalar(6));
    convertImage24to8ByFieldDesc(four, kept, 1);
    convertImage24to8ByFieldDesc(four, kept, 0);
    EXPECT_EQ(kept.size(), cv::Size(1, 1));
    convertImage24to8ByFieldDesc(four, kept, 2);
    EXPECT_EQ(kept.at<uchar>(1, 1), 3) << "red of a four-channel image";
}

}  // namespace
