// The buffer commands as the command entry forwards them, the rotation code tables, and decoding
// into an OpenCV matrix (row order, grey conversion, failures that leave nothing behind).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <opencv2/core.hpp>

#include "imaging/imaging_commands.h"
#include "imaging_save_test_support.h"

namespace {

using imaging_test::patternImage;

// The output pointer stays null because these commands return their results through the record
// given as input, by changing its sizes or the pixels it points to.
imaging::eQI_Results run(imaging::eQI_Commands command, void* in) {
    imaging::QI_Parameters parameters{in, nullptr};
    return imaging::ExecuteCommand(command, &parameters);
}

class ImagingFunctionsTest : public imaging_test::NoBlocksLeftTest {};

TEST_F(ImagingFunctionsTest, BufferCommandsForwardAndWriteSizesBack) {
    // 3 x 2 pixels of 8 bits, rows padded to 4 bytes: bottom row 1 2 3, top row 4 5 6.
    auto rows = [] { return std::vector<uint8_t>{1, 2, 3, 0, 4, 5, 6, 0}; };

    std::vector<uint8_t> turned = rows();
    // A half turn reverses the order of the rows and of the pixels within each row. The top row 4
    // 5 6 becomes the bottom row 6 5 4, and the padding byte stays at the end of its row.
    imaging::QI_RotateBufferParameters rotate{turned.data(), 8, 3, 2, imaging::QI_Rotation_180};
    EXPECT_EQ(run(imaging::QI_Command_RotateBuffer, &rotate), imaging::QI_Result_Ok);
    EXPECT_EQ(turned, (std::vector<uint8_t>{6, 5, 4, 0, 3, 2, 1, 0}));
    // A quarter turn of 2 x 1 pixels of 32 bits fits the buffer as 1 x 2.
    std::vector<uint8_t> quarter = {1, 1, 1, 1, 2, 2, 2, 2};
    rotate = {quarter.data(), 32, 2, 1, imaging::QI_Rotation_90};
    // Width and height are exchanged in the caller's record, so code that goes on with the buffer
    // must use the new values: 2 x 1 has become 1 x 2.
    EXPECT_EQ(run(imaging::QI_Command_RotateBuffer, &rotate), imaging::QI_Result_Ok);
    EXPECT_EQ(rotate.width, 1);
    EXPECT_EQ(rotate.height, 2);

    std::vector<uint8_t> cropped = rows();
    // The right and bottom edges are exclusive: from 1 to 3 gives a width of 2, and from 0 to 1 a
    // height of 1. Row 0 is the first stored row, 1 2 3, so pixels 2 and 3 move to the front.
    imaging::QI_CropBufferParameters crop{cropped.data(), 8, 3, 2, tagRECT{1, 0, 3, 1}};
    EXPECT_EQ(run(imaging::QI_Command_CropBuffer, &crop), imaging::QI_Result_Ok);
    EXPECT_EQ(crop.width, 2);
    EXPECT_EQ(crop.height, 1);
    EXPECT_EQ(cropped[0], 2);
    EXPECT_EQ(cropped[1], 3);

    std::vector<uint8_t> flipped = rows();
    // A vertical flip exchanges whole rows and keeps the order within them. The horizontal flip
    // further down mirrors each row and leaves the padding in place.
    imaging::QI_FlipBufferParameters flip{flipped.data(), 8, 3, 2, imaging::QI_Flip_Vertical};
    EXPECT_EQ(run(imaging::QI_Command_FlipBuffer, &flip), imaging::QI_Result_Ok);
    EXPECT_EQ(flipped, (std::vector<uint8_t>{4, 5, 6, 0, 1, 2, 3, 0}));

    // With every pixel at 200 the result is the same however the pixels are blended, so the test
    // does not depend on the resize method.
    std::vector<uint8_t> source(4 * 4, 200);
    // Two rows of 2 pixels, each padded to 4 bytes. Index 5 is therefore the second pixel of the
    // second row.
    std::vector<uint8_t> target(4 * 2, 0);
    imaging::QI_ResizeBufferParameters resize{source.data(), 8, 4, 4, target.data(), 2, 2, true};
    EXPECT_EQ(run(imaging::QI_Command_ResizeBuffer, &resize), imaging::QI_Result_Ok);
    EXPECT_EQ(target[0], 200);
    EXPECT_EQ(target[5], 200);

    // Here the parameter record is present and the command's own record inside it is null.
    for (imaging::eQI_Commands command : {imaging::QI_Command_ResizeBuffer, imaging::QI_Command_CropBuffer,
                                          imaging::QI_Command_FlipBuffer, imaging::QI_Command_RotateBuffer}) {
        EXPECT_EQ(run(command, nullptr), imaging::QI_Result_BadParameter) << command;
    }

    // The free crop does not pass the new size back; the pixels move all the same.
    std::vector<uint8_t> freeCrop = rows();
    // Sizes are passed by value, so the caller has to work out the 2 x 1 result from the
    // rectangle.
    EXPECT_EQ(imaging::CropImage(freeCrop.data(), 8, 3, 2, tagRECT{1, 0, 3, 1}), imaging::QI_Result_Ok);
    EXPECT_EQ(freeCrop[0], 2);
    std::vector<uint8_t> freeFlip = rows();
    EXPECT_EQ(imaging::FlipImage(freeFlip.data(), 8, 3, 2, imaging::QI_Flip_Horizontal),
              imaging::QI_Result_Ok);
    EXPECT_EQ(freeFlip, (std::vector<uint8_t>{3, 2, 1, 0, 6, 5, 4, 0}));
    std::vector<uint8_t> freeTarget(4 * 2, 0);
    EXPECT_EQ(imaging::ResizeImage(source.data(), 8, 4, 4, freeTarget.data(), 2, 2, false),
              imaging::QI_Result_Ok);
    EXPECT_EQ(freeTarget[0], 200);
}

TEST(ImagingAngleTest, ConvertsBetweenDegreesTurnsAndOrientations) {
    struct Degrees {
        int degrees;
        int turn;
    };
    // Only exactly 90, 180 and 270 count as turns. Angles are not wrapped, so -90 gives 0 and not
    // the 3 of 270 degrees.
    for (const Degrees& c : {Degrees{90, 1}, Degrees{180, 2}, Degrees{270, 3}, Degrees{0, 0}, Degrees{-90, 0},
                             Degrees{360, 0}, Degrees{45, 0}}) {
        SCOPED_TRACE(c.degrees);
        EXPECT_EQ(imaging::angle::convert(c.degrees), c.turn);
    }
    struct Orientation {
        int orientation;
        int turn;
    };
    // Orientations 2, 4 and 8 stand for turns 2, 3 and 1. Any other value tried here, 6 included,
    // means no turn.
    for (const Orientation& c : {Orientation{2, 2}, Orientation{4, 3}, Orientation{8, 1}, Orientation{1, 0},
                                 Orientation{0, 0}, Orientation{6, 0}}) {
        SCOPED_TRACE(c.orientation);
        EXPECT_EQ(imaging::angle::convert(static_cast<eZAVO_Orientation>(c.orientation)), c.turn);
    }
    struct Turn {
        int turn;
        int orientation;
    };
    // The reverse of the table above, except that no turn and an unknown turn such as 7 both give
    // orientation 1. Orientation 0 therefore does not survive a round trip: it becomes turn 0 and
    // then 1.
    for (const Turn& c : {Turn{1, 8}, Turn{2, 2}, Turn{3, 4}, Turn{0, 1}, Turn{7, 1}}) {
        SCOPED_TRACE(c.turn);
        EXPECT_EQ(imaging::angle::convert(static_cast<imaging::eQI_Rotations>(c.turn)), c.orientation);
    }
}

TEST_F(ImagingFunctionsTest, DecodesIntoMatrixRows) {
    // A BMP of 3 x 2 colour pixels, bottom row stored first; its rows differ so flips show.
    imaging_test::BmpSpec spec;
    spec.width = 3;
    spec.height = 2;
    // Three pixels take 9 bytes, so each row ends in 3 zero bytes of padding to reach 12.
    spec.pixels = {10, 20, 30, 11, 21, 31, 12, 22, 32, 0, 0, 0, 40, 50, 60, 41, 51, 61, 42, 52, 62, 0, 0, 0};
    imaging_test::Bytes const file = imaging_test::buildBmp(spec);

    cv::Mat stored;
    // With the last flag false the matrix keeps the stored order, so matrix row 0 is the bottom
    // row of the picture.
    ASSERT_EQ(imaging::imdecode(file.data(), file.size(), stored, false, false), imaging::QI_Result_Ok);
    ASSERT_EQ(stored.rows, 2);
    ASSERT_EQ(stored.cols, 3);
    ASSERT_EQ(stored.channels(), 3);
    EXPECT_EQ(stored.at<cv::Vec3b>(0, 0), cv::Vec3b(10, 20, 30));
    EXPECT_EQ(stored.at<cv::Vec3b>(1, 2), cv::Vec3b(42, 52, 62));

    cv::Mat topDown;
    // With the last flag true the rows are reversed, and the row stored second, starting with 40
    // 50 60, comes first.
    ASSERT_EQ(imaging::imdecode(file.data(), file.size(), topDown, false, true), imaging::QI_Result_Ok);
    EXPECT_EQ(topDown.at<cv::Vec3b>(0, 0), cv::Vec3b(40, 50, 60));
    EXPECT_EQ(topDown.at<cv::Vec3b>(1, 0), cv::Vec3b(10, 20, 30));

    cv::Mat grey;
    ASSERT_EQ(imaging::imdecode(file.data(), file.size(), grey, true, false), imaging::QI_Result_Ok);
    EXPECT_EQ(grey.channels(), 1);
    EXPECT_EQ(grey.cols, 3);

    cv::Mat untouched;
    uint8_t const junk[16] = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    // Only failure is required, not a particular code. The matrix must stay empty, so a caller can
    // test it after an error.
    EXPECT_NE(imaging::imdecode(junk, sizeof junk, untouched, false, false), imaging::QI_Result_Ok);
    EXPECT_TRUE(untouched.empty());
    // A null pointer with a size, and then a valid pointer with size 0, so each check is tested
    // alone.
    EXPECT_EQ(imaging::imdecode(nullptr, 4, untouched, false, false), imaging::QI_Result_BadParameter);
    EXPECT_EQ(imaging::imdecode(file.data(), 0, untouched, false, false), imaging::QI_Result_BadParameter);
}

}  // namespace
