// Matrix loading and raw-image exchange: the colour selector, crops and masks, bitmap rows read
// with and without a flip, headers written for matrices, result containers and the upright file
// writer, checked against bitmaps written by ImageMagick and read by OpenCV and PIL.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "common/container/container_copy.h"
#include "common/container/raw_image.h"
#include "imageanalysis/qcvmat.h"
#include "legacy/core/result_container.h"
#include "support/tools.h"

namespace {

using qcvmat::QCVMat;

bool sameMat(cv::Mat const& a, cv::Mat const& b) {
    // The comparison of size and type has to come first, since cv::norm raises an error on a
    // mismatch.
    if (a.size() != b.size() || a.type() != b.type()) {
        return false;
    }
    return a.empty() || cv::norm(a, b, cv::NORM_INF) == 0.0;
}

bool haveImageTools() {
    // All four programs are required together, so a test that uses only some of them is skipped as
    // well when one is absent.
    return paravon_test::haveTool("/usr/bin/convert") && paravon_test::haveTool("/usr/bin/compare") &&
           paravon_test::haveTool("/usr/bin/identify") && paravon_test::haveTool("/usr/bin/python3");
}

TEST(QCVMatLoad, SelectorTableOnAColourImage) {
    const cv::Mat src(2, 3, CV_8UC3, cv::Scalar(10, 20, 30));
    // The expected greys come from OpenCV's own conversion of a single pixel, so weights and
    // rounding need not be repeated here. A removed channel is passed as 0.
    auto greyOf = [](int b, int g, int r) {
        cv::Mat pixel(1, 1, CV_8UC3, cv::Scalar(b, g, r));
        cv::Mat grey;
        cv::cvtColor(pixel, grey, cv::COLOR_BGR2GRAY);
        return static_cast<int>(grey.at<uchar>(0, 0));
    };
    struct Case {
        int selector;
        int expected;  // -1: dst keeps its old contents
    } const cases[] = {
        {fcColor, -1},
        {fcGray, greyOf(10, 20, 30)},
        {fcRed, 30},
        {fcGreen, 20},
        {fcBlue, 10},
        {fcGrayNoBlue, greyOf(0, 20, 30)},
        {fcGrayNoGreen, greyOf(10, 0, 30)},
        {fcGrayNoRed, greyOf(10, 20, 0)},
        {42, -1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.selector);
        // The 1 x 1 matrix holding 77 differs from any real result in size, which makes an
        // untouched target easy to recognise.
        cv::Mat dst(1, 1, CV_8UC1, cv::Scalar(77));
        // The return value is 0 for all selectors, even for 42 and for those that write nothing,
        // so a caller cannot learn from it whether dst was filled.
        EXPECT_EQ(QCVMat::load(src, dst, static_cast<tFullColors_cv>(c.selector)), 0);
        if (c.expected < 0) {
            // The size is asserted before the pixel is read, because a wrongly replaced dst could
            // be empty.
            ASSERT_EQ(dst.size(), cv::Size(1, 1));
            EXPECT_EQ(dst.at<uchar>(0, 0), 77);
            continue;
        }
        ASSERT_EQ(dst.type(), CV_8UC1);
        ASSERT_EQ(dst.size(), src.size());
        EXPECT_EQ(cv::countNonZero(dst != c.expected), 0) << "value " << c.expected;
    }
}

TEST(QCVMatLoad, OneChannelIsCopiedAndOtherChannelCountsAreLeftAlone) {
    cv::Mat grey16(3, 2, CV_16UC1);
    cv::randu(grey16, 0, 60000);
    // With one channel there is nothing to select. The selector is ignored and the 16-bit depth
    // survives.
    for (int selector = 0; selector < 8; ++selector) {
        cv::Mat dst;
        EXPECT_EQ(QCVMat::load(grey16, dst, static_cast<tFullColors_cv>(selector)), 0);
        EXPECT_TRUE(sameMat(dst, grey16));
        EXPECT_NE(dst.data, grey16.data) << "a deep copy";
    }
    const cv::Mat four(2, 2, CV_8UC4, cv::Scalar(1, 2, 3, 4));
    cv::Mat dst(1, 1, CV_8UC1, cv::Scalar(5));
    // Four channels are neither the one-channel nor the three-channel case, so nothing is written
    // and the result is still 0.
    EXPECT_EQ(QCVMat::load(four, dst, fcGray), 0);
    EXPECT_EQ(dst.at<uchar>(0, 0), 5);
    EXPECT_EQ(QCVMat::load(cv::Mat(), dst, fcGray), 0);
    EXPECT_EQ(dst.at<uchar>(0, 0), 5);
}

TEST(QCVMatLoad, CopiesMasksAndCrops) {
    cv::Mat src(4, 6, CV_8UC1);
    cv::randu(src, 0, 256);
    cv::Mat copy;
    EXPECT_EQ(QCVMat::load(src, copy), 0);
    EXPECT_TRUE(sameMat(copy, src));
    EXPECT_NE(copy.data, src.data);
    EXPECT_EQ(QCVMat::load(cv::Mat(), copy), 0);
    EXPECT_TRUE(sameMat(copy, src)) << "an empty source leaves the target";

    cv::Mat mask = cv::Mat::zeros(src.size(), CV_8UC1);
    mask(cv::Rect(0, 0, 3, 4)).setTo(1);
    // The target already has the size and type of the source. OpenCV's masked copy would otherwise
    // allocate a new matrix and the 9s would be lost.
    cv::Mat masked(src.size(), CV_8UC1, cv::Scalar(9));
    EXPECT_EQ(QCVMat::load(src, mask, masked), 0);
    EXPECT_TRUE(sameMat(masked(cv::Rect(0, 0, 3, 4)), src(cv::Rect(0, 0, 3, 4))));
    EXPECT_EQ(cv::countNonZero(masked(cv::Rect(3, 0, 3, 4)) != 9), 0) << "unmasked pixels keep their value";

    cv::Mat crop;
    // Columns -2 to 1 are requested and only 0 and 1 exist, so the crop is 2 x 2 pixels starting
    // at column 0, row 1.
    EXPECT_EQ(QCVMat::load(src, crop, cv::Rect(-2, 1, 4, 2)), 0);
    EXPECT_TRUE(sameMat(crop, src(cv::Rect(0, 1, 2, 2)))) << "only the overlapping part";
    cv::Mat untouched(1, 1, CV_8UC1, cv::Scalar(3));
    // A region that misses the image and one with a zero side are no errors: the result is 0 and
    // the target is kept.
    EXPECT_EQ(QCVMat::load(src, untouched, cv::Rect(10, 10, 2, 2)), 0);
    EXPECT_EQ(untouched.size(), cv::Size(1, 1));
    EXPECT_EQ(QCVMat::load(src, untouched, cv::Rect(1, 1, 0, 2)), 0);
    EXPECT_EQ(untouched.size(), cv::Size(1, 1));
}

// A raw image of `rows` stored rows, `stride` bytes each, byte (r, i) = r * 40 + i.
struct StoredImage {
    // The block has room for the header and the palette, and starts zeroed so that header fields
    // the constructor does not set read as 0.
    std::vector<unsigned char> block = std::vector<unsigned char>(sizeof(tagBITMAPINFO), 0);
    std::vector<unsigned char> bits;
    // This container points into the two vectors above. A copied StoredImage would go on pointing
    // at the vectors of the original, so the tests use each object in place.
    RawImageContainerR ric;

