// The older OpenCV layer: headers over image views, tables and normalisation, quarter turns against
// cv::rotate and ImageMagick, template search, the guarded wrappers, top-hats against scipy, and
// rotations with canvas expansion.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "imageanalysis/qcv_older.h"
#include "python_oracle.h"
#include "support/tools.h"

namespace {

// The generator is seeded from the argument, so one seed gives the same pixels on each run. The
// upper bound of a uniform fill is exclusive, so 256 lets 8-bit channels take the full range 0 to
// 255.
cv::Mat randomImage(int rows, int cols, int type, uint64_t seed) {
    cv::Mat m(rows, cols, type);
    cv::RNG rng(seed);
    rng.fill(m, cv::RNG::UNIFORM, 0, 256);
    return m;
}

// Size and type are compared first because cv::norm throws when its two matrices differ in either.
// The short-circuit turns such a mismatch into a plain false. An infinity norm of 0 means no
// channel of any pixel differs, so this is exact equality with no tolerance.
bool sameMat(cv::Mat const& a, cv::Mat const& b) {
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

// Two ways of building a header are compared: ruleA is the form that returns a matrix, ruleB the
// form that fills one passed in. They part at four channels, where the first gives CV_8UC4 and the
// second CV_8UC1. With two channels both give a single-channel type, and the column count stays
// the image width of 7 instead of growing to cover the interleaved bytes.
TEST(QCvMatRef, ChannelRulesForTwoThreeAndFourChannels) {
    struct Case {
        int channels;
        int ruleA;
        int ruleB;
    };
    Case const cases[] = {
        {1, CV_8UC1, CV_8UC1}, {2, CV_8UC1, CV_8UC1}, {3, CV_8UC3, CV_8UC3}, {4, CV_8UC4, CV_8UC1}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.channels);
        CBufferImage image;
        ASSERT_EQ(image.create(7, 5, 8, c.channels), 0);
        cv::Mat const a = QCvMat::ref(image);
        EXPECT_EQ(a.type(), c.ruleA);
        EXPECT_EQ(a.cols, 7);
        EXPECT_EQ(a.rows, 5);
        // Equal data pointers show that the header lies over the image's own buffer. The step must
        // then be the image's row stride, since rows may carry padding and cols times the pixel
        // size would miss it.
        EXPECT_EQ(a.data, image.pdata());
        EXPECT_EQ(a.step[0], static_cast<size_t>(image.widthStep()));
        cv::Mat b;
        QCvMat::ref(image, b);
        EXPECT_EQ(b.type(), c.ruleB);
        EXPECT_EQ(b.cols, 7);
        EXPECT_EQ(b.step[0], static_cast<size_t>(image.widthStep()));
        // QCv::mat follows the rule of the filling form, so a four-channel image comes out as
        // CV_8UC1 here as well.
        cv::Mat const viaQCv = QCv::mat(image);
        EXPECT_EQ(viaQCv.type(), c.ruleB);
    }
}

TEST(QCvMatRef, HeadersShareThePixelsAndFlipCopies) {
    CBufferImage image;
    ASSERT_EQ(image.create(3, 2, 8, 1), 0);
    cv::Mat view = QCvMat::ref(image);
    // Row 1, column 2 is written through the matrix and read back through the image's own row
    // pointer.
    view.at<unsigned char>(1, 2) = 9;
    EXPECT_EQ(image.line(1)[2], 9);
    // Flip code 0 mirrors top to bottom, so in this two-row image the marker moves from row 1 to
    // row 0. The flipped result has its own buffer, and writing to it would not reach the image.
    cv::Mat const flipped = QCvMat::ref(image, 0);
    EXPECT_EQ(flipped.at<unsigned char>(0, 2), 9);
    EXPECT_NE(flipped.data, image.pdata());

    // The opposite direction: the image is pointed at the matrix's pixels. The matrix is declared
    // first and so is destroyed after the image that refers to its buffer.
    cv::Mat m(4, 6, CV_8UC3, cv::Scalar(1, 2, 3));
    CBufferImage referenced;
    EXPECT_EQ(QCvMat::ref(m, referenced), 0);
    EXPECT_EQ(referenced.pdata(), m.data);
    EXPECT_EQ(referenced.width(), 6);
    EXPECT_EQ(referenced.nChannels(), 3);
    EXPECT_EQ(QCv::ref(m, referenced), 0);
}

TEST(QCvMatRef, RawImageInStoredOrder) {
    RawImageContainer raw;
    raw.header->bmiHeader.biWidth = 5;
    raw.header->bmiHeader.biHeight = 3;
    raw.header->bmiHeader.biBitCount = 24;
    // Five pixels of 3 bytes take 15 bytes, and bitmap rows are padded to a multiple of 4, which
    // gives the stride of 16 that the matrix step must reproduce.
    std::vector<unsigned char> bits(16 * 3, 0);
    bits[16 + 3] = 77;  // second stored row, second pixel
    RawImageContainerR view{raw.header, bits.data()};
    cv::Mat const m = QCvMat::ref(view);
    EXPECT_EQ(m.type(), CV_8UC3);
    EXPECT_EQ(m.step[0], 16u);
    EXPECT_EQ(m.at<cv::Vec3b>(1, 1)[0], 77);
    // The view was built from the same header, so the changed bit count is seen through it without
    // building a new view.
    raw.header->bmiHeader.biBitCount = 4;
    EXPECT_TRUE(QCvMat::ref(view).empty()) << "no matrix type for fewer than 8 bits";
    // A value-initialised view has neither header nor bits, and the result is an empty matrix.
    RawImageContainerR none{};
    EXPECT_TRUE(QCvMat::ref(none).empty());
}

// These helpers work on CBufferImage directly, and the checks read the pixels back through
// QCvMat::ref.
TEST(QCvMatOps, SetResizeMeanAndTable) {
    CBufferImage four;
    ASSERT_EQ(four.create(3, 2, 8, 4), 0);
    QCvMat::set(four, 10, 20, 30, 40);
    EXPECT_EQ(QCvMat::ref(four).at<cv::Vec4b>(1, 2), cv::Vec4b(10, 20, 30, 40));
    CBufferImage three;
    ASSERT_EQ(three.create(3, 2, 8, 3), 0);
    // With three channels the fourth value, 40, has nowhere to go and is dropped.
    QCvMat::set(three, 10, 20, 30, 40);
    EXPECT_EQ(QCvMat::ref(three).at<cv::Vec3b>(0, 0), cv::Vec3b(10, 20, 30));
    // The mean comes from the first channel: averaging over the three channels would give 20, not
    // 10.
    EXPECT_DOUBLE_EQ(QCvMat::mean(three), 10.0);

    // The target starts without a size and takes its dimensions from the call. The pixel read
    // below, row 3 and column 5, is the last one of the 6 by 4 result.
    CBufferImage target;
    EXPECT_EQ(QCvMat::resize(three, target, size(6, 4), cv::INTER_NEAREST), 0);
    EXPECT_EQ(target.width(), 6);
    EXPECT_EQ(target.height(), 4);
    EXPECT_EQ(QCvMat::ref(target).at<cv::Vec3b>(3, 5), cv::Vec3b(10, 20, 30));

    CBufferImage grey;
    ASSERT_EQ(grey.create(4, 1, 8, 1), 0);
    unsigned char const values[] = {49, 50, 75, 100};
    std::memcpy(grey.pdata(), values, 4);
    // The arguments pair a level with its output: 50 and below become 20, 100 and above become
    // 220, with a straight line between. 75 lies halfway, so it becomes 20 + 25 * 200 / 50 = 120.
    QCvMat::lutAndLTValGTVal(grey, 50, 20, 100, 220);
    EXPECT_EQ(std::vector<unsigned char>(grey.pdata(), grey.pdata() + 4),
              (std::vector<unsigned char>{20, 20, 120, 220}));
}

// The return value tells whether the target was written: 1 leaves it as it was, 0 means it holds
// the stretched image. The cases go from no usable level, to one level, to a real range.
TEST(QCvMatOps, NormalizeOneBinCases) {
    CBufferImage zero;
    ASSERT_EQ(zero.create(4, 4, 8, 1), 0);
    CBufferImage target;
    ASSERT_EQ(target.create(2, 2, 8, 1), 0);
    // A marker value in a 2 by 2 target shows below that the refused call neither resizes nor
    // clears it.
    target.pdata()[0] = 5;
    EXPECT_EQ(QCvMat::normalize(zero, target, 0.0f, 0.0f, 0), 1);
    EXPECT_EQ(target.width(), 2);
    EXPECT_EQ(target.pdata()[0], 5);

    CBufferImage single;
    ASSERT_EQ(single.create(4, 1, 8, 1), 0);
    // One non-zero level has no range to stretch, yet it is not refused: the target takes the
    // source's size and the level maps to 255.
    std::memset(single.pdata(), 90, 4);
    EXPECT_EQ(QCvMat::normalize(single, target, 0.0f, 0.0f, 0), 0);
    EXPECT_EQ(target.width(), 4);
    EXPECT_EQ(target.pdata()[0], 255);

    // A stretch between two levels: lo 40, hi 200, entry i = (i - 40) * 1.6 rounded.
    CBufferImage spread;
    ASSERT_EQ(spread.create(3, 1, 8, 1), 0);
    unsigned char const levels[] = {40, 120, 200};
    std::memcpy(spread.pdata(), levels, 3);
    // Level 120 gives 80 * 1.6 = 128. Level 200 gives 256, one more than 8 bits can hold, so it
    // ends at 255.
    EXPECT_EQ(QCvMat::normalize(spread, target, 0.0f, 0.0f, 0), 0);
    EXPECT_EQ(std::vector<unsigned char>(target.pdata(), target.pdata() + 3),
              (std::vector<unsigned char>{0, 128, 255}));
    // The last argument now equals the distance between the two levels, 200 - 40 = 160, and the
    // call returns 1. A spread has to exceed this value to be stretched.
    EXPECT_EQ(QCvMat::normalize(spread, target, 0.0f, 0.0f, 160), 1);
}

// Positive angles turn clockwise in rotate_90n, while QCv::rotate, tested further down, turns
// counter-clockwise for them. The two cannot be swapped without changing the sign. The source is
// not square, so a quarter turn also has to exchange rows and columns.
TEST(QCvMatRotate, QuarterTurnsEqualCvRotate) {
    cv::Mat const source = randomImage(5, 8, CV_8UC3, 7);
    struct Case {
        int angle;
        int code;
    };
    Case const cases[] = {{90, cv::ROTATE_90_CLOCKWISE},
                          {-270, cv::ROTATE_90_CLOCKWISE},
                          {270, cv::ROTATE_90_COUNTERCLOCKWISE},
                          {-90, cv::ROTATE_90_COUNTERCLOCKWISE},
                          {180, cv::ROTATE_180},
                          {-180, cv::ROTATE_180}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.angle);
        cv::Mat expected;
        cv::rotate(source, expected, c.code);
        // A fresh clone for each case, because the second call uses the same matrix as source and
        // target and overwrites it. For a quarter turn that matrix also changes shape, from 5 by 8
        // to 8 by 5.
        cv::Mat src = source.clone();
        cv::Mat target;
        QCvMat::rotate_90n(src, target, c.angle);
        EXPECT_TRUE(sameMat(target, expected));
        // In place as well.
        QCvMat::rotate_90n(src, src, c.angle);
        EXPECT_TRUE(sameMat(src, expected));
    }
    cv::Mat src = source.clone();
    cv::Mat copy;
    // A full turn still fills the target, as a plain copy.
    QCvMat::rotate_90n(src, copy, 360);
    EXPECT_TRUE(sameMat(copy, source));
    // An angle that is no multiple of 90 leaves the target alone, which the prefilled colour makes
    // visible.
    cv::Mat unwritten(5, 8, CV_8UC3, cv::Scalar(1, 2, 3));
    QCvMat::rotate_90n(src, unwritten, 45);
    EXPECT_EQ(unwritten.size(), source.size());
    EXPECT_EQ(unwritten.at<cv::Vec3b>(4, 7), cv::Vec3b(1, 2, 3));
}

