// Pixel operations of the matrix toolbox checked against OpenCV's own calls with explicit
// parameters, against Python's colorsys for HLS and against ImageMagick's quarter turns.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "imageanalysis/qcvmat.h"
#include "python_oracle.h"
#include "support/tools.h"

namespace {

using qcvmat::QCVMat;

// Exercises the matrix toolbox's pixel operations on small images that are generated with fixed
// seeds or spelled out by hand. Expected results come from direct OpenCV calls with every relevant
// parameter written out, from colorsys and ImageMagick run as outside programs, or from values
// worked out by hand. The tests share no state: each builds its own input, and the helpers here
// supply an exact image comparison and two standard inputs. Besides results, the tests pin down
// the return codes for empty or unsupported images, which differ between operations, and often
// that the destination then keeps its content.
bool sameMat(cv::Mat const& a, cv::Mat const& b) {
    // Size and type are compared first because cv::norm raises an error on mismatched inputs,
    // while a test needs a plain false.
    if (a.size() != b.size() || a.type() != b.type()) {
        return false;
    }
    // The infinity norm is the largest absolute difference, so 0 means each element is equal. Two
    // empty images of the same type count as equal without reaching cv::norm.
    return a.empty() || cv::norm(a, b, cv::NORM_INF) == 0.0;
}

// One row holding every 8-bit value once.
cv::Mat ramp() {
    // Value and column index coincide, so after an in-place operation img.at<uchar>(v) is the
    // result for input value v.
    cv::Mat m(1, 256, CV_8UC1);
    for (int i = 0; i < 256; ++i) {
        m.at<uchar>(i) = static_cast<uchar>(i);
    }
    return m;
}

// Two flat halves with a little noise, so Otsu has a clear valley.
cv::Mat bimodal() {
    cv::Mat m(40, 60, CV_8UC1);
    // The fixed seed makes each call return the same image. Tests rely on this when they call
    // bimodal() again for a fresh copy.
    cv::RNG rng(7);
    for (int y = 0; y < m.rows; ++y) {
        for (int x = 0; x < m.cols; ++x) {
            // 25 columns lie around 60 and 35 around 170. The upper bound of uniform is exclusive,
            // so the noise is -20..20 and the values fall in 40..80 and 150..190, with nothing in
            // between.
            const int base = x < 25 ? 60 : 170;
            m.at<uchar>(y, x) = cv::saturate_cast<uchar>(base + rng.uniform(-20, 21));
        }
    }
    return m;
}

// Edges are asymmetric: the lower rule takes values at or below lt, the upper rule only values
// strictly above gt. With lt 100 to 0, 100 becomes 0 and 101 stays; with gt 100 to 255, 100 stays
// and 101 becomes 255.
TEST(QCVMatPixels, ValueThresholdTable) {
    struct Case {
        const char* name;
        int kind;  // 0 LT, 1 GT, 2 both
        // Fields a kind does not use are 0 in the table and are not passed to the call. An lt or
        // gt of 255, or a replacement value of 256, leaves the pixels as they were.
        int lt, ltVal, gt, gtVal;
        std::vector<std::pair<int, int>> expected;  // value -> result
    } const cases[] = {
        {"LT guard 0", 0, 0, 0, 0, 0, {{0, 0}, {1, 1}, {200, 200}}},
        {"LT guard 255", 0, 255, 0, 0, 0, {{0, 0}, {254, 254}, {255, 255}}},
        {"LT val out of range", 0, 100, 256, 0, 0, {{50, 50}}},
        {"LT 100 to 0", 0, 100, 0, 0, 0, {{0, 0}, {99, 0}, {100, 0}, {101, 101}, {255, 255}}},
        {"LT 100 to 255", 0, 100, 255, 0, 0, {{0, 255}, {100, 255}, {101, 101}}},
        {"LT 100 to 100", 0, 100, 100, 0, 0, {{0, 100}, {99, 100}, {100, 100}, {150, 150}}},
        {"LT 100 to 7", 0, 100, 7, 0, 0, {{0, 7}, {100, 7}, {101, 101}, {255, 255}}},
        {"GT guard 255", 1, 0, 0, 255, 0, {{255, 255}}},
        {"GT 100 to 255", 1, 0, 0, 100, 255, {{100, 100}, {101, 255}, {0, 0}}},
        {"GT 100 to 0", 1, 0, 0, 100, 0, {{100, 100}, {101, 0}, {255, 0}}},
        {"GT 100 to 100", 1, 0, 0, 100, 100, {{50, 50}, {100, 100}, {200, 100}}},
        {"GT 100 to 9", 1, 0, 0, 100, 9, {{50, 50}, {100, 100}, {101, 9}}},
        {"both 50/0 50/255 binary", 2, 50, 0, 50, 255, {{0, 0}, {50, 0}, {51, 255}, {255, 255}}},
        {"both 50/10 50/20 inverse", 2, 50, 10, 50, 20, {{0, 255}, {50, 255}, {51, 0}, {255, 0}}},
        {"both band 30..200", 2, 30, 0, 200, 0, {{0, 0}, {30, 0}, {31, 31}, {200, 200}, {201, 0}}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        cv::Mat img = ramp();
        // Taken before the call, so that a result written to a newly allocated buffer would be
        // noticed.
        const uchar* const pixels = img.data;
        if (c.kind == 0) {
            EXPECT_EQ(QCVMat::thresholdLTVal(img, c.lt, c.ltVal), 0);
        } else if (c.kind == 1) {
            EXPECT_EQ(QCVMat::thresholdGTVal(img, c.gt, c.gtVal), 0);
        } else {
            // With both edges at 50 the outcome is always two-level: 0 and 255 give the binary
            // image, but 10 and 20 give 255 below and 0 above, not the values passed. With edges
            // 30 and 200, the values 31..200 survive and the rest goes to 0.
            EXPECT_EQ(QCVMat::thresholdLTValGTVal(img, c.lt, c.ltVal, c.gt, c.gtVal), 0);
        }
        EXPECT_EQ(img.data, pixels) << "written back into the image's own pixels";
        for (auto const& [value, result] : c.expected) {
            EXPECT_EQ(img.at<uchar>(value), result) << "value " << value;
        }
    }
    cv::Mat colour(2, 2, CV_8UC3, cv::Scalar(10, 200, 30));
    // The return value is still 0 although nothing is done. Processed per channel, (10, 200, 30)
    // would have become (0, 255, 0), so the check below can tell the difference.
    EXPECT_EQ(QCVMat::thresholdLTValGTVal(colour, 50, 0, 50, 255), 0);
    EXPECT_EQ(colour.at<cv::Vec3b>(0, 0), cv::Vec3b(10, 200, 30)) << "multi-channel images are left alone";
}

TEST(QCVMatPixels, BinaryAtSameEdgesEqualsOpenCv) {
    cv::Mat img = bimodal();
    cv::Mat expected;
    // The expected image must be computed before the toolbox call, since that call overwrites img.
    // The same order holds for trunc below.
    cv::threshold(img, expected, 120, 255, cv::THRESH_BINARY);
    EXPECT_EQ(QCVMat::thresholdLTValGTVal(img, 120, 0, 120, 255), 0);
    EXPECT_TRUE(sameMat(img, expected));
    cv::Mat trunc = bimodal();
    cv::threshold(trunc, expected, 150, 255, cv::THRESH_TRUNC);
    // Replacing values above 150 with 150 itself is truncation: 170 becomes 150 and 80 stays.
    QCVMat::thresholdGTVal(trunc, 150, 150);
    EXPECT_TRUE(sameMat(trunc, expected));
}

TEST(QCVMatPixels, ZeroThresholdUsesOtsu) {
    const cv::Mat src = bimodal();
    cv::Mat expected;
    // With THRESH_OTSU, OpenCV ignores the 0 it is given and returns the threshold it computed,
    // which thresholdRes has to report too.
    const double otsu = cv::threshold(src, expected, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    cv::Mat img = src.clone();
    EXPECT_EQ(QCVMat::threshold(img, 0, 255, cv::THRESH_BINARY), 0);
    EXPECT_TRUE(sameMat(img, expected));
    cv::Mat res = src.clone();
    EXPECT_EQ(QCVMat::thresholdRes(res, 0, 255, cv::THRESH_BINARY), static_cast<int>(otsu));
    EXPECT_TRUE(sameMat(res, expected));
    // The binary rule is "greater than", so any threshold from 80 to 149 splits the halves
    // exactly: 80 still goes to 0 and 150 already goes to 255.
    EXPECT_GE(otsu, 80) << "between the two modes";
    EXPECT_LT(otsu, 150);

    cv::Mat inverse = src.clone();
    // Every pixel is at least 40, so the inverse rule at 0 turns the whole image black. Otsu would
    // have left the darker half at 255, so the two outcomes cannot be confused.
    cv::threshold(src, expected, 0, 255, cv::THRESH_BINARY_INV);
    EXPECT_EQ(QCVMat::threshold(inverse, 0, 255, cv::THRESH_BINARY_INV), 0);
    EXPECT_TRUE(sameMat(inverse, expected)) << "the inverse rule at 0, not Otsu";
    cv::Mat fixed = src.clone();
    // A nonzero threshold is used as given and reported without its fraction: 99.7 comes back as
    // 99.
    EXPECT_EQ(QCVMat::thresholdRes(fixed, 99.7, 255, cv::THRESH_BINARY), 99);

    cv::Mat colour(2, 2, CV_8UC3, cv::Scalar(1, 2, 3));
    // For a colour image 0 is returned, which here means that no threshold was applied.
    EXPECT_EQ(QCVMat::thresholdRes(colour, 0, 255, 0), 0);
    EXPECT_EQ(colour.at<cv::Vec3b>(1, 1), cv::Vec3b(1, 2, 3));
}

TEST(QCVMatPixels, HistogramCountsEveryPixelOnce) {
    const cv::Mat src = bimodal();
    // Starts with three stale entries to show that calcHist replaces the content and sets the size
    // to the number of bins.
    std::vector<int> hist{1, 2, 3};
    ASSERT_EQ(QCVMat::calcHist(src, hist, 256, 0, 256), 0);
    ASSERT_EQ(hist.size(), 256u);
    long total = 0;
    for (int c : hist) {
        total += c;
    }
    // 40 * 60 = 2400 pixels, each in exactly one bin. Bin 39 below must be empty because the
    // darkest possible pixel is 60 - 20 = 40.
    EXPECT_EQ(total, src.rows * src.cols);
    EXPECT_EQ(hist[60 - 21], 0);
    // Counts equal OpenCV's own histogram, also for a view with an odd width.
    cv::Mat noise(37, 41, CV_8UC1);
    cv::RNG(11).fill(noise, cv::RNG::UNIFORM, 0, 256);
    // The second image is a 33-column view into 41-column rows, so its rows are not adjacent in
    // memory. Counting straight through the buffer would pick up pixels outside the view.
    for (cv::Mat const& image : {noise, cv::Mat(noise(cv::Rect(3, 2, 33, 30)))}) {
        const int channels[] = {0};
        const int sizes[] = {256};
        const float range[] = {0.0f, 256.0f};
        const float* ranges[] = {range};
        cv::Mat counts;
        cv::calcHist(&image, 1, channels, cv::Mat(), counts, 1, sizes, ranges);
        ASSERT_EQ(QCVMat::calcHist(image, hist, 256, 0, 256), 0);
        for (int v = 0; v < 256; ++v) {
            // OpenCV stores histogram counts as floats; counts this small are exact, so the cast
            // loses nothing.
            ASSERT_EQ(hist[static_cast<size_t>(v)], static_cast<int>(counts.at<float>(v))) << v;
        }
    }
    std::vector<int> part;
    ASSERT_EQ(QCVMat::calcHist(ramp(), part, 10, 100, 110), 0);
    EXPECT_EQ(part, std::vector<int>(10, 1)) << "values outside [100, 110) are not counted";

    std::vector<int> kept{4, 5};
    // Colour and empty images return 0 but leave the vector alone, so a caller cannot tell from
    // the return code that the old counts are still there.
    EXPECT_EQ(QCVMat::calcHist(cv::Mat(2, 2, CV_8UC3), kept, 256, 0, 256), 0);
    EXPECT_EQ(kept, (std::vector<int>{4, 5}));
    EXPECT_EQ(QCVMat::calcHist(cv::Mat(), kept, 256, 0, 256), 0);
    EXPECT_EQ(kept, (std::vector<int>{4, 5}));
}

// The threshold settles where it equals the midpoint of the mean below it and the mean above it.
// For the halves image those means are 40 and 200, giving (40 + 200) / 2 = 120.
TEST(QCVMatPixels, IterativeThreshold) {
    cv::Mat halves(10, 20, CV_8UC1, cv::Scalar(40));
    halves(cv::Rect(10, 0, 10, 10)).setTo(200);
    int thr = -1;
    EXPECT_EQ(QCVMat::findThresholdBinary(halves, thr, 0, 256), 0);
    EXPECT_EQ(thr, 120);

    // Three levels: 20 (100 px), 100 (100 px), 220 (200 px). Start 140; the means of [0,140)
    // and [140,256) are 60 and 220, so 140 again: stops at once.
    cv::Mat three(20, 20, CV_8UC1, cv::Scalar(220));
    three(cv::Rect(0, 0, 10, 10)).setTo(20);
    three(cv::Rect(10, 0, 10, 10)).setTo(100);
    // The start value 140 is the mean of all pixels: (100 * 20 + 100 * 100 + 200 * 220) / 400.
    EXPECT_EQ(QCVMat::findThresholdBinary(three, thr, 0, 256), 0);
    EXPECT_EQ(thr, 140);
    // Cutting the range at 150 drops the 220 level. The mean of 20 and 100 is 60, and the midpoint
    // of the two group means is 60 again.
    EXPECT_EQ(QCVMat::findThresholdBinary(three, thr, 0, 150), 0);
    EXPECT_EQ(thr, 60) << "only the bins below 150: levels 20 and 100";

    thr = 77;
    // An empty range and an empty image both return 0 and keep the caller's threshold, so 77 has
    // to be set beforehand to make that visible.
    EXPECT_EQ(QCVMat::findThresholdBinary(three, thr, 230, 256), 0);
    EXPECT_EQ(thr, 77) << "no pixel in the range";
    EXPECT_EQ(QCVMat::findThresholdBinary(cv::Mat(), thr, 0, 256), 0);
    EXPECT_EQ(thr, 77);
}

// A kernel size is read as a radius per axis, giving 2 * r + 1 pixels: (2, 3) means 5 wide and 7
// high. The exception is (3, 3), which means a plain 3x3 rectangle whatever shape is asked for.
TEST(QCVMatPixels, KernelRuleMatchesExplicitKernels) {
    cv::Mat src(30, 30, CV_8UC1);
    cv::RNG(3).fill(src, cv::RNG::UNIFORM, 0, 256);
    // The reference spells out what the toolbox is expected to use: centred anchor, one iteration,
    // and OpenCV's default border value, which keeps pixels outside the image from affecting the
    // result.
    auto explicitOp = [&](int op, int shape, cv::Size kernelSize) {
        const cv::Mat kernel = cv::getStructuringElement(shape, kernelSize);
        cv::Mat out;
        cv::morphologyEx(src, out, op, kernel, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT,
                         cv::morphologyDefaultBorderValue());
        return out;
    };
    // The op, shape and kernel fields describe the expected OpenCV operation; run makes the
    // toolbox call, often with a different shape or size argument. That mapping is what is being
    // tested.
    struct Case {
        const char* name;
        int op;
        int shape;
        cv::Size kernel;
        std::function<int(cv::Mat&, cv::Mat&)> run;
    };
    cv::Mat in = src;
    // When only a size is given, the default shape depends on the operation: erode, dilate and
    // close take a cross, gradient a rectangle. A shape given to dilate without a size is ignored
    // in favour of the 3x3 rectangle.
    const Case cases[] = {
        {"erode cross (3,3) is the 3x3 rectangle",
         cv::MORPH_ERODE,
         cv::MORPH_RECT,
         {3, 3},
         [](cv::Mat& s, cv::Mat& d) { return QCVMat::erode(s, d, cv::MORPH_CROSS, cv::Size(3, 3)); }},
        {"erode cross (2,2) is a 5x5 cross",
         cv::MORPH_ERODE,
         cv::MORPH_CROSS,
         {5, 5},
         [](cv::Mat& s, cv::Mat& d) { return QCVMat::erode(s, d, cv::MORPH_CROSS, cv::Size(2, 2)); }},
        {"erode size (1,1) is a 3x3 cross",
         cv::MORPH_ERODE,
         cv::MORPH_CROSS,
         {3, 3},
         [](cv::Mat& s, cv::Mat& d) { return QCVMat::erode(s, d, cv::Size(1, 1)); }},
        {"erode ellipse (2,3) is 5x7",
         cv::MORPH_ERODE,
         cv::MORPH_ELLIPSE,
         {5, 7},
         [](cv::Mat& s, cv::Mat& d) { return QCVMat::erode(s, d, cv::MORPH_ELLIPSE, cv::Size(2, 3)); }},
        {"dilate default is the 3x3 rectangle",
         cv::MORPH_DILATE,
         cv::MORPH_RECT,
         {3, 3},
         [](cv::Mat& s, cv::Mat& d) { return QCVMat::dilate(s, d); }},
        {"dilate size (2,1) is a 5x3 cross",
         cv::MORPH_DILATE,
         cv::MORPH_CROSS,
         {5, 3},
         [](cv::Mat& s, cv::Mat& d) { return QCVMat::dilate(s, d, cv::Size(2, 1)); }},
        {"dilate shape alone is the 3x3 rectangle",
         cv::MORPH_DILATE,
         cv::MORPH_RECT,
         {3, 3},
         [](cv::Mat& s, cv::Mat& d) { return QCVMat::dilate(s, d, cv::MORPH_ELLIPSE); }},
        {"dilate ellipse (3,2)",
         cv::MORPH_DILATE,
         cv::MORPH_ELLIPSE,
         {7, 5},
         [](cv::Mat& s, cv::Mat& d) { return QCVMat::dilate(s, d, cv::MORPH_ELLIPSE, cv::Size(3, 2)); }},
        {"close cross (1,1)",
         cv::MORPH_CLOSE,
         cv::MORPH_CROSS,
         {3, 3},
         [](cv::Mat& s, cv::Mat& d) { return QCVMat::close(s, d, cv::Size(1, 1)); }},
        {"close rect (2,2)",
         cv::MORPH_CLOSE,
         cv::MORPH_RECT,
         {5, 5},
         [](cv::Mat& s, cv::Mat& d) { return QCVMat::close(s, d, cv::MORPH_RECT, cv::Size(2, 2)); }},
        {"open (3,3)",
         cv::MORPH_OPEN,
         cv::MORPH_RECT,
         {3, 3},
         [](cv::Mat& s, cv::Mat& d) { return QCVMat::open(s, d, cv::Size(3, 3)); }},
        {"open ellipse (2,2)",
         cv::MORPH_OPEN,
         cv::MORPH_ELLIPSE,
         {5, 5},
         [](cv::Mat& s, cv::Mat& d) { return QCVMat::open(s, d, cv::MORPH_ELLIPSE, cv::Size(2, 2)); }},
        {"gradient (1,2) is a 3x5 rectangle",
         cv::MORPH_GRADIENT,
         cv::MORPH_RECT,
         {3, 5},
         [](cv::Mat& s, cv::Mat& d) { return QCVMat::gradient(s, d, cv::Size(1, 2)); }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        cv::Mat out;
        ASSERT_EQ(c.run(in, out), 0);
        EXPECT_TRUE(sameMat(out, explicitOp(c.op, c.shape, c.kernel)));
    }
    // (3, 3) is not read as a radius.
    cv::Mat out3;
    QCVMat::erode(in, out3, cv::Size(3, 3));
    // Read as a radius, 3 would give 2 * 3 + 1 = 7, hence the 7x7 cross that the result must
    // differ from.
    EXPECT_FALSE(sameMat(out3, explicitOp(cv::MORPH_ERODE, cv::MORPH_CROSS, {7, 7})));

    cv::Mat colour(5, 5, CV_8UC3, cv::Scalar::all(9));
    cv::Mat untouched(1, 1, CV_8UC1, cv::Scalar(4));
    // Colour, 16-bit and empty sources are refused with -1. The 1x1 size check confirms that a
    // refused call does not reallocate the destination.
    EXPECT_EQ(QCVMat::dilate(colour, untouched), -1);
    EXPECT_EQ(untouched.size(), cv::Size(1, 1));
    cv::Mat wide(5, 5, CV_16UC1, cv::Scalar::all(9));
    EXPECT_EQ(QCVMat::erode(wide, untouched, cv::Size(1, 1)), -1);
    cv::Mat empty;
    EXPECT_EQ(QCVMat::open(empty, untouched, cv::Size(1, 1)), -1);
}

// Angles count counterclockwise, so 90 pairs with OpenCV's counterclockwise code and 270 with the
// clockwise one.
TEST(QCVMatPixels, QuarterTurnsMatchOpenCv) {
    cv::Mat src = (cv::Mat_<uchar>(2, 3) << 1, 2, 3, 4, 5, 6);
    struct Case {
        int angle;
        int code;  // -1: a plain copy
    } const cases[] = {
        {0, -1}, {90, cv::ROTATE_90_COUNTERCLOCKWISE}, {180, cv::ROTATE_180}, {270, cv::ROTATE_90_CLOCKWISE}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.angle);
        cv::Mat dst;
        EXPECT_EQ(QCVMat::rotate(src, dst, c.angle), 0);
        cv::Mat expected = src.clone();
        if (c.code >= 0) {
            cv::rotate(src, expected, c.code);
        }
        EXPECT_TRUE(sameMat(dst, expected));
    }
    cv::Mat turned;
    QCVMat::rotate(src, turned, 90);
    // cv::Size is width then height: the 2-row, 3-column source becomes 3 rows by 2 columns,
    // reading 3 6 / 2 5 / 1 4.
    ASSERT_EQ(turned.size(), cv::Size(2, 3));
    EXPECT_EQ(turned.at<uchar>(0, 0), 3) << "first row is the source's last column";
    EXPECT_EQ(turned.at<uchar>(0, 1), 6);

    cv::Mat untouched(1, 1, CV_8UC1, cv::Scalar(8));
    // Angles other than quarter turns, and empty sources, return 0 and write nothing. The rotation
    // about a point tested further down returns -1 for an empty source instead.
    EXPECT_EQ(QCVMat::rotate(src, untouched, 45), 0);
    EXPECT_EQ(untouched.at<uchar>(0, 0), 8);
    cv::Mat empty;
    EXPECT_EQ(QCVMat::rotate(empty, untouched, 90), 0);
}

TEST(QCVMatPixels, QuarterTurnsMatchImageMagick) {
    if (!paravon_test::haveTool("/usr/bin/convert")) {
        GTEST_SKIP() << "needs ImageMagick";
    }
    paravon_test::TempDir dir;
    const std::string source = dir.file("source.png");
    // The 9x5 size makes swapped dimensions show up, the seed fixes the pattern, and PNG is
    // lossless, so the comparison can demand identical pixels.
    ASSERT_TRUE(
        paravon_test::runTool("/usr/bin/convert -size 9x5 -seed 2 plasma:fractal -depth 8 -type TrueColor '" +
                              source + "'")
            .ok);
    cv::Mat src = cv::imread(source, cv::IMREAD_COLOR);
    ASSERT_FALSE(src.empty());
    struct Case {
        int angle;
        // ImageMagick turns clockwise for positive angles, the opposite of the toolbox, so 90
        // pairs with "-90" and 270 with "90".
        const char* magick;
    } const cases[] = {{90, "-90"}, {180, "180"}, {270, "90"}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.angle);
        const std::string turned = dir.file(std::string("turned") + c.magick + ".png");
        ASSERT_TRUE(paravon_test::runTool("/usr/bin/convert '" + source + "' -rotate " + c.magick + " '" +
                                          turned + "'")
                        .ok);
        cv::Mat dst;
        QCVMat::rotate(src, dst, c.angle);
        EXPECT_TRUE(sameMat(dst, cv::imread(turned, cv::IMREAD_COLOR)));
    }
}

TEST(QCVMatPixels, RotationsAboutAPoint) {
    cv::Mat src(7, 9, CV_8UC1);
    cv::RNG(4).fill(src, cv::RNG::UNIFORM, 0, 256);
    cv::Mat half;
    // (4, 3) is the centre pixel of a 9x7 image, so pixel (x, y) lands exactly on (8 - x, 6 - y).
    // No interpolation blurs the result, and it must equal a flip about both axes.
    ASSERT_EQ(QCVMat::rotate(src, half, 180.0, 4.0, 3.0, cv::Scalar::all(0)), 0);
    cv::Mat flipped;
    cv::flip(src, flipped, -1);
    EXPECT_TRUE(sameMat(half, flipped)) << "a half turn about the middle pixel";

    cv::Mat centred;
    ASSERT_EQ(QCVMat::rotateCenter(src, centred, 30.0, 123, cv::Scalar::all(5)), 0);
    cv::Mat expected;
    // The centre is cols / 2 and rows / 2 as fractions, (4.5, 3.5), not the middle pixel (4, 3).
    // The output keeps the source size, and uncovered pixels take the fill value 5.
    cv::warpAffine(src, expected, cv::getRotationMatrix2D(cv::Point2f(4.5f, 3.5f), 30.0, 1.0), src.size(),
                   cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(5));
    EXPECT_TRUE(sameMat(centred, expected));
    cv::Mat empty;
    EXPECT_EQ(QCVMat::rotate(empty, centred, 10.0, 0, 0, cv::Scalar()), -1);
    EXPECT_EQ(QCVMat::rotateCenter(empty, centred, 10.0, 0, cv::Scalar()), -1);
}

TEST(QCVMatPixels, RotateLeftRightKeepsTheWholeImage) {
    cv::Mat src(20, 40, CV_8UC1, cv::Scalar(255));
    for (double angle : {0.0, 30.0, 90.0, -45.0}) {
        SCOPED_TRACE(angle);
        cv::Mat dst;
        ASSERT_EQ(QCVMat::rotateLeftRight(src, dst, angle), 0);
        // The output must grow to the upright box around the turned 40x20 rectangle, so the
        // expected size comes from OpenCV's own bounding box.
        const cv::Rect box =
            cv::RotatedRect(cv::Point2f(20.0f, 10.0f), cv::Size2f(40.0f, 20.0f), static_cast<float>(angle))
                .boundingRect();
        EXPECT_EQ(dst.size(), box.size());
        EXPECT_EQ(dst.type(), src.type());
        // The image's area survives, up to the interpolated edge.
        const double white = cv::sum(dst)[0] / 255.0;
        // The full area is 40 * 20 = 800. Kept in a 40x20 frame, a 90 degree turn would leave only
        // 20 * 20 = 400, far outside the 10 percent tolerance.
        EXPECT_NEAR(white, 800.0, 0.1 * 800.0);
    }
    cv::Mat corner;
    QCVMat::rotateLeftRight(src, corner, 45.0);
    // At 45 degrees the box is about (40 + 20) * 0.707 = 42 pixels on each side, and its corners
    // lie outside the turned rectangle.
    EXPECT_EQ(corner.at<uchar>(0, 0), 0) << "black around the turned image";
    cv::Mat empty;
    EXPECT_EQ(QCVMat::rotateLeftRight(empty, corner, 45.0), -1);
}

TEST(QCVMatPixels, HlsMatchesColorsys) {
    cv::Mat src(16, 16, CV_8UC3);
    cv::RNG(9).fill(src, cv::RNG::UNIFORM, 0, 256);
    cv::Mat h;
    cv::Mat l;
    cv::Mat s;
    ASSERT_EQ(QCVMat::BGRToHLS(src, h, l, s), 0);
    ASSERT_EQ(h.type(), CV_8UC1);
    std::string input;
    for (int y = 0; y < src.rows; ++y) {
        for (int x = 0; x < src.cols; ++x) {
            const cv::Vec3b p = src.at<cv::Vec3b>(y, x);
            // OpenCV stores blue first, so the channels are written in reverse to give colorsys
            // red, green, blue. Pixels go out row by row, matching the single index used to read
            // the planes later.
            input += std::to_string(p[2]) + " " + std::to_string(p[1]) + " " + std::to_string(p[0]) + "\n";
        }
    }
    // colorsys returns fractions of 1. Hue is scaled to 180 to match OpenCV's half degrees,
    // lightness and saturation to 255.
    const std::vector<double> oracle = paravon_test::runPythonNumbers(
        "import sys, colorsys\n"
        "for line in sys.stdin:\n"
        "    r, g, b = (int(v) / 255.0 for v in line.split())\n"
        "    hh, ll, ss = colorsys.rgb_to_hls(r, g, b)\n"
        "    print(hh * 180.0, ll * 255.0, ss * 255.0)\n",
        input);
    // Three numbers per pixel, 256 * 3 = 768 in all. This has to stop the test on a short reply,
    // because the loop indexes up to 3 * i + 2.
    ASSERT_EQ(oracle.size(), static_cast<size_t>(src.total() * 3));
    for (int i = 0; i < static_cast<int>(src.total()); ++i) {
        SCOPED_TRACE(i);
        const double hue = oracle[3 * i];
        const int ours = h.at<uchar>(i);
        // Hue is circular, so the shorter way round counts: 0 against 179.6 differs by 180 - 179.6
        // = 0.4, not by 179.6.
        const double hueDiff = std::min(std::abs(ours - hue), 180.0 - std::abs(ours - hue));
        // At zero saturation the colour is grey and its hue carries no meaning, so it is not
        // compared.
        if (s.at<uchar>(i) > 0) {
            EXPECT_LE(hueDiff, 1.0);
        }
        EXPECT_LE(std::abs(l.at<uchar>(i) - oracle[3 * i + 1]), 1.0);
        EXPECT_LE(std::abs(s.at<uchar>(i) - oracle[3 * i + 2]), 1.0);
    }

    cv::Mat grey(2, 2, CV_8UC1, cv::Scalar(3));
    cv::Mat kept(1, 1, CV_8UC1, cv::Scalar(1));
    // A single-channel source returns 0 and leaves the output planes as they were.
    EXPECT_EQ(QCVMat::BGRToHLS(grey, kept, l, s), 0);
    EXPECT_EQ(kept.size(), cv::Size(1, 1));
}

TEST(QCVMatPixels, FullHueSpansTheByte) {
    // Pure green has hue 120 degrees (60 in half degrees); hue 358 degrees gives 179.
    cv::Mat src(1, 2, CV_8UC3);
    src.at<cv::Vec3b>(0, 0) = cv::Vec3b(0, 255, 0);
    src.at<cv::Vec3b>(0, 1) = cv::Vec3b(8, 0, 255);
    cv::Mat h;
    cv::Mat l;
    cv::Mat s;
    QCVMat::BGRToHLS(src, h, l, s);
    ASSERT_EQ(h.at<uchar>(0, 0), 60);
    ASSERT_EQ(h.at<uchar>(0, 1), 179);
    QCVMat::BGRToHLS_Full(src, h, l, s);
    // Half degrees stretched by 255 / 180: 60 becomes 85, and 179 becomes 253.6, rounded to 254.
    EXPECT_EQ(h.at<uchar>(0, 0), 85);
    EXPECT_EQ(h.at<uchar>(0, 1), 254);
}

TEST(QCVMatPixels, SobelAndProjections) {
    // The only edge lies between columns 3 and 4. A 3x3 Sobel reaches one column to each side, so
    // just those two columns respond and the outer ones stay 0.
    cv::Mat step(6, 8, CV_8UC1, cv::Scalar(10));
    step(cv::Rect(4, 0, 4, 6)).setTo(200);
    cv::Mat across;
    // The vertical position finds vertical edges, meaning it differentiates along x; horizontal
    // differentiates along y and finds nothing in this image.
    ASSERT_EQ(QCVMat::sobel(step, across, qcvmat::vertical), 0);
    EXPECT_GT(across.at<uchar>(2, 3), 0);
    EXPECT_GT(across.at<uchar>(2, 4), 0);
    EXPECT_EQ(across.at<uchar>(2, 0), 0);
    EXPECT_EQ(across.at<uchar>(2, 7), 0);
    cv::Mat down;
    ASSERT_EQ(QCVMat::sobel(step, down, qcvmat::horizontal), 0);
    EXPECT_EQ(cv::countNonZero(down), 0) << "no change across rows";

    cv::Mat noisy(12, 12, CV_8UC1);
    cv::RNG(5).fill(noisy, cv::RNG::UNIFORM, 0, 256);
    cv::Mat bothWays;
    ASSERT_EQ(QCVMat::sobel(noisy, bothWays, qcvmat::both), 0);
    cv::Mat dx;
    cv::Mat dy;
    // Depth -1 keeps the results at 8 bits, so negative slopes are clipped to 0 in dx and dy
    // before they are added, and the sum saturates at 255. Adding at a wider depth first would
    // give other values.
    cv::Sobel(noisy, dx, -1, 1, 0, 3);
    cv::Sobel(noisy, dy, -1, 0, 1, 3);
    cv::Mat sum;
    cv::add(dx, dy, sum);
    EXPECT_TRUE(sameMat(bothWays, sum));
    cv::Mat none;
    EXPECT_EQ(QCVMat::sobel(noisy, none, static_cast<qcvmat::typePosition>(7)), -1);
    EXPECT_EQ(QCVMat::sobel(cv::Mat(), none, qcvmat::both), -1);

    cv::Mat img = (cv::Mat_<uchar>(2, 3) << 1, 2, 3, 5, 6, 9);
    cv::Mat mean;
    // Dimension 0 collapses the rows into one row, and the default operation is the mean: (1 + 5)
    // / 2 = 3, (2 + 6) / 2 = 4, (3 + 9) / 2 = 6.
    ASSERT_EQ(QCVMat::projection(img, mean, 0), 0);
    EXPECT_EQ(mean.type(), CV_8UC1);
    EXPECT_TRUE(sameMat(mean, (cv::Mat_<uchar>(1, 3) << 3, 4, 6))) << "column means rounded to 8 bits";
    cv::Mat sums;
    ASSERT_EQ(QCVMat::projection(img, sums, 0, cv::REDUCE_SUM), 0);
    // Sums are returned as 32-bit integers rather than bytes, so they do not saturate at 255.
    // Dimension 1 below gives one sum per row, such as 5 + 6 + 9 = 20.
    EXPECT_TRUE(sameMat(sums, (cv::Mat_<int>(1, 3) << 6, 8, 12)));
    ASSERT_EQ(QCVMat::projection(img, sums, 1, cv::REDUCE_SUM), 0);
    EXPECT_TRUE(sameMat(sums, (cv::Mat_<int>(2, 1) << 6, 20)));
    EXPECT_EQ(QCVMat::projection(cv::Mat(), sums, 0), -1);
}

TEST(QCVMatPixels, FiltersAndTheirGuards) {
    cv::Mat src(20, 30, CV_8UC1);
    cv::RNG(6).fill(src, cv::RNG::UNIFORM, 0, 256);
    cv::Mat box;
    ASSERT_EQ(QCVMat::filterBox(src, box, cv::Size(5, 3), cv::Point(-1, -1)), 0);
    cv::Mat expected;
    cv::blur(src, expected, cv::Size(5, 3));
    EXPECT_TRUE(sameMat(box, expected));
    // filterBox and fastFilterBox report an empty image with 1, whereas cvfilterBox and
    // cvfilterSharpen33 use -1.
    EXPECT_EQ(QCVMat::filterBox(cv::Mat(), box, cv::Size(3, 3), cv::Point(-1, -1)), 1);
    cv::Mat empty;
    EXPECT_EQ(QCVMat::cvfilterBox(empty, box, cv::Size(3, 3), cv::Point(-1, -1)), -1);
    ASSERT_EQ(QCVMat::cvfilterBox(src, box, cv::Size(5, 3), cv::Point(-1, -1)), 0);
    EXPECT_TRUE(sameMat(box, expected));

    cv::Mat mask = cv::Mat::zeros(src.size(), CV_8UC1);
    mask(cv::Rect(0, 0, 15, 20)).setTo(255);
    cv::Mat masked;
    ASSERT_EQ(QCVMat::cvfilterBoxMask(src, masked, mask, cv::Size(5, 3), cv::Point(-1, -1)), 0);
    // The mask selects which results are written, not which pixels are read. At column 14 the
    // 5-wide box still averages columns 12..16, so the filter of the full image is the right
    // reference. Outside the mask the source is copied.
    EXPECT_TRUE(sameMat(masked(cv::Rect(0, 0, 15, 20)), expected(cv::Rect(0, 0, 15, 20))));
    EXPECT_TRUE(sameMat(masked(cv::Rect(15, 0, 15, 20)), src(cv::Rect(15, 0, 15, 20))));
    cv::Mat unmasked;
    // An empty mask means the whole image is filtered.
    ASSERT_EQ(QCVMat::cvfilterBoxMask(src, unmasked, cv::Mat(), cv::Size(5, 3), cv::Point(-1, -1)), 0);
    EXPECT_TRUE(sameMat(unmasked, expected));

    cv::Mat kernel(3, 3, CV_32F, cv::Scalar(-0.125f));
    // The eight neighbours add up to -1 and the centre is 2, so the weights sum to 1 and flat
    // areas keep their brightness.
    kernel.at<float>(1, 1) = 2.0f;
    cv::filter2D(src, expected, -1, kernel, cv::Point(1, 1), 0.0, cv::BORDER_REFLECT_101);
    cv::Mat sharp;
    ASSERT_EQ(QCVMat::cvfilterSharpen33(src, sharp, mask), 0);
    EXPECT_TRUE(sameMat(sharp(cv::Rect(0, 0, 15, 20)), expected(cv::Rect(0, 0, 15, 20))));
    EXPECT_TRUE(sameMat(sharp(cv::Rect(15, 0, 15, 20)), src(cv::Rect(15, 0, 15, 20))));
    EXPECT_EQ(QCVMat::cvfilterSharpen33(empty, sharp, mask), -1);

    cv::Mat narrow(10, 3, CV_8UC1, cv::Scalar(40));
    const cv::Mat before = narrow.clone();
    // Three columns divided by 4 leave less than one, and the call returns 1 with the image
    // unchanged.
    EXPECT_EQ(QCVMat::fastFilterBox(narrow, 4.0, cv::Size(3, 3), cv::Point(-1, -1)), 1);
    EXPECT_TRUE(sameMat(narrow, before));
    EXPECT_EQ(QCVMat::fastFilterBox(empty, 2.0, cv::Size(3, 3), cv::Point(-1, -1)), 1);
    cv::Mat flat(40, 40, CV_8UC1, cv::Scalar(90));
    EXPECT_EQ(QCVMat::fastFilterBox(flat, 4.0, cv::Size(3, 3), cv::Point(-1, -1)), 0);
    EXPECT_EQ(flat.size(), cv::Size(40, 40));
    EXPECT_EQ(cv::countNonZero(flat != 90), 0) << "a flat image stays flat";

    cv::Mat dot = cv::Mat::zeros(40, 40, CV_8UC1);
    dot(cv::Rect(16, 16, 8, 8)).setTo(255);
    // The 99x99 kernel is larger than the 40x40 image. Only the restored size and growth beyond
    // the original 8 * 8 = 64 pixels are required, not an exact shape.
    QCVMat::fastDilate(dot, cv::Size(99, 99), 4.0);
    EXPECT_EQ(dot.size(), cv::Size(40, 40));
    EXPECT_GT(cv::countNonZero(dot), 64) << "the square grew";
}

TEST(QCVMatPixels, BitwiseArithmeticAndNormalisation) {
    cv::Mat a = (cv::Mat_<uchar>(1, 4) << 0x0F, 200, 10, 255);
    cv::Mat b = (cv::Mat_<uchar>(1, 4) << 0xF0, 100, 20, 2);
    cv::Mat orB = b.clone();
    // The two-image operations write into their second argument, so each one gets its own clone of
    // b. In binary, 200 | 100 is 236 and 200 & 100 is 64.
    QCVMat::or__(a, orB);
    EXPECT_TRUE(sameMat(orB, (cv::Mat_<uchar>(1, 4) << 0xFF, 236, 30, 255)));
    cv::Mat andB = b.clone();
    QCVMat::and__(a, andB);
    EXPECT_TRUE(sameMat(andB, (cv::Mat_<uchar>(1, 4) << 0, 64, 0, 2)));
    cv::Mat notA = a.clone();
    QCVMat::not__(notA);
    EXPECT_TRUE(sameMat(notA, (cv::Mat_<uchar>(1, 4) << 0xF0, 55, 245, 0)));
    cv::Mat subB = b.clone();
    // The order is first minus second even though the second is overwritten: 200 - 100 = 100, and
    // 10 - 20 clips to 0. The scalar form instead writes into its first argument.
    QCVMat::substract(a, subB);
    EXPECT_TRUE(sameMat(subB, (cv::Mat_<uchar>(1, 4) << 0, 100, 0, 253))) << "a - b saturated into b";
    cv::Mat subS = a.clone();
    QCVMat::substract(subS, cv::Scalar(50));
    EXPECT_TRUE(sameMat(subS, (cv::Mat_<uchar>(1, 4) << 0, 150, 0, 205)));
    cv::Mat mulB = b.clone();
    QCVMat::multiply(a, mulB);
    // Products saturate as well: 15 * 240 and 255 * 2 both end at 255, while 10 * 20 = 200 fits.
    EXPECT_TRUE(sameMat(mulB, (cv::Mat_<uchar>(1, 4) << 255, 255, 200, 255)));
    cv::Mat empty;
    cv::Mat kept = b.clone();
    // With an empty first operand the second must come through unchanged.
    QCVMat::or__(empty, kept);
    QCVMat::and__(empty, kept);
    QCVMat::substract(empty, kept);
    EXPECT_TRUE(sameMat(kept, b));

    cv::Mat stretched;
    const cv::Mat narrow = (cv::Mat_<uchar>(1, 3) << 100, 110, 120);
    ASSERT_EQ(QCVMat::normalize(narrow, stretched), 0);
    // The range 100..120 is stretched to 0..255, so 110 maps to 10 * 255 / 20 = 127.5, rounded to
    // 128. Float input below is stretched the same way and also ends up as 8 bits.
    EXPECT_TRUE(sameMat(stretched, (cv::Mat_<uchar>(1, 3) << 0, 128, 255)));
    const cv::Mat floats = (cv::Mat_<float>(1, 2) << -1.0f, 3.0f);
    ASSERT_EQ(QCVMat::normalize(floats, stretched), 0);
    EXPECT_TRUE(sameMat(stretched, (cv::Mat_<uchar>(1, 2) << 0, 255)));

    cv::Mat eq;
    cv::Mat grey(10, 10, CV_8UC1);
    cv::RNG(2).fill(grey, cv::RNG::UNIFORM, 50, 100);
    ASSERT_EQ(QCVMat::equalize(grey, eq), 0);
    cv::Mat expected;
    cv::equalizeHist(grey, expected);
    EXPECT_TRUE(sameMat(eq, expected));

    cv::Mat flipped = (cv::Mat_<uchar>(2, 1) << 1, 2);
    const uchar* const pixels = flipped.data;
    // With a single column, a left-right flip would change nothing, so 2 arriving on top shows
    // that the rows are reversed. The unchanged data pointer shows it happens in place.
    EXPECT_EQ(QCVMat::flip(flipped), 0);
    EXPECT_EQ(flipped.at<uchar>(0, 0), 2);
    EXPECT_EQ(flipped.data, pixels);
    EXPECT_EQ(QCVMat::flip(empty), -1);
}

TEST(QCVMatPixels, ResizeContoursAndAdaptiveThreshold) {
    cv::Mat src(10, 20, CV_8UC1);
    cv::RNG(8).fill(src, cv::RNG::UNIFORM, 0, 256);
    cv::Mat small;
    ASSERT_EQ(QCVMat::resize(src, small, cv::Size(7, 3)), 0);
    cv::Mat expected;
    cv::resize(src, expected, cv::Size(7, 3), 0, 0, cv::INTER_LINEAR);
    EXPECT_TRUE(sameMat(small, expected));
    // A target with a zero side is refused with -1, as is an empty source.
    EXPECT_EQ(QCVMat::resize(src, small, cv::Size(0, 3)), -1);
    EXPECT_EQ(QCVMat::resize(cv::Mat(), small, cv::Size(3, 3)), -1);

    cv::Mat blobs = cv::Mat::zeros(30, 30, CV_8UC1);
    blobs(cv::Rect(2, 2, 5, 5)).setTo(255);
    blobs(cv::Rect(15, 15, 8, 6)).setTo(255);
    blobs(cv::Rect(17, 17, 2, 2)).setTo(0);  // a hole: only the outer contour counts
    std::vector<std::vector<cv::Point>> contours;
    ASSERT_EQ(QCVMat::findContours(blobs, contours), 0);
    ASSERT_EQ(contours.size(), 2u);
    std::vector<double> areas;
    for (auto const& c : contours) {
        areas.push_back(cv::contourArea(c));
    }
    // Sorted because the order in which contours are returned should not matter to the test.
    std::sort(areas.begin(), areas.end());
    // Contours run through pixel centres, so each side measures one less than its pixel count: 5x5
    // gives 4 * 4 = 16 and 8x6 gives 7 * 5 = 35.
    EXPECT_DOUBLE_EQ(areas[0], 16.0);
    EXPECT_DOUBLE_EQ(areas[1], 35.0);
    ASSERT_EQ(QCVMat::findContours(blobs, contours, cv::RETR_LIST), 0);
    EXPECT_EQ(contours.size(), 3u) << "the hole as well";
    EXPECT_EQ(QCVMat::findContours(cv::Mat(), contours), -1);

    cv::Mat adaptive;
    // Each pixel is compared with the mean of its 5x5 neighbourhood minus 2; the parameters are
    // passed in the same order as in OpenCV's call.
    ASSERT_EQ(
        QCVMat::adaptiveThreshold(src, adaptive, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY, 5, 2),
        0);
    cv::adaptiveThreshold(src, expected, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY, 5, 2);
    EXPECT_TRUE(sameMat(adaptive, expected));
    cv::Mat empty;
    EXPECT_EQ(QCVMat::adaptiveThreshold(empty, adaptive, 255, 0, 0, 5, 2), -1);
}

}  // namespace