    StoredImage(int width, int height, int bitCount, int stride, uint32_t sizeImage) {
        // A negative height is sized by its magnitude, and at least one byte is allocated so that
        // the pixel pointer of a zero-height image has something to point at.
        bits.assign(std::max<size_t>(
                        static_cast<size_t>(stride) * static_cast<size_t>(height > 0 ? height : -height), 1),
                    0);
        for (size_t i = 0; i < bits.size(); ++i) {
            // The pattern makes row and column visible in each byte: at stride 16, byte 1 of row 2
            // is 81. Padding bytes get the pattern too, so a change to them can be noticed.
            bits[i] = static_cast<unsigned char>((i / stride) * 40 + i % stride);
        }
        ric.header = reinterpret_cast<tagBITMAPINFO*>(block.data());
        ric.bits = bits.data();
        auto& h = ric.header->bmiHeader;
        h.biSize = 40;
        h.biWidth = width;
        h.biHeight = height;
        h.biPlanes = 1;
        h.biBitCount = static_cast<uint16_t>(bitCount);
        // The image size is passed separately from the stride, so a test can set it to 0 or make
        // it contradict the real rows.
        h.biSizeImage = sizeImage;
    }
    // The same two pointers are viewed as the other container type, which relies on both structs
    // placing header and pixels alike.
    TRawImageContainer* record() { return reinterpret_cast<TRawImageContainer*>(&ric); }
};

TEST(QCVMatLoad, ReadsStoredRowsAtTheBitmapStride) {
    // Five pixels of three bytes make 15, padded to 16, and three such rows make the 48 bytes of
    // image size.
    StoredImage image(5, 3, 24, 16, 48);
    cv::Mat stored;
    ASSERT_EQ(QCVMat::load(&image.ric, stored), 0);
    ASSERT_EQ(stored.type(), CV_8UC3);
    ASSERT_EQ(stored.size(), cv::Size(5, 3));
    for (int r = 0; r < 3; ++r) {
        // Only the 15 pixel bytes are compared, because the sixteenth is padding and not part of
        // the matrix.
        EXPECT_EQ(std::memcmp(stored.ptr(r), image.bits.data() + 16 * r, 15), 0) << "stored row " << r;
    }
    EXPECT_NE(stored.data, image.bits.data());

    cv::Mat flipped;
    // The flag turns the rows over, so matrix row 0 comes from stored row 2; without it the stored
    // order is kept.
    ASSERT_EQ(QCVMat::copyRICtoCVMat(image.record(), flipped, true), 0);
    cv::Mat plain;
    ASSERT_EQ(QCVMat::copyRICtoCVMat(image.record(), plain, false), 0);
    EXPECT_TRUE(sameMat(plain, stored));
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(std::memcmp(flipped.ptr(r), stored.ptr(2 - r), 15), 0) << "row " << r << " reversed";
    }