// A second opinion from outside OpenCV on which way a positive angle turns. The comparison can be
// exact because PNG is lossless and quarter turns need no interpolation.
TEST(QCvMatRotate, NinetyIsImageMagicksClockwiseTurn) {
    if (!paravon_test::haveTool("/usr/bin/convert")) {
        GTEST_SKIP() << "ImageMagick is not installed";
    }
    paravon_test::TempDir dir;
    std::string const in = dir.file("in.png");
    cv::Mat const source = randomImage(13, 21, CV_8UC1, 99);
    ASSERT_TRUE(cv::imwrite(in, source));
    struct Case {
        int angle;
        char const* im;
    };
    // ImageMagick also counts clockwise as positive, so 270 here is the same turn as its -90.
    Case const cases[] = {{90, "90"}, {270, "-90"}, {180, "180"}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.angle);
        std::string const out = dir.file(std::string("out") + c.im + ".png");
        ASSERT_TRUE(
            paravon_test::runTool("/usr/bin/convert '" + in + "' -rotate " + c.im + " '" + out + "'").ok);
        // Reading as grey fixes the type to CV_8UC1 however the tool chose to store the file.
        // Without that, sameMat could fail on the type alone.
        cv::Mat const expected = cv::imread(out, cv::IMREAD_GRAYSCALE);
        cv::Mat src = source.clone();
        cv::Mat target;
        QCvMat::rotate_90n(src, target, c.angle);
        EXPECT_TRUE(sameMat(target, expected));
    }
}

