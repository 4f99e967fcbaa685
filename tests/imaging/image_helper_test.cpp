// The image helper: its current image is always its own copy, the library's blocks go back
// through the library (every test ends with no array block live), the write operations choose
// their container as documented, and a base64 round trip through djpeg keeps the image's size.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/container/rcl_holder.h"
#include "common/strings/unicode_utils.h"
#include "imaging/image_helper.h"
#include "imaging/imaging_commands.h"
#include "imaging/thread_resources.h"
#include "imaging_save_test_support.h"

namespace {

using imaging_test::patternImage;
using imaging_test::pilDescribe;
using imaging_test::rawContainer;
using imaging_test::wide;

// Asks whether the library still holds the block at this address; the block itself is not read.
// The const_cast only fits the parameter type of the lookup.
bool inRegistry(const void* block) {
    return imaging::detail::resourceHolder().PointerAlreadyOwned(
        static_cast<unsigned char*>(const_cast<void*>(block)));
}

// An image file made by the library itself, as bytes.
std::vector<uint8_t> encoded(int width, int height, imaging::eQI_ImageFormats format) {
    auto image = patternImage(width, height, 24);
    TResultContainer container = rawContainer(image.get());
    uint8_t* block = nullptr;
    uint32_t length = 0;
    imaging::QI_SaveFileParameters save{
        static_cast<uint32_t>(format), 90, &container, nullptr, &block, &length};
    imaging::QI_Parameters parameters{&save, nullptr};
    // EXPECT, because ASSERT returns without a value and cannot be used in a function that returns
    // one.
    EXPECT_EQ(imaging::ExecuteCommand(imaging::QI_Command_SaveBuffer, &parameters), imaging::QI_Result_Ok);
    // The bytes are copied out first and the library's block then goes back through FreeMemory, so
    // a test that calls this starts with no block left over.
    std::vector<uint8_t> bytes(block, block + length);
    imaging::FreeMemory(block);
    return bytes;
}

// A helper over any dispatcher, or none.
class TestHelper : public IImageHelper {
public:
    // Sets the dispatcher directly, which lets a test run the helper over the real library, over a
    // function that throws, or over null.
    explicit TestHelper(Dispatcher dispatcher) { dispatcher_ = dispatcher; }
    const TResultContainer* current() const { return currentImage_; }
};

imaging::eQI_Results throwingDispatcher(imaging::eQI_Commands, imaging::QI_Parameters*) {
    throw std::runtime_error("decoder failure");
}

class ImageHelperTest : public imaging_test::NoBlocksLeftTest {};

TEST_F(ImageHelperTest, CurrentImageIsTheHelpersOwnCopy) {
    std::vector<uint8_t> jpeg = encoded(9, 7, imaging::QI_Format_Jpeg);
    CImageHelperLib helper;
    ASSERT_TRUE(helper.IsInitialized());
    ASSERT_EQ(helper.InitFromBuffer(jpeg.data(), static_cast<unsigned long>(jpeg.size())),
              imaging::QI_Result_Ok);
    TRawImageContainer* image = helper.GetRawImageContainer();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->bmi->bmiHeader.biWidth, 9);
    EXPECT_EQ(image->bmi->bmiHeader.biHeight, 7);
    // The image, its header and its pixels are looked up one by one, since a copy that shared just
    // one of them with the library would dangle once that block was released.
    EXPECT_FALSE(inRegistry(image));
    EXPECT_FALSE(inRegistry(image->bmi));
    EXPECT_FALSE(inRegistry(image->bits));

    // Whatever the source's light, the helper's image is White_Full with buffer length 8.
    auto uv = patternImage(3, 3, 8);
    TResultContainer source = rawContainer(uv.get(), ZAVO_Light_UV);
    TestHelper view(&imaging::ExecuteCommand);
    view.init(&source);
    ASSERT_NE(view.current(), nullptr);
    EXPECT_EQ(view.current()->light, static_cast<uint32_t>(ZAVO_Light_White_Full));
    EXPECT_EQ(view.current()->buf_length, 8u);
    EXPECT_NE(view.GetRawImageContainer()->bits, uv->bits);

