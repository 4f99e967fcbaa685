// The histogram and profile routines of the older analysis layer: clipped ranges, thresholds,
// centres, the peak finders, soft histograms, line and profile measures, Lab to LCh against
// scikit-image, and the image histogram against OpenCV's.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "imageanalysis/qanalyse.h"
#include "all_pairs_peak.h"
#include "imageanalysis/qcv_older.h"
#include "python_oracle.h"

namespace {

// An 8-bit single-channel image of w x h with the given pixels, row by row.
void makeGrey(CBufferImage& image, int w, int h, std::vector<unsigned char> const& pixels) {
    // Feeds small hand-made histograms, profiles and images to the QAnalyse routines and compares
    // the outputs and return codes with worked figures. makeGrey and makeBins turn plain vectors
    // into CBufferImages, so the forms that take raw arrays and those that take images can be
    // checked on like data. Where hand figures would prove little, a second implementation
    // supplies the answer: calcHist for the image histogram, an all-pairs search for the weighted
    // peak and scikit-image for the hue and chroma conversion. Many tests preset their outputs
    // with marker values to show which outputs a failing call writes and which it leaves alone.
    ASSERT_EQ(image.create(w, h, 8, 1), 0);
    for (int y = 0; y < h; ++y) {
        // Copied row by row because an image row may be longer in memory than its width.
        std::memcpy(image.line(y), pixels.data() + static_cast<size_t>(y) * w, static_cast<size_t>(w));
    }
}

// A histogram image: one row of 32-bit bins.
void makeBins(CBufferImage& image, std::vector<int> const& bins) {
    // A failed ASSERT in a void helper leaves just the helper; the calling test goes on with an
    // image that was not filled.
    ASSERT_EQ(image.create(static_cast<int>(bins.size()), 1, 32, 1), 0);
    std::memcpy(image.pdata(), bins.data(), bins.size() * sizeof(int));
}

TEST(QAnalyseDynamicRange, CountsFormTable) {
    struct Case {
        char const* name;
        std::vector<int> hist;
        int result, lower, upper, range;
    };
    // With counts of 0 the running sum has to exceed 0, so the bounds are the first and last
    // filled bins. A single filled bin would give a range of 0 and is reported as 1. When nothing
    // lies above bin 0 the result is -1, and the outputs are still written, as zeros in place of
    // the 77 markers.
    Case const cases[] = {
        {"two middle bins", {0, 0, 5, 5, 0}, 0, 2, 3, 1},
        {"one middle bin counts as range 1", {0, 9, 0}, 0, 1, 1, 1},
        {"only bin 0", {9, 0, 0}, -1, 0, 0, 0},
        {"all zero", {0, 0, 0, 0}, -1, 0, 0, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> hist = c.hist;
        int lower = 77, upper = 77, range = 77;
        EXPECT_EQ(
            QAnalyse::dynamicRange(hist.data(), static_cast<int>(hist.size()), 0, 0, lower, upper, range),
            c.result);
        EXPECT_EQ(lower, c.lower);
        EXPECT_EQ(upper, c.upper);
        EXPECT_EQ(range, c.range);
    }
    // In contrast to a histogram without usable mass, a null pointer or a size of 0 returns before
    // the outputs are touched.
    int lower = 7, upper = 8, range = 9;
    // The cast selects the integer overload; a bare nullptr would not say which histogram type is
    // meant.
    EXPECT_EQ(QAnalyse::dynamicRange(static_cast<int*>(nullptr), 4, 0, 0, lower, upper, range), -1);
    std::vector<int> hist{1, 2};
    EXPECT_EQ(QAnalyse::dynamicRange(hist.data(), 0, 0, 0, lower, upper, range), -1);
    EXPECT_EQ(lower, 7);
    EXPECT_EQ(upper, 8);
    EXPECT_EQ(range, 9);
}

TEST(QAnalyseDynamicRange, TailCountsClipTheRange) {
    std::vector<int> hist(256, 0);
    hist[10] = 3;
    hist[20] = 50;
    hist[200] = 50;
    hist[250] = 3;
    int lower = 0, upper = 0, range = 0;
    // From below, the sum is 3 at bin 10, which does not exceed 3, and 53 at bin 20. From above,
    // the 3 at bin 250 is passed over in the same way and bin 200 ends the search.
    EXPECT_EQ(QAnalyse::dynamicRange(hist.data(), 256, 3, 3, lower, upper, range), 0);
    EXPECT_EQ(lower, 20);
    EXPECT_EQ(upper, 200);
    EXPECT_EQ(range, 180);
}

TEST(QAnalyseDynamicRange, RealArrayDefaultsToAllBinsAndTruncatesItsSums) {
    std::vector<float> hist(256, 0.0f);
    hist[3] = 0.5f;  // a running sum of 0.5 truncates to 0, which does not exceed 0
    hist[10] = 2.0f;
    hist[200] = 4.0f;
    int range = 0, lower = 0, upper = 0;
    // This form takes the range before the two bounds, unlike the counts form above. The final -1,
    // -1 stands for all 256 bins.
    EXPECT_EQ(QAnalyse::dynamicRange(hist.data(), 0, 0, range, lower, upper, -1, -1), 0);
    EXPECT_EQ(lower, 10);
    EXPECT_EQ(upper, 200);
    EXPECT_EQ(range, 190);
    // A high count of 4 is not exceeded by bin 200 alone.
    EXPECT_EQ(QAnalyse::dynamicRange(hist.data(), 0, 4, range, lower, upper, -1, -1), 0);
    // From above, the sum is 4 at bin 200 and does not exceed 4; it reaches 6 at bin 10, so both
    // bounds fall on bin 10.
    EXPECT_EQ(upper, 10);
}

TEST(QAnalyseDynamicRange, MatrixFromCalcHistAndHistogramImage) {
    // 30 x 20 pixels: five rows of 90 make 150 pixels, one row of 250 makes 30, and the other 14
    // rows leave 420 pixels at 40.
    cv::Mat image(20, 30, CV_8UC1, cv::Scalar(40));
    image(cv::Rect(0, 0, 30, 5)).setTo(90);
    image(cv::Rect(0, 19, 30, 1)).setTo(250);
    cv::Mat hist;
    int const channels[] = {0};
    int const sizes[] = {256};
    float const span[] = {0, 256};
    float const* ranges[] = {span};
    cv::calcHist(&image, 1, channels, cv::noArray(), hist, 1, sizes, ranges);
    int range = 0, lower = 0, upper = 0;
    EXPECT_EQ(QAnalyse::dynamicRange(hist, 0, 30, range, lower, upper), 0);
    EXPECT_EQ(lower, 40);
    EXPECT_EQ(upper, 90) << "the 30 pixels at 250 do not exceed a high count of 30";
    EXPECT_EQ(range, 50);

    std::vector<int> bins(256, 0);
    for (int i = 0; i < 256; ++i) {
        bins[i] = static_cast<int>(hist.at<float>(i));
    }
    CBufferImage binImage;
    makeBins(binImage, bins);
    // The same data with a high count of 29 in place of 30: now the 30 pixels at 250 exceed it and
    // the upper bound moves from 90 to 250.
    EXPECT_EQ(QAnalyse::dynamicRange(binImage, 0, 29, range, lower, upper), 0);
    EXPECT_EQ(lower, 40);
    EXPECT_EQ(upper, 250);
    // Bounds given: nothing found below the last bin leaves the last bin as the lower one.
    EXPECT_EQ(QAnalyse::dynamicRange(binImage, 1000, 0, range, lower, upper, 0, 100), 0);
    EXPECT_EQ(lower, 100);
    EXPECT_EQ(upper, 99) << "the upward search finds nothing from 100 down to 100";
}

TEST(QAnalyseDynamicRange, PairFormWritesDefaultBoundsBack) {
    std::vector<int> hist{0, 1, 5, 0, 0, 0, 7, 2, 0, 0};
    // Negative bounds ask for the full range and are replaced by the bins used, here 0 and 9. The
    // later calls in this test pass these written-back bounds in again.
    std::pair<int, int> bounds{-1, -1};
    std::pair<int, int> result;
    int range = 0;
    EXPECT_EQ(QAnalyse::dynamicRange(hist.data(), 10, {0, 0}, bounds, {0, 0}, result, range), 0);
    EXPECT_EQ(bounds, std::make_pair(0, 9));
    EXPECT_EQ(result, std::make_pair(1, 7));
    EXPECT_EQ(range, 6);
    // Bins must also exceed the minimum values to count.
    EXPECT_EQ(QAnalyse::dynamicRange(hist.data(), 10, {0, 0}, bounds, {3, 4}, result, range), 0);
    EXPECT_EQ(result, std::make_pair(2, 6));
    // Nothing qualifies: the lower bin is the last bound, the upper one the first bound - 1.
    EXPECT_EQ(QAnalyse::dynamicRange(hist.data(), 10, {100, 100}, bounds, {0, 0}, result, range), 0);
    EXPECT_EQ(result, std::make_pair(9, -1));
}

TEST(QAnalyseCounts, NumberPointInRange) {
    std::vector<int> hist{1, 2, 3, 4};
    int count = -1;
    // Both ends are included: bins 1 and 2 hold 2 + 3 = 5. A reversed range counts as empty and
    // gives 0, not an error.
    EXPECT_EQ(QAnalyse::numberPointInRange(hist.data(), 1, 2, count), 0);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(QAnalyse::numberPointInRange(hist.data(), 3, 1, count), 0);
    EXPECT_EQ(count, 0);
    CBufferImage bins;
    makeBins(bins, hist);
    EXPECT_EQ(QAnalyse::numberPointInRange(bins, 0, 3, count), 0);
    EXPECT_EQ(count, 10);
}

TEST(QAnalyseThreshold, HistogramForm) {
    std::vector<int> hist(256, 0);
    hist[50] = 100;
    hist[150] = 100;
    int t = -1;
    // With two equal masses the threshold settles halfway between their means: (50 + 150) / 2 =
    // 100.
    EXPECT_EQ(QAnalyse::findThresholdBinary(hist.data(), t, 0, 256, 6), 0);
    EXPECT_EQ(t, 100);
    EXPECT_EQ(QAnalyse::findThresholdBinary(hist.data(), t, 30, 10, 6), 0);
    EXPECT_EQ(t, 20) << "first >= end gives the middle";
    std::vector<int> empty(256, 0);
    // The middle of 0 and 9 is cut down to 4.
    EXPECT_EQ(QAnalyse::findThresholdBinary(empty.data(), t, 0, 9, 6), 0);
    EXPECT_EQ(t, 4) << "no mass gives the middle";
}

TEST(QAnalyseThreshold, ThreeLevelsAndTheOldForm) {
    std::vector<unsigned char> pixels;
    for (unsigned char v : {20, 120, 220}) {
        pixels.insert(pixels.end(), 12, v);
    }
    CBufferImage image;
    makeGrey(image, 6, 6, pixels);
    int t = -1, low = -1, high = -1;
    EXPECT_EQ(QAnalyse::findThresholdBinary(image, t, 0, 256), 0);
    // 95 is halfway between 20 and 170, the mean of 120 and 220. A split at 145 would balance just
    // as well, (70 + 220) / 2, so this also fixes which of the two is found.
    EXPECT_EQ(t, 95);
    EXPECT_EQ(QAnalyse::findThresholdBinary3(image, t, low, high, 0, 256), 0);
    EXPECT_EQ(t, 95);
    // low and high are the means of the two classes the threshold separates: 20 below it, and (120
    // + 220) / 2 = 170 above it.
    EXPECT_EQ(low, 20);
    EXPECT_EQ(high, 170);

    CBufferImage twoLevels;
    std::vector<unsigned char> half(8, 10);
    half.insert(half.end(), 8, 200);
    makeGrey(twoLevels, 4, 4, half);
    EXPECT_EQ(QAnalyse::findThresholdBinaryOld(twoLevels, t), 0);
    EXPECT_EQ(t, 105);

    CBufferImage none;
    // A marker: on an empty image the three calls return -1 and must not write the threshold.
    t = 33;
    EXPECT_EQ(QAnalyse::findThresholdBinaryOld(none, t), -1);
    EXPECT_EQ(QAnalyse::findThresholdBinary(none, t, 0, 256), -1);
    EXPECT_EQ(QAnalyse::findThresholdBinary3(none, t, low, high, 0, 256), -1);
    EXPECT_EQ(t, 33);
}

TEST(QAnalyseHistogram, WeightedBinsBetweenBounds) {
    CBufferImage image;
    makeGrey(image, 2, 2, {0, 10, 10, 255});
    CBufferImage weights;
    ASSERT_EQ(weights.create(2, 2, 32, 1), 0);
    float const w[] = {1.0f, 2.0f, 3.0f, 0.5f};
    for (int y = 0; y < 2; ++y) {
        std::memcpy(weights.line(y), w + 2 * y, 2 * sizeof(float));
    }
    // Three bounds make two bins, each including its lower bound and excluding its upper one. The
    // two pixels of value 10 therefore fall in the second bin: 2 + 3 + 0.5 = 5.5.
    int bounds[] = {0, 10, 256};
    float sums[] = {-1, -1};
    float outside = 0;
    EXPECT_EQ(QAnalyse::histogramRange(image, weights, 3, bounds, sums, outside), 0);
    EXPECT_FLOAT_EQ(sums[0], 1.0f);
    EXPECT_FLOAT_EQ(sums[1], 5.5f);
    // This output is the pixel count minus the weight put into the bins, so it is negative when
    // the weights average more than 1: 4 - 6.5 = -2.5.
    EXPECT_FLOAT_EQ(outside, 4.0f - 6.5f);
}

// The manual path below 2,500 pixels and OpenCV's path above give what calcHist gives.
TEST(QCvMatHistogram, AgreesWithCalcHistAroundTheThreshold) {
    struct Case {
        int w, h, bins;
    };
    // 49 x 51 is 2,499 pixels and 50 x 50 is 2,500, one on each side of the switch. With 16 bins
    // the span is 0 to 16, so a bin still covers one grey value and brighter pixels are not
    // counted.
    Case const cases[] = {{49, 51, 256}, {50, 50, 256}, {49, 51, 16}, {50, 50, 16}, {7, 3, 256}};
    cv::RNG rng(12345);
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " bins " << c.bins);
        CBufferImage image;
        ASSERT_EQ(image.create(c.w, c.h, 8, 1), 0);
        // The matrix is a view of the image's pixels, so filling it fills the image and both
        // histograms see the same data.
        cv::Mat view = QCvMat::ref(image);
        rng.fill(view, cv::RNG::UNIFORM, 0, 256);
        // Padding bytes past the width must not be counted.
        std::memset(image.line(0) + c.w, 7, static_cast<size_t>(image.widthStep() - c.w));
        cv::Mat expected;
        int const channels[] = {0};
        int const sizes[] = {c.bins};
        float const span[] = {0.0f, static_cast<float>(c.bins)};
        float const* ranges[] = {span};
        cv::calcHist(&view, 1, channels, cv::noArray(), expected, 1, sizes, ranges);
        // One slot more than asked for, preset to -5, shows a write past the end.
        std::vector<int> hist(static_cast<size_t>(c.bins) + 1, -5);
        QCvMat::histogramRange(image, c.bins, hist.data());
        for (int i = 0; i < c.bins; ++i) {
            EXPECT_EQ(hist[i], static_cast<int>(expected.at<float>(i))) << "bin " << i;
        }
        EXPECT_EQ(hist[c.bins], -5) << "nothing written past the bins asked for";
    }
}