// Covers the position and score of a match, the codes for input that cannot be searched, and what
// the outputs hold in each case.
TEST(QCvSearch, FindCodesAndExtremes) {
    cv::Mat image = randomImage(60, 80, CV_8UC1, 3);
    // The template is cut from the image at column 40, row 30, so an exact match exists there:
    // normalised correlation peaks at 1, and the squared difference falls to 0.
    cv::Mat templ = image(cv::Rect(40, 30, 20, 10)).clone();
    float x = 9, y = 9, score = 9;
    EXPECT_EQ(QCv::find(image, templ, x, y, score, cvSearchMax, cv::TM_CCORR_NORMED), 0);
    EXPECT_EQ(x, 40);
    EXPECT_EQ(y, 30);
    EXPECT_NEAR(score, 1.0f, 1e-5);
    EXPECT_EQ(QCv::find(image, templ, x, y, score, cvSearchMin, cv::TM_SQDIFF), 0);
    EXPECT_EQ(x, 40);
    EXPECT_EQ(y, 30);
    EXPECT_NEAR(score, 0.0f, 1e-3);

    cv::Mat empty;
    // The outputs are set to 9 first, so the zeros checked afterwards must have been written by
    // the failing call.
    x = y = score = 9;
    EXPECT_EQ(QCv::find(empty, templ, x, y, score, cvSearchMax, cv::TM_CCORR_NORMED), -2);
    EXPECT_EQ(std::make_tuple(x, y, score), std::make_tuple(0.0f, 0.0f, 0.0f));
    // 70 rows do not fit into an image of 60. find reports this as -1, distinct from -2 for an
    // empty image, while match returns 1 for the same pair.
    cv::Mat big = randomImage(70, 10, CV_8UC1, 4);
    x = y = score = 9;
    EXPECT_EQ(QCv::find(image, big, x, y, score, cvSearchMax, cv::TM_CCORR_NORMED), -1);
    EXPECT_EQ(std::make_tuple(x, y, score), std::make_tuple(0.0f, 0.0f, 0.0f));
    cv::Mat result;
    EXPECT_EQ(QCv::match(image, big, result, cv::TM_CCORR_NORMED), 1);
    EXPECT_EQ(QCv::match(image, templ, result, cv::TM_CCORR_NORMED), 0);
    // One score for each position where the template fits: 80 - 20 + 1 = 61 columns and 60 - 10 +
    // 1 = 51 rows.
    EXPECT_EQ(result.size(), cv::Size(61, 51));

    // Kind 0 takes the minimum when its magnitude is the larger one.
    cv::Mat scores = (cv::Mat_<float>(1, 3) << 0.5f, -0.9f, 0.7f);
    // findNext takes a template as well as the scores; a single pixel is enough here, as the case
    // is about which extreme is chosen.
    cv::Mat none(1, 1, CV_8UC1);
    x = y = -1;
    EXPECT_EQ(QCv::findNext(scores, none, x, y, score, cvSearchMinOrMax), 0);
    EXPECT_EQ(x, 1);
    // The score is reported as a magnitude: the minimum of -0.9 beats the maximum of 0.7 and comes
    // back as +0.9. A caller cannot tell from it which extreme was taken.
    EXPECT_FLOAT_EQ(score, 0.9f);
    score = 5;
    x = y = -1;
    // A kind outside the known ones still returns 0. The position is reset to zero but the score
    // keeps the 5 it came in with, so the return value does not reveal that nothing was searched.
    EXPECT_EQ(QCv::findNext(scores, none, x, y, score, static_cast<cv_typeSearchigImage>(7)), 0);
    EXPECT_EQ(std::make_tuple(x, y, score), std::make_tuple(0.0f, 0.0f, 5.0f));
}