    cv::Mat view;
    // The view owns nothing and is valid only as long as the image's pixel block exists.
    ASSERT_EQ(QCVMat::loadNoCopy(&image.ric, view), 0);
    EXPECT_EQ(view.data, image.bits.data()) << "a view over the container's pixels";
    // The step has to include the padding byte; with 15 each row would begin one byte earlier than
    // the last.
    EXPECT_EQ(view.step[0], 16u);
    const cv::Mat borrowed = QCVMat::getMatFromRicNoCopy(image.record());
    EXPECT_EQ(borrowed.data, image.bits.data());
    EXPECT_EQ(borrowed.step[0], 16u);
}

TEST(QCVMatLoad, ImageSizeZeroDerivesTheStride) {
    StoredImage image(5, 3, 24, 16, 0);
    cv::Mat flipped;
    // With no image size to divide by the height, the stride comes from the width: 15 bytes
    // rounded up to a multiple of 4 is 16, so the last stored row starts at byte 32.
    ASSERT_EQ(QCVMat::copyRICtoCVMat(image.record(), flipped, true), 0);
    EXPECT_EQ(std::memcmp(flipped.ptr(0), image.bits.data() + 32, 15), 0);
    const cv::Mat borrowed = QCVMat::getMatFromRicNoCopy(image.record());
    EXPECT_EQ(borrowed.step[0], 16u);
}

