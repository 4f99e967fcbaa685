// Image-control views: the buffer image's owned and referenced pixels, sub-rectangle views,
// copies, loads across row steps, matrices seen through the interface, and the row-step and
// geometry helpers.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <vector>

#include "imageanalysis/image_control.h"
#include "imageanalysis/raw_image_container.h"
#include "support/tools.h"

namespace {

// A 10 x 3 image of 3 8-bit channels whose bytes count up (padding included).
void fillCounting(CBufferImage& image) {
    // ASSERT_EQ returns from this helper only, so after a failed create the fill is skipped but
    // the calling test carries on with an empty image.
    ASSERT_EQ(image.create(10, 3, 8, 3), 0);
    // sizeData() is 3 rows of 32 bytes, so i stops at 95 and the cast never wraps. Each byte thus
    // holds its own offset, which lets later tests read a pixel's value as its position in the
    // block.
    for (int i = 0; i < image.sizeData(); ++i) {
        image.pdata()[i] = static_cast<unsigned char>(i);
    }
}

// A default-constructed image counts as owning although its pointer is null. The same state must
// come back after free() and reset(), so ownData() alone does not prove that there are pixels.
TEST(CBufferImage, CreateOwnsAPaddedBlock) {
    CBufferImage image;
    EXPECT_EQ(image.width(), 0);
    EXPECT_EQ(image.pdata(), nullptr);
    EXPECT_TRUE(image.ownData());

    EXPECT_EQ(image.create(10, 3, 8, 3), 0);
    EXPECT_EQ(image.width(), 10);
    EXPECT_EQ(image.height(), 3);
    EXPECT_EQ(image.depth(), 8);
    EXPECT_EQ(image.nChannels(), 3);
    EXPECT_EQ(image.depthPix(), 24);
    // 10 pixels of 24 bits take 30 bytes, and the next multiple of 4 is 32, so each row ends in 2
    // padding bytes. Offsets between rows must use this step and not the 30.
    EXPECT_EQ(image.widthStep(), 32) << "30 rounded up";
    EXPECT_EQ(image.sizeData(), 96);
    EXPECT_TRUE(image.ownData());
    ASSERT_NE(image.pdata(), nullptr);
    EXPECT_EQ(image.line(2), image.pdata() + 64);
    EXPECT_EQ(image.point(3, 1), image.pdata() + 32 + 9);
    // The comparison covers all 96 bytes, so the padding has to be cleared along with the pixels.
    std::vector<unsigned char> const zeros(96, 0);
    EXPECT_EQ(std::memcmp(image.pdata(), zeros.data(), 96), 0) << "no leftover heap bytes";

    // The image already holds a block here, so this create also has to replace the old block and
    // its geometry. Four one-byte pixels fill a row of 4 exactly, which leaves no padding.
    tagSIZE const size{4, 2};
    EXPECT_EQ(image.create(size, 8, 1), 0) << "the size form";
    EXPECT_EQ(image.widthStep(), 4);
    EXPECT_EQ(image.sizeData(), 8);
}

TEST(CBufferImage, CreateWithoutBlockFails) {
    struct Case {
        char const* name;
        int width, height, depth, channels;
    } const cases[] = {
        {"zero width", 0, 3, 8, 3},          {"zero height", 10, 0, 8, 3},
        {"negative width", -4, 3, 8, 3},     {"negative height", 4, -3, 8, 3},
        {"rows too long", INT_MAX, 1, 8, 3}, {"block too large", 40000, 40000, 8, 3},
    };
    // The last two cases guard the size arithmetic: INT_MAX pixels of 24 bits overflow an int
    // within a single row, and 40000 rows of 120000 bytes come to 4800000000, above the 2147483647
    // an int can hold.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        CBufferImage image;
        // Starting from a filled image shows that a failed create also drops the earlier block and
        // geometry. A failed ref behaves differently and leaves the image as it was.
        fillCounting(image);
        EXPECT_EQ(image.create(c.width, c.height, c.depth, c.channels), 1);
        EXPECT_EQ(image.pdata(), nullptr);
        EXPECT_EQ(image.width(), 0) << "zeroized";
        EXPECT_EQ(image.nChannels(), 0);
    }
}