// x and y are both input and output: on entry they name the previous match, whose surroundings are
// zeroed in the score matrix before the next extreme is looked for. The caller's score matrix is
// changed by this.
TEST(QCvSearch, FindNextClearsThePreviousMatch) {
    // A constant score of 1 makes the cleared cells the only zeros. The window has the template's
    // size and is centred on the old match: 40 - 20 / 2 = 30 and 30 - 10 / 2 = 25.
    cv::Mat result(80, 100, CV_32F, cv::Scalar(1.0f));
    cv::Mat templ(10, 20, CV_8UC1);
    float x = 40, y = 30, score = 0;
    EXPECT_EQ(QCv::findNext(result, templ, x, y, score, cvSearchMax), 0);
    cv::Mat cleared = result == 0;
    EXPECT_EQ(cv::boundingRect(cleared), cv::Rect(30, 25, 20, 10)) << "columns 30..49, rows 25..34";
    EXPECT_EQ(cv::countNonZero(cleared), 200);
    EXPECT_FLOAT_EQ(score, 1.0f);
}

// The wrappers report bad input through return values, but the values are not uniform: an empty
// matrix gives 2 from Check, 1 from Copy, Sub and Not, and 0 from Line and Canny. A caller has to
// know the convention of the function it uses.
TEST(QCvWrappers, GuardsAndResults) {
    cv::Mat empty;
    cv::Mat image = randomImage(6, 7, CV_8UC1, 5);
    cv::Mat target;
    EXPECT_EQ(QCv::Check(empty), 2);
    EXPECT_EQ(QCv::Check(image), 0);
    EXPECT_EQ(QCv::Copy(empty, target), 1);
    EXPECT_EQ(QCv::Copy(image, target), 0);
    EXPECT_TRUE(sameMat(target, image));
    EXPECT_EQ(QCv::load(target, empty), 1);
    EXPECT_EQ(QCv::SetZero(target), 0);
    EXPECT_EQ(cv::countNonZero(target), 0);
    EXPECT_EQ(QCv::Sub(image, empty, target), 1);
    EXPECT_EQ(QCv::Not(empty, target), 1);
    // ThresholdRes returns the threshold used, so failure needs a value outside that range, -1.
    // Threshold also returns a double, but it is a status: 1 for failure, 0 for success.
    EXPECT_DOUBLE_EQ(QCv::ThresholdRes(empty, target, 1, 255, cv::THRESH_BINARY), -1.0);
    EXPECT_DOUBLE_EQ(QCv::Threshold(empty, target, 1, 255, cv::THRESH_BINARY), 1.0);
    EXPECT_DOUBLE_EQ(QCv::Threshold(image, target, 100, 255, cv::THRESH_BINARY), 0.0);
    cv::Mat otsu;
    // With the Otsu flag the threshold is computed from the image and the 0 passed in is ignored,
    // so the return value is how the caller learns it.
    EXPECT_DOUBLE_EQ(QCv::ThresholdRes(image, target, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU),
                     cv::threshold(image, otsu, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU));
    cv::Scalar mean, deviation;
    EXPECT_EQ(QCv::AvgSdv(image, &mean, nullptr), 1);
    // OpenCV itself reads an empty mask as no mask. This wrapper refuses it with 1, and the
    // overload without a mask has to be used instead.
    EXPECT_EQ(QCv::AvgSdv(image, &mean, &deviation, empty), 1);
    EXPECT_EQ(QCv::AvgSdv(image, &mean, &deviation), 0);
    EXPECT_DOUBLE_EQ(mean[0], cv::mean(image)[0]);
    EXPECT_EQ(QCv::AdaptiveThreshold(image, empty, 255, 0, 0, 3, 0), 1);
    // These two return 0 for an empty image, so 0 from them does not prove that something was
    // drawn or detected.
    EXPECT_EQ(QCv::Line(empty, {0, 0}, {1, 1}, cv::Scalar(1), 1, 8, 0), 0);
    EXPECT_EQ(QCv::Canny(empty, target, 1, 2, 3), 0);
}