TEST(QCVMatLoad, RefusesImagesItCannotShow) {
    struct Case {
        const char* name;
        int width;
        int height;
        int bits;
        uint32_t sizeImage;
        int load;  // load and loadNoCopy
        // The two readers differ. Loading ignores the image size, so a wrong one does no harm,
        // while copying divides it by the height: 4 / 2 = 2 bytes cannot hold a row of 24. Copying
        // also reports a zero side as -2 instead of -1.
        int copy;  // copyRICtoCVMat
    } const cases[] = {
        {"1 bit", 8, 2, 1, 8, -1, -1},       {"4 bit", 8, 2, 4, 8, -1, -1},
        {"zero width", 0, 2, 24, 8, -1, -2}, {"zero height", 4, 0, 24, 0, -1, -2},
        {"top-down", 4, -2, 24, 32, -1, -1}, {"image size shorter than a row", 8, 2, 24, 4, 0, -1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // The real stride of 32 is at least as long as any row in the table, so an accepted case
        // reads inside the block.
        StoredImage image(c.width, c.height, c.bits, 32, c.sizeImage);
        const cv::Mat before(1, 1, CV_8UC1, cv::Scalar(6));
        // The target starts as a second header on the same pixel, so an unchanged data pointer
        // shows that it was neither reallocated nor reassigned.
        cv::Mat dst = before;
        EXPECT_EQ(QCVMat::load(&image.ric, dst), c.load);
        if (c.load != 0) {
            EXPECT_EQ(dst.data, before.data) << "dst unchanged";
        }
        cv::Mat view = before;
        EXPECT_EQ(QCVMat::loadNoCopy(&image.ric, view), c.load);
        cv::Mat copy = before;
        EXPECT_EQ(QCVMat::copyRICtoCVMat(image.record(), copy, true), c.copy);
        EXPECT_EQ(copy.data, before.data) << "dst unchanged";
        if (c.copy != 0) {
            EXPECT_TRUE(QCVMat::getMatFromRicNoCopy(image.record()).empty());
        }
    }
    // Two pixels of six bytes make rows of 12, which is already a multiple of 4, and 24 bytes in
    // all.
    StoredImage wide(2, 2, 48, 12, 24);
    cv::Mat six;
    ASSERT_EQ(QCVMat::load(&wide.ric, six), 0);
    EXPECT_EQ(six.type(), CV_8UC(6)) << "48 bits are six byte channels";
    cv::Mat dst;
    EXPECT_EQ(QCVMat::load(static_cast<RawImageContainerR*>(nullptr), dst), -1);
    EXPECT_EQ(QCVMat::copyRICtoCVMat(nullptr, dst, true), -1);
    RawImageContainerR noPixels;
    EXPECT_EQ(QCVMat::loadNoCopy(&noPixels, dst), -1);
    EXPECT_TRUE(QCVMat::getMatFromRicNoCopy(nullptr).empty());
}

TEST(QCVMatLoad, WritesAHeaderAndPaddedRowsForAMatrix) {
    cv::Mat src = (cv::Mat_<uchar>(2, 3) << 1, 2, 3, 4, 5, 6);
    for (bool flip : {false, true}) {
        SCOPED_TRACE(flip ? "flip" : "no flip");
        // Both pointers must start as null, because the function replaces what the container
        // already holds.
        TRawImageContainer ric{nullptr, nullptr};
        ASSERT_EQ(QCVMat::copyCVMattoRIC(src, &ric, flip), 0);
        ASSERT_NE(ric.bmi, nullptr);
        ASSERT_NE(ric.bits, nullptr);
        auto const& h = ric.bmi->bmiHeader;
        EXPECT_EQ(h.biSize, 40u);
        EXPECT_EQ(h.biWidth, 3);
        EXPECT_EQ(h.biHeight, 2);
        EXPECT_EQ(h.biPlanes, 1);
        EXPECT_EQ(h.biBitCount, 8);
        EXPECT_EQ(h.biCompression, 0u);
        // Three bytes per row are padded to 4, times two rows.
        EXPECT_EQ(h.biSizeImage, 8u);
        EXPECT_EQ(h.biXPelsPerMeter, 0);
        EXPECT_EQ(h.biClrUsed, 256u);
        EXPECT_EQ(h.biClrImportant, 256u);
        for (int i = 0; i < 256; ++i) {
            tagRGBQUAD const& e = ric.bmi->bmiColors[i];
            // Each entry is the grey of its own index, and the reserved byte carries the index as
            // well.
            ASSERT_TRUE(e.rgbBlue == i && e.rgbGreen == i && e.rgbRed == i && e.rgbReserved == i) << i;
        }
        // With a flip the first matrix row is stored last, at byte 4; without it the matrix order
        // is kept.
        const int first = flip ? 4 : 0;
        const int second = flip ? 0 : 4;
        EXPECT_EQ(ric.bits[first + 0], 1);
        EXPECT_EQ(ric.bits[first + 2], 3);
        EXPECT_EQ(ric.bits[second + 0], 4);
        EXPECT_EQ(ric.bits[first + 3], 0) << "padding zeroed";
        EXPECT_EQ(ric.bits[second + 3], 0) << "padding zeroed";
        // Clearing releases header and pixels and sets both pointers to null, which allows the
        // container to be filled or cleared again.
        QCVMat::clearRIC(&ric);
        EXPECT_EQ(ric.bmi, nullptr);
        EXPECT_EQ(ric.bits, nullptr);
    }
    TRawImageContainer ric{nullptr, nullptr};
    EXPECT_EQ(QCVMat::copyCVMattoRIC(cv::Mat(), &ric, true), -1);
    EXPECT_EQ(QCVMat::copyCVMattoRIC(src, nullptr, true), -1);

    const cv::Mat colour(3, 5, CV_8UC4, cv::Scalar(1, 2, 3, 4));
    ASSERT_EQ(QCVMat::copyCVMattoRIC(colour, &ric, false), 0);
    EXPECT_EQ(ric.bmi->bmiHeader.biBitCount, 32);
    // Five pixels of four bytes make 20 per row without any padding, times three rows.
    EXPECT_EQ(ric.bmi->bmiHeader.biSizeImage, 60u);
    ASSERT_EQ(QCVMat::copyCVMattoRIC(src, &ric, false), 0) << "replaces what the container held";
    EXPECT_EQ(ric.bmi->bmiHeader.biBitCount, 8);
    QCVMat::clearRIC(&ric);
    // The second call finds only null pointers, and a null container is accepted as well.
    QCVMat::clearRIC(&ric);
    QCVMat::clearRIC(nullptr);
}

TEST(QCVMatLoad, ABorrowedMatrixRoundTripsThroughItsImageSize) {
    cv::Mat src(4, 3, CV_8UC1);
    cv::randu(src, 0, 256);
    // The matrix has to be continuous so that its step is exactly 3 bytes, which the expected
    // image size depends on.
    ASSERT_TRUE(src.isContinuous());
    TRawImageContainer ric{nullptr, nullptr};
    ASSERT_EQ(QCVMat::copyCVMattoRICNoCopy(src, &ric), 0);
    // The container borrows the matrix's pixels, so src must outlive it and clearRIC must not be
    // used on it.
    EXPECT_EQ(ric.bits, src.data);
    EXPECT_EQ(ric.bmi->bmiHeader.biSizeImage, 12u) << "rows times the matrix's own step, unpadded";
    cv::Mat back;
    // The stride read back is 12 / 4 = 3. Had it been derived from the width, it would be 4 and
    // all rows after the first would be shifted.
    ASSERT_EQ(QCVMat::copyRICtoCVMat(&ric, back, false), 0);
    EXPECT_TRUE(sameMat(back, src));
    EXPECT_TRUE(sameMat(QCVMat::getMatFromRicNoCopy(&ric), src));
    // Only the header belongs to the container.
    delete[] reinterpret_cast<unsigned char*>(ric.bmi);
    EXPECT_EQ(QCVMat::copyCVMattoRICNoCopy(cv::Mat(), &ric), -1);
}

TEST(QCVMatLoad, GivesAnOwningContainerANewImageWithItsResolution) {
    cv::Mat src = (cv::Mat_<uchar>(2, 3) << 1, 2, 3, 4, 5, 6);
    RawImageContainer owned;
    // The second argument goes into both resolution fields of the header, and the container
    // releases what it receives by itself.
    ASSERT_EQ(QCVMat::load(src, 11811, &owned), 0);
    auto const& h = owned.header->bmiHeader;
    EXPECT_EQ(h.biWidth, 3);
    EXPECT_EQ(h.biHeight, 2);
    EXPECT_EQ(h.biXPelsPerMeter, 11811);
    EXPECT_EQ(h.biYPelsPerMeter, 11811);
    // Unlike copyCVMattoRIC, which announces 256 colours, this form leaves the count at 0 and the
    // reserved palette bytes at 0.
    EXPECT_EQ(h.biClrUsed, 0u);
    EXPECT_EQ(owned.header->bmiColors[9].rgbReserved, 0);
    EXPECT_EQ(owned.bits[0], 1) << "rows in matrix order";
    // The second row starts at byte 4, since the 3 pixel bytes are padded here too.
    EXPECT_EQ(owned.bits[4], 4);
    // The empty matrix is refused before the held image is released, so the old pixels are still
    // there.
    EXPECT_EQ(QCVMat::load(cv::Mat(), 1, &owned), -1);
    EXPECT_EQ(owned.bits[0], 1) << "untouched";
    EXPECT_EQ(QCVMat::load(src, 1, static_cast<RawImageContainerR*>(nullptr)), -1);
}

TEST(QCVMatLoad, RewritesExistingPixels) {
    // The rows hold 5 pixels at a stride of 8, which leaves three padding bytes carrying the
    // pattern.
    StoredImage image(5, 2, 8, 8, 16);
    cv::Mat src = (cv::Mat_<uchar>(2, 5) << 1, 2, 3, 4, 5, 6, 7, 8, 9, 10);
    EXPECT_EQ(QCVMat::rewrite(src, &image.ric), 0);
    EXPECT_EQ(image.bits[0], 1);
    // Byte 5 of row 0 held 0 * 40 + 5 before the call, so the 5 is the old pattern and not a
    // pixel.
    EXPECT_EQ(image.bits[5], 5) << "the padding byte stays";
    EXPECT_EQ(image.bits[8], 6) << "second row at the header's stride";

    StoredImage other(5, 2, 8, 8, 16);
    EXPECT_EQ(QCVMat::rewrite(src, other.record()), 0);
    EXPECT_EQ(other.bits[8], 6) << "stride (5 + 3) rounded down to 4";
    cv::Mat empty;
    // An empty source, a packed header and a null container all return 0 without writing, so
    // success does not mean that pixels were replaced.
    EXPECT_EQ(QCVMat::rewrite(empty, other.record()), 0);
    StoredImage packed(5, 2, 4, 8, 16);
    // A snapshot is needed because the return value would not show whether bytes changed.
    const std::vector<unsigned char> before = packed.bits;
    EXPECT_EQ(QCVMat::rewrite(src, &packed.ric), 0);
    EXPECT_EQ(packed.bits, before) << "a 4-bit header cannot take byte rows";
    EXPECT_EQ(QCVMat::rewrite(src, static_cast<RawImageContainerR*>(nullptr)), 0);
}

TEST(QCVMatLoad, ReadsTheImageOfAListEntry) {
    cv::Mat upright(3, 4, CV_8UC3);
    cv::randu(upright, 0, 256);
    TRawImageContainer payload{nullptr, nullptr};
    // The rows are stored bottom-up, since the list reader turns them over to give an upright
    // matrix.
    ASSERT_EQ(QCVMat::copyCVMattoRIC(upright, &payload, true), 0);
    // The two resolutions differ on purpose: the single value returned later is the horizontal
    // one.
    payload.bmi->bmiHeader.biXPelsPerMeter = 3779;
    payload.bmi->bmiHeader.biYPelsPerMeter = 3780;

    CResultContainerList list;
    CResultContainer* entry = list.addContainer();
    // The entry only refers to the payload, which this test releases itself at the end, so the
    // payload has to stay filled while the list is read.
    entry->setInternalPointer(&payload, static_cast<eZAVO_ResultType>(1));
    entry->setLight(static_cast<eZAVO_Lights>(0x80000006u));
    list.addContainer();  // no payload

    cv::Mat dst;
    int light = -5;
    int resolution = -5;
    // Valid indexes run from 0 to the count minus one. With two entries, index 2 fails before any
    // output is written.
    EXPECT_EQ(QCVMat::loadDIBImageFromRCLByIndx(&list, 2, dst, light, resolution), -1);
    EXPECT_EQ(light, -5) << "untouched for an index at the count";
    EXPECT_EQ(QCVMat::loadDIBImageFromRCLByIndx(nullptr, 0, dst, light, resolution), -1);
    EXPECT_EQ(QCVMat::loadDIBImageFromRCLByIndx(&list, 1, dst, light, resolution), -1);
    // The second entry has no image, but its light has already been copied out, so outputs may
    // change although the call fails.
    EXPECT_EQ(light, 0) << "the light is read before the payload";
    ASSERT_EQ(QCVMat::loadDIBImageFromRCLByIndx(&list, 0, dst, light, resolution), 0);
    // The high bit of 0x80000006 is masked off, which leaves 6.
    EXPECT_EQ(light, 6) << "flag bits cleared";
    EXPECT_EQ(resolution, 3779);
    EXPECT_TRUE(sameMat(dst, upright));
    QCVMat::clearRIC(&payload);
}

TEST(QCVMatLoad, ReadsAndMakesResultContainers) {
    cv::Mat upright(5, 7, CV_8UC1);
    cv::randu(upright, 0, 256);
    // The returned container is allocated for the caller, who must delete it together with the
    // image inside.
    TResultContainer* made = QCVMat::Mat2ResultContainer(upright);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->result_type, 1);
    // The length is that of the record with its two 8-byte pointers, not of the pixels it refers
    // to.
    EXPECT_EQ(made->buf_length, 16u);
    EXPECT_EQ(made->light, 0u);
    // The member is copied to a local first, because the macro binds its arguments by reference
    // and a packed member may be misaligned.
    char* const xml = made->XML_buffer;
    EXPECT_EQ(xml, nullptr);
    auto* record = static_cast<TRawImageContainer*>(made->buffer);
    EXPECT_EQ(record->bmi->bmiHeader.biHeight, 5);
    EXPECT_EQ(std::memcmp(record->bits, upright.ptr(4), 7), 0) << "the top row stored last";
    // Different values for the two directions reveal a swap of the x and y outputs.
    record->bmi->bmiHeader.biXPelsPerMeter = 100;
    record->bmi->bmiHeader.biYPelsPerMeter = 200;

    cv::Mat dst;
    int x = 0;
    int y = 0;
    ASSERT_EQ(QCVMat::getMatImgFromResultContainer(made, dst, x, y), 0);
    // The container stores rows bottom-up and the reader turns them back, so the round trip ends
    // with the upright matrix.
    EXPECT_TRUE(sameMat(dst, upright));
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 200);

    made->result_type = 3;
    dst = upright.clone();
    // Type 3 is not an image, so the call fails, but dst has been emptied by then; a caller cannot
    // keep an earlier image in it.
    EXPECT_EQ(QCVMat::getMatImgFromResultContainer(made, dst, x, y), -1);
    EXPECT_TRUE(dst.empty()) << "reset before the type test";
    made->result_type = 1;
    cv::Mat kept = upright.clone();
    // A null container is refused earlier, before dst is reset.
    EXPECT_EQ(QCVMat::getMatImgFromResultContainer(nullptr, kept, x, y), -1);
    EXPECT_FALSE(kept.empty());

    TResultContainer other{};
    other.light = 24;
    other.page_idx = 2;
    // The caller's container gets type, length and buffer, while light and page index keep their
    // values. Without the flip the first stored row is matrix row 0.
    EXPECT_EQ(QCVMat::Mat2ResultContainerExt(upright, &other, false), 0);
    EXPECT_EQ(other.result_type, 1);
    EXPECT_EQ(other.buf_length, 16u);
    EXPECT_EQ(other.light, 24u);
    EXPECT_EQ(other.page_idx, 2);
    EXPECT_EQ(std::memcmp(static_cast<TRawImageContainer*>(other.buffer)->bits, upright.ptr(0), 7), 0);
    cv::Mat empty;
    void* const before = other.buffer;
    // On an empty matrix the call fails without giving up the image already held.
    EXPECT_EQ(QCVMat::Mat2ResultContainerExt(empty, &other, false), -1);
    void* const after = other.buffer;  // the packed record's member is not 8-aligned
    EXPECT_EQ(after, before);
    EXPECT_EQ(QCVMat::Mat2ResultContainerExt(upright, nullptr, false), -1);
    EXPECT_EQ(QCVMat::Mat2ResultContainer(empty), nullptr);

    // The first container came from the heap and is deleted as a whole; the second is a local
    // variable, so only its contents are cleared.
    common::container::Delete(made);
    common::container::Clear(&other);
}

