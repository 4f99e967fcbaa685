// Image-level routines of the matrix toolbox: guarded wrappers against OpenCV's own calls, Canny
// with the image's own threshold, illumination evening, the histogram middle (also on a
// page-sized image), the grey-scale test, template search and resizing by resolution.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "imageanalysis/qcvmat.h"
#include "support/tools.h"

namespace {

using qcvmat::QCVMat;

bool sameMat(cv::Mat const& a, cv::Mat const& b) {
    // Size and type are compared first because cv::norm raises an error for matrices that do not
    // match.
    if (a.size() != b.size() || a.type() != b.type()) {
        return false;
    }
    // The infinity norm is the largest absolute difference, so 0 means that all elements are
    // equal. Empty matrices have nothing to compare and are settled beforehand.
    return a.empty() || cv::norm(a, b, cv::NORM_INF) == 0.0;
}

cv::Mat noise(int rows, int cols, int type, int seed) {
    cv::Mat m(rows, cols, type);
    // A fixed seed gives the same pixels on every run. The upper bound is exclusive, so 256 covers
    // the full byte range.
    cv::RNG(seed).fill(m, cv::RNG::UNIFORM, 0, 256);
    return m;
}

TEST(QCVMatImage, GuardedWrappersEqualOpenCv) {
    cv::Mat src = noise(20, 24, CV_8UC1, 1);
    cv::Mat ours;
    cv::Mat theirs;
    cv::Mat empty;

    ASSERT_EQ(QCVMat::gaussianBlur(src, ours, cv::Size(5, 3), 1.2, 0.7), 0);
    // Naming the border mode pins down how the wrapper treats the pixels at the edge, where
    // another mode would give other values.
    cv::GaussianBlur(src, theirs, cv::Size(5, 3), 1.2, 0.7, cv::BORDER_REFLECT_101);
    EXPECT_TRUE(sameMat(ours, theirs));
    EXPECT_EQ(QCVMat::gaussianBlur(empty, ours, cv::Size(3, 3), 0, 0), -1);

    ASSERT_EQ(QCVMat::medianBlur(src, ours, 5), 0);
    cv::medianBlur(src, theirs, 5);
    EXPECT_TRUE(sameMat(ours, theirs));
    EXPECT_EQ(QCVMat::medianBlur(empty, ours, 3), -1);

    ASSERT_EQ(QCVMat::clahe(src, ours, 2.0, cv::Size(4, 4)), 0);
    cv::createCLAHE(2.0, cv::Size(4, 4))->apply(src, theirs);
    EXPECT_TRUE(sameMat(ours, theirs));
    EXPECT_EQ(QCVMat::clahe(empty, ours, 2.0, cv::Size(4, 4)), -1);

    // The four numbers are top, bottom, left and right: 24 + 3 + 4 = 31 columns and 20 + 1 + 2 =
    // 23 rows, with the source starting at column 3, row 1.
    ASSERT_EQ(QCVMat::copyMakeBorder(src, ours, 1, 2, 3, 4), 0);
    EXPECT_EQ(ours.size(), cv::Size(31, 23));
    EXPECT_EQ(ours.at<uchar>(0, 0), 0);
    EXPECT_TRUE(sameMat(ours(cv::Rect(3, 1, 24, 20)), src));
    cv::Mat kept(1, 1, CV_8UC1, cv::Scalar(6));
    // Unlike the filters above, an empty source counts as success here and the target is kept, so
    // the return value does not tell whether a border was made.
    EXPECT_EQ(QCVMat::copyMakeBorder(empty, kept, 1, 1, 1, 1), 0);
    EXPECT_EQ(kept.size(), cv::Size(1, 1));

    const std::vector<cv::Point2f> points{{0, 0}, {2, 3}};
    std::vector<cv::Point2f> moved;
    // This homography is a pure shift by +5 and -1, which takes the point (2, 3) to (7, 2).
    const cv::Mat shift = (cv::Mat_<double>(3, 3) << 1, 0, 5, 0, 1, -1, 0, 0, 1);
    EXPECT_EQ(QCVMat::perspectiveTransform(points, moved, shift), 0);
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_FLOAT_EQ(moved[1].x, 7.0f);
    EXPECT_FLOAT_EQ(moved[1].y, 2.0f);
    std::vector<cv::Point2f> untouched{{9, 9}};
    // An empty transform also returns 0 and leaves the output vector alone instead of clearing it.
    EXPECT_EQ(QCVMat::perspectiveTransform(points, untouched, cv::Mat()), 0);
    EXPECT_EQ(untouched.size(), 1u);

    cv::Mat canvas = cv::Mat::zeros(20, 20, CV_8UC1);
    // Copying a cv::Mat copies only its header. The circle drawn through the view must therefore
    // appear in canvas, which would fail if the wrapper drew into a fresh matrix.
    cv::Mat view = canvas;
    EXPECT_EQ(QCVMat::circle(view, cv::Point(10, 10), 4, cv::Scalar(255), -1), 0);
    cv::Mat expected = cv::Mat::zeros(20, 20, CV_8UC1);
    cv::circle(expected, cv::Point(10, 10), 4, cv::Scalar(255), -1, cv::LINE_8);
    EXPECT_TRUE(sameMat(canvas, expected)) << "drawn into the shared pixels";
    EXPECT_EQ(QCVMat::rectangle(canvas, cv::Point(1, 1), cv::Point(5, 6), cv::Scalar(9), 1, cv::LINE_8), 0);
    // The access is row first, so this is column 3 on the upper edge of the outline.
    EXPECT_EQ(canvas.at<uchar>(1, 3), 9);
    EXPECT_EQ(QCVMat::rectangle(canvas, cv::Rect(12, 1, 4, 4), cv::Scalar(7), -1, cv::LINE_8), 0);
    // The filled rectangle covers columns 12 to 15 and rows 1 to 4, which makes this its last
    // pixel.
    EXPECT_EQ(canvas.at<uchar>(4, 15), 7);
    EXPECT_EQ(canvas.at<uchar>(5, 16), 0) << "a rectangle ends before x + width";
    EXPECT_EQ(QCVMat::circle(empty, cv::Point(1, 1), 1, cv::Scalar(1), 1), -1);
    EXPECT_EQ(QCVMat::rectangle(empty, cv::Rect(0, 0, 1, 1), cv::Scalar(1), 1, 8), -1);
}

TEST(QCVMatImage, CannyTakesTheImagesOwnThreshold) {
    cv::Mat src(40, 40, CV_8UC1, cv::Scalar(40));
    src(cv::Rect(10, 10, 20, 20)).setTo(200);
    int t = 0;
    // The same search that the wrapper is expected to run supplies the reference threshold, so the
    // test does not depend on a fixed number.
    QCVMat::findThresholdBinary(src, t, 0, 256);
    ASSERT_GT(t, 0);
    cv::Mat ours;
    // A lower threshold of 0 asks for the automatic one. The 200 is then ignored, and t / 2 and t
    // are used.
    ASSERT_EQ(QCVMat::canny(src, ours, 0, 200, 3, false), 0);
    cv::Mat theirs;
    cv::Canny(src, theirs, 0.5 * t, t, 3, false);
    EXPECT_TRUE(sameMat(ours, theirs));
    EXPECT_GT(cv::countNonZero(ours), 0);
    // The square is 160 brighter than its surroundings, so a 3 x 3 Sobel gives 4 * 160 = 640 on a
    // straight edge. That is above 500 but below 900, and weak edge pixels without a strong one
    // beside them are dropped.
    ASSERT_EQ(QCVMat::canny(src, ours, 500, 900, 3, true), 0);
    EXPECT_EQ(cv::countNonZero(ours), 0) << "given thresholds are used as they are";

    cv::Mat black(10, 10, CV_8UC1, cv::Scalar(0));
    cv::Mat kept(1, 1, CV_8UC1, cv::Scalar(3));
    EXPECT_EQ(QCVMat::canny(black, kept, 0, 0, 3, false), -1) << "automatic threshold 0";
    EXPECT_EQ(kept.size(), cv::Size(1, 1));
    cv::Mat colour(10, 10, CV_8UC3);
    // Only the channel count is at fault here, since the thresholds given are usable.
    EXPECT_EQ(QCVMat::canny(colour, kept, 10, 20, 3, false), -1);
    cv::Mat empty;
    EXPECT_EQ(QCVMat::canny(empty, kept, 10, 20, 3, false), -1);
}

TEST(QCVMatImage, EvensOutIllumination) {
    cv::Mat flat(30, 45, CV_8UC1, cv::Scalar(120));
    float mean = 0.0f;
    ASSERT_EQ(QCVMat::align_Light_Unevenness(flat, 9, mean), 0);
    EXPECT_FLOAT_EQ(mean, 120.0f);
    EXPECT_EQ(cv::countNonZero(flat != 120), 0) << "a flat image is left as it was";

    // A brightening from left to right loses its brighter half; the darker half stays.
    cv::Mat slope(30, 90, CV_8UC1);
    for (int x = 0; x < slope.cols; ++x) {
        // Column x holds 60 + x, so values run from 60 to 149 with a mean of 104.5.
        slope.col(x).setTo(60 + x);
    }
    const cv::Mat before = slope.clone();
    ASSERT_EQ(QCVMat::align_Light_Unevenness(slope, 27, mean), 0);
    // The tolerance allows for a mean that is not taken from the full-size pixels.
    EXPECT_NEAR(mean, 104.5f, 2.0f);
    // Column 5 holds 65, below the mean, and is not brightened; column 85 holds 145 and must come
    // out darker.
    EXPECT_EQ(slope.at<uchar>(15, 5), before.at<uchar>(15, 5));
    EXPECT_LT(slope.at<uchar>(15, 85), before.at<uchar>(15, 85));

    cv::Mat none;
    EXPECT_EQ(QCVMat::align_Light_Unevenness(none, 9, mean), -1);
    cv::Mat tiny(1, 200, CV_8UC1, cv::Scalar(1));
    // This code is separate from the -1 for an empty image: the source has pixels, but too few
    // rows to survive the shrinking.
    EXPECT_EQ(QCVMat::align_Light_Unevenness(tiny, 9, mean), -2) << "the small copy has no rows";
}

TEST(QCVMatImage, HistogramMiddle) {
    unsigned char upper = 9;
    unsigned char middle = 9;
    QCVMat::calcHistogramMiddle(cv::Mat(20, 20, CV_8UC1, cv::Scalar(100)), upper, middle, 0.001f, 0.01f);
    // With a single grey level the range has no width, so the middle and the mean of the upper
    // part both fall on that level.
    EXPECT_EQ(middle, 100);
    EXPECT_EQ(upper, 100);

    // 0..99 and 200..255: middle of the range, mean of the bins above it.
    cv::Mat two(1, 400, CV_8UC1, cv::Scalar(0));
    two(cv::Rect(0, 0, 200, 1)).setTo(20);
    // Half of the pixels are 20 and half are 220. The middle is (20 + 220) / 2 = 120, and the only
    // bin above it is 220.
    two(cv::Rect(200, 0, 200, 1)).setTo(220);
    QCVMat::calcHistogramMiddle(two, upper, middle, 0.001f, 0.01f);
    EXPECT_EQ(middle, 120);
    EXPECT_EQ(upper, 220);

    QCVMat::calcHistogramMiddle(cv::Mat(), upper, middle, 0.001f, 0.01f);
    EXPECT_EQ(middle, 0);
    EXPECT_EQ(upper, 0);
    // Both outputs are reset to 5 because the previous call left zeros, which would hide a call
    // that writes nothing.
    upper = middle = 5;
    QCVMat::calcHistogramMiddle(cv::Mat(3, 3, CV_8UC3), upper, middle, 0.001f, 0.01f);
    EXPECT_EQ(middle, 0);
    EXPECT_EQ(upper, 0);

    // 9 million pixels of 255: the weighted sum passes 2^31.
    QCVMat::calcHistogramMiddle(cv::Mat(3000, 3000, CV_8UC1, cv::Scalar(255)), upper, middle, 0.001f, 0.01f);
    // The sum is 9,000,000 * 255 = 2,295,000,000, too much for a signed 32-bit integer; a wrapped
    // sum would give a wrong mean.
    EXPECT_EQ(middle, 255);
    EXPECT_EQ(upper, 255);
}

TEST(QCVMatImage, RemovesColouredBackgroundBeforeGrey) {
    cv::Mat grey(1, 1, CV_8UC1, cv::Scalar(4));
    cv::Mat kept(1, 1, CV_8UC1, cv::Scalar(8));
    QCVMat::toGrayColorRemove(grey, kept);
    EXPECT_EQ(kept.at<uchar>(0, 0), 8) << "a one-channel image leaves dst as it was";

    // Dark text on a pale yellow page with a saturated red stamp: the stamp and the page become one
    // bright level, the text stays dark.
    cv::Mat page(80, 120, CV_8UC3, cv::Scalar(200, 235, 245));
    cv::rectangle(page, cv::Rect(10, 10, 30, 20), cv::Scalar(30, 30, 220), -1);
    // The bar covers columns 60 to 99 and rows 40 to 45, clear of the stamp, so each area can be
    // probed alone.
    cv::rectangle(page, cv::Rect(60, 40, 40, 6), cv::Scalar(20, 20, 20), -1);
    cv::Mat dst;
    QCVMat::toGrayColorRemove(page, dst);
    ASSERT_EQ(dst.type(), CV_8UC1);
    ASSERT_EQ(dst.size(), page.size());
    // Row 60, column 20 lies outside both the stamp and the bar and serves as the page level.
    const int background = dst.at<uchar>(60, 20);
    EXPECT_EQ(dst.at<uchar>(20, 25), background) << "the stamp is flattened into the page";
    EXPECT_LT(dst.at<uchar>(43, 80), 60) << "the text stays dark";
}

TEST(QCVMatImage, GreyScaleTest) {
    cv::Mat grey(10, 10, CV_8UC3, cv::Scalar(90, 90, 90));
    EXPECT_TRUE(QCVMat::isGrayScale(grey, 0.99f));
    // A share of 0 is refused outright, although all pixels of this image are grey.
    EXPECT_FALSE(QCVMat::isGrayScale(grey, 0.0f)) << "the share must not be 0";
    EXPECT_FALSE(QCVMat::isGrayScale(cv::Mat(10, 10, CV_8UC1, cv::Scalar(1)), 0.5f));
    EXPECT_FALSE(QCVMat::isGrayScale(cv::Mat(), 0.5f));

    cv::Mat half = grey.clone();
    // The three channels now differ in the left five columns, so exactly 50 of 100 pixels remain
    // grey.
    half(cv::Rect(0, 0, 5, 10)).setTo(cv::Scalar(10, 20, 30));
    EXPECT_TRUE(QCVMat::isGrayScale(half, 0.49f));
    EXPECT_FALSE(QCVMat::isGrayScale(half, 0.5f)) << "strictly more than the share";
    EXPECT_TRUE(QCVMat::isGrayScale(half, cv::Rect(5, 0, 5, 10), 0.99f));
    // Columns 3 to 9 and ten rows remain, 70 pixels of which 50 are grey. The share 50 / 70 is
    // about 0.714, which passes 0.7 and fails 0.72.
    EXPECT_TRUE(QCVMat::isGrayScale(half, cv::Rect(3, -4, 20, 20), 0.7f)) << "clipped to 7 x 10";
    EXPECT_FALSE(QCVMat::isGrayScale(half, cv::Rect(3, -4, 20, 20), 0.72f));
    EXPECT_FALSE(QCVMat::isGrayScale(half, cv::Rect(30, 30, 5, 5), 0.5f)) << "outside the image";
    EXPECT_FALSE(QCVMat::isGrayScale(half, cv::Rect(5, 0, 5, 10), 0.0f));

    cv::Mat floats(2, 2, CV_32FC3, cv::Scalar(0.5, 0.5, 0.5));
    EXPECT_TRUE(QCVMat::isGrayScale(floats, 0.9f)) << "the depth is not consulted";
}

TEST(QCVMatImage, FindsATemplate) {
    const cv::Mat image = noise(40, 50, CV_8UC1, 12);
    // Random pixels make the crop unique in the image, so its origin at column 17, row 9 is the
    // only perfect match.
    const cv::Mat patch = image(cv::Rect(17, 9, 12, 8)).clone();
    float x = -1;
    float y = -1;
    float score = -1;
    ASSERT_EQ(QCVMat::find(image, patch, x, y, score, qcvmat::searchMaximum, cv::TM_CCORR_NORMED), 0);
    EXPECT_FLOAT_EQ(x, 17.0f);
    EXPECT_FLOAT_EQ(y, 9.0f);
    EXPECT_NEAR(score, 1.0f, 1e-5f);
    // For squared differences the best match is the smallest value, so this method has to be
    // paired with the minimum search.
    ASSERT_EQ(QCVMat::find(image, patch, x, y, score, qcvmat::searchMinimum, cv::TM_SQDIFF), 0);
    EXPECT_FLOAT_EQ(x, 17.0f);
    EXPECT_FLOAT_EQ(y, 9.0f);
    EXPECT_NEAR(score, 0.0f, 1e-3f);
    ASSERT_EQ(QCVMat::find(image, patch, x, y, score, qcvmat::searchLargestMagnitude, cv::TM_CCOEFF_NORMED),
              0);
    EXPECT_FLOAT_EQ(x, 17.0f);
    EXPECT_NEAR(score, 1.0f, 1e-5f);
    // A search mode outside the known ones is no error: the call returns 0 and zeroes score and
    // position, which still held the previous match.
    ASSERT_EQ(QCVMat::find(image, patch, x, y, score, static_cast<qcvmat::cvTypeSearchigImage>(9), 3), 0);
    EXPECT_EQ(score, 0.0f);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);