// The thin wrappers give what the OpenCV call they wrap gives.
TEST(QCvWrappers, ResultsEqualTheWrappedCalls) {
    cv::Mat a = randomImage(8, 10, CV_8UC1, 21);
    cv::Mat b = randomImage(8, 10, CV_8UC1, 22);
    // A comparison yields an 8-bit matrix of 0 and 255, the form OpenCV expects of a mask.
    cv::Mat mask = randomImage(8, 10, CV_8UC1, 23) > 128;
    cv::Mat target, expected;

    // The single pixel matters for its depth alone; the call replaces its size. 16 bits signed
    // keeps the negative gradients that an 8-bit result would cut to 0.
    cv::Mat sobel16(1, 1, CV_16S);
    EXPECT_EQ(QCv::Sobel(a, sobel16, 1, 0, 3), 0);
    cv::Sobel(a, expected, CV_16S, 1, 0, 3);
    EXPECT_TRUE(sameMat(sobel16, expected)) << "the output depth comes from the target";
    // A default-constructed matrix has type 0, which is CV_8U, so an untouched target asks for
    // 8-bit output.
    cv::Mat sobel8;
    EXPECT_EQ(QCv::Sobel(a, sobel8, 0, 1, 3), 0);
    EXPECT_EQ(sobel8.depth(), CV_8U);

    // The target's dimensions are an input here, so it must be allocated before the call. cv::Size
    // takes width first, hence 5 by 4 for 4 rows and 5 columns.
    cv::Mat resized(4, 5, CV_8UC1);
    EXPECT_EQ(QCv::Resize(a, resized, cv::INTER_AREA), 0);
    cv::resize(a, expected, cv::Size(5, 4), 0, 0, cv::INTER_AREA);
    EXPECT_TRUE(sameMat(resized, expected)) << "resized to the target's current size";

    EXPECT_EQ(QCv::Mul(a, b, target, 0.01), 0);
    cv::multiply(a, b, expected, 0.01);
    EXPECT_TRUE(sameMat(target, expected));
    // Pixels outside the mask are not written, so the old 7 must survive there. Both matrices are
    // prefilled alike to make the comparison valid.
    cv::Mat masked(8, 10, CV_8UC1, cv::Scalar(7));
    EXPECT_EQ(QCv::And(a, b, masked, mask), 0);
    expected = cv::Mat(8, 10, CV_8UC1, cv::Scalar(7));
    cv::bitwise_and(a, b, expected, mask);
    EXPECT_TRUE(sameMat(masked, expected));
    EXPECT_EQ(QCv::Sub(a, b, target), 0);
    cv::subtract(a, b, expected);
    EXPECT_TRUE(sameMat(target, expected));
    EXPECT_EQ(QCv::Flip(a, target, 1), 0);
    cv::flip(a, expected, 1);
    EXPECT_TRUE(sameMat(target, expected));

    QCv::Reduce(a, target, 0, cv::REDUCE_MAX);
    cv::reduce(a, expected, 0, cv::REDUCE_MAX);
    EXPECT_TRUE(sameMat(target, expected));
    cv::Mat colour = randomImage(4, 4, CV_8UC3, 24);
    QCv::CvtColor(colour, target, cv::COLOR_BGR2GRAY);
    cv::cvtColor(colour, expected, cv::COLOR_BGR2GRAY);
    EXPECT_TRUE(sameMat(target, expected));
    cv::Mat real;
    // cv::dft accepts floating-point input, not 8-bit pixels, so the image is converted first.
    a.convertTo(real, CV_32F);
    EXPECT_EQ(QCv::DFT(real, target, 0, 0), 0);
    cv::dft(real, expected);
    EXPECT_TRUE(sameMat(target, expected));

    EXPECT_EQ(QCv::Sum(a), cv::sum(a));
    double low = 0, high = 0;
    cv::Point lowAt, highAt;
    QCv::MinMaxLoc(a, &low, &high, &lowAt, &highAt, mask);
    double expectedLow = 0, expectedHigh = 0;
    cv::minMaxLoc(a, &expectedLow, &expectedHigh, nullptr, nullptr, mask);
    EXPECT_EQ(low, expectedLow);
    EXPECT_EQ(high, expectedHigh);
    cv::Mat filled = a.clone();
    QCv::Set(filled, cv::Scalar(3), mask);
    // After the masked fill a pixel is 3 either because the mask covers it or because it was 3
    // before. The union of the two counts such a pixel once.
    EXPECT_EQ(cv::countNonZero(filled == 3), cv::countNonZero(mask | (a == 3)));
}