TEST(QAnalyseCenter, Table) {
    std::vector<int> hist{1, 0, 1};
    float centre = 0;
    EXPECT_EQ(QAnalyse::histogramCenter(hist.data(), centre, 0, 3), 0);
    EXPECT_FLOAT_EQ(centre, 1.0f);
    // The end is exclusive, so 2 to 2 is empty. An empty or massless range returns 1 and sets the
    // centre to -1, which cannot be mistaken for a bin.
    EXPECT_EQ(QAnalyse::histogramCenter(hist.data(), centre, 2, 2), 1);
    EXPECT_FLOAT_EQ(centre, -1.0f);
    std::vector<int> zeros(5, 0);
    centre = 3;
    EXPECT_EQ(QAnalyse::histogramCenter(zeros.data(), centre, 0, 5), 1);
    EXPECT_FLOAT_EQ(centre, -1.0f);

    std::vector<float> real{0.0f, 1.0f, 3.0f};
    EXPECT_EQ(histogramCenter(real, centre, 0, 3), 0);
    // (1 * 1 + 2 * 3) / (1 + 3) = 7 / 4.
    EXPECT_FLOAT_EQ(centre, 7.0f / 4.0f);
    EXPECT_EQ(histogramCenter(real, centre, 0, 1), 1);
    EXPECT_FLOAT_EQ(centre, -1.0f);

    CBufferImage bins;
    makeBins(bins, {0, 2, 0, 2});
    EXPECT_EQ(QAnalyse::histogramCenter(bins, centre, 0, 4), 0);
    EXPECT_FLOAT_EQ(centre, 2.0f);
}