    x = y = 5;
    score = 5;
    // Image and template are swapped, so the template is larger than the image. The score has been
    // cleared by then, but the position has not.
    EXPECT_EQ(QCVMat::find(patch, image, x, y, score, qcvmat::searchMaximum, 3), -1);
    EXPECT_EQ(score, 0.0f) << "score cleared before the size test";
    EXPECT_EQ(x, 5.0f);
    score = 5;
    // The test for an empty image comes even before the score is cleared, so all outputs keep
    // their values.
    EXPECT_EQ(QCVMat::find(cv::Mat(), patch, x, y, score, qcvmat::searchMaximum, 3), -1);
    EXPECT_EQ(score, 5.0f);
}

// ImageMagick's own sub-image search agrees on where a crop of its built-in rose came from.
TEST(QCVMatImage, FindsACropOfTheRoseWhereImageMagickDoes) {
    if (!paravon_test::haveTool("/usr/bin/convert")) {
        GTEST_SKIP() << "needs ImageMagick";
    }
    paravon_test::TempDir dir;
    const std::string rose = dir.file("rose.png");
    const std::string patch = dir.file("patch.png");
    ASSERT_TRUE(paravon_test::runTool("/usr/bin/convert rose: -depth 8 '" + rose + "'").ok);
    // The crop is 20 x 10 pixels from column 40, row 30. The repage option drops the remembered
    // canvas offset, so that the file holds just a small image.
    ASSERT_TRUE(
        paravon_test::runTool("/usr/bin/convert rose: -crop 20x10+40+30 +repage -depth 8 '" + patch + "'")
            .ok);
    float x = 0;
    float y = 0;
    float score = 0;
    // Both files are read as three-channel images, so this also covers matching in colour.
    ASSERT_EQ(QCVMat::find(cv::imread(rose), cv::imread(patch), x, y, score, qcvmat::searchMaximum,
                           cv::TM_CCORR_NORMED),
              0);
    EXPECT_FLOAT_EQ(x, 40.0f);
    EXPECT_FLOAT_EQ(y, 30.0f);
    EXPECT_NEAR(score, 1.0f, 1e-5f);
}