// A Gaussian kernel needs odd sides. The 4 is raised to 5 and the 5 stays, so the result equals a
// 5 by 5 blur. With both sigmas 0, OpenCV derives them from the kernel size, so the raised side
// also affects the weights.
TEST(QCvWrappers, SmoothRaisesEvenKernelSides) {
    cv::Mat image = randomImage(20, 30, CV_8UC1, 6);
    cv::Mat target;
    EXPECT_EQ(QCv::Smooth(image, target, 99, 4, 5, 0, 0), 0);
    cv::Mat expected;
    cv::GaussianBlur(image, expected, cv::Size(5, 5), 0, 0);
    EXPECT_TRUE(sameMat(target, expected));
}

TEST(QCvWrappers, SplitNeedsThreeChannels) {
    cv::Mat three(2, 2, CV_8UC3, cv::Scalar(1, 2, 3));
    cv::Mat c0, c1, c2;
    // The marker 42, in a matrix of a different size, shows whether the fourth output was touched.
    cv::Mat c3(1, 1, CV_8UC1, cv::Scalar(42));
    EXPECT_EQ(QCv::Split(three, c0, c1, c2, c3), 0);
    EXPECT_EQ(c2.at<unsigned char>(1, 1), 3);
    EXPECT_EQ(c3.at<unsigned char>(0, 0), 42) << "the fourth plane is left alone";
    cv::Mat four(2, 2, CV_8UC4, cv::Scalar(1, 2, 3, 4));
    EXPECT_EQ(QCv::Split(four, c0, c1, c2, c3), 0);
    EXPECT_EQ(c3.at<unsigned char>(1, 1), 4);
    // A single channel is refused with 1, since there are not three planes to fill.
    cv::Mat one(2, 2, CV_8UC1);
    EXPECT_EQ(QCv::Split(one, c0, c1, c2, c3), 1);
}

TEST(QCvTables, StretchBetweenTwoBounds) {
    // A ramp holding each 8-bit level once, so pixel i of the result is entry i of the table.
    cv::Mat levels(1, 256, CV_8UC1);
    for (int i = 0; i < 256; ++i) {
        levels.at<unsigned char>(i) = static_cast<unsigned char>(i);
    }
    // The slope is 256 / 128 = 2: 64 gives 128 and 127 gives 254, where a slope of 255 / 128 would
    // give 253. The bound itself would reach 256 and is held at 255. Both bounds must come back
    // unchanged.
    unsigned char low = 0, high = 128;
    cv::Mat target;
    EXPECT_EQ(QCv::LUT(levels, low, high, target), 0);
    EXPECT_EQ(target.at<unsigned char>(64), 128);
    EXPECT_EQ(target.at<unsigned char>(127), 254);
    EXPECT_EQ(target.at<unsigned char>(128), 255);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 128);
}

// SobelFull is rebuilt from its steps: signed 16-bit gradients in x and y, their absolute values
// saturated to 8 bits, then the equal-weight average. The rest checks how kernel sizes are
// validated and read.
TEST(QCvMorphology, SobelFullAndKernels) {
    cv::Mat image = randomImage(30, 40, CV_8UC1, 8);
    cv::Mat target;
    EXPECT_EQ(QCv::SobelFull(image, target), 0);
    cv::Mat gx, gy, ax, ay, expected;
    cv::Sobel(image, gx, CV_16S, 1, 0);
    cv::Sobel(image, gy, CV_16S, 0, 1);
    cv::convertScaleAbs(gx, ax);
    cv::convertScaleAbs(gy, ay);
    cv::addWeighted(ax, 0.5, ay, 0.5, 0, expected);
    EXPECT_TRUE(sameMat(target, expected));

    EXPECT_EQ(QCv::WhiteTopHat(image, target, 0), -1);
    cv::Mat empty;
    EXPECT_EQ(QCv::BlackTopHat(empty, target, cv::Size(3, 3)), -1);
    EXPECT_EQ(QCv::BlackTopHat(image, target, cv::Size(0, 3)), -1);
    // The opening takes radii, not side lengths, and a negative one gives -2. Radii 1 and 2 make a
    // kernel 3 wide and 5 high, which is ones(5, 3) in rows and columns.
    EXPECT_EQ(QCv::morphologyOpen(image, target, -1, 2), -2);
    EXPECT_EQ(QCv::morphologyOpen(image, target, 1, 2), 0);
    cv::Mat opened;
    cv::morphologyEx(image, opened, cv::MORPH_OPEN, cv::Mat::ones(5, 3, CV_8U));
    // Interior pixels do not depend on the border rule.
    cv::Rect const inner(2, 4, 36, 22);
    EXPECT_TRUE(sameMat(target(inner), opened(inner)));
}