// An ImageMagick 24-bit bitmap of odd width read as a raw image matches OpenCV's and PIL's reading.
TEST(QCVMatLoad, ReadsAnImageMagickBitmapLikeOpenCvAndPil) {
    if (!haveImageTools()) {
        GTEST_SKIP() << "needs ImageMagick and /usr/bin/python3 with PIL";
    }
    paravon_test::TempDir dir;
    const std::string path = dir.file("page.bmp");
    ASSERT_TRUE(paravon_test::runTool(
                    "/usr/bin/convert -size 5x4 -seed 3 plasma:fractal -type TrueColor 'BMP3:" + path + "'")
                    .ok);
    const std::string file = paravon_test::readFile(path);
    // A 14-byte file header and a 40-byte info header make 54, and four rows of 15 bytes padded to
    // 16 make 64.
    ASSERT_GE(file.size(), 54u + 64u);
    uint32_t offset = 0;
    // Bytes 10 to 13 of a bitmap file give the position of the pixel data, which need not follow
    // the headers directly.
    std::memcpy(&offset, file.data() + 10, 4);
    std::vector<unsigned char> block(sizeof(tagBITMAPINFO), 0);
    // Only the info header is copied, from just behind the file header; the palette part of the
    // block stays zero, as 24-bit pixels do not use one.
    std::memcpy(block.data(), file.data() + 14, sizeof(tagBITMAPINFOHEADER));
    std::vector<unsigned char> bits(file.begin() + offset, file.end());
    TRawImageContainer ric{reinterpret_cast<tagBITMAPINFO*>(block.data()), bits.data()};
    ASSERT_EQ(ric.bmi->bmiHeader.biBitCount, 24);
    ASSERT_EQ(ric.bmi->bmiHeader.biWidth, 5);

    cv::Mat ours;
    // Bitmap files store the bottom row first, so the flip is needed to match readers that return
    // the top row first.
    ASSERT_EQ(QCVMat::copyRICtoCVMat(&ric, ours, true), 0);
    const cv::Mat opencv = cv::imread(path, cv::IMREAD_COLOR);
    EXPECT_TRUE(sameMat(ours, opencv));

    const paravon_test::CommandResult pil = paravon_test::runTool(
        "/usr/bin/python3 -c \"import sys; from PIL import Image; "
        "sys.stdout.write(Image.open(sys.argv[1]).convert('RGB').tobytes().hex())\" '" +
        path + "'");
    ASSERT_TRUE(pil.ok);
    const std::vector<unsigned char> rgb = paravon_test::fromHex(pil.output);
    // PIL returns packed rows without padding: 5 * 4 pixels of three bytes.
    ASSERT_EQ(rgb.size(), 60u);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 5; ++x) {
            const cv::Vec3b bgr = ours.at<cv::Vec3b>(y, x);
            const unsigned char* const expected = &rgb[static_cast<size_t>((y * 5 + x) * 3)];
            // OpenCV keeps blue first and PIL red first, so the outer two channels are compared
            // crosswise.
            EXPECT_TRUE(bgr[0] == expected[2] && bgr[1] == expected[1] && bgr[2] == expected[0])
                << "x " << x << ", y " << y;
        }
    }
}