// A 3000 x 3000 page of value 255: the index-weighted sum is beyond 32 bits.
TEST(QAnalyseCenter, LargePageSumsDoNotOverflow) {
    std::vector<int> hist(256, 0);
    // 9,000,000 * 255 = 2,295,000,000, above the 2,147,483,647 a signed 32-bit sum can hold.
    hist[255] = 3000 * 3000;
    float centre = 0;
    EXPECT_EQ(QAnalyse::histogramCenter(hist.data(), centre, 0, 256), 0);
    EXPECT_FLOAT_EQ(centre, 255.0f);
    float peak = 0;
    EXPECT_EQ(QAnalyse::maxAprox(hist.data(), 256, 5, peak), 0);
    EXPECT_FLOAT_EQ(peak, 255.0f);
    int t = 0;
    hist[0] = 3000 * 3000;
    EXPECT_EQ(QAnalyse::findThresholdBinary(hist.data(), t, 0, 256, 6), 0);
    // Halfway between the masses at 0 and 255 is 127.5, which is expected as 128.
    EXPECT_EQ(t, 128);
}

TEST(QAnalysePeaks, KindAChoosesTheEarlierOfEqualClusters) {
    std::vector<float> positions{1.0f, 1.5f, 10.0f, 10.5f};
    std::vector<float> weights{1, 1, 1, 1};
    float peak = 0;
    // Both pairs weigh 2, and the tie goes to the one that comes first in the input: (1 + 1.5) / 2
    // = 1.25. Raising the last weight to 2 makes the second pair heavier and moves the peak to (10
    // + 2 * 10.5) / 3.
    EXPECT_EQ(QAnalyse::maxAprox(positions, weights, 1.0f, peak), 0);
    EXPECT_FLOAT_EQ(peak, 1.25f);
    weights[3] = 2;
    EXPECT_EQ(QAnalyse::maxAprox(positions, weights, 1.0f, peak), 0);
    EXPECT_FLOAT_EQ(peak, (10.0f + 21.0f) / 3.0f);
    std::vector<float> shorter{1.0f};
    // Vectors of different length are refused with 1.
    EXPECT_EQ(QAnalyse::maxAprox(positions, shorter, 1.0f, peak), 1);

    std::vector<std::pair<float, float>> items{{1.0f, 1}, {1.5f, 1}, {10.0f, 1}, {10.5f, 1}};
    float mass = 0;
    // Members are appended: the 42 stays in front of the indices 0 and 1, so a caller who wants a
    // fresh list has to clear it first.
    std::vector<int> members{42};
    EXPECT_EQ(QAnalyse::maxAprox(items, 1.0f, peak, mass, members), 0);
    EXPECT_FLOAT_EQ(peak, 1.25f);
    EXPECT_FLOAT_EQ(mass, 2.0f);
    EXPECT_EQ(members, (std::vector<int>{42, 0, 1}));

    std::vector<std::pair<float, float>> none;
    // No items is not an error: the result is 0, and an empty window shows as a NaN peak with mass
    // 0.
    EXPECT_EQ(QAnalyse::maxAprox(none, 1.0f, peak, mass, members), 0);
    EXPECT_TRUE(std::isnan(peak));
    EXPECT_FLOAT_EQ(mass, 0.0f);
}