    // A second decode replaces the image; a failed one leaves none.
    std::vector<uint8_t> bmp = encoded(4, 2, imaging::QI_Format_Bmp);
    ASSERT_EQ(helper.InitFromBuffer(bmp.data(), static_cast<unsigned long>(bmp.size())),
              imaging::QI_Result_Ok);
    EXPECT_EQ(helper.GetRawImageContainer()->bmi->bmiHeader.biWidth, 4);
    std::vector<uint8_t> junk(64, 0x33);
    // Only failure is pinned, not which code. What counts comes next: the earlier 4 x 2 image must
    // be gone, so that a write after a failed decode answers NoImage and does not save an old
    // picture.
    EXPECT_NE(helper.InitFromBuffer(junk.data(), static_cast<unsigned long>(junk.size())),
              imaging::QI_Result_Ok);
    EXPECT_EQ(helper.GetRawImageContainer(), nullptr);
    EXPECT_EQ(helper.WriteToFile(wide(dir_.file("none.jpg")).c_str()), imaging::QI_Result_NoImage);
}

TEST_F(ImageHelperTest, DecodeIntoCallersContainerLeavesTheLibrarysImage) {
    std::vector<uint8_t> jpeg = encoded(6, 5, imaging::QI_Format_Jpeg);
    CImageHelperLib helper;
    TResultContainer into{};
    // With a container as third argument the helper hands over the library's own pixels and makes
    // no copy, the opposite of the form without one.
    ASSERT_EQ(helper.InitFromBuffer(jpeg.data(), static_cast<unsigned int>(jpeg.size()), &into),
              imaging::QI_Result_Ok);
    auto* image = static_cast<TRawImageContainer*>(into.buffer);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(inRegistry(image->bits));
    EXPECT_EQ(image->bmi->bmiHeader.biWidth, 6);
    // The caller owns the release here. The image has to go back through the library, or its
    // blocks would still be live when the test ends.
    imaging::ReleaseRawImage(image);
    EXPECT_EQ(helper.InitFromBuffer(jpeg.data(), static_cast<unsigned int>(jpeg.size()), nullptr),
              imaging::QI_Result_BadParameter);
}

TEST_F(ImageHelperTest, AnswersWithoutDispatcherAndCatchesDecoderExceptions) {
    TestHelper none(nullptr);
    std::vector<uint8_t> bytes = encoded(2, 2, imaging::QI_Format_Bmp);
    imaging::QI_ImageInfo info{};
    struct Case {
        const char* name;
        int result;
        int expected;
    };
    // The calls run while this table is being built, in the order written, and the loop only
    // compares their results. Decoding and writing report NoDispatcher, the info calls report just
    // Failed, and freeing null is Ok with no dispatcher at all.
    const Case cases[] = {
        {"decode", none.InitFromBuffer(bytes.data(), static_cast<unsigned long>(bytes.size())),
         imaging::QI_Result_NoDispatcher},
        {"file", none.InitFromFile(L"/nowhere.jpg"), imaging::QI_Result_NoDispatcher},
        {"write", none.WriteToFile(L"/nowhere.jpg"), imaging::QI_Result_NoDispatcher},
        {"buffer info",
         none.GetImageInfoFromBuffer(bytes.data(), static_cast<unsigned int>(bytes.size()), &info),
         imaging::QI_Result_Failed},
        {"file info", none.GetImageInfoFromFile(L"/nowhere.jpg", &info), imaging::QI_Result_Failed},
        {"free", none.FreeBuffer(nullptr), imaging::QI_Result_Ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, c.expected);
    }
    EXPECT_FALSE(none.IsInitialized());

    TestHelper throwing(&throwingDispatcher);
    auto image = patternImage(2, 2, 24);
    // The helper gets an image first, so that the check after the throwing decode can show it was
    // dropped.
    throwing.init(image.get());
    ASSERT_NE(throwing.current(), nullptr);
    EXPECT_EQ(throwing.InitFromBuffer(bytes.data(), static_cast<unsigned long>(bytes.size())),
              imaging::QI_Result_InvalidData);
    EXPECT_EQ(throwing.current(), nullptr);
    TResultContainer into{};
    EXPECT_EQ(throwing.InitFromBuffer(bytes.data(), static_cast<unsigned int>(bytes.size()), &into),
              imaging::QI_Result_InvalidData);

    // The base Release unbinds; the library helper's Release keeps working.
    throwing.Release();
    EXPECT_FALSE(throwing.IsInitialized());
    CImageHelperLib lib;
    lib.Release();
    EXPECT_TRUE(lib.IsInitialized());
}