TEST(CBufferImage, SubRectangleViewsPointIntoTheSource) {
    CBufferImage source;
    fillCounting(source);

    CBufferImage view;
    EXPECT_EQ(view.ref(source, 2, 1, 4, 2), 0);
    EXPECT_EQ(view.pdata(), source.pdata() + 38) << "row 1 (32) plus 2 pixels of 3 bytes";
    // A view keeps the source's step, not one computed from its own width: 4 pixels would need
    // just 12 bytes, but its next row still lies 32 bytes further on.
    EXPECT_EQ(view.widthStep(), 32);
    EXPECT_EQ(view.width(), 4);
    EXPECT_EQ(view.height(), 2);
    EXPECT_EQ(view.depth(), 8);
    EXPECT_EQ(view.nChannels(), 3);
    EXPECT_FALSE(view.ownData());
    // The counting fill makes the value equal to the offset: the view starts at 38, one row adds
    // 32 and one pixel adds 3, giving 73.
    EXPECT_EQ(*view.point(1, 1), 32 + 32 + 6 + 3);

    struct Case {
        char const* name;
        // The fields are left, top, right, bottom. Both rectangles span columns 1 to 4 and rows 2
        // to 5 with the right and lower ends excluded, so the smaller of top and bottom gives the
        // first row and their distance gives the height, 3.
        tagRECT rect;
    } const rects[] = {{"bottom-up", {1, 5, 4, 2}}, {"top-down", {1, 2, 4, 5}}};
    for (Case const& c : rects) {
        SCOPED_TRACE(c.name);
        CBufferImage rows;
        EXPECT_EQ(rows.ref(source, c.rect), 0);
        EXPECT_EQ(rows.pdata(), source.pdata() + 2 * 32 + 3) << "starts at row 2";
        EXPECT_EQ(rows.height(), 3);
        EXPECT_EQ(rows.width(), 3);
    }

    CBufferImage corner;
    // Column 9 of row 2 is the last pixel: 9 x 3 = 27 bytes into a row that starts at 64.
    EXPECT_EQ(corner.ref(source, tagPOINT{9, 2}, tagSIZE{1, 1}), 0);
    EXPECT_EQ(corner.pdata(), source.pdata() + 64 + 27);

    CBufferImage whole;
    EXPECT_EQ(whole.ref(source), 0);
    EXPECT_EQ(whole.pdata(), source.pdata());
    EXPECT_EQ(whole.sizeData(), 96);
}

TEST(CBufferImage, ReferencesForeignPixels) {
    std::vector<unsigned char> pixels(200, 7);
    CBufferImage image;
    EXPECT_EQ(image.ref(10, 3, pixels.data(), -1, 8, 3), 0);
    EXPECT_EQ(image.widthStep(), 32) << "-1 asks for the packed size rounded up";
    // An explicit step is taken as given, even though 32 would be enough, and the size follows
    // from it: 3 x 40 = 120.
    EXPECT_EQ(image.ref(tagSIZE{10, 3}, pixels.data(), 40, 8, 3), 0);
    EXPECT_EQ(image.widthStep(), 40);
    EXPECT_EQ(image.sizeData(), 120);

    CBufferImage owner;
    fillCounting(owner);
    // The address is kept so that the refused calls below can be shown to leave the very same
    // block in place. The arguments must therefore be checked before the old pixels are released.
    unsigned char* const owned = owner.pdata();
    EXPECT_EQ(owner.ref(5, 5, nullptr, -1, 8, 1), 1) << "null pixels";
    EXPECT_EQ(owner.pdata(), owned) << "nothing changed";
    EXPECT_TRUE(owner.ownData());
    CBufferImage empty;
    EXPECT_EQ(owner.ref(empty, 1, 1, 2, 2), 1) << "a view of an image without pixels";
    EXPECT_EQ(owner.pdata(), owned);

    // Referencing releases the owned block (LeakSanitizer checks), and free() only forgets foreign
    // pixels.
    EXPECT_EQ(owner.ref(10, 3, pixels.data(), 40, 8, 3), 0);
    EXPECT_EQ(owner.free(), 0);
    EXPECT_EQ(owner.pdata(), nullptr);
    // With the foreign pointer gone the image is back in its initial, owning state.
    EXPECT_TRUE(owner.ownData());
    EXPECT_EQ(pixels[0], 7);
    EXPECT_EQ(pixels[199], 7);

    // The image still refers to the vector at this point. Writing the new picture there would
    // change the caller's bytes, so create has to allocate.
    EXPECT_EQ(image.create(2, 2, 8, 1), 0) << "create ends with an owned block";
    EXPECT_TRUE(image.ownData());
    EXPECT_NE(image.pdata(), pixels.data());
    EXPECT_EQ(pixels[0], 7);

    EXPECT_EQ(image.reset(), 0);
    EXPECT_EQ(image.width(), 0);
    EXPECT_EQ(image.widthStep(), 0);
    EXPECT_TRUE(image.ownData());
}