// Top-hats against scipy.ndimage with the same elliptic footprint, away from the border.
TEST(QCvMorphology, TopHatsAgreeWithScipy) {
    cv::Mat image = randomImage(40, 56, CV_8UC1, 11);
    cv::GaussianBlur(image, image, cv::Size(5, 5), 0);
    // The script below reshapes the footprint to 7 by 7 with literal numbers, so a change of k has
    // to be made there too.
    int const k = 7;
    cv::Mat const footprint = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(k, k));
    // The text sent to Python is one flat list of integers: rows, columns, the pixels row by row,
    // then the footprint as 0 and 1. The script slices it by position, so the order here must
    // match.
    std::ostringstream input;
    input << image.rows << ' ' << image.cols << '\n';
    for (int y = 0; y < image.rows; ++y) {
        for (int x = 0; x < image.cols; ++x) {
            input << int(image.at<unsigned char>(y, x)) << ' ';
        }
    }
    input << '\n';
    for (int y = 0; y < k; ++y) {
        for (int x = 0; x < k; ++x) {
            input << int(footprint.at<unsigned char>(y, x) != 0) << ' ';
        }
    }
    std::vector<double> const oracle = paravon_test::runPythonNumbers(
        "import sys\n"
        "import numpy as np\n"
        "from scipy import ndimage\n"
        "data = list(map(int, sys.stdin.read().split()))\n"
        "r, c = int(data[0]), int(data[1])\n"
        "img = np.array(data[2:2 + r * c], dtype=np.uint8).reshape(r, c)\n"
        "fp = np.array(data[2 + r * c:], dtype=bool).reshape(7, 7)\n"
        "for v in ndimage.white_tophat(img, footprint=fp).ravel(): print(int(v))\n"
        "for v in ndimage.black_tophat(img, footprint=fp).ravel(): print(int(v))\n",
        input.str());
    // The script prints the white top-hat first and the black one after it, so black values start
    // at image.total(). The size is asserted because the loop indexes the vector without bounds
    // checks.
    ASSERT_EQ(oracle.size(), 2 * image.total());
    cv::Mat white, black;
    EXPECT_EQ(QCv::WhiteTopHat(image, white, k), 0);
    EXPECT_EQ(QCv::BlackTopHat(image, black, cv::Size(k, k)), 0);
    int const margin = k;  // an opening reaches twice the radius, k - 1
    int compared = 0;
    for (int y = margin; y < image.rows - margin; ++y) {
        for (int x = margin; x < image.cols - margin; ++x) {
            size_t const i = static_cast<size_t>(y) * image.cols + x;
            EXPECT_EQ(white.at<unsigned char>(y, x), oracle[i]) << y << "," << x;
            EXPECT_EQ(black.at<unsigned char>(y, x), oracle[image.total() + i]) << y << "," << x;
            ++compared;
        }
    }
    // Makes sure the margin has not swallowed the image, in which case the loops would pass
    // without comparing a pixel. Here 26 rows of 42 columns remain.
    EXPECT_GT(compared, 0);
}

// Quarter and half turns move whole pixels: the result is OpenCV's own exact turn, with no black
// edge. (A canvas of the corners' bounding rectangle, turned about cols / 2, would be a row and a
// column larger and shifted by a pixel.)
TEST(QCvRotate, QuarterAndHalfTurnsAreExact) {
    struct Case {
        float angle;
        int exact;  // the cv::rotate code, or -1 for no turn
    };
    Case const cases[] = {{90.0f, cv::ROTATE_90_COUNTERCLOCKWISE}, {180.0f, cv::ROTATE_180},
                          {270.0f, cv::ROTATE_90_CLOCKWISE},        {-90.0f, cv::ROTATE_90_CLOCKWISE},
                          {-180.0f, cv::ROTATE_180},                {0.0f, -1},
                          {360.0f, -1}};
    // The sizes cover even sides, odd sides and an image one pixel wide, where an error in the
    // turning centre would show as a shift or a lost edge.
    for (int type : {CV_8UC1, CV_8UC3}) {
        for (cv::Size size : {cv::Size(100, 50), cv::Size(37, 29), cv::Size(1, 6)}) {
            cv::Mat image = randomImage(size.height, size.width, type, 12);
            for (Case const& c : cases) {
                SCOPED_TRACE(testing::Message() << c.angle << " degrees on " << size << " of type " << type);
                // Without a turn the expected result is the source itself, so the clone stands
                // when the code is -1.
                cv::Mat expected = image.clone();
                if (c.exact >= 0) {
                    cv::rotate(image, expected, c.exact);
                }
                cv::Mat const before = image.clone();
                cv::Mat target;
                EXPECT_EQ(QCv::rotate(image, c.angle, target), 0);
                // Size and type are asserted because cv::norm would throw on a mismatch.
                ASSERT_EQ(target.size(), expected.size());
                ASSERT_EQ(target.type(), image.type());
                EXPECT_EQ(cv::norm(target, expected, cv::NORM_INF), 0.0);
                EXPECT_EQ(cv::norm(image, before, cv::NORM_INF), 0.0) << "the source is left as it was";
            }
        }
    }
}