TEST(QCVMatImage, ResizesByResolution) {
    struct Case {
        cv::Size size;
        int from;
        int to;
        int result;
        cv::Size expected;
    } const cases[] = {
        {{40, 30}, 300, 300, 0, {40, 30}}, {{40, 30}, 300, 150, 0, {20, 15}},
        {{40, 30}, 300, 0, -1, {40, 30}},  {{40, 30}, 0, 300, -1, {40, 30}},
        {{1, 1}, 300, 100, 0, {0, 0}},     {{41, 31}, 100, 250, 0, {102, 77}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.from << " -> " << c.to);
        cv::Mat img = noise(c.size.height, c.size.width, CV_8UC1, 3);
        // This second header keeps the original pixels alive after img is replaced, both for the
        // pointer comparison and as input for the reference resize.
        const cv::Mat before = img;
        EXPECT_EQ(QCVMat::resizeByResolution(img, c.from, c.to), c.result);
        EXPECT_EQ(img.size(), c.expected);
        if (c.expected == c.size) {
            // An equal data pointer proves that neither equal resolutions nor a refused value
            // caused a reallocation.
            EXPECT_EQ(img.data, before.data) << "left as it was";
        } else if (c.expected.area() > 0) {
            cv::Mat expected;
            cv::resize(before, expected, c.expected, 0, 0, cv::INTER_LINEAR);
            EXPECT_TRUE(sameMat(img, expected));
        } else {
            EXPECT_TRUE(img.empty());
        }
    }
    cv::Mat empty;
    EXPECT_EQ(QCVMat::resizeByResolution(empty, 300, 150), -1);
}

}  // namespace