// Ownership of the source decides what a copy is: an owning source is duplicated, a referencing
// one yields a second reference whose pixels must outlive both images.
TEST(CBufferImage, CopiesShareReferencesAndDuplicateOwnedPixels) {
    CBufferImage owning;
    fillCounting(owning);
    CBufferImage referencing;
    referencing.ref(owning, 1, 1, 3, 2);

    CBufferImage a;
    a = owning;
    EXPECT_NE(a.pdata(), owning.pdata()) << "a private copy";
    EXPECT_TRUE(a.ownData());
    EXPECT_EQ(a.widthStep(), 32);
    EXPECT_EQ(std::memcmp(a.pdata(), owning.pdata(), 96), 0);

    CBufferImage b;
    // The target owns a block before the assignment, so taking over a reference must also release
    // that block.
    fillCounting(b);
    b = referencing;
    EXPECT_EQ(b.pdata(), referencing.pdata()) << "shared";
    EXPECT_FALSE(b.ownData());
    EXPECT_EQ(b.width(), 3);

    CBufferImage c(owning);
    EXPECT_NE(c.pdata(), owning.pdata());
    EXPECT_EQ(std::memcmp(c.pdata(), owning.pdata(), 96), 0);
    CBufferImage d(referencing);
    EXPECT_EQ(d.pdata(), referencing.pdata());

    // Freeing first would read the released block.
    CBufferImage& alias = a;
    a = alias;
    EXPECT_TRUE(a.ownData());
    ASSERT_NE(a.pdata(), nullptr);
    EXPECT_EQ(a.pdata()[95], 95);
}

TEST(CBufferImage, LoadCopiesAcrossRowSteps) {
    // A source of 10 x 3 pixels with a 40-byte row step.
    std::vector<unsigned char> pixels(120);
    // The values run from 0 to 119, so a row copied with the wrong step shows up as wrong bytes.
    std::iota(pixels.begin(), pixels.end(), 0);
    CBufferImage source;
    ASSERT_EQ(source.ref(10, 3, pixels.data(), 40, 8, 3), 0);

    CBufferImage target;
    EXPECT_EQ(target.load(source), 0) << "created with the source's geometry";
    // The new image gets its own rounded step of 32 and does not inherit the 40, so the rows have
    // to be copied one by one.
    EXPECT_EQ(target.widthStep(), 32);
    EXPECT_TRUE(target.ownData());
    for (int y = 0; y < 3; ++y) {
        SCOPED_TRACE(y);
        EXPECT_EQ(std::memcmp(target.line(y), source.line(y), 32), 0) << "min(32, 40) bytes of each row";
    }

    CBufferImage same;
    fillCounting(same);
    CBufferImage copy;
    copy.create(10, 3, 8, 3);
    EXPECT_EQ(copy.load(same), 0);
    EXPECT_EQ(std::memcmp(copy.pdata(), same.pdata(), 96), 0) << "equal steps copy the block";

    CBufferImage nothing;
    EXPECT_EQ(copy.load(nothing), 1) << "the failure of create";
}

TEST(IImageControl, DefaultSettersStoreNothing) {
    CRawImageContainer image;  // keeps the interface's own setWidthStep and setSizeData
    // The result reports the sign of the argument and not that a value was stored: the step is
    // still 0 after the call that answered 1.
    EXPECT_EQ(image.setWidthStep(-5), -1);
    EXPECT_EQ(image.setWidthStep(5), 1);
    EXPECT_EQ(image.widthStep(), 0);

    CBufferImage buffer;
    fillCounting(buffer);
    EXPECT_EQ(buffer.setSizeData(-1), -1);
    // This override answers 0 for a positive size where the interface's setWidthStep answers 1, so
    // callers should not compare the results across classes.
    EXPECT_EQ(buffer.setSizeData(5), 0);
    EXPECT_EQ(buffer.sizeData(), 96) << "always height x step";
}

TEST(MatImage, ReadsAMatrixThroughTheInterface) {
    struct Case {
        int type;
        int depth;
    } const cases[] = {{CV_8UC3, 8},   {CV_8SC1, 8},   {CV_16UC1, 16}, {CV_16SC2, 16},
                       {CV_32SC1, 32}, {CV_32FC1, 32}, {CV_64FC1, 64}, {CV_16FC1, 0}};
    // The depth is the number of bits per channel, whatever the sign or the number kind: CV_32SC1
    // and CV_32FC1 both give 32. Half floats are the exception and report 0.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.type);
        // cv::Mat takes rows before columns, so 4, 10 means height 4 and width 10.
        MatImage image(cv::Mat(4, 10, c.type, cv::Scalar::all(0)));
        EXPECT_EQ(image.depth(), c.depth);
        EXPECT_EQ(image.width(), 10);
        EXPECT_EQ(image.height(), 4);
    }
    MatImage colour(cv::Mat(4, 10, CV_8UC3));
    EXPECT_EQ(colour.nChannels(), 3);
    EXPECT_EQ(colour.depthPix(), 24);
    EXPECT_EQ(colour.widthStep(), 30) << "packed, not rounded";
    EXPECT_EQ(colour.pdata(), colour.data);

    // A region of a larger matrix: its rows are the parent's rows.
    cv::Mat parent(6, 20, CV_8UC3);
    MatImage region(parent(cv::Rect(2, 1, 10, 4)));
    // 60 is the parent's 20 columns x 3 bytes. The region's own 10 columns would pack into 30, and
    // stepping by that would land inside the same parent row.
    EXPECT_EQ(region.widthStep(), 60);
    // Row 2 of the region is row 1 + 2 = 3 of the parent, and its left edge is 2 x 3 = 6 bytes in.
    EXPECT_EQ(region.line(2), parent.ptr(3) + 6);
}