// The library finds the heaviest window by sorting; on random inputs it must pick exactly the item
// the every-item-against-every-item rule picks. Positions on a coarse grid and whole or tenth
// weights make many equal windows and equal sums, so the tie rule (the earliest item wins) is
// exercised; tenths are not exact in binary, so their sums round differently in different orders.
TEST(QAnalysePeaks, KindAMatchesTheAllPairsRuleOnRandomInputs) {
    struct Case {
        const char* name;
        float grid;          // positions are multiples of this (0: any float)
        int weightKind;      // 0 whole numbers, 1 tenths, 2 any float, 3 whole with negatives
        float window;
    };
    const Case cases[] = {
        {"grid positions, whole weights", 1.0f, 0, 2.0f},
        {"grid positions, tenth weights", 0.5f, 1, 1.5f},
        {"free positions, any weights", 0.0f, 2, 3.0f},
        {"grid positions, signed weights", 1.0f, 3, 2.5f},
        {"window narrower than the grid", 1.0f, 0, 0.5f},
        {"window of zero", 1.0f, 0, 0.0f},
        {"window wider than everything", 1.0f, 1, 1000.0f},
    };
    // A fixed seed makes a failing round repeatable; the round number is part of the members
    // message.
    std::mt19937 random(88);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int round = 0; round < 200; ++round) {
            const size_t n = 1 + random() % 60;
            std::vector<std::pair<float, float>> items(n);
            std::vector<float> positions(n);
            std::vector<float> weights(n);
            for (size_t k = 0; k < n; ++k) {
                // There are 20 grid positions for up to 60 items, so repeated positions and equal
                // windows are frequent.
                const float p = c.grid > 0 ? static_cast<float>(random() % 20) * c.grid
                                           : std::uniform_real_distribution<float>(-20.0f, 20.0f)(random);
                float w = 0;
                switch (c.weightKind) {
                    case 0: w = static_cast<float>(random() % 4); break;
                    case 1: w = static_cast<float>(random() % 10) / 10.0f; break;
                    case 2: w = std::uniform_real_distribution<float>(0.0f, 1000.0f)(random); break;
                    // Weights from -3 to 3: with negative ones a window holding more items is not
                    // necessarily heavier.
                    default: w = static_cast<float>(static_cast<int>(random() % 7) - 3); break;
                }
                items[k] = {p, w};
                positions[k] = p;
                weights[k] = w;
            }
            const all_pairs::Peak expected = all_pairs::weightedPeak(positions, weights, c.window);
            float peak = 0;
            float mass = 0;
            std::vector<int> members;
            ASSERT_EQ(QAnalyse::maxAprox(items, c.window, peak, mass, members), 0);
            float twoVectorPeak = 0;
            ASSERT_EQ(QAnalyse::maxAprox(positions, weights, c.window, twoVectorPeak), 0);
            // ASSERT stops the test at the first differing round, as the peak and mass of a
            // different member list would just repeat the failure.
            ASSERT_EQ(members, expected.members) << "round " << round;
            // NaN is not equal to itself, so EXPECT_EQ would fail even when both sides agree. It
            // arises as 0 / 0, for example when the weights in a round are all 0.
            if (std::isnan(expected.peak)) {
                EXPECT_TRUE(std::isnan(peak));
                EXPECT_TRUE(std::isnan(twoVectorPeak));
            } else {
                // Compared exactly, not with a tolerance: a sum taken in another order may differ
                // in its last bits, and that is what this test has to notice.
                EXPECT_EQ(peak, expected.peak);
                EXPECT_EQ(twoVectorPeak, expected.peak);
            }
            EXPECT_EQ(mass, expected.mass);
        }
    }
}

