// Statistics of the matrix toolbox: dynamic ranges, the contrast stretch and look-up tables,
// histogram centres and range means (in 64 bits on a page-sized image), means and deviations
// against OpenCV's meanStdDev, extremes with a moving window, counts and the float spread.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "imageanalysis/qcvmat.h"

namespace {

using qcvmat::QCVMat;

// Builds a 256-bin histogram that is zero except for two bins. Both indexes must lie in 0 to 255,
// since operator[] does no check. Passing 0 as the second count leaves a single occupied bin, as
// twoBins(100, 9, 0, 0) does.
std::vector<int> twoBins(int a, int countA, int b, int countB) {
    std::vector<int> h(256, 0);
    h[static_cast<size_t>(a)] = countA;
    h[static_cast<size_t>(b)] = countB;
    return h;
}

TEST(QCVMatStatistics, DynamicRangeTable) {
    struct Case {
        const char* name;
        std::vector<int> hist;
        // Selects dynamicRangeExt, which moves each end one bin outwards and stops at 0 and 255:
        // bins 10 and 200 give 9 to 201, range 192.
        bool widened;
        // Tail counts that may be dropped from each end. A tail equal to the bin's count already
        // swallows it: low 5 removes the 5 entries of bin 10, so both ends land on 200.
        int low, high;
        // The range is hi - lo, except that a single remaining bin counts as 1. A histogram with
        // nothing above bin 0 fails with -1 and zeroed outputs, even when bin 0 itself holds
        // counts.
        int result, lo, hi, range;
    } const cases[] = {
        {"10 and 200", twoBins(10, 5, 200, 7), false, 0, 0, 0, 10, 200, 190},
        {"low tail swallows bin 10", twoBins(10, 5, 200, 7), false, 5, 0, 0, 200, 200, 1},
        {"high tail swallows bin 200", twoBins(10, 5, 200, 7), false, 0, 7, 0, 10, 10, 1},
        {"widened", twoBins(10, 5, 200, 7), true, 0, 0, 0, 9, 201, 192},
        {"all zero", std::vector<int>(256, 0), false, 0, 0, -1, 0, 0, 0},
        {"single value 100", twoBins(100, 9, 0, 0), false, 0, 0, 0, 100, 100, 1},
        {"single value 0", twoBins(0, 9, 5, 0), false, 0, 0, -1, 0, 0, 0},
        {"widened at the ends", twoBins(0, 4, 255, 4), true, 0, 0, 0, 0, 255, 255},
        {"widened all zero", std::vector<int>(256, 0), true, 0, 0, -1, 0, 0, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> hist = c.hist;
        // No row expects -7, so a failing call that forgot to write its outputs would show up
        // here.
        int lo = -7;
        int hi = -7;
        int range = -7;
        const int result = c.widened ? QCVMat::dynamicRangeExt(hist, c.low, c.high, lo, hi, range)
                                     : QCVMat::dynamicRange(hist, c.low, c.high, lo, hi, range);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(lo, c.lo);
        EXPECT_EQ(hi, c.hi);
        EXPECT_EQ(range, c.range);
        // The short overload returns the range itself and has no error code, so the rows that give
        // -1 above give 0 here.
        if (!c.widened) {
            EXPECT_EQ(QCVMat::dynamicRange(hist, c.low, c.high), std::max(c.range, 0));
        }
    }
    // Unlike an all-zero histogram, an empty one fails without touching the outputs, so the three
    // 3s still add up to 9.
    std::vector<int> empty;
    int lo = 3;
    int hi = 3;
    int range = 3;
    EXPECT_EQ(QCVMat::dynamicRange(empty, 0, 0, lo, hi, range), -1);
    EXPECT_EQ(lo + hi + range, 9) << "outputs unchanged";
    EXPECT_EQ(QCVMat::dynamicRangeExt(empty, 0, 0, lo, hi, range), -1);
    EXPECT_EQ(QCVMat::dynamicRange(empty, 0, 0), 0);

    cv::Mat img(4, 4, CV_8UC1, cv::Scalar(10));
    // The upper 8 pixels become 200 and the lower 8 stay 10, so the image overload must find 200 -
    // 10 = 190.
    img(cv::Rect(0, 0, 4, 2)).setTo(200);
    EXPECT_EQ(QCVMat::dynamicRange(img, 0, 0, lo, hi, range), 0);
    EXPECT_EQ(range, 190);
    EXPECT_EQ(QCVMat::dynamicRange(img, 0, 0), 190);
    // The short image overload tells its two rejections apart: -1 for an empty image, 0 for a
    // three-channel one. The long overload answers -1 for the latter. The colour pixels are
    // uninitialised, so these results must not depend on them.
    EXPECT_EQ(QCVMat::dynamicRange(cv::Mat(), 0, 0), -1);
    EXPECT_EQ(QCVMat::dynamicRange(cv::Mat(2, 2, CV_8UC3), 0, 0), 0);
    EXPECT_EQ(QCVMat::dynamicRange(cv::Mat(2, 2, CV_8UC3), 0, 0, lo, hi, range), -1);
}

TEST(QCVMatStatistics, StretchesTheDynamicRange) {
    // 100 and 120 each hold far more than 1 % of the pixels.
    cv::Mat src(10, 10, CV_8UC1, cv::Scalar(110));
    src.row(0).setTo(100);
    src.row(1).setTo(120);
    // The image now has 10 pixels of 100, 10 of 120, 79 of 110 and one of 105. A tail of 0.01 is
    // one pixel, too few to swallow the bins at either end.
    src.at<uchar>(5, 5) = 105;
    cv::Mat dst;
    ASSERT_EQ(QCVMat::normalize(src, dst, 0.01f, 0.01f, 10.0f), 0);
    EXPECT_EQ(dst.at<uchar>(0, 0), 0);
    // The divisor is 21, one more than 120 - 100, so 110 gives trunc(10 * 255 / 21) = 121 and the
    // brightest value 120 gives trunc(20 * 255 / 21) = 242, not 255.
    EXPECT_EQ(dst.at<uchar>(2, 2), 121);
    EXPECT_EQ(dst.at<uchar>(1, 0), 242);
    EXPECT_EQ(dst.at<uchar>(5, 5), 60) << "trunc(5 * 255 / 21)";

    cv::Mat untouched(1, 1, CV_8UC1, cv::Scalar(1));
    // The minimum range is a strict bound. A return of 1 means the contrast was too low and the
    // destination was left alone, so a caller must not read it as a result.
    EXPECT_EQ(QCVMat::normalize(src, untouched, 0.01f, 0.01f, 20.0f), 1) << "range 20 is not above 20";
    EXPECT_EQ(untouched.size(), cv::Size(1, 1));
    EXPECT_EQ(QCVMat::normalize(cv::Mat(10, 10, CV_8UC1, cv::Scalar(0)), untouched, 0.01f, 0.01f, 1.0f), -1);
    // An empty source counts as success, while an all-black or a three-channel one is an error.
    EXPECT_EQ(QCVMat::normalize(cv::Mat(), untouched, 0.01f, 0.01f, 1.0f), 0);
    EXPECT_EQ(QCVMat::normalize(cv::Mat(2, 2, CV_8UC3), untouched, 0.01f, 0.01f, 1.0f), -1);
}

TEST(QCVMatStatistics, LookUpTables) {
    cv::Mat ramp(1, 256, CV_8UC1);
    for (int i = 0; i < 256; ++i) {
        // Pixel i holds the value i, so after each call dst.at(i) reads entry i of the table
        // directly.
        ramp.at<uchar>(i) = static_cast<uchar>(i);
    }
    cv::Mat dst;
    // With start and end both 0 there is no slope to interpolate, and every value is at or past
    // the end, so all of them take the final level 9.
    ASSERT_EQ(QCVMat::lut(ramp, dst, 0, 0, 7, 9), 0);
    EXPECT_EQ(cv::countNonZero(dst != 9), 0);
    // Values below 10 take the first level and values from 20 on take the last. Between them 15
    // gives 5 * 100 / 10 = 50.
    ASSERT_EQ(QCVMat::lut(ramp, dst, 10, 20, 0, 100), 0);
    EXPECT_EQ(dst.at<uchar>(9), 0);
    EXPECT_EQ(dst.at<uchar>(15), 50);
    EXPECT_EQ(dst.at<uchar>(19), 90);
    EXPECT_EQ(dst.at<uchar>(20), 100);
    // A falling ramp: the end 256 lies one past the last pixel value, so 255 stops at 1 and the
    // final level 0 is not reached.
    ASSERT_EQ(QCVMat::lut(ramp, dst, 0, 256, 255, 0), 0);
    EXPECT_EQ(dst.at<uchar>(0), 255);
    EXPECT_EQ(dst.at<uchar>(255), 1) << "255 - trunc(255 * 255 / 256)";

    // Bounds past the table are clamped to it instead of indexing outside.
    ASSERT_EQ(QCVMat::lut(ramp, dst, -50, 400, 0, 255), 0);
    cv::Mat expected;
    QCVMat::lut(ramp, expected, 0, 256, 0, 255);
    EXPECT_EQ(cv::norm(dst, expected, cv::NORM_INF), 0.0);

    cv::Mat kept(1, 1, CV_8UC1, cv::Scalar(3));
    EXPECT_EQ(QCVMat::lut(cv::Mat(), kept, 0, 10, 0, 5), 0);
    EXPECT_EQ(kept.at<uchar>(0), 3);
}

TEST(QCVMatStatistics, HistogramMeasures) {
    std::vector<int> h = twoBins(10, 3, 20, 1);
    float centre = 0.0f;
    // The centre is the count-weighted mean of the bin indexes: (10 * 3 + 20 * 1) / 4 = 12.5.
    EXPECT_EQ(QCVMat::histCenter(h, centre, 0, 256), 0);
    EXPECT_FLOAT_EQ(centre, 12.5f);
    centre = 7.0f;
    EXPECT_EQ(QCVMat::histCenter(h, centre, 0, 257), 1);
    EXPECT_FLOAT_EQ(centre, 7.0f) << "fewer bins than asked: unchanged";
    // An empty range also returns 1 but writes -1 to the centre, whereas too large an end leaves
    // it alone. The return code does not separate the two.
    EXPECT_EQ(QCVMat::histCenter(h, centre, 30, 30), 1);
    EXPECT_FLOAT_EQ(centre, -1.0f);
    EXPECT_EQ(QCVMat::histCenter(h, centre, 30, 100), 1) << "no counts";
    // The end is exclusive and lies at 15, so only bin 10 contributes.
    EXPECT_EQ(QCVMat::histCenter(h, centre, -20, 15), 0);
    EXPECT_FLOAT_EQ(centre, 10.0f) << "a negative start is clamped";

    int count = -1;
    // Both ends are inclusive here, so the range 10 to 10 still counts the 3 entries of bin 10.
    EXPECT_EQ(QCVMat::numberPointInRange(h, 10, 10, count), 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(QCVMat::numberPointInRange(h, 0, 255, count), 0);
    EXPECT_EQ(count, 4);
    // A reversed range is not an error: it returns 0 with a count of 0.
    EXPECT_EQ(QCVMat::numberPointInRange(h, 20, 10, count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(QCVMat::numberPointInRange(h, -5, 1000, count), 0);
    EXPECT_EQ(count, 4) << "clamped to the histogram";

    // Bins 0 and 2 hold one entry each, so the inclusive mean is (0 + 2) / 2 = 1, while leaving
    // out bin 2 gives 0.
    std::vector<int> small{1, 0, 1};
    int mean = -1;
    EXPECT_EQ(QCVMat::meanInRangeIncludeRange(small, 0, 2, mean), 0);
    EXPECT_EQ(mean, 1);
    EXPECT_EQ(QCVMat::meanInRange(small, 0, 2, mean), 0);
    EXPECT_EQ(mean, 0) << "bin 2 excluded";
    float fmean = -1.0f;
    std::vector<int> halves{0, 1, 1};
    EXPECT_EQ(QCVMat::meanInRangeIncludeRange(halves, 0, 2, fmean), 0);
    EXPECT_FLOAT_EQ(fmean, 1.5f);
    // The integer versions treat fractions differently: the inclusive one rounds 1.5 to 2, the
    // exclusive one below truncates the same 1.5 to 1.
    EXPECT_EQ(QCVMat::meanInRangeIncludeRange(halves, 0, 2, mean), 0);
    EXPECT_EQ(mean, 2) << "halves away from zero";
    EXPECT_EQ(QCVMat::meanInRange(halves, 1, 3, mean), 0);
    EXPECT_EQ(mean, 1) << "1.5 truncated";
    // Set to 9 before each failing call, so that the 0 afterwards is known to have been written by
    // that call.
    mean = 9;
    EXPECT_EQ(QCVMat::meanInRange(small, 1, 2, mean), 1) << "no counts";
    EXPECT_EQ(mean, 0);
    mean = 9;
    EXPECT_EQ(QCVMat::meanInRange(small, 2, 1, mean), 1);
    EXPECT_EQ(mean, 0);
    mean = 9;
    EXPECT_EQ(QCVMat::meanInRangeIncludeRange(small, 1, 1, mean), 1);
    EXPECT_EQ(mean, 0);
    EXPECT_EQ(QCVMat::meanInRange(std::vector<int>{}, 0, 5, mean), 1);
    EXPECT_EQ(QCVMat::meanInRangeIncludeRange(small, 0, 99, mean), 0);
    EXPECT_EQ(mean, 1) << "an end past the histogram is clamped";
}

// 3000 x 3000 pixels of 255: the weighted sum 2.295e9 passes 2^31.
TEST(QCVMatStatistics, PageSizedHistogramCentre) {
    const cv::Mat page(3000, 3000, CV_8UC1, cv::Scalar(255));
    std::vector<int> hist;
    // The upper bound 256 keeps the value 255 inside the last bin. The 9 million counts fit an
    // int; only their product with 255 does not.
    ASSERT_EQ(QCVMat::calcHist(page, hist, 256, 0, 256), 0);
    float centre = 0.0f;
    EXPECT_EQ(QCVMat::histCenter(hist, centre, 0, 256), 0);
    EXPECT_FLOAT_EQ(centre, 255.0f);
    int mean = 0;
    EXPECT_EQ(QCVMat::meanInRange(hist, 0, 256, mean), 0);
    EXPECT_EQ(mean, 255);
}

TEST(QCVMatStatistics, MeansAndDeviationsMatchOpenCv) {
    const std::vector<int> values{3, 9, 4, 12, 7, 1};
    cv::Scalar m;
    cv::Scalar s;
    // OpenCV divides by the number of values, not by one less. Here the squared deviations from 6
    // add up to 84, and the root of 84 / 6 is 3.74.
    cv::meanStdDev(cv::Mat(values, true), m, s);
    float fmean = 0.0f;
    int istd = 0;
    // The types of the output variables choose the overload. The integer outputs are truncated, as
    // the casts on the reference values show.
    EXPECT_EQ(QCVMat::meanStd_Dev(values, fmean, istd), 0);
    EXPECT_FLOAT_EQ(fmean, static_cast<float>(m[0]));
    EXPECT_EQ(istd, static_cast<int>(s[0]));
    int imean = 0;
    EXPECT_EQ(QCVMat::meanStd_Dev(values, imean, istd), 0);
    EXPECT_EQ(imean, 6);
    EXPECT_EQ(istd, 3) << "population deviation 3.74 truncated";

    const std::vector<float> floats{0.5f, 1.5f, 2.5f};
    float fstd = 0.0f;
    EXPECT_EQ(QCVMat::meanStd_Dev(floats, fmean, fstd), 0);
    EXPECT_FLOAT_EQ(fmean, 1.5f);
    EXPECT_NEAR(fstd, std::sqrt(2.0 / 3.0), 1e-6);

    // Each value narrowed to its low 32 bits as a signed number first.
    const std::vector<unsigned long> longs{0x100000005ul, 7ul, 0xFFFFFFFFul};
    unsigned long lmean = 0;
    unsigned long lstd = 0;
    EXPECT_EQ(QCVMat::meanStd_Dev(longs, lmean, lstd), 0);
    EXPECT_EQ(lmean, 3ul) << "(5 + 7 - 1) / 3 truncated";
    // The reference is computed from the narrowed values 5, 7 and -1, whose deviation of about 3.4
    // truncates to 3. Without the narrowing the large inputs would give a huge deviation.
    cv::meanStdDev(cv::Mat(std::vector<int>{5, 7, -1}, true), m, s);
    EXPECT_EQ(lstd, static_cast<unsigned long>(s[0]));

    fmean = 5.0f;
    istd = 5;
    // The overloads disagree on empty input: the float mean returns 1 and zeroes both outputs, the
    // integer mean returns 0 and writes nothing.
    EXPECT_EQ(QCVMat::meanStd_Dev(std::vector<int>{}, fmean, istd), 1);
    EXPECT_EQ(fmean, 0.0f);
    EXPECT_EQ(istd, 0);
    imean = 5;
    EXPECT_EQ(QCVMat::meanStd_Dev(std::vector<int>{}, imean, istd), 0);
    EXPECT_EQ(imean, 5) << "unchanged";

    cv::Mat colour(4, 4, CV_8UC3, cv::Scalar(10, 20, 30));
    // One odd pixel gives channels 0 and 2 a deviation and leaves channel 1 flat. Channel 0 has
    // mean 10 + 80 / 16 = 15 and a deviation of about 19.4, stored as 19.
    colour.at<cv::Vec3b>(0, 0) = cv::Vec3b(90, 20, 0);
    cv::Vec3f cmean;
    cv::Vec3b cstd;
    EXPECT_EQ(QCVMat::meanStd_Dev(colour, cmean, cstd), 0);
    cv::meanStdDev(colour, m, s);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(cmean[i], static_cast<float>(m[i]));
        EXPECT_EQ(cstd[i], static_cast<int>(s[i]));
    }
    cv::Mat empty;
    cmean = cv::Vec3f(1, 1, 1);
    EXPECT_EQ(QCVMat::meanStd_Dev(empty, cmean, cstd), 0);
    EXPECT_EQ(cmean, cv::Vec3f(1, 1, 1));
}

TEST(QCVMatStatistics, Extremes) {
    double mn = 0;
    double mx = 0;
    int mi = -1;
    int xi = -1;
    EXPECT_EQ(QCVMat::minMaxInd({4, 1, 9, 1, 9}, mn, mx, mi, xi), 0);
    EXPECT_EQ(mn, 1.0);
    EXPECT_EQ(mx, 9.0);
    EXPECT_EQ(mi, 1) << "the first of equal minima";
    EXPECT_EQ(xi, 2) << "the first of equal maxima";
    int imin = 0;
    int idx = -1;
    EXPECT_EQ(QCVMat::minInd(std::vector<int>{5, 3, 3}, imin, idx), 0);
    EXPECT_EQ(idx, 1);
    float fval = 0;
    EXPECT_EQ(QCVMat::minInd(std::vector<float>{0.5f, -2.0f, -2.0f}, fval, idx), 0);
    EXPECT_EQ(idx, 1);
    EXPECT_EQ(QCVMat::maxInd(std::vector<float>{0.5f, 2.0f, 2.0f}, fval, idx), 0);
    EXPECT_EQ(idx, 1);
    EXPECT_FLOAT_EQ(fval, 2.0f);

    int best = -1;
    EXPECT_EQ(QCVMat::maxInd({0, 5, 0, 0, 5, 5, 5}, best, idx, 3), 0);
    EXPECT_EQ(best, 10);
    EXPECT_EQ(idx, 4);
    // A window of one element is the plain maximum, with the first of equal values winning again.
    EXPECT_EQ(QCVMat::maxInd({0, 5, 0, 0, 5, 5, 5}, best, idx, 1), 0);
    EXPECT_EQ(best, 5);
    EXPECT_EQ(idx, 1);
    EXPECT_EQ(QCVMat::maxInd({7, 8, 9}, best, idx, 3), 0);
    EXPECT_EQ(best, 0) << "no window fits";
    EXPECT_EQ(idx, 0);
    best = 42;
    idx = 42;
    EXPECT_EQ(QCVMat::maxInd(std::vector<int>{}, best, idx, 3), 0);
    EXPECT_EQ(best, 42);
    // Empty input reports success and writes nothing, so mi still holds the 1 from the first call
    // of this test.
    EXPECT_EQ(QCVMat::minMaxInd({}, mn, mx, mi, xi), 0);
    EXPECT_EQ(mi, 1);
}

TEST(QCVMatStatistics, CountsDistancesAndFilling) {
    cv::Mat m = (cv::Mat_<uchar>(2, 3) << 0, 1, 0, 2, 0, 3);
    EXPECT_EQ(QCVMat::countNonZero(m), 3);
    EXPECT_EQ(QCVMat::countZero(m), 3);
    cv::Mat colour(2, 2, CV_8UC3, cv::Scalar(1, 1, 1));
    // Both counters answer 0 for a three-channel matrix, so their sum equals the pixel count only
    // for single-channel input.
    EXPECT_EQ(QCVMat::countNonZero(colour), 0);
    EXPECT_EQ(QCVMat::countZero(colour), 0);
    cv::Mat empty;
    EXPECT_EQ(QCVMat::countZero(empty), 0);

    cv::Mat a = (cv::Mat_<float>(1, 2) << 0.0f, 0.0f);
    cv::Mat b = (cv::Mat_<float>(1, 2) << 3.0f, 4.0f);
    EXPECT_DOUBLE_EQ(QCVMat::normDist(a, b), 5.0);
    // An empty operand gives 0, the same answer as for two equal matrices, so callers must check
    // for emptiness themselves.
    EXPECT_DOUBLE_EQ(QCVMat::normDist(a, empty), 0.0);

    cv::Mat c0(2, 2, CV_8UC1, cv::Scalar(1));
    cv::Mat c1(2, 2, CV_8UC1, cv::Scalar(2));
    cv::Mat c2(2, 2, CV_8UC1, cv::Scalar(3));
    cv::Mat composed;
    // The planes are interleaved in argument order: c0 becomes channel 0.
    EXPECT_EQ(QCVMat::compose(composed, c0, c1, c2), 0);
    ASSERT_EQ(composed.type(), CV_8UC3);
    EXPECT_EQ(composed.at<cv::Vec3b>(1, 1), cv::Vec3b(1, 2, 3));

    cv::Mat filled(2, 2, CV_8UC3);
    // The value is clamped to the pixel type; wrapping would have left 300 - 256 = 44.
    EXPECT_EQ(QCVMat::set(filled, 300), 0);
    EXPECT_EQ(filled.at<cv::Vec3b>(0, 1), cv::Vec3b(255, 255, 255)) << "saturated";
    EXPECT_EQ(QCVMat::setTo(filled, cv::Vec3b(4, 5, 6)), 0);
    EXPECT_EQ(filled.at<cv::Vec3b>(1, 0), cv::Vec3b(4, 5, 6));
    cv::Mat ffilled(1, 2, CV_32FC3);
    EXPECT_EQ(QCVMat::setTo(ffilled, cv::Vec3f(0.5f, 1.5f, 2.5f)), 0);
    EXPECT_EQ(ffilled.at<cv::Vec3f>(0, 1), cv::Vec3f(0.5f, 1.5f, 2.5f));
    EXPECT_EQ(QCVMat::set(empty, 4), 0);
    EXPECT_TRUE(empty.empty());
}

TEST(QCVMatStatistics, SpreadsAFloatImageAroundItsMean) {
    const cv::Mat src = (cv::Mat_<float>(1, 3) << 0.0f, 0.0f, 30.0f);
    cv::Mat dst;
    // The deviations from the mean 10 are -10, -10 and 20. The largest is scaled to the spread
    // 100, so the pixels become 128 - 50 = 78 and 128 + 100 = 228.
    ASSERT_EQ(QCVMat::convertMat_32FC1_To_8UC1(src, dst, 128, 100), 0);
    ASSERT_EQ(dst.type(), CV_8UC1);
    EXPECT_EQ(dst.at<uchar>(0), 78);
    EXPECT_EQ(dst.at<uchar>(1), 78);
    EXPECT_EQ(dst.at<uchar>(2), 228);

    // A constant image has no deviation to scale by, so every pixel must take the centre value 77.
    const cv::Mat flat(2, 3, CV_32FC1, cv::Scalar(4.25));
    ASSERT_EQ(QCVMat::convertMat_32FC1_To_8UC1(flat, dst, 77, 100), 0);
    EXPECT_EQ(dst.size(), flat.size());
    EXPECT_EQ(cv::countNonZero(dst != 77), 0);

    // Spread 200 is capped at 127: the farther tail reaches the end of the scale.
    const cv::Mat wide = (cv::Mat_<float>(1, 2) << -1.0f, 1.0f);
    ASSERT_EQ(QCVMat::convertMat_32FC1_To_8UC1(wide, dst, 128, 200), 0);
    // The mean is 0 and both tails are equally far from it, so they land on 128 - 127 = 1 and 128
    // + 127 = 255.
    EXPECT_EQ(dst.at<uchar>(0), 1);
    EXPECT_EQ(dst.at<uchar>(1), 255);
}

}  // namespace