TEST(MatImage, LoadMakesAPackedCopy) {
    std::vector<unsigned char> pixels(120);
    std::iota(pixels.begin(), pixels.end(), 0);
    CBufferImage source;
    ASSERT_EQ(source.ref(10, 3, pixels.data(), 40, 8, 3), 0);

    MatImage image;
    EXPECT_EQ(image.load(source), 0);
    EXPECT_EQ(image.rows, 3);
    EXPECT_EQ(image.cols, 10);
    EXPECT_EQ(image.type(), CV_8UC3);
    EXPECT_TRUE(image.isContinuous());
    EXPECT_NE(image.pdata(), pixels.data());
    for (int y = 0; y < 3; ++y) {
        // The source advances by 40 bytes per row while only the first 30 are pixels, so the
        // comparison leaves out the source's padding.
        EXPECT_EQ(std::memcmp(image.ptr(y), pixels.data() + 40 * y, 30), 0) << y;
    }
    CBufferImage empty;
    // An empty source succeeds here and empties the matrix, whereas CBufferImage::load answers 1
    // for it.
    EXPECT_EQ(image.load(empty), 0);
    EXPECT_TRUE(image.empty());
}

TEST(ImageGeometry, RowStepsSizesAndRecords) {
    struct Case {
        int width, depth, channels, align, step;
    } const steps[] = {{10, 8, 3, 4, 32}, {0, 0, 0, 4, 0},  {10, 8, 3, 1, 30}, {10, 8, 3, 8, 32},
                       {3, 8, 1, 4, 4},   {17, 1, 1, 4, 4}, {10, 8, 3, 0, 30}};
    // Bits are rounded up to whole bytes first and then to the alignment: 17 pixels of 1 bit need
    // 3 bytes, which become 4. An alignment of 0 acts like 1 and leaves the 30 bytes as they are.
    for (Case const& c : steps) {
        SCOPED_TRACE(::testing::Message()
                     << c.width << "x" << c.depth << "x" << c.channels << " / " << c.align);
        EXPECT_EQ(calcWidthStep(c.width, c.depth, c.channels, c.align), c.step);
    }
    EXPECT_EQ(calcSizeByte(10, 3, 8, 3, 4), 96);

    tagPOINT const p = point(1, 2);
    EXPECT_EQ(p.x, 1);
    EXPECT_EQ(p.y, 2);
    tagSIZE const s = size(3, 4);
    EXPECT_EQ(s.cx, 3);
    EXPECT_EQ(s.cy, 4);
    // The record is bottom-up: bottom takes the point's y, 2, and top is 2 + 4 = 6. Right is 1 + 3
    // = 4.
    tagRECT const r = rect(p, s);
    EXPECT_EQ(r.left, 1);
    EXPECT_EQ(r.top, 6);
    EXPECT_EQ(r.right, 4);
    EXPECT_EQ(r.bottom, 2);

    CBufferImage a;
    a.create(10, 3, 8, 3);
    MatImage b(cv::Mat(3, 10, CV_8UC3));
    // The row steps differ, 32 against 30, so equality cannot depend on them. The 16-bit matrix
    // below differs from the first image in depth and is told apart.
    EXPECT_TRUE(isEqualImageSize(a, b));
    MatImage c(cv::Mat(3, 10, CV_16UC3));
    EXPECT_FALSE(isEqualImageSize(a, c));
}

TEST(ImageGeometry, SaveToFileWritesNothing) {
    paravon_test::TempDir dir;
    std::string const path = dir.file("image.bmp");
    CBufferImage image;
    image.create(4, 4, 8, 1);
    // The answer is 0 although no file appears, so the result is no proof of a written file.
    EXPECT_EQ(BMP::saveToFile(image, path.c_str(), true, 1, 2), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