// Two clusters whose weights add up to the same true total, but not in input order: 2^53 + 1 + 1
// stays 2^53 in double precision while 1 + 1 + 2^53 is 2^53 + 2. The rule adds in input order, so
// the second cluster wins; a sum over the clusters in another order would call it a tie and keep
// the first.
TEST(QAnalysePeaks, KindAKeepsTheInputOrderSums) {
    // A power of two, so float holds 2^53 exactly; it is the smallest power at which adding 1 in
    // double is lost.
    const float big = std::ldexp(1.0f, 53);
    std::vector<float> positions{0.0f, 0.0f, 0.0f, 10.0f, 10.0f, 10.0f};
    std::vector<float> weights{big, 1.0f, 1.0f, 1.0f, 1.0f, big};
    float peak = 0;
    ASSERT_EQ(QAnalyse::maxAprox(positions, weights, 1.0f, peak), 0);
    EXPECT_EQ(peak, 10.0f);
    EXPECT_EQ(peak, all_pairs::weightedPeak(positions, weights, 1.0f).peak);
}

TEST(QAnalysePeaks, KindBChoosesTheLaterOfEqualWindows) {
    std::vector<int> hist{0, 5, 0, 0, 0, 5, 0};
    float peak = 0;
    EXPECT_EQ(QAnalyse::maxAprox(hist, 1, peak), 0);
    EXPECT_FLOAT_EQ(peak, 5.0f);
    int mass = 0, best = -1;
    // The windows around bin 5 reach the same sum of 5, and the last one to do so wins, so best is
    // 6. The peak is still the centre of the mass, 5, not the window's index.
    EXPECT_EQ(QAnalyse::maxAprox(hist.data(), 7, 3, peak, mass, best), 0);
    EXPECT_EQ(best, 6);
    EXPECT_EQ(mass, 5);
    EXPECT_FLOAT_EQ(peak, 5.0f);

    std::vector<int> weighted{0, 2, 6, 2, 0, 0};
    EXPECT_EQ(QAnalyse::maxAprox(weighted.data(), 6, 3, peak, mass), 0);
    // (1 * 2 + 2 * 6 + 3 * 2) / 10 = 2.
    EXPECT_FLOAT_EQ(peak, 2.0f);
    EXPECT_EQ(mass, 10);

    std::vector<int> zeros(4, 0);
    best = -1;
    // A histogram without mass returns 1, and so does an empty one below.
    EXPECT_EQ(QAnalyse::maxAprox(zeros, 3, peak), 1);
    EXPECT_EQ(QAnalyse::maxAprox(zeros.data(), 4, 3, peak, mass, best), 1);
    EXPECT_EQ(best, 3) << "each sum of 0 reaches the greatest so far";
    std::vector<int> empty;
    EXPECT_EQ(QAnalyse::maxAprox(empty, 3, peak), 1);
}

TEST(QAnalysePeaks, KindCRepeatsTriangularPeaks) {
    std::vector<int> hist(20, 0);
    hist[10] = 6;
    std::vector<std::pair<int, int>> peaks{{1, 1}};
    EXPECT_EQ(QAnalyse::maxAprox(hist, 3, peaks), 0);
    // The old entry {1, 1} is gone, so the list is replaced. The position is one more than the
    // bin: the peak in bin 10 is reported as 11, with the full 6 as its response.
    EXPECT_EQ(peaks, (std::vector<std::pair<int, int>>{{11, 6}}));
    EXPECT_EQ(hist[10], 6) << "the caller's histogram is not changed";

    hist[3] = 4;
    EXPECT_EQ(QAnalyse::maxAprox(hist, 3, peaks), 0);
    // Stronger peaks come first, whatever their place in the histogram.
    EXPECT_EQ(peaks, (std::vector<std::pair<int, int>>{{11, 6}, {4, 4}}));

    // Window 4: weights 1/3, 2/3, 2/3, 1/3; two bins of 3 under the middle weights respond 4.
    std::vector<int> pair(10, 0);
    pair[5] = 3;
    pair[6] = 3;
    EXPECT_EQ(QAnalyse::maxAprox(pair, 4, peaks), 0);
    ASSERT_FALSE(peaks.empty());
    // The best window covers bins 4 to 7 and responds 3 * 2/3 + 3 * 2/3 = 4. Its position is the
    // start 4, plus half the window 2, plus 1. For window 3 above the same sum is 9 + 1 + 1 = 11.
    EXPECT_EQ(peaks[0], std::make_pair(4 + 2 + 1, 4));
}

TEST(QAnalysePeaks, AproxPosMaxAndItsClippedWindow) {
    std::vector<float> hist{0, 1, 4, 1, 0};
    float peak = 0;
    EXPECT_EQ(QAnalyse::getAproxPosMax(hist, 3, peak), 0);
    // The centre of the bins around the greatest one: (1 * 1 + 2 * 4 + 3 * 1) / 6 = 2.
    EXPECT_FLOAT_EQ(peak, 2.0f);
    std::vector<float> edge{4, 1, 0};
    EXPECT_EQ(QAnalyse::getAproxPosMax(edge, 3, peak), 0);
    // At bin 0 the window loses its left part and the centre is taken over what is left: (0 * 4 +
    // 1 * 1) / 5 = 0.2.
    EXPECT_FLOAT_EQ(peak, 0.2f);
    std::vector<float> end{0, 1, 4};
    EXPECT_EQ(QAnalyse::getAproxPosMax(end, 5, peak), 0);
    EXPECT_FLOAT_EQ(peak, 9.0f / 5.0f);
}

