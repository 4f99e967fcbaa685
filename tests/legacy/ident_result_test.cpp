// Identification element records: setter codes, areas that merge and carry point lists, images
// loaded from records, matrices and patches (upside down, as bitmaps store them), and the result
// images and field types of a photo identification.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include <opencv2/core.hpp>

#include "common/container/raw_image.h"
#include "legacy/ident_result.h"

namespace {

// Both rectangles are passed as copies, so members of packed records can be given directly. The
// comparison covers all bytes of the structure.
bool sameRect(tagRECT a, tagRECT b) {
    return std::memcmp(&a, &b, sizeof(tagRECT)) == 0;
}

TEST(IdentResult, SetterCodes) {
    // The setters run while the table is being initialised, from top to bottom, so the order of
    // the rows matters: the checks after the loop see what the last accepted call of each setter
    // left behind.
    CIdentResult ident;
    CPhotoIdentResult photo;
    struct Case {
        const char* name;
        int code;
        int expected;
    } const cases[] = {
        {"ident setResult(3)", ident.setResult(3), 1},
        {"ident setResult(2)", ident.setResult(2), 0},
        {"photo setResult(3)", photo.setResult(3), 1},
        {"photo setElementResult(5)", photo.setElementResult(5), 1},
        {"photo setElementResult(1)", photo.setElementResult(1), 0},
        {"ident setPercentValue(101)", ident.setPercentValue(101), 10},
        {"ident setPercentValue(-1)", ident.setPercentValue(-1), 10},
        {"ident setPercentValue(100)", ident.setPercentValue(100), 0},
        {"ident setRect left = right", ident.setRect(tagRECT{5, 1, 5, 9}), 0},
        {"ident setRect zero bottom", ident.setRect(tagRECT{5, 0, 6, 0}), 3},
        {"ident setRect negative left", ident.setRect(tagRECT{-1, 0, 6, 6}), 3},
        {"photo setRect left = right", photo.setRect(tagRECT{5, 1, 5, 9}), 3},
        {"photo setRect valid", photo.setRect(tagRECT{0, 0, 5, 9}), 0},
        {"photo header null", photo.setSourceImageBmiPointer(nullptr), 4},
        {"photo pixels null", photo.setSourceImageBitsPointer(nullptr), 5},
        {"photo header copy null", photo.loadSourceImageBmi(nullptr), 4},
        {"photo pixel copy null", photo.loadSourceImageBits(nullptr, 3), 5},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(c.code, c.expected) << c.name;
    }
    // The refused values 101 and -1 returned 10, and 100, the upper bound, was accepted after
    // them.
    EXPECT_EQ(ident.getPercentValue(), 100);
    EXPECT_EQ(ident.getResult(), 2);
    // The accepted rectangle with left = right is still there: the two refused ones that followed
    // changed nothing. A photo record refuses that same rectangle with 3.
    EXPECT_TRUE(sameRect(*ident.getRect(), tagRECT{5, 1, 5, 9}));
    EXPECT_EQ(photo.ElementResult, 1);
    // free() clears the percentage but leaves the result, so a freed record is not the same as a
    // new one.
    ident.free();
    EXPECT_EQ(ident.getResult(), 2);
    EXPECT_EQ(ident.getPercentValue(), 0);
}

TEST(IdentResult, AreasMergeAndKeepTheirPoints) {
    CIdentResult ident;
    // The points are on the stack and reach only the first area; the others pass null, which is
    // allowed and means no points.
    tagPOINT pts[3] = {{1, 2}, {3, 4}, {5, 6}};
    TPointArraySDK points{};
    points.PointCount = 3;
    points.PointsList = pts;
    ASSERT_EQ(ident.addArea(tagRECT{0, 0, 90, 140}, &points), 0);
    ASSERT_EQ(ident.addArea(tagRECT{300, 0, 400, 100}, nullptr), 0);
    TAreaArray* areas = ident.getAreaList();
    ASSERT_EQ(areas->Count, 2);
    // (100, 0, 290, 140) reaches both: the first grows over the second, which is emptied.
    ASSERT_EQ(ident.addArea(tagRECT{100, 0, 290, 140}, nullptr), 0);
    // The areas need not overlap to merge: the new one starts 10 after the first ends (90 to 100)
    // and ends 10 before the second starts (290 to 300). The union is (0, 0, 400, 140). The
    // emptied slot is kept, so the count stays at 2.
    EXPECT_EQ(areas->Count, 2);
    tagRECT* const rects = areas->List;
    EXPECT_TRUE(sameRect(rects[0], tagRECT{0, 0, 400, 140}));
    EXPECT_TRUE(sameRect(rects[1], tagRECT{}));
    TPointArraySDK* const lists = areas->Points;
    tagPOINT* const copied = lists[0].PointsList;
    // The merge passed no points, yet the first area keeps its three, held in a copy separate from
    // the caller's array.
    EXPECT_EQ(lists[0].PointCount, 3);
    EXPECT_NE(copied, pts);
    EXPECT_EQ(copied[2].y, 6);
    EXPECT_EQ(ident.addArea(tagRECT{0, 0, 0, 5}, nullptr), -1);
    // Removing all areas makes the list pointer itself null, not a list with count 0, so `areas`
    // and the pointers read from it must not be used after this.
    EXPECT_EQ(ident.removeAllAreas(), 0);
    EXPECT_EQ(ident.getAreaList(), nullptr);
}

TEST(IdentResult, ImagesFromRecordsMatricesAndPatches) {
    CIdentResult ident;
    EXPECT_FALSE(ident.hasEtalonImg());
    cv::Mat top = (cv::Mat_<uchar>(2, 3) << 1, 2, 3, 4, 5, 6);
    EXPECT_EQ(ident.loadEtalonImage(top, 3780), 0);
    EXPECT_TRUE(ident.hasEtalonImg());
    // The second argument ends up in the header as the resolution.
    EXPECT_EQ(ident.getEtalonImage()->bmi->bmiHeader.biXPelsPerMeter, 3780);
    EXPECT_EQ(ident.getEtalonImage()->bits[0], 1) << "rows in matrix order";
    // An empty matrix is refused with -1, as is an empty patch map below.
    EXPECT_EQ(ident.loadImage(cv::Mat(), 1), -1);
    EXPECT_EQ(ident.loadEtalonImage(top, 1), 0) << "the previous image is released first";

    std::map<int, cv::Mat> patches;
    EXPECT_EQ(ident.fillImagesFromPatch(patches), -1);
    // Key 7 is inserted before key 2 so that the choice can only come from the key order of the
    // map, not from the order of insertion.
    patches[7] = top;
    patches[2] = (cv::Mat_<uchar>(2, 3) << 10, 20, 30, 40, 50, 60);
    ASSERT_EQ(ident.fillImagesFromPatch(patches), 0);
    // The bottom row is stored first: the matrix of key 2 ends with 40, 50, 60, so byte 0 is 40.
    EXPECT_EQ(ident.getEtalonImage()->bits[0], 40) << "smallest key, upside down";
    EXPECT_EQ(ident.getImage()->bits[0], 4) << "largest key, upside down";
    // Each row of three pixels is padded to four bytes, so the top row 1, 2, 3 starts at byte 4.
    EXPECT_EQ(ident.getImage()->bits[4], 1);

    std::map<int, cv::Mat> one{{5, top}};
    CIdentResult single;
    // With one entry the smallest and the largest key coincide, so both images are filled from it.
    ASSERT_EQ(single.fillImagesFromPatch(one), 0);
    EXPECT_EQ(single.getImage()->bits[0], 4);
    EXPECT_EQ(single.getEtalonImage()->bits[0], 4) << "both from the same matrix";

    CIdentResult copied;
    EXPECT_EQ(copied.loadImage(*ident.getImage()), 0);
    EXPECT_NE(copied.getImage()->bits, ident.getImage()->bits);
    EXPECT_EQ(copied.getImage()->bits[0], 4);
}

TEST(IdentResult, PhotoImagesAndFieldTypes) {
    common::container::RawImagePtr image = common::container::createRic(2, 2, 1);
    image->bits[0] = 9;
    CPhotoIdentResult photo;
    EXPECT_EQ(photo.getResultImage(0), nullptr);
    // These two records only borrow the pointers of `image`. The codes match those of the photo
    // setters: 5 for missing pixels, 4 for a missing header.
    TRawImageContainer noPixels{image->bmi, nullptr};
    EXPECT_EQ(photo.addResultImage(noPixels), 5);
    TRawImageContainer noHeader{nullptr, image->bits};
    EXPECT_EQ(photo.addResultImage(noHeader), 4);
    for (int i = 0; i < 3; ++i) {
        // The same buffer is reused with a new first byte each time. If addResultImage() kept the
        // pointer, every result image would read 12 in the end.
        image->bits[0] = static_cast<unsigned char>(10 + i);
        EXPECT_EQ(photo.addResultImage(*image), 0);
    }
    EXPECT_EQ(photo.ResultImages.Count, 3);
    EXPECT_EQ(photo.getResultImage(2)->bits[0], 12);
    // Index 7 falls back to the first image, whereas the same call on a record without any images
    // returned null above.
    EXPECT_EQ(photo.getResultImage(7)->bits[0], 10) << "outside: image 0";
    // The argument lies in the very array that the call extends, so it must stay readable until it
    // has been copied.
    EXPECT_EQ(photo.addResultImage(*photo.getResultImage(1)), 0) << "one of its own images";
    EXPECT_EQ(photo.getResultImage(3)->bits[0], 11);

    EXPECT_EQ(photo.getFieldType(0), -1);
    photo.addFieldType(201);
    photo.addFieldType(207);
    EXPECT_EQ(photo.getFieldType(1), 207);
    EXPECT_EQ(photo.getFieldType(2), -1);

    EXPECT_EQ(photo.loadSourceImage(*image), 0);
    // The loop left 12 in the first byte of `image`, and that value is what was copied.
    EXPECT_EQ(photo.SourceImage.bits[0], 12);
    EXPECT_EQ(photo.loadSourceImageBits(image->bits, 8), 0);
    EXPECT_EQ(photo.loadSourceImageBmi(image->bmi), 0);
    // This setter takes the pointer over instead of copying, so the buffer must come from new[]
    // and the test must not delete it: free() at the end releases it.
    auto* taken = new unsigned char[8]();
    taken[0] = 77;
    EXPECT_EQ(photo.setSourceImageBitsPointer(taken), 0);
    unsigned char* const held = photo.SourceImage.bits;  // a packed member: compared as a copy
    EXPECT_EQ(held, taken) << "the pointer itself; the record owns it now";
    EXPECT_EQ(photo.free(), 0);
}

}  // namespace