// copyCVMattoRIC with a flip plus a 14-byte file header is a bitmap file identical to its source.
TEST(QCVMatLoad, WritesABitmapThatImageMagickReadsBackIdentically) {
    if (!haveImageTools()) {
        GTEST_SKIP() << "needs ImageMagick";
    }
    paravon_test::TempDir dir;
    const std::string source = dir.file("source.png");
    ASSERT_TRUE(
        paravon_test::runTool("/usr/bin/convert -size 7x5 -seed 5 plasma:fractal -depth 8 -type TrueColor '" +
                              source + "'")
            .ok);
    const cv::Mat upright = cv::imread(source, cv::IMREAD_COLOR);
    ASSERT_EQ(upright.size(), cv::Size(7, 5));

    TRawImageContainer ric{nullptr, nullptr};
    ASSERT_EQ(QCVMat::copyCVMattoRIC(upright, &ric, true), 0);
    auto const& h = ric.bmi->bmiHeader;
    // Seven pixels of three bytes make 21, padded to 24.
    ASSERT_EQ(h.biSizeImage, 5u * 24u);
    for (int r = 0; r < 5; ++r) {
        for (int pad = 21; pad < 24; ++pad) {
            EXPECT_EQ(ric.bits[r * 24 + pad], 0) << "padding of row " << r;
        }
    }
    std::string file(14, '\0');
    // The whole header block: biClrUsed 256 announces the palette that follows the header.
    const uint32_t offset = 14 + sizeof(tagBITMAPINFO);
    // The size field counts the file header, the info header with its palette and the padded pixel
    // rows.
    const uint32_t size = offset + h.biSizeImage;
    // The string starts as 14 zero bytes, so the reserved bytes 6 to 9 are already correct and
    // only the signature, size and offset need to be set.
    file[0] = 'B';
    file[1] = 'M';
    std::memcpy(&file[2], &size, 4);
    std::memcpy(&file[10], &offset, 4);
    file.append(reinterpret_cast<const char*>(ric.bmi), sizeof(tagBITMAPINFO));
    file.append(reinterpret_cast<const char*>(ric.bits), h.biSizeImage);
    const std::string bmp = dir.file("ours.bmp");
    paravon_test::writeFile(bmp, file);

    const paravon_test::CommandResult identify =
        paravon_test::runTool("/usr/bin/identify -format '%w %h %m' '" + bmp + "'");
    ASSERT_TRUE(identify.ok);
    // Only the first seven characters are compared, because ImageMagick may add a version digit to
    // the format name.
    EXPECT_EQ(identify.output.substr(0, 7), "7 5 BMP") << identify.output;
    // The AE metric counts the differing pixels. The compare tool prints it on the error stream,
    // so that is redirected to be captured.
    const paravon_test::CommandResult compare =
        paravon_test::runTool("/usr/bin/compare -metric AE '" + bmp + "' '" + source + "' null: 2>&1");
    EXPECT_TRUE(compare.ok) << compare.output;
    EXPECT_EQ(compare.output, "0");
    QCVMat::clearRIC(&ric);
}