TEST(QAnalyseGist, SoftBinsAccumulateAndSkipOutsidePositions) {
    std::vector<float> positions{2.25f};
    std::vector<float> weights{4.0f};
    std::vector<float> hist;
    EXPECT_EQ(QAnalyse::gist(positions, weights, hist, 5), 0);
    // A weight is shared between the two nearest bins by distance: 2.25 puts 0.75 * 4 = 3 into bin
    // 2 and 0.25 * 4 = 1 into bin 3.
    EXPECT_EQ(hist, (std::vector<float>{0, 0, 3, 1, 0}));
    EXPECT_EQ(QAnalyse::gist(positions, weights, hist, 5), 0);
    EXPECT_EQ(hist, (std::vector<float>{0, 0, 6, 2, 0}));
    // 4.0 is skipped although bin 4 exists: sharing needs a right-hand neighbour, and bin 5 does
    // not. NaN must be caught before it is turned into an index.
    std::vector<float> outside{-0.5f, 4.0f, 100.0f, NAN};
    std::vector<float> ones(4, 1.0f);
    EXPECT_EQ(QAnalyse::gist(outside, ones, hist, 5), 0);
    EXPECT_EQ(hist, (std::vector<float>{0, 0, 6, 2, 0}));
    // A negative bin count is refused and the histogram keeps its five bins.
    EXPECT_EQ(QAnalyse::gist(positions, weights, hist, -1), -1);
    EXPECT_EQ(hist.size(), 5u);
}

TEST(QAnalyseGist, CyclicWindowSumsAndCentres) {
    std::vector<float> hist{1, 0, 0, 1};
    std::vector<float> sums;
    // Longer than the result and filled with 9 to show that old content is replaced, not appended
    // to.
    std::vector<float> centres{9, 9, 9, 9, 9, 9};
    EXPECT_EQ(QAnalyse::gistCyclicWindow(hist, 3, sums, centres), 0);
    EXPECT_EQ(sums, (std::vector<float>{2, 1, 1, 2}));
    // Centres are not wrapped back into the histogram. Around bin 0 the window sees bin 3 as -1,
    // giving (-1 + 0) / 2 = -0.5; around bin 3 it sees bin 0 as 4, giving 3.5.
    EXPECT_EQ(centres, (std::vector<float>{-0.5f, 0.0f, 3.0f, 3.5f}));
    // A window wider than the histogram stays inside it.
    EXPECT_EQ(QAnalyse::gistCyclicWindow(hist, 50, sums, centres), 0);
    EXPECT_EQ(sums.size(), 4u);
}

TEST(QAnalyseGist, CyclicPeakWrapsAtTheLastBin) {
    std::vector<float> weights{2.0f};
    float peak = 0;
    std::vector<float> inside{8.5f};
    EXPECT_EQ(QAnalyse::maxAproxCyclicGist(10, inside, weights, 3, peak), 0);
    // Position 8.5 is shared between bins 8 and 9, and bin 9 stands for bin 0, so this peak lies
    // right on the wrap.
    EXPECT_FLOAT_EQ(peak, 8.5f);
    std::vector<float> start{0.5f};
    EXPECT_EQ(QAnalyse::maxAproxCyclicGist(10, start, weights, 3, peak), 0);
    EXPECT_FLOAT_EQ(peak, 0.5f);
    // Mass on both sides of the wrap: bins 8 and 0 are neighbours through bin 9 (= bin 0).
    std::vector<float> both{8.0f, 0.0f};
    std::vector<float> two{1.0f, 1.0f};
    EXPECT_EQ(QAnalyse::maxAproxCyclicGist(10, both, two, 2, peak), 0);
    EXPECT_FLOAT_EQ(peak, 8.5f);
    EXPECT_EQ(QAnalyse::maxAproxCyclicGist(10, start, weights, 0, peak), 0);
    // A window of 0 collects no mass; the call still returns 0, so the caller has to test the peak
    // for NaN.
    EXPECT_TRUE(std::isnan(peak));
}

TEST(QAnalyseGist, CyclicWindowOfPositions) {
    std::vector<float> positions{1.0f};
    std::vector<float> weights{2.0f};
    std::vector<float> out;
    EXPECT_EQ(QAnalyse::gistCyclicWindow(positions, weights, 3, out, 5), 0);
    EXPECT_EQ(out, (std::vector<float>{0, 2, 0, 0, 0})) << "window 3 smooths over one bin";
    EXPECT_EQ(QAnalyse::gistCyclicWindow(positions, weights, 4, out, 5), 0);
    // The output is rebuilt on each call, otherwise bin 1 would now hold 4. Five bins make a cycle
    // of four, which is why bin 4 repeats bin 0.
    EXPECT_EQ(out, (std::vector<float>{2, 2, 2, 0, 2})) << "bin 4 is bin 0 again";
    std::vector<float> last{3.0f};
    EXPECT_EQ(QAnalyse::gistCyclicWindow(last, weights, 4, out, 5), 0);
    EXPECT_EQ(out, (std::vector<float>{2, 0, 2, 2, 2})) << "bin 3 is next to bin 0 from below";
    EXPECT_EQ(QAnalyse::gistCyclicWindow(positions, weights, 4, out, -2), -1);
}

// --- Images, lines and profiles ---------------------------------------------------------------------

TEST(QAnalyseImage, MirrorSwapsRows) {
    CBufferImage one;
    makeGrey(one, 3, 1, {1, 2, 3});
    EXPECT_EQ(QAnalyse::mirrorH(one), 0);
    EXPECT_EQ(std::vector<unsigned char>(one.line(0), one.line(0) + 3),
              (std::vector<unsigned char>{1, 2, 3}));
    CBufferImage three;
    makeGrey(three, 2, 3, {1, 2, 3, 4, 5, 6});
    EXPECT_EQ(QAnalyse::mirrorH(three), 0);
    // The order of the rows is reversed, not the pixels within them. With three rows the middle
    // one stays in place; a single row or an empty image is returned as it was.
    EXPECT_EQ(std::vector<unsigned char>(three.line(0), three.line(0) + 2),
              (std::vector<unsigned char>{5, 6}));
    EXPECT_EQ(std::vector<unsigned char>(three.line(1), three.line(1) + 2),
              (std::vector<unsigned char>{3, 4}));
    EXPECT_EQ(std::vector<unsigned char>(three.line(2), three.line(2) + 2),
              (std::vector<unsigned char>{1, 2}));
    CBufferImage empty;
    EXPECT_EQ(QAnalyse::mirrorH(empty), 0);
}

