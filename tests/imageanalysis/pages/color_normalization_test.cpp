// Luma sharpening: parameter defaults, the edge transfer table against the rule computed by
// Python, the ring-kernel edge response against scipy.ndimage.correlate(mode='mirror') (which
// is OpenCV's reflect-101), the one-pass lookup against the separate OpenCV steps, and the two
// colour variants against their own OpenCV compositions.
#include "imageanalysis/pages/color_normalization.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <json/value.h>
#include <opencv2/imgproc.hpp>

#include "imageanalysis/pages/page_holder.h"
#include "imageanalysis/python_oracle.h"

namespace {

namespace normalization = imagemanipulation::normalization;
using paravon_test::sameBytes;

// The defaults fill in absent keys one by one and neither check nor convert what the caller
// supplied. The number types matter too: gains and thresholds are integers, the clips are reals.
TEST(NormalizationParams, DefaultsFillMissingKeysOnly) {
    Json::Value params;
    normalization::getParams(nullptr, params);
    EXPECT_EQ(params.size(), 7u);
    EXPECT_TRUE(params["gainMin"].isInt());
    EXPECT_EQ(params["gainMin"].asInt(), 1);
    EXPECT_EQ(params["gainMax"].asInt(), 2);
    EXPECT_EQ(params["threshMin"].asInt(), 4);
    EXPECT_EQ(params["threshMax"].asInt(), 16);
    EXPECT_EQ(params["clipMin"].type(), Json::realValue);
    EXPECT_EQ(params["clipMax"].type(), Json::realValue);
    EXPECT_EQ(params["gainMax"].type(), Json::intValue);
    EXPECT_EQ(params["clipMin"].asDouble(), -64.0);
    EXPECT_EQ(params["clipMax"].asDouble(), 64.0);
    EXPECT_TRUE(params["useMedian"].isBool());
    EXPECT_TRUE(params["useMedian"].asBool());

    Json::Value given;
    normalization::getParams(R"({"gainMin": 3, "useMedian": "no", "other": 1})", given);
    // The seven known keys plus the unknown "other", which is kept.
    EXPECT_EQ(given.size(), 8u);
    EXPECT_EQ(given["gainMin"].asInt(), 3);
    // A value of the wrong type still counts as present, so the text "no" stays and isn't replaced
    // by the default true.
    EXPECT_TRUE(given["useMedian"].isString());
    EXPECT_EQ(given["threshMax"].asInt(), 16);

    // Text that is not framed as JSON reads as a null value: all defaults.
    Json::Value unframed;
    normalization::getParams("5", unframed);
    EXPECT_EQ(unframed.size(), 7u);

    Json::Value array;
    // An array is valid JSON but has no named members, so looking up a key in it throws. Callers
    // have to expect this for parameter text that isn't an object.
    EXPECT_THROW(normalization::getParams("[1, 2]", array), Json::LogicError);
}

// The table rule in Python (single precision through numpy), for several parameter sets.
std::vector<double> pythonTable(int gainMin, int gainMax, int threshMin, int threshMax, float clipMin,
                                float clipMax) {
    // The stream prints six significant digits by default. The clips used here, such as 90.5,
    // survive that exactly; a value with more digits would reach Python rounded.
    std::ostringstream input;
    input << gainMin << ' ' << gainMax << ' ' << threshMin << ' ' << threshMax << ' ' << clipMin << ' '
          << clipMax;
    // Traced with the defaults: entry 138 has x = 10, between the thresholds, and stays 138. Entry
    // 150 has x = 22, is doubled to 44 and gives 172. Entry 170 would give 84, is clipped to 64
    // and gives 192. The fraction is cut off, not rounded.
    return paravon_test::runPythonNumbers(
        "import numpy as np, sys\n"
        "gmin, gmax, tmin, tmax, cmin, cmax = sys.stdin.read().split()\n"
        "gmin, gmax, tmin, tmax = int(gmin), int(gmax), int(tmin), int(tmax)\n"
        "cmin, cmax = np.float32(cmin), np.float32(cmax)\n"
        "h = np.float32(256) * np.float32(0.5)\n"
        "out = []\n"
        "for i in range(256):\n"
        "    x = np.float32(i) - h\n"
        "    if x <= -tmax: y = x * np.float32(gmax)\n"
        "    elif x < -tmin: y = x * np.float32(gmin)\n"
        "    elif x <= tmin: y = np.float32(0)\n"
        "    elif x < tmax: y = x * np.float32(gmin)\n"
        "    else: y = x * np.float32(gmax)\n"
        "    y = min(cmax, max(cmin, y))\n"
        "    out.append(min(255, max(0, int(np.trunc(y + h)))))\n"
        "print(' '.join(map(str, out)))\n",
        input.str());
}

TEST(EdgesLut, DefaultTableEntries) {
    Json::Value params;
    normalization::getParams(nullptr, params);
    cv::Mat table = cv::Mat::zeros(1, 256, CV_8UC1);
    normalization::generateEdgesLut(table, params, 0);
    struct Case {
        int from, to, value;
    };
    // These ranges hold the flat parts and one step: up to 96 the doubled distance is clipped at
    // -64, from 124 to 132 it is suppressed to 128, and from 160 it is clipped at 64. The jump
    // from 112 to 113 is the change from gain 2 to gain 1.
    const Case cases[] = {{0, 96, 64}, {112, 112, 96}, {113, 113, 113}, {124, 132, 128}, {160, 255, 192}};
    for (Case const& c : cases) {
        for (int i = c.from; i <= c.to; ++i) {
            EXPECT_EQ(table.at<uchar>(i), c.value) << i;
        }
    }
    // Within 31 of the centre the doubled distance is at most 62, so the clips at 64 don't
    // interfere and the plain rule can be checked on both sides.
    for (int x = -31; x <= 31; ++x) {
        const int expected = x <= -16 || x >= 16 ? 128 + 2 * x : (x <= -5 || x >= 5 ? 128 + x : 128);
        EXPECT_EQ(table.at<uchar>(128 + x), expected) << x;
    }
}

TEST(EdgesLut, MatchesTheRuleInPython) {
    struct Case {
        char const* name;
        int gainMin, gainMax, threshMin, threshMax;
        float clipMin, clipMax;
    };
    // In the second set the clip of 90.5 gives 218.5, which must be cut to 218. In the third the
    // clips lie outside the byte range, so the final limit to 0 and 255 does the work, and a lower
    // threshold of 0 suppresses the centre entry alone.
    const Case cases[] = {
        {"defaults", 1, 2, 4, 16, -64.0f, 64.0f},
        {"steeper", 3, 5, 2, 8, -100.0f, 90.5f},
        {"clips beyond the byte", 4, 6, 0, 10, -300.0f, 300.0f},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Json::Value params(Json::objectValue);
        params["gainMin"] = c.gainMin;
        params["gainMax"] = c.gainMax;
        params["threshMin"] = c.threshMin;
        params["threshMax"] = c.threshMax;
        params["clipMin"] = c.clipMin;
        params["clipMax"] = c.clipMax;
        cv::Mat table = cv::Mat::zeros(1, 256, CV_8UC1);
        normalization::generateEdgesLut(table, params, 0);
        const std::vector<double> expected =
            pythonTable(c.gainMin, c.gainMax, c.threshMin, c.threshMax, c.clipMin, c.clipMax);
        // Stops here if Python returned too few numbers, since the loop below indexes the result
        // without checking.
        ASSERT_EQ(expected.size(), 256u);
        for (int i = 0; i < 256; ++i) {
            EXPECT_EQ(table.at<uchar>(i), expected[static_cast<std::size_t>(i)]) << i;
        }
    }
}

TEST(EdgesLut, SkipLeavesTheTableAsItWas) {
    Json::Value params;
    normalization::getParams(nullptr, params);
    cv::Mat table(1, 256, CV_8UC1);
    // Random contents make a partial rewrite visible, which a table of zeros could hide.
    cv::randu(table, 0, 256);
    const cv::Mat before = table.clone();
    normalization::generateEdgesLut(table, params, 1);
    EXPECT_TRUE(sameBytes(table, before));
}

cv::Mat defaultTable() {
    Json::Value params;
    normalization::getParams(nullptr, params);
    cv::Mat table = cv::Mat::zeros(1, 256, CV_8UC1);
    normalization::generateEdgesLut(table, params, 0);
    return table;
}

// pixel + table[clip(rint(correlate + 128))] - 128, clipped, with scipy doing the correlation.
std::vector<double> scipyNormalized(cv::Mat const& image, cv::Mat const& table) {
    std::ostringstream input;
    input << image.rows << ' ' << image.cols << '\n';
    for (int y = 0; y < image.rows; ++y) {
        for (int x = 0; x < image.cols; ++x) {
            input << static_cast<int>(image.at<uchar>(y, x)) << ' ';
        }
    }
    input << '\n';
    for (int i = 0; i < 256; ++i) {
        input << static_cast<int>(table.at<uchar>(i)) << ' ';
    }
    // The nine even positions get -1/8 and the centre is then set to 1, so the weights sum to 0
    // and flat areas give exactly 128. A pixel of 108 among 100s has response 8, looks up entry
    // 136 and becomes 116 with the default table. Half values go to the even integer, as in
    // OpenCV's rounding.
    return paravon_test::runPythonNumbers(
        "import numpy as np, sys\n"
        "from scipy import ndimage\n"
        "data = sys.stdin.read().split()\n"
        "rows, cols = int(data[0]), int(data[1])\n"
        "img = np.array(data[2:2 + rows * cols], dtype=np.float64).reshape(rows, cols)\n"
        "table = np.array(data[2 + rows * cols:], dtype=np.int64)\n"
        "ring = np.zeros((5, 5))\n"
        "ring[::2, ::2] = -1.0 / 8\n"
        "ring[2, 2] = 1.0\n"
        "edges = ndimage.correlate(img, ring, mode='mirror')\n"
        "e = np.clip(np.rint(edges + 128), 0, 255).astype(np.int64)\n"
        "out = np.clip(img.astype(np.int64) + table[e] - 128, 0, 255)\n"
        "print(' '.join(map(str, out.ravel())))\n",
        input.str());
}

TEST(NormilizeEdges, MatchesScipyCorrelateBeforeTheTable) {
    // With this table the lookup passes the response through, so small errors in the kernel or the
    // border show. The default table would hide responses of up to 4.
    cv::Mat identity(1, 256, CV_8UC1);
    for (int i = 0; i < 256; ++i) {
        identity.at<uchar>(i) = static_cast<uchar>(i);
    }
    const cv::Mat image = paravon_test::noisePage(23, 31, CV_8UC1, 21);
    struct Case {
        char const* name;
        cv::Mat table;
    };
    const Case cases[] = {{"identity table: pixel plus edge response", identity},
                          {"default table", defaultTable()}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> expected = scipyNormalized(image, c.table);
        ASSERT_EQ(expected.size(), image.total());
        cv::Mat work = image.clone();
        cv::Mat table = c.table.clone();
        // The image is changed in place, so the test works on a clone and keeps the original for
        // the reference.
        ASSERT_EQ(normalization::normilizeEdges(work, table, 128.0), 0);
        for (int y = 0; y < image.rows; ++y) {
            for (int x = 0; x < image.cols; ++x) {
                ASSERT_EQ(work.at<uchar>(y, x), expected[static_cast<std::size_t>(y * image.cols + x)])
                    << y << "," << x;
            }
        }
    }
}

// The separate OpenCV steps: filter, offset, 8-bit, lookup, 16-bit sum minus offset, 8-bit.
cv::Mat steps(cv::Mat const& image, cv::Mat const& table, double offset) {
    cv::Mat edges;
    // Floating-point output keeps the negative responses and the eighths; rounding and saturation
    // to a byte wait until the offset has been added.
    cv::filter2D(image, edges, CV_32F, normalization::ringKernel(), cv::Point(-1, -1), 0,
                 cv::BORDER_REFLECT_101);
    edges = edges + offset;
    cv::Mat e;
    edges.convertTo(e, CV_8U);
    cv::Mat boost;
    cv::LUT(e, table, boost);
    cv::Mat s;
    cv::Mat b16;
    // Sixteen bits keep the sum whole until the offset is subtracted. A pixel of 200 with a boost
    // of 192 gives 392 - 128 = 264, which ends as 255; an 8-bit sum would stop at 255 and end as
    // 127.
    image.convertTo(s, CV_16S);
    boost.convertTo(b16, CV_16S);
    s = s + b16;
    s = s - offset;
    cv::Mat out;
    s.convertTo(out, CV_8U);
    return out;
}

TEST(NormilizeEdges, OnePassEqualsTheSeparateSteps) {
    const cv::Mat table = defaultTable();
    const cv::Mat page = paravon_test::noisePage(97, 131, CV_8UC1, 4);
    // 127.5 tests the rounding at both uses of the offset. The two extremes test saturation: 40000
    // sends every index to 255 and every result to 0, and -300.25 sends every index to 0 and every
    // result to 255.
    for (double offset : {128.0, 100.0, 0.0, 127.5, 40000.0, -300.25}) {
        SCOPED_TRACE(offset);
        cv::Mat work = page.clone();
        cv::Mat t = table.clone();
        ASSERT_EQ(normalization::normilizeEdges(work, t, offset), 0);
        EXPECT_TRUE(sameBytes(work, steps(page, table, offset)));
    }
    // A view into a larger image is processed row by row in place; its border pixels see the
    // image around the view, as OpenCV's filters do.
    cv::Mat big = paravon_test::noisePage(50, 60, CV_8UC1, 8);
    // The expected values are computed on a clone before the view is processed, because the call
    // overwrites the pixels of the large image. Cutting the view from a full clone keeps the same
    // surroundings for the border pixels.
    const cv::Mat expected = steps(big.clone()(cv::Rect(5, 5, 40, 30)), table, 128.0);
    cv::Mat view = big(cv::Rect(5, 5, 40, 30));
    cv::Mat t = table.clone();
    normalization::normilizeEdges(view, t, 128.0);
    EXPECT_TRUE(sameBytes(big(cv::Rect(5, 5, 40, 30)), expected));
}

TEST(NormilizeEdges, SeveralChannelsAreRefused) {
    const cv::Mat page = paravon_test::noisePage(10, 10, CV_8UC3, 2);
    cv::Mat work = page.clone();
    cv::Mat table = defaultTable();
    // The return value 2 reports the refusal, and the check must come before any write, since the
    // image is processed in place.
    EXPECT_EQ(normalization::normilizeEdges(work, table, 128.0), 2);
    EXPECT_TRUE(sameBytes(work, page));
}

// The expected image when luma is left unchanged. Converting to 8-bit YUV and back rounds, so the
// source itself would be the wrong reference.
cv::Mat yuvRoundTrip(cv::Mat const& src, bool median) {
    cv::Mat work;
    if (median) {
        cv::medianBlur(src, work, 3);
    } else {
        work = src;
    }
    cv::Mat yuv;
    cv::cvtColor(work, yuv, cv::COLOR_BGR2YUV);
    cv::Mat out;
    cv::cvtColor(yuv, out, cv::COLOR_YUV2BGR);
    return out;
}

TEST(NormalizeColorImg, EqualsItsOpenCvComposition) {
    const cv::Mat src = paravon_test::noisePage(64, 48, CV_8UC3, 31);
    for (bool median : {true, false}) {
        SCOPED_TRACE(median);
        cv::Mat work;
        if (median) {
            cv::medianBlur(src, work, 3);
        } else {
            work = src;
        }
        cv::Mat yuv;
        cv::cvtColor(work, yuv, cv::COLOR_BGR2YUV);
        std::vector<cv::Mat> planes;
        cv::split(yuv, planes);
        // Luma alone is sharpened; the two colour planes go back untouched, so edges gain contrast
        // without a shift in their chroma values.
        planes[0] = steps(planes[0], defaultTable(), 128.0);
        cv::merge(planes, yuv);
        cv::Mat expected;
        cv::cvtColor(yuv, expected, cv::COLOR_YUV2BGR);
        cv::Mat dst;
        // Null takes the median by default. The other text switches it off and leaves the
        // remaining keys to the defaults, so one table serves both cases.
        EXPECT_EQ(normalization::normalizeColorImg(src, dst, median ? nullptr : R"({"useMedian": false})"),
                  0);
        EXPECT_TRUE(sameBytes(dst, expected));
    }
}

TEST(NormalizeColorImg, FlatGreyOnlyMakesTheRoundTrip) {
    const cv::Mat flat(40, 40, CV_8UC3, cv::Scalar(117, 117, 117));
    cv::Mat dst;
    // On a flat page the ring weights cancel, the index is 128 and the table returns 128, so
    // nothing is added to luma.
    ASSERT_EQ(normalization::normalizeColorImg(flat, dst, nullptr), 0);
    EXPECT_TRUE(sameBytes(dst, yuvRoundTrip(flat, true)));
    cv::Mat difference;
    cv::absdiff(dst, flat, difference);
    double worst = 0.0;
    // minMaxLoc takes one channel when no mask or position is asked of several, so the three are
    // laid out side by side and the limit of one level holds for each of them.
    cv::minMaxLoc(difference.reshape(1), nullptr, &worst);
    EXPECT_LE(worst, 1.0);
}

TEST(NormalizeColorImg, EmptySourcesLeaveTheDestination) {
    cv::Mat dst(2, 2, CV_8UC1, cv::Scalar(3));
    // The two variants report an empty source with different codes, 2 and -1, so a caller can't
    // test both for one value. Neither may touch the destination.
    EXPECT_EQ(normalization::normalizeColorImg(cv::Mat(), dst, nullptr), 2);
    EXPECT_EQ(normalization::normalizeColorImg2(cv::Mat(), dst, nullptr), -1);
    EXPECT_EQ(dst.at<uchar>(1, 1), 3);
}

// The second variant uses a linear kernel: the centre is 1 plus gainMin and the ring shares minus
// gainMin. At 0 just the identity remains, so the median and the colour round trip are all that is
// left.
TEST(NormalizeColorImg2, GainZeroIsTheIdentityOnLuma) {
    const cv::Mat src = paravon_test::noisePage(30, 40, CV_8UC3, 41);
    cv::Mat dst;
    ASSERT_EQ(normalization::normalizeColorImg2(src, dst, R"({"gainMin": 0})"), 0);
    EXPECT_TRUE(sameBytes(dst, yuvRoundTrip(src, true)));
}

TEST(NormalizeColorImg2, LinearKernelOnLumaOnly) {
    const cv::Mat src = paravon_test::noisePage(30, 40, CV_8UC3, 42);
    cv::Mat yuv;
    cv::cvtColor(src, yuv, cv::COLOR_BGR2YUV);
    std::vector<cv::Mat> planes;
    cv::split(yuv, planes);
    cv::Mat kernel = cv::Mat::zeros(5, 5, CV_32F);
    // Steps of two visit the centre as well, so its weight has to be set after the loops.
    for (int y = 0; y < 5; y += 2) {
        for (int x = 0; x < 5; x += 2) {
            kernel.at<float>(y, x) = -3.0f / 8.0f;
        }
    }
    // The weights are 4 and eight times -3/8, which sum to 1 and keep flat areas as they are. A
    // pixel of 110 among 100s becomes 440 - 300 = 140, its difference of 10 raised by three times
    // itself. There is no table here, so small differences are amplified too.
    kernel.at<float>(2, 2) = 4.0f;
    cv::filter2D(planes[0], planes[0], CV_8U, kernel, cv::Point(-1, -1), 0, cv::BORDER_REFLECT_101);
    cv::merge(planes, yuv);
    cv::Mat expected;
    cv::cvtColor(yuv, expected, cv::COLOR_YUV2BGR);
    cv::Mat dst;
    ASSERT_EQ(normalization::normalizeColorImg2(src, dst, R"({"gainMin": 3, "useMedian": false})"), 0);
    EXPECT_TRUE(sameBytes(dst, expected));
}

}  // namespace