TEST(QCVMatLoad, WritesBitmapRowsUprightAndReportsAFailedWrite) {
    paravon_test::TempDir dir;
    cv::Mat upright(6, 4, CV_8UC3);
    cv::randu(upright, 0, 256);
    cv::Mat stored;
    // The flip code 0 reverses the rows, giving the bottom-up order that imwrite_DIB expects and
    // undoes when writing.
    cv::flip(upright, stored, 0);
    const std::string png = dir.file("upright.png");
    EXPECT_EQ(QCVMat::imwrite_DIB(png, stored), 0);
    EXPECT_TRUE(sameMat(cv::imread(png, cv::IMREAD_COLOR), upright));
    // The check through OpenCV above runs everywhere; this second opinion is added only where the
    // tools are installed.
    if (haveImageTools()) {
        const std::string reference = dir.file("reference.png");
        ASSERT_TRUE(cv::imwrite(reference, upright));
        const paravon_test::CommandResult compare =
            paravon_test::runTool("/usr/bin/compare -metric AE '" + png + "' '" + reference + "' null: 2>&1");
        EXPECT_EQ(compare.output, "0");
    }
    EXPECT_EQ(QCVMat::imwrite_DIB(dir.file("missing/folder/x.png"), stored), -1);
    // OpenCV finds no encoder for a name without an extension and throws. The wrapper has to turn
    // that, like a folder that does not exist or an empty matrix, into -1.
    EXPECT_EQ(QCVMat::imwrite_DIB(dir.file("no-extension"), stored), -1);
    EXPECT_EQ(QCVMat::imwrite_DIB(dir.file("empty.png"), cv::Mat()), -1);
}

}  // namespace