TEST(QAnalyseImage, LabToLchExamples) {
    CBufferImage lab;
    ASSERT_EQ(lab.create(4, 1, 8, 3), 0);
    unsigned char const pixels[] = {50, 128, 128, 60, 0, 128, 70, 128, 0, 80, 0, 0};
    std::memcpy(lab.pdata(), pixels, sizeof(pixels));
    CBufferImage lch;
    QAnalyse::LABToLCH(lab, lch);
    ASSERT_EQ(lch.width(), 4);
    ASSERT_EQ(lch.nChannels(), 3);
    struct Case {
        int x, l, c, h;
    };
    // 0 in A or B means -120, so one such channel gives a chroma of 120 / 169.7 * 256 = 181, and
    // two give 256, which is held at 255. Hue maps the full circle to 256: 180 degrees is 128, 270
    // is 192 and 225 is 160.
    Case const cases[] = {{0, 50, 0, 0}, {1, 60, 181, 128}, {2, 70, 181, 192}, {3, 80, 255, 160}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.x);
        unsigned char const* p = lch.point(c.x, 0);
        EXPECT_EQ(p[0], c.l);
        EXPECT_EQ(p[1], c.c);
        EXPECT_EQ(p[2], c.h);
    }
}

TEST(QAnalyseImage, LabToLchAgreesWithScikitImage) {
    int const step = 15;
    // 256 / 15 + 1 = 18 steps, and 17 * 15 = 255, so the grid reaches both ends of the 8-bit
    // range.
    int const n = 256 / step + 1;
    CBufferImage lab;
    ASSERT_EQ(lab.create(n, n, 8, 3), 0);
    std::ostringstream input;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            unsigned char* p = lab.point(x, y);
            p[0] = 100;
            p[1] = static_cast<unsigned char>(std::min(x * step, 255));
            p[2] = static_cast<unsigned char>(std::min(y * step, 255));
            // The lines are written with x running fastest, which is why the check below recovers
            // the pixel as i % n and i / n.
            input << int(p[1]) << ' ' << int(p[2]) << '\n';
        }
    }
    CBufferImage lch;
    QAnalyse::LABToLCH(lab, lch);
    // 169.705627 is 120 times the square root of 2, the greatest chroma the scaling can give. The
    // hue comes back in radians and is mapped to 256 steps.
    std::vector<double> const oracle = paravon_test::runPythonNumbers(
        "import sys, math\n"
        "import numpy as np\n"
        "from skimage.color import lab2lch\n"
        "for line in sys.stdin:\n"
        "    A, B = map(int, line.split())\n"
        "    a = (A - 128) / 128 * 120\n"
        "    b = (B - 128) / 128 * 120\n"
        "    l, c, h = lab2lch(np.array([[[50.0, a, b]]]))[0, 0]\n"
        "    print(int(c / 169.705627 * 256), int(h / (2 * math.pi) * 256) % 256)\n",
        input.str());
    ASSERT_EQ(oracle.size(), static_cast<size_t>(2 * n * n));
    for (int i = 0; i < n * n; ++i) {
        unsigned char const* p = lch.point(i % n, i / n);
        SCOPED_TRACE(testing::Message()
                     << "A " << int(lab.point(i % n, i / n)[1]) << " B " << int(lab.point(i % n, i / n)[2]));
        EXPECT_NEAR(p[1], oracle[2 * i], 1.0);
        // The hue wraps: 255 and 0 are neighbours.
        double const dh = std::fabs(p[2] - oracle[2 * i + 1]);
        // For hues 255 and 0, dh is 255 and 256 - dh is 1, so the pair passes as neighbours.
        EXPECT_LE(std::min(dh, 256 - dh), 1.0);
    }
}

TEST(QAnalyseLines, MeasuresTable) {
    std::vector<std::pair<cv::Point, cv::Point>> lines{
        {{3, 1}, {3, 9}},   // vertical
        {{0, 1}, {2, 5}},   // slope 2, intercept 1
        {{0, 0}, {4, -4}},  // slope -1
        {{2, 3}, {6, 3}},   // horizontal at 3
    };
    std::vector<float> a, angle, b, length;
    EXPECT_EQ(QAnalyse::AForContour(lines, a), 0);
    EXPECT_EQ(QAnalyse::angleForLines(lines, angle), 0);
    EXPECT_EQ(QAnalyse::BForContour(lines, b), 0);
    EXPECT_EQ(QAnalyse::calcLength(lines, length), 0);
    // A vertical line has no finite slope or intercept, and FLT_MAX marks both. Its angle is still
    // a proper 90.
    EXPECT_EQ(a, (std::vector<float>{FLT_MAX, 2.0f, -1.0f, 0.0f}));
    EXPECT_EQ(b, (std::vector<float>{FLT_MAX, 1.0f, 0.0f, 3.0f}));
    ASSERT_EQ(angle.size(), 4u);
    EXPECT_FLOAT_EQ(angle[0], 90.0f);
    EXPECT_FLOAT_EQ(angle[1], static_cast<float>(std::atan(2.0) * 180 / M_PI));
    EXPECT_FLOAT_EQ(angle[2], -45.0f);
    EXPECT_FLOAT_EQ(angle[3], 0.0f);
    EXPECT_EQ(length, (std::vector<float>{8.0f, static_cast<float>(std::sqrt(20.0)),
                                          static_cast<float>(std::sqrt(32.0)), 4.0f}));
    // length still holds the four earlier values here, so the empty result shows that the output
    // is cleared.
    std::vector<std::pair<cv::Point, cv::Point>> none;
    EXPECT_EQ(QAnalyse::calcLength(none, length), 0);
    EXPECT_TRUE(length.empty());
}