TEST_F(ImageHelperTest, WritesChooseTheirContainer) {
    if (!imaging_test::havePil()) {
        GTEST_SKIP() << "Debian's Python with PIL is needed to read the written images";
    }
    TestHelper helper(&imaging::ExecuteCommand);
    auto image = patternImage(8, 6, 24);
    helper.init(image.get());

    // Format 255 writes JPEG, whatever the name says.
    std::string const named = dir_.file("named.bmp");
    ASSERT_EQ(helper.WriteToFile(wide(named).c_str(), imaging::QI_Format_Unknown), imaging::QI_Result_Ok);
    EXPECT_EQ(pilDescribe(named), "JPEG RGB 8 6");
    EXPECT_EQ(helper.WriteToFile(nullptr, imaging::QI_Format_Jpeg), imaging::QI_Result_BadParameter);

    // A record without a container takes the current image, and keeps naming it afterwards: a
    // second write with the same record must not discard the image it is about to write.
    uint8_t* bytes = nullptr;
    uint32_t length = 0;
    imaging::QI_SaveFileParameters record{imaging::QI_Format_Bmp, 0, nullptr, nullptr, &bytes, &length};
    ASSERT_EQ(helper.WriteToBuffer(&record), imaging::QI_Result_Ok);
    EXPECT_FALSE(inRegistry(bytes));
    // Buffers from WriteToBuffer belong to the caller and are freed with delete[]. The second
    // write stores a new pointer in bytes, so the first one has to be with its owner by then.
    std::unique_ptr<uint8_t[]> const first(bytes);
    // A BMP header of 54 bytes, then 6 rows of 8 pixels at 3 bytes: 54 + 144 = 198. A row of 24
    // bytes is a multiple of 4 and needs no padding.
    EXPECT_EQ(length, 54u + 8u * 3u * 6u);
    ASSERT_EQ(record.container, helper.current());
    ASSERT_EQ(helper.WriteToBuffer(&record), imaging::QI_Result_Ok);
    std::unique_ptr<uint8_t[]> const second(bytes);
    EXPECT_NE(helper.GetRawImageContainer(), nullptr);

    // A record naming another container discards the current image, even when the write fails.
    auto empty = patternImage(2, 2, 24);
    TResultContainer broken = rawContainer(empty.get());
    // The image behind it is an ordinary pattern; the changed result type alone makes the save
    // refuse this container.
    broken.result_type = ZAVO_ResultType_Graphics;
    imaging::QI_SaveFileParameters other{imaging::QI_Format_Jpeg, 75, &broken, nullptr, &bytes, &length};
    EXPECT_EQ(helper.WriteToBuffer(&other), imaging::QI_Result_BadParameter);
    EXPECT_EQ(helper.GetRawImageContainer(), nullptr);
    EXPECT_EQ(helper.WriteToBuffer(nullptr), imaging::QI_Result_BadParameter);
}

TEST_F(ImageHelperTest, ConvertsRawImagesIntoImageFiles) {
    auto first = patternImage(5, 4, 24);
    auto broken = patternImage(3, 3, 24);
    auto third = patternImage(7, 2, 8);
    TResultContainer containers[] = {rawContainer(first.get(), ZAVO_Light_White_Full),
                                     rawContainer(broken.get(), ZAVO_Light_IR_Full),
                                     rawContainer(third.get(), ZAVO_Light_UV)};
    containers[2].page_idx = 1;
    // Borrows the header of the broken image and has no pixels, so the middle entry of three is
    // the one that cannot be converted.
    TRawImageContainer noPixels{broken->bmi, nullptr};
    containers[1].buffer = &noPixels;
    TResultContainerList list{3, containers};
    common::container::RclHolder const source(list, true);
    common::container::RclHolder files;
    // One bad entry does not stop the run: the third image is still written, and its success does
    // not hide the error, which is returned at the end. Callers can therefore get BadParameter and
    // usable files together.
    EXPECT_EQ(IImageHelper::ConvertRawImages(source, files, imaging::QI_Format_Bmp, 0),
              imaging::QI_Result_BadParameter);
    std::vector<TResultContainer*> const written = files.getRcList(ZAVO_ResultType_FileImage);
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0]->light, static_cast<uint32_t>(ZAVO_Light_White_Full));
    // A row of 5 pixels is 15 bytes, padded to 16; 4 rows make 64, and with the header 118.
    EXPECT_EQ(written[0]->buf_length, 54u + 16u * 4u);
    // The second file comes from the third source, so index 1 must carry that source's light and
    // page number, not those of the skipped entry.
    EXPECT_EQ(written[1]->light, static_cast<uint32_t>(ZAVO_Light_UV));
    EXPECT_EQ(written[1]->page_idx, 1);
    EXPECT_FALSE(inRegistry(written[0]->buffer));

    EXPECT_EQ(IImageHelper::ConvertImageToBase64(noPixels, imaging::QI_Format_Jpeg, 85), "");
    TResultContainer graphics = rawContainer(first.get());
    graphics.result_type = ZAVO_ResultType_Graphics;
    EXPECT_EQ(IImageHelper::ConvertRawImage(graphics, files, imaging::QI_Format_Jpeg, 85),
              imaging::QI_Result_BadParameter);
}