// Any other angle grows the canvas to the turned rectangle's sides: nothing is cut off.
TEST(QCvRotate, FreeAngleCanvasHoldsTheTurnedImage) {
    // An all-white page makes the canvas background the only black, so the sum divided by 255
    // measures how much of the page is still there.
    cv::Mat white(50, 100, CV_8UC1, cv::Scalar(255));
    for (float angle : {30.0f, 45.0f, -120.0f}) {
        SCOPED_TRACE(angle);
        double const radians = angle * CV_PI / 180.0;
        // The absolute values keep the sides positive in each quadrant. At 30 degrees the width is
        // 86.6 + 25 = 111.6, rounded up to 112, and the height 50 + 43.3 = 93.3, rounded up to 94.
        double const c = std::fabs(std::cos(radians));
        double const s = std::fabs(std::sin(radians));
        cv::Mat turned;
        EXPECT_EQ(QCv::rotate(white, angle, turned), 0);
        EXPECT_EQ(turned.cols, static_cast<int>(std::ceil(100 * c + 50 * s)));
        EXPECT_EQ(turned.rows, static_cast<int>(std::ceil(100 * s + 50 * c)));
        // The turned page keeps its area within the resampled border.
        EXPECT_NEAR(cv::sum(turned)[0] / 255.0, 100.0 * 50.0, 2.0 * (100 + 50));
    }
}

// This overload gets a size and no pixels, and returns the matrix for turning about the centre and
// then moving to the centre of the new canvas. Unlike the image form, it uses the bounding
// rectangle for a quarter turn too.
TEST(QCvRotate, TransformOnlyFormShiftsByTheBoundingRectangle) {
    cv::Rect const box = cv::RotatedRect(cv::Point2f(50, 25), cv::Size2f(100, 50), 90).boundingRect();
    cv::Mat transform;
    tagSIZE sz{100, 50};
    EXPECT_EQ(QCv::rotate(sz, 90.0f, transform, nullptr, nullptr), 0);
    cv::Mat const plain = cv::getRotationMatrix2D(cv::Point2f(50, 25), 90, 1.0);
    EXPECT_DOUBLE_EQ(transform.at<double>(0, 2), plain.at<double>(0, 2) + box.width * 0.5 - 50);
    EXPECT_DOUBLE_EQ(transform.at<double>(1, 2), plain.at<double>(1, 2) + box.height * 0.5 - 25);
    // The optional outputs give the shift as whole numbers, cut towards zero by the cast. x is
    // negative because the upright canvas is narrower than the source, and y is positive because
    // it is taller.
    int sx = 0, sy = 0;
    EXPECT_EQ(QCv::rotate(sz, 90.0f, transform, &sx, &sy), 0);
    EXPECT_EQ(sx, static_cast<int>(box.width * 0.5 - 50));
    EXPECT_EQ(sy, static_cast<int>(box.height * 0.5 - 25));

    // The corner (0, 0) of the source lands at the canvas's bottom-left for a counter-clockwise turn.
    cv::Point corner(0, 0), moved;
    EXPECT_EQ(QCv::rotatePoint(transform, corner, moved, 0, 0), 0);
    EXPECT_NEAR(moved.x, 0, 1);
    EXPECT_NEAR(moved.y, box.height, 1);
    // The array form overwrites its points. The plain turn takes (100, 0) to (25, -25), and the
    // canvas shift is added to that, which puts the point near the top edge. The wider tolerance
    // in y allows for the bounding rectangle's rounding to whole pixels.
    _POINTFLOAT points[] = {{0, 0}, {100, 0}};
    EXPECT_EQ(QCv::rotatePoint(transform, 2, points), 0);
    EXPECT_NEAR(points[1].x, 25 + box.width * 0.5 - 50, 1e-4);
    EXPECT_NEAR(points[1].y, box.height - 100, 1);
}

TEST(QCvRotate, AboutAPointAndCropped) {
    cv::Mat image(40, 60, CV_8UC1, cv::Scalar(0));
    // The bright patch covers columns 28 to 31 and rows 18 to 21, so it surrounds the turning
    // point (30, 20).
    image(cv::Rect(28, 18, 4, 4)).setTo(200);
    cv::Mat target;
    tagPOINT centre{30, 20};
    tagSIZE sz{60, 40};
    EXPECT_EQ(QCv::rotate(image, centre, sz, 180.0f, target), 0);
    EXPECT_EQ(target.size(), cv::Size(60, 40));
    cv::Point2f c(30, 20);
    // The crop is as large as asked and is centred on the given point, so its middle pixel (5, 5)
    // must come from the patch. The limit of 100 leaves room for interpolation to darken the value
    // of 200.
    cv::Size crop(10, 10);
    EXPECT_EQ(QCv::rotateCrop(image, c, crop, 45.0f, target), 0);
    EXPECT_EQ(target.size(), crop);
    EXPECT_GT(target.at<unsigned char>(5, 5), 100) << "the centre stays in the middle of the crop";
}

}  // namespace