TEST(QAnalyseProfile, CrossingsTable) {
    unsigned char profile[] = {10, 200, 200, 50};
    struct Case {
        char const* name;
        // The four finders share one signature, which lets a single table drive them.
        int (*find)(unsigned char*, int, int, unsigned char, int&);
        int first, last, level, result, position;
    };
    // The first-finders report the index just before the crossing: down at 2, where the profile is
    // 200 and then 50. The last-finders report the index just after it: up at 1, down at 3. When
    // nothing is found, the position falls back to the start of the range for the first-finders
    // and to its end for the last-finders.
    Case const cases[] = {
        {"first down", QAnalyse::findFirstDown, 0, 4, 100, 0, 2},
        {"first down, range too short", QAnalyse::findFirstDown, 0, 1, 100, -1, 0},
        {"first down, none", QAnalyse::findFirstDown, 0, 2, 100, -1, 0},
        {"first up", QAnalyse::findFirstUp, 0, 4, 100, 0, 0},
        {"first up from 1 finds nothing", QAnalyse::findFirstUp, 1, 4, 100, -1, 1},
        {"last up", QAnalyse::findLastUp, 0, 3, 100, 0, 1},
        {"last up, empty range", QAnalyse::findLastUp, 2, 2, 100, -1, 2},
        {"last down", QAnalyse::findLastDown, 0, 3, 100, 0, 3},
        {"last down, too short", QAnalyse::findLastDown, 2, 3, 100, -1, 3},
        {"last down, none", QAnalyse::findLastDown, 0, 2, 100, -1, 2},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        int position = -99;
        EXPECT_EQ(c.find(profile, c.first, c.last, static_cast<unsigned char>(c.level), position), c.result);
        EXPECT_EQ(position, c.position);
    }
}

TEST(QAnalyseProfile, RunsAndGapMinima) {
    unsigned char profile[] = {0, 5, 5, 0, 7};
    std::vector<std::pair<int, int>> runs;
    std::vector<unsigned char> gaps;
    EXPECT_EQ(QAnalyse::findUpDown(profile, 0, 5, 1, runs, gaps), 0);
    // Runs are half-open: {1, 3} covers indices 1 and 2. There is one gap between two runs, and
    // its lowest value is 0.
    EXPECT_EQ(runs, (std::vector<std::pair<int, int>>{{1, 3}, {4, 5}}));
    EXPECT_EQ(gaps, (std::vector<unsigned char>{0}));
    // Runs are appended.
    EXPECT_EQ(QAnalyse::findUpDown(profile, 0, 3, 1, runs), 0);
    EXPECT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[2], std::make_pair(1, 3));

    unsigned char flat[] = {1, 1, 1};
    std::vector<std::pair<int, int>> none;
    std::vector<unsigned char> noGaps{9, 9};
    // Values equal to the level do not form a run. With no run there is no gap either, and the old
    // entries are removed.
    EXPECT_EQ(QAnalyse::findUpDown(flat, 0, 3, 1, none, noGaps), 0);
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(noGaps.empty());

    // Gap minima keep lower existing entries.
    unsigned char wave[] = {9, 4, 9, 6, 9};
    std::vector<std::pair<int, int>> waveRuns;
    // The two gaps have minima 4 and 6. The first replaces 255, while the second does not replace
    // the lower 2, so a caller can collect minima over several profiles.
    std::vector<unsigned char> minima{255, 2};
    EXPECT_EQ(QAnalyse::findUpDown(wave, 0, 5, 8, waveRuns, minima), 0);
    EXPECT_EQ(minima, (std::vector<unsigned char>{4, 2}));
}

TEST(QAnalyseTables, LevelsAndValues) {
    CBufferImage levels, values;
    QAnalyse::generateLevelsAndValues(10, 20, levels, values, 256);
    ASSERT_EQ(values.width(), 256);
    ASSERT_EQ(values.depth(), 32);
    auto const* level = reinterpret_cast<int32_t const*>(levels.pdata());
    auto const* value = reinterpret_cast<int32_t const*>(values.pdata());
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(level[i], i);
    }
    EXPECT_EQ(value[9], 0);
    EXPECT_EQ(value[10], 0);
    // The values rise in a straight line from 0 at level 10 to 255 at level 20: one step is 25.5,
    // rounded to 26. Outside the two levels they stay at 0 and 255.
    EXPECT_EQ(value[11], 26);
    EXPECT_EQ(value[12], 51);
    EXPECT_EQ(value[19], 230);
    EXPECT_EQ(value[20], 255);
    EXPECT_EQ(value[255], 255);
}

TEST(QAnalyseProjections, DarkestPixelsPerRowAndColumn) {
    CBufferImage image;
    std::vector<unsigned char> pixels(5 * 3, 200);
    pixels[5 + 2] = 0;     // row 1, column 2
    pixels[10 + 2] = 100;  // row 2, column 2
    makeGrey(image, 5, 3, pixels);
    std::vector<unsigned char> rows;
    QAnalyse::getProjectionV_LineWidth(image, 3, rows);
    // Each entry is 255 minus the mean of the row's three darkest pixels, so dark lines give high
    // values. Row 1 has 0, 200, 200: 400 / 3 is cut to 133 and gives 122.
    EXPECT_EQ(rows, (std::vector<unsigned char>{55, static_cast<unsigned char>(255 - 400 / 3),
                                                static_cast<unsigned char>(255 - 500 / 3)}));
    QAnalyse::getProjectionV_LineWidth(image, 0, rows);
    // A width of 0 selects no pixels and gives 255 for each row instead of dividing by zero.
    EXPECT_EQ(rows, (std::vector<unsigned char>{255, 255, 255}));
    std::vector<unsigned char> columns;
    QAnalyse::getProjection_LineWidth(image, 2, columns);
    // Column 2 holds 200, 0 and 100; its two darkest average 50, giving 205.
    EXPECT_EQ(columns, (std::vector<unsigned char>{55, 55, 255 - 50, 55, 55}));

    // Rows longer than 2,499 pixels go through OpenCV's histogram.
    CBufferImage wide;
    std::vector<unsigned char> widePixels(3000 * 2, 200);
    widePixels[3000 + 5] = 20;
    makeGrey(wide, 3000, 2, widePixels);
    QAnalyse::getProjectionV_LineWidth(wide, 2, rows);
    // In row 1 the two darkest are 20 and 200 with a mean of 110, so this path must follow the
    // same rule as the short rows.
    EXPECT_EQ(rows, (std::vector<unsigned char>{55, 255 - 110}));
}

}  // namespace