TEST_F(ImageHelperTest, Base64RoundTripThroughDjpegKeepsTheSize) {
    for (const char* tool : {"base64", "djpeg"}) {
        if (!paravon_test::haveTool(tool)) {
            GTEST_SKIP() << tool << " is needed for the round trip";
        }
    }
    std::vector<uint8_t> source = encoded(37, 23, imaging::QI_Format_Bmp);
    CImageHelperLib helper;
    ASSERT_EQ(helper.InitFromBuffer(source.data(), static_cast<unsigned long>(source.size())),
              imaging::QI_Result_Ok);
    std::string const text =
        IImageHelper::ConvertImageToBase64(*helper.GetRawImageContainer(), imaging::QI_Format_Jpeg, 85);
    ASSERT_FALSE(text.empty());
    std::string const path = dir_.file("image.b64");
    paravon_test::writeFile(path, text);
    // head keeps 20 bytes, enough for the text header: P6, then 37 23, then 255, 13 bytes with the
    // newlines. A pipeline reports the status of its last command, so the check for P6, which
    // means a colour picture, is what shows that the decoding worked.
    paravon_test::CommandResult const pnm =
        paravon_test::runTool("base64 -d '" + path + "' | djpeg -pnm | head -c 20");
    ASSERT_TRUE(pnm.ok);
    std::istringstream header(pnm.output);
    std::string magic;
    int width = 0;
    int height = 0;
    header >> magic >> width >> height;
    EXPECT_EQ(magic, "P6");
    EXPECT_EQ(width, 37);
    EXPECT_EQ(height, 23);
}

TEST_F(ImageHelperTest, DuplicatesRawImages) {
    CImageHelperLib helper;
    auto image = patternImage(4, 3, 24);
    // A header without pixels duplicates to an empty container: the copy's bmi is null as well,
    // although the source has one.
    TRawImageContainer withoutPixels{image->bmi, nullptr};
    TRawImageContainer* empty = helper.FullDuplicateTRawImageContainer(&withoutPixels);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->bmi, nullptr);
    EXPECT_EQ(empty->bits, nullptr);
    common::container::Delete(empty);

    // A header that leaves the image size 0 still gets all of its pixels copied.
    image->bmi->bmiHeader.biSizeImage = 0;
    TRawImageContainer* copy = helper.AllocRawImageContainer(image.get());
    ASSERT_NE(copy, nullptr);
    // 4 pixels of 3 bytes make a row of 12, times 3 rows: 36 bytes. That size has to be worked out
    // from the image's dimensions, since the header says 0.
    EXPECT_EQ(std::memcmp(copy->bits, image->bits, 12u * 3u), 0);
    // The copied header must match byte for byte, so the image size stays 0 in the copy and is not
    // filled in.
    EXPECT_EQ(std::memcmp(copy->bmi, image->bmi, sizeof(tagBITMAPINFO)), 0);
    common::container::Delete(copy);

    EXPECT_EQ(helper.FullDuplicateTRawImageContainer(nullptr), nullptr);
    EXPECT_EQ(helper.AllocResultContainer(nullptr), nullptr);
    EXPECT_EQ(helper.GetHeaderSize(24), 1064);
    EXPECT_EQ(helper.GetHeaderSize(1), 1064);
    void* block = nullptr;
    helper.AllocHere(&block, 10);
    EXPECT_NE(block, nullptr);
    // AllocHere gives the caller an array of its own, so it is freed with delete[] and not through
    // the library.
    delete[] static_cast<unsigned char*>(block);
}

}  // namespace
