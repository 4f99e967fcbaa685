// The write side of the imaging command interface: the interface's edge list as one table, then
// files, blocks and folders checked against PIL, conversions that leave the caller's image
// alone, sample saving read back through the sample loader, and the size-bounded JPEG search
// with every encode counted.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/container/rcl_holder.h"
#include "common/strings/unicode_utils.h"
#include "imaging/codec_objects.h"
#include "imaging/image_samples.h"
#include "imaging/imaging_commands.h"
#include "imaging/thread_resources.h"
#include "imaging_save_test_support.h"

namespace {

using imaging_test::patternImage;
using imaging_test::pilDescribe;
using imaging_test::rawContainer;
using imaging_test::wide;
namespace fs = std::filesystem;

// Taking the command as a plain int lets tests send numbers such as 2 or 21, which must be
// refused. The parameter record itself is always present here: run(0, nullptr) tests a null input
// pointer inside a valid record, not a null record.
imaging::eQI_Results run(int command, void* in, void* out = nullptr) {
    imaging::QI_Parameters parameters{in, out};
    return imaging::ExecuteCommand(static_cast<imaging::eQI_Commands>(command), &parameters);
}

using Block = imaging_test::EncodedBlock;

// Writes the block's bytes to the file, for other tools to read.
std::string saved(const Block& block, const std::string& path) {
    // Returning the path lets a caller write the block and hand the file to pilDescribe in one
    // expression.
    paravon_test::writeFile(path, block.bytes());
    return path;
}

// Copies the four bytes instead of casting the pointer, because the BMP fields read with it sit at
// offsets 2 and 10, which need not be aligned for a 32-bit load. The value comes out in the host's
// byte order, so comparing it with a BMP field assumes a little-endian host.
uint32_t word(const uint8_t* bytes) {
    uint32_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// The maximum image side of every codec object, restored at scope end.
struct MaxSideGuard {
    // Sets a fixed value and does not save the one found at construction. It is the same value
    // that the case for command 21 expects the JPEG codec to hold. As a destructor it also runs
    // when a failed ASSERT leaves the scope early.
    ~MaxSideGuard() { imaging::SetMaxImageSide(0xFFFFFFFF); }
};

// One pass of the bounded JPEG search as the test saw it.
struct JpegPass {
    // The quality handed to the encoder for this pass, which stays the same while the search is
    // shrinking the image.
    uint64_t quality;
    int width;
    int height;
    // Null when the encode failed. Otherwise it serves only as an address to compare or look up:
    // the search frees the blocks of earlier passes, so it must not be read through.
    uint8_t* block;
};

// The bounded search over the real encoder, recording every pass.
imaging::eQI_Results countedBoundedJpeg(const TRawImageContainer& image, Block& out, uint64_t quality,
                                        uint64_t maxSize, uint64_t minQuality,
                                        std::vector<JpegPass>& passes) {
    // Passes a recording encoder into the search, which calls it once for each attempt. The block
    // that remains at the end goes into out, even when the search answers with an error, so
    // callers must be ready to own a block after a failure.
    return imaging::detail::writeBoundedJpeg(
        image, &out.block, &out.length, quality, maxSize, minQuality,
        [&passes](const TRawImageContainer& pass, uint8_t** block, uint32_t* length, uint64_t passQuality) {
            // No size limit is passed on here. Judging the size stays with the search around this
            // lambda, so each call adds exactly one entry to passes.
            imaging::eQI_Results const result =
                imaging::WriteToBufferAsJpeg(pass, block, length, passQuality);
            // The sides come from the image of this pass and not from the caller's, since the
            // search hands over smaller images in its later passes. The entry is added after the
            // encode because the block's address is known only then, and a failed encode is
            // recorded too.
            passes.push_back({passQuality, pass.bmi->bmiHeader.biWidth, pass.bmi->bmiHeader.biHeight,
                              result == imaging::QI_Result_Ok ? *block : nullptr});
            return result;
        });
}

// Tests built on this fixture keep their files under dir_, which comes from the base class.
class ImagingSaveTest : public imaging_test::NoBlocksLeftTest {
protected:
    void SetUp() override {
        // Skipping inside SetUp keeps googletest from running the test body, so a machine without
        // PIL reports a skip and not a row of failures.
        if (!imaging_test::havePil()) {
            GTEST_SKIP() << "Debian's Python with PIL is needed to read the written images";
        }
    }
};

// Runs a table of independent checks. To add an edge case, add a name and a lambda; the loop at
// the end supplies the trace text and the folder.
TEST_F(ImagingSaveTest, InterfaceEdgeCases) {
    struct Case {
        const char* name;
        // Must return void, because a failing ASSERT returns from the function it stands in. It
        // therefore ends only the current case, and the loop goes on with the next one.
        std::function<void(const std::string& dir)> check;
    };
    const Case cases[] = {
        {"commands 2, 4, 6 and 21 answer 2 and do nothing",
         [](const std::string& dir) {
             // The request is complete, with an image, a format and a path, so the answer 2 can
             // only come from the command number.
             auto image = patternImage(4, 3, 24);
             TResultContainer container = rawContainer(image.get());
             std::wstring const path = wide(dir + "/unused.jpg");
             imaging::QI_SaveFileParameters save{
                 imaging::QI_Format_Jpeg, 75, &container, path.c_str(), nullptr, nullptr};
             for (int command : {2, 4, 6, 21}) {
                 EXPECT_EQ(run(command, &save), imaging::QI_Result_BadParameter) << command;
             }
             // The same kind of text that command 20 accepts. Sending it to 21 and then finding
             // the codec's limit still at 0xFFFFFFFF shows that 21 is no second name for 20.
             char json[] = "{\"maxImageSide\":10}";
             EXPECT_EQ(run(21, json), imaging::QI_Result_BadParameter);
             EXPECT_FALSE(fs::exists(dir + "/unused.jpg"));
             EXPECT_EQ(imaging::jpegImageCodec.getMaxImageSide(), 0xFFFFFFFFu);
         }},
        {"command 0 frees library blocks only",
         [](const std::string&) {
             // AllocateMemory enters the block in the resource holder. After command 0 the holder
             // must no longer know the address; only the pointer's value is looked up, the freed
             // memory is not read.
             uint8_t* block = imaging::AllocateMemory(16);
             EXPECT_EQ(run(0, block), imaging::QI_Result_Ok);
             EXPECT_FALSE(imaging::detail::resourceHolder().PointerAlreadyOwned(block));
             // Null is refused, while a pointer the library does not know is answered with Ok
             // below. Ok therefore does not prove that something was freed.
             EXPECT_EQ(run(0, nullptr), imaging::QI_Result_BadParameter);
             std::vector<uint8_t> foreign(16, 0x5A);
             EXPECT_EQ(run(0, foreign.data()), imaging::QI_Result_Ok);
             foreign[15] = 0xA5;  // still ours: the sanitizer would flag a freed block
             EXPECT_EQ(foreign[0], 0x5A);
         }},
        {"command 9 builds the BMP block of an 8-bit 3x2 image without image size",
         [](const std::string& dir) {
             auto image = patternImage(3, 2, 8);
             // With the size field at zero the writer has to work out the pixel size itself: a row
             // of 3 bytes is padded to 4, and two rows make 8 bytes.
             image->bmi->bmiHeader.biSizeImage = 0;
             TResultContainer container = rawContainer(image.get());
             Block encoded;
             imaging::QI_SaveFileParameters save{
                 imaging::QI_Format_Bmp, 0, &container, nullptr, &encoded.block, &encoded.length};
             // ASSERT and not EXPECT, since the lines below read through encoded.block.
             ASSERT_EQ(run(9, &save), imaging::QI_Result_Ok);
             // 14 bytes of file header, 40 of info header and 256 palette entries of 4 bytes give
             // 1078, and the 8 pixel bytes bring it to 1086.
             ASSERT_EQ(encoded.length, 1086u);
             EXPECT_EQ(std::string(reinterpret_cast<char*>(encoded.block), 2), "BM");
             // In a BMP file header the total size is stored at offset 2 and the distance from the
             // file start to the pixels at offset 10. The latter is 14 + 40 + 1024 = 1078.
             EXPECT_EQ(word(encoded.block + 2), 1086u);
             EXPECT_EQ(word(encoded.block + 10), 1078u);
             // The info header follows the 14-byte file header and must equal the caller's byte
             // for byte, with its size field as it stands.
             EXPECT_EQ(std::memcmp(encoded.block + 14, &image->bmi->bmiHeader, 40), 0);
             // The description reads format, PIL mode, width and height. L is PIL's mode for 8-bit
             // grey.
             EXPECT_EQ(pilDescribe(saved(encoded, dir + "/block.bmp")), "BMP L 3 2");
         }},
        {"command 9 encodes a 24-bit copy of a 32-bit image",
         [](const std::string& dir) {
             auto image = patternImage(5, 3, 32);
             // A deep copy of the pixels, to compare contents afterwards. It relies on biSizeImage
             // being filled in by patternImage, unlike in the case above, which clears it.
             std::vector<uint8_t> const pixels(image->bits, image->bits + image->bmi->bmiHeader.biSizeImage);
             // Copies the container's pointers and not what they point to. Together with the pixel
             // copy it tells apart two kinds of change: bits redirected to another buffer, and
             // bytes altered in place.
             TRawImageContainer const before = *image;
             TResultContainer container = rawContainer(image.get());
             Block encoded;
             imaging::QI_SaveFileParameters save{
                 imaging::QI_Format_Jpeg, 90, &container, nullptr, &encoded.block, &encoded.length};
             ASSERT_EQ(run(9, &save), imaging::QI_Result_Ok);
             EXPECT_EQ(pilDescribe(saved(encoded, dir + "/block.jpg")), "JPEG RGB 5 3");
             void* const held = container.buffer;  // read out of the packed record first
             EXPECT_EQ(held, image.get());
             EXPECT_EQ(image->bits, before.bits);
             EXPECT_EQ(image->bmi->bmiHeader.biBitCount, 32);
             EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), image->bits));
         }},
        {"command 3 creates the missing folder before refusing a zero-width image",
         [](const std::string& dir) {
             auto image = patternImage(4, 3, 24);
             // Only the header is changed; the pixel buffer stays as it was, so the zero width is
             // the one thing wrong with the request.
             image->bmi->bmiHeader.biWidth = 0;
             TResultContainer container = rawContainer(image.get());
             std::wstring const path = wide(dir + "/new/deeper/image.jpg");
             imaging::QI_SaveFileParameters save{
                 imaging::QI_Format_Jpeg, 75, &container, path.c_str(), nullptr, nullptr};
             // The order matters to callers: the path is prepared before the image is looked at,
             // so a refused save can leave new, empty folders behind. Both missing levels, new and
             // deeper, have to appear.
             EXPECT_EQ(run(3, &save), imaging::QI_Result_BadParameter);
             EXPECT_TRUE(fs::is_directory(dir + "/new/deeper"));
             EXPECT_FALSE(fs::exists(dir + "/new/deeper/image.jpg"));
         }},
        {"command 7 with format 255 writes JPEG files without extension",
         [](const std::string& dir) {
             auto white = patternImage(6, 4, 24);
             auto uv = patternImage(3, 5, 8);
             uint8_t bytes[4] = {1, 2, 3, 4};
             // The middle entry is not a raw image and must be passed over. It carries the same
             // light as the third one, so if it were saved too, both would compete for the name
             // UV.
             TResultContainer list[] = {
                 rawContainer(white.get(), ZAVO_Light_White_Full),
                 {ZAVO_ResultType_FileImage, ZAVO_Light_UV, 4, bytes, 0, nullptr, 0, 0},
                 rawContainer(uv.get(), ZAVO_Light_UV)};
             // For command 7 the container field of the save record carries the address of a list,
             // hence the cast below. The other save commands read the same field as a single
             // container.
             TResultContainerList rcl{3, list};
             std::wstring const folder = wide(dir + "/out");
             imaging::QI_SaveFileParameters save{imaging::QI_Format_Unknown,
                                                 75,
                                                 reinterpret_cast<TResultContainer*>(&rcl),
                                                 folder.c_str(),
                                                 nullptr,
                                                 nullptr};
             EXPECT_EQ(run(7, &save), imaging::QI_Result_Ok);
             // The name comes from the light alone, since an unknown format adds no extension, yet
             // the content is still JPEG. A 24-bit source gives RGB and an 8-bit one gives L.
             EXPECT_EQ(pilDescribe(dir + "/out/WHITE"), "JPEG RGB 6 4");
             EXPECT_EQ(pilDescribe(dir + "/out/UV"), "JPEG L 3 5");
             // Exactly two entries: three containers went in and the one of type FileImage
             // produced no file.
             EXPECT_EQ(std::distance(fs::directory_iterator(dir + "/out"), fs::directory_iterator()), 2);
         }},
        {"command 7 with no raw image answers 2 after creating the folder",
         [](const std::string& dir) {
             uint8_t bytes[4] = {1, 2, 3, 4};
             TResultContainer list[] = {
                 {ZAVO_ResultType_FileImage, ZAVO_Light_White_Full, 4, bytes, 0, nullptr, 0, 0}};
             TResultContainerList rcl{1, list};
             std::wstring const folder = wide(dir + "/none");
             imaging::QI_SaveFileParameters save{
                 imaging::QI_Format_Jpeg, 75,      reinterpret_cast<TResultContainer*>(&rcl),
                 folder.c_str(),          nullptr, nullptr};
             // The failure is found only after the folder was made, so a caller who gets 2 may
             // still find an empty folder at the path.
             EXPECT_EQ(run(7, &save), imaging::QI_Result_BadParameter);
             ASSERT_TRUE(fs::is_directory(dir + "/none"));
             EXPECT_TRUE(fs::is_empty(dir + "/none"));
         }},
        {"command 20 sets the maximum image side of every codec from JSON only",
         [](const std::string&) {
             // The limit is state shared by the codec objects, so without this guard the 1000 set
             // below would carry over into later cases and tests of the same process.
             MaxSideGuard const restore;
             char side[] = "{\"maxImageSide\":1000}";
             ASSERT_EQ(run(20, side), imaging::QI_Result_Ok);
             for (imaging::CImageCodec* codec : imaging::allCodecs()) {
                 EXPECT_EQ(codec->getMaxImageSide(), 1000u);
             }
             // This local name hides the helper function wide until the end of the lambda.
             imaging_test::BmpSpec wide;
             wide.width = 1200;
             wide.height = 30;
             // A row takes 1200 * 3 = 3600 bytes, already a multiple of 4, so no padding bytes are
             // needed.
             wide.pixels.assign(1200 * 3 * 30, 0x80);
             imaging_test::Bytes const file = imaging_test::buildBmp(wide);
             TResultContainer* decoded = nullptr;
             // An image over the limit is scaled down and not refused. The longer side goes from
             // 1200 to 1000, a factor of 5/6, and the height follows from 30 to 25.
             ASSERT_EQ(imaging::LoadFromBuffer(file.data(), file.size(), &decoded), imaging::QI_Result_Ok);
             auto* image = static_cast<TRawImageContainer*>(decoded->buffer);
             EXPECT_EQ(image->bmi->bmiHeader.biWidth, 1000);
             EXPECT_EQ(image->bmi->bmiHeader.biHeight, 25);
             // The decoded container belongs to the caller and has to be released by hand here.
             // The image pointer taken from it must not be used after this.
             imaging::ReleaseContainer(decoded);
             char negative[] = "{\"maxImageSide\":-5}";
             char missing[] = "{\"other\":5}";
             char text[] = "maxImageSide 5";
             char array[] = "[5]";
             // A negative number, a missing key, text that is not JSON and an array at the top
             // level are all answered with Ok and ignored. The loop below proves it by finding the
             // earlier 1000 in every codec, so Ok does not mean that a limit was set.
             for (char* json : {negative, missing, text, array}) {
                 EXPECT_EQ(run(20, json), imaging::QI_Result_Ok) << json;
             }
             for (imaging::CImageCodec* codec : imaging::allCodecs()) {
                 EXPECT_EQ(codec->getMaxImageSide(), 1000u);
             }
             EXPECT_EQ(run(20, nullptr), imaging::QI_Result_BadParameter);
         }},
        {"WriteToFile with format 255 picks the codec of an upper-case PNG extension",
         [](const std::string& dir) {
             auto image = patternImage(4, 3, 24);
             TResultContainer const container = rawContainer(image.get());
             std::string const path = dir + "/IMAGE.PNG";
             // With an unknown format the extension decides, whatever its letter case. An
             // extension that no codec claims, as in the second half of this case, falls back to
             // JPEG.
             EXPECT_EQ(imaging::WriteToFile(wide(path).c_str(), imaging::QI_Format_Unknown, container),
                       imaging::QI_Result_Ok);
             EXPECT_EQ(pilDescribe(path), "PNG RGB 4 3");
             std::string const jpeg = dir + "/IMAGE.unknown";
             EXPECT_EQ(imaging::WriteToFile(wide(jpeg).c_str(), imaging::QI_Format_Unknown, container),
                       imaging::QI_Result_Ok);
             EXPECT_EQ(pilDescribe(jpeg), "JPEG RGB 4 3");
         }},
        {"the bounded JPEG search with an unreachable limit encodes 20 times and answers 2",
         [](const std::string&) {
             // Sides whose twentieths never land on a whole number, so the expected truncated
             // sizes do not depend on rounding in single precision.
             auto image = patternImage(101, 61, 24);
             Block out;
             std::vector<JpegPass> passes;
             // No JPEG fits in 1 byte, so the search runs through all its steps: first quality 85
             // and then 80 at full size, then smaller and smaller images at quality 80.
             EXPECT_EQ(countedBoundedJpeg(*image, out, 85, 1, 80, passes), imaging::QI_Result_BadParameter);
             // Two quality passes and 18 scale passes, from 19/20 down to 2/20. The ASSERT
             // protects the indexing below, which reaches entry 19.
             ASSERT_EQ(passes.size(), 20u);
             EXPECT_EQ(passes[0].quality, 85u);
             EXPECT_EQ(passes[0].width, 101);
             EXPECT_EQ(passes[1].quality, 80u);
             EXPECT_EQ(passes[1].width, 101);
             // Each size is taken from the original sides, not from the previous pass. Step 1
             // gives 101 * 19 / 20 = 95 by 61 * 19 / 20 = 57, and step 18 gives 10 by 6. Step k
             // sits at index k + 1, behind the two full-size passes.
             for (int k = 1; k <= 18; ++k) {
                 JpegPass const& pass = passes[static_cast<size_t>(k) + 1];
                 EXPECT_EQ(pass.quality, 80u);
                 EXPECT_EQ(pass.width, 101 * (20 - k) / 20) << "scale step " << k;
                 EXPECT_EQ(pass.height, 61 * (20 - k) / 20) << "scale step " << k;
             }
             // Only the last pass's block is left, and it is the caller's.
             EXPECT_EQ(out.block, passes.back().block);
             for (size_t i = 0; i + 1 < passes.size(); ++i) {
                 EXPECT_FALSE(imaging::detail::resourceHolder().PointerAlreadyOwned(passes[i].block)) << i;
             }
             // The result was 2, yet the block is still registered with the library, so a caller
             // who ignores out after a failure would leak it.
             EXPECT_TRUE(imaging::detail::resourceHolder().PointerAlreadyOwned(out.block));
         }},
        {"LoadFromBuffer with size 0 answers 2 without a container",
         [](const std::string&) {
             uint8_t const bytes[4] = {0xFF, 0xD8, 0xFF, 0xE0};
             TResultContainer* out = nullptr;
             // The pointer is valid and only the size is zero, so the refusal rests on the size
             // alone.
             EXPECT_EQ(imaging::LoadFromBuffer(bytes, 0, &out), imaging::QI_Result_BadParameter);
             EXPECT_EQ(out, nullptr);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A TempDir object for each case, gone at the end of its iteration. Checks that a file
        // does not exist, and counts of files in a folder, depend on no other case having written
        // there.
        paravon_test::TempDir const dir(dir_.path());
        c.check(dir.path());
    }
}

TEST_F(ImagingSaveTest, BoundedJpegEndsAsTheQualityAndSizeAllow) {
    auto image = patternImage(101, 61, 24);
    struct Case {
        const char* name;
        uint64_t quality;
        uint64_t maxSize;
        uint64_t minQuality;
        imaging::eQI_Results result;
        // The qualities expected in the order of the encodes. An empty list means the search must
        // refuse before it calls the encoder at all.
        std::vector<uint64_t> qualities;
    };
    // Quality falls in steps of 5 and must not pass the minimum. From 85 with a minimum of 82 the
    // next value would be 80, so the search stops after one encode with InvalidData. From 3 the
    // step would go below zero, which must be caught before the unsigned subtraction. A maxSize of
    // 0 means no limit, and 1u << 20 is far above even the 18544 bytes of raw pixels (61 rows of
    // 304).
    const Case cases[] = {
        {"no limit: the first encode", 85, 0, 80, imaging::QI_Result_Ok, {85}},
        {"a reachable limit", 85, 1u << 20, 80, imaging::QI_Result_Ok, {85}},
        {"quality below the minimum", 75, 1, 80, imaging::QI_Result_InvalidData, {}},
        {"a quality step past the minimum", 85, 1, 82, imaging::QI_Result_InvalidData, {85}},
        {"a step below zero", 3, 1, 0, imaging::QI_Result_InvalidData, {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Block out;
        std::vector<JpegPass> passes;
        EXPECT_EQ(countedBoundedJpeg(*image, out, c.quality, c.maxSize, c.minQuality, passes), c.result);
        std::vector<uint64_t> qualities;
        for (const JpegPass& pass : passes) {
            qualities.push_back(pass.quality);
        }
        EXPECT_EQ(qualities, c.qualities);
        // When the search gives up after an encode, the last block still goes to the caller.
        // Without any encode, out stays null.
        EXPECT_EQ(out.block, passes.empty() ? nullptr : passes.back().block);
    }
    uint8_t* out = nullptr;
    // There is no place to return the length, so the call is refused.
    EXPECT_EQ(imaging::WriteToBufferAsJpeg(*image, &out, nullptr, 85, 0, 80),
              imaging::QI_Result_BadParameter);
    // The public form runs the same search: an unreachable limit still leaves the last block.
    uint32_t length = 0;
    // A limit of 1 byte and a minimum of 80 are the values from the 20-pass case of the table
    // above, this time without a recording encoder.
    EXPECT_EQ(imaging::WriteToBufferAsJpeg(*image, &out, &length, 85, 1, 80),
              imaging::QI_Result_BadParameter);
    ASSERT_NE(out, nullptr);
    EXPECT_GT(length, 0u);
    // This block is held by a plain pointer, so nothing frees it unless the test does so itself.
    imaging::FreeMemory(out);
}

TEST_F(ImagingSaveTest, WritesFilesAndBlocksOtherToolsRead) {
    // Seven pixels of 3 bytes make 21 bytes, padded to 24. A width that needs padding brings out
    // mistakes in the row stride.
    auto colour = patternImage(7, 5, 24);
    TResultContainer const container = rawContainer(colour.get());

    std::string const bmp = dir_.file("picture.bmp");
    ASSERT_EQ(imaging::WriteToFile(wide(bmp).c_str(), container), imaging::QI_Result_Ok);
    imaging_test::RgbImage const expected = imaging_test::toRgb(*colour);
    imaging_test::RgbImage const decoded = imaging_test::pilRgb(bmp);
    EXPECT_EQ(decoded.width, 7);
    EXPECT_EQ(decoded.height, 5);
    // BMP keeps pixels exactly, so every byte has to match. The JPEG files below lose detail, and
    // only their format, mode and size are compared.
    EXPECT_EQ(decoded.rgb, expected.rgb);

    std::string const jpeg = dir_.file("picture.jpeg");
    imaging::QI_SaveFileParameters save{imaging::QI_Format_Jpeg, 90, nullptr, nullptr, nullptr, nullptr};
    // The save record stores only a pointer to the text, so the wide string needs a name and must
    // live until WriteToFile has returned.
    std::wstring const jpegPath = wide(jpeg);
    save.fileName = jpegPath.c_str();
    ASSERT_EQ(imaging::WriteToFile(save, container), imaging::QI_Result_Ok);
    EXPECT_EQ(pilDescribe(jpeg), "JPEG RGB 7 5");

    Block encoded;
    // The container field stays null because this form takes the container as a separate argument.
    imaging::QI_SaveFileParameters buffer{imaging::QI_Format_Jpeg, 75, nullptr, nullptr, &encoded.block,
                                          &encoded.length};
    ASSERT_EQ(imaging::WriteToBuffer(&buffer, container), imaging::QI_Result_Ok);
    EXPECT_EQ(pilDescribe(saved(encoded, dir_.file("block.jpg"))), "JPEG RGB 7 5");
    EXPECT_EQ(imaging::WriteToBuffer(nullptr, container), imaging::QI_Result_BadParameter);

    struct Refused {
        const char* name;
        uint32_t format;
    };
    // Saving into a block offers no file name to choose a codec by, so an unknown format is
    // refused here, whereas WriteToFile falls back to the extension or to JPEG.
    for (const Refused& r : {Refused{"unassigned 5", 5}, Refused{"unassigned 6", 6}, Refused{"above 9", 10},
                             Refused{"unknown", imaging::QI_Format_Unknown}}) {
        SCOPED_TRACE(r.name);
        Block none;
        imaging::QI_SaveFileParameters refused{
            r.format, 75, const_cast<TResultContainer*>(&container), nullptr, &none.block, &none.length};
        EXPECT_EQ(run(9, &refused), imaging::QI_Result_BadParameter);
        EXPECT_EQ(none.block, nullptr);
    }
}

TEST_F(ImagingSaveTest, GreyConversionForWritingLeavesTheCallersPaletteAlone) {
    // A 1-bit image whose palette is inverted (index 0 white), under an infrared light: it is
    // written as 8-bit grey, from a copy, so the caller's palette keeps its order.
    auto image = patternImage(16, 4, 8);
    // The buffer was made for 8 bits per pixel, 16 bytes a row. At 1 bit a row needs only 4 bytes
    // with padding, so the relabelled image stays well inside it, and just the first two palette
    // entries count.
    image->bmi->bmiHeader.biBitCount = 1;
    image->bmi->bmiColors[0] = tagRGBQUAD{255, 255, 255, 0};
    image->bmi->bmiColors[1] = tagRGBQUAD{0, 0, 0, 0};
    TResultContainer container = rawContainer(image.get(), ZAVO_Light_IR_Full);
    Block encoded;
    imaging::QI_SaveFileParameters save{imaging::QI_Format_Jpeg, 90, &container, nullptr, &encoded.block,
                                        &encoded.length};
    ASSERT_EQ(run(9, &save), imaging::QI_Result_Ok);
    EXPECT_EQ(pilDescribe(saved(encoded, dir_.file("grey.jpg"))), "JPEG L 16 4");
    // Index 0 must still be white and index 1 black, and the depth below must still be 1; a
    // conversion done in place would change them.
    EXPECT_EQ(image->bmi->bmiColors[0].rgbRed, 255);
    EXPECT_EQ(image->bmi->bmiColors[1].rgbRed, 0);
    EXPECT_EQ(image->bmi->bmiHeader.biBitCount, 1);
}

TEST_F(ImagingSaveTest, FolderSaveNamesFilesByLight) {
    auto white = patternImage(4, 4, 24);
    auto axial = patternImage(4, 4, 24);
    auto unnamed = patternImage(4, 4, 24);
    // Three ways a light becomes a name: a known light with the high-resolution flag gives
    // WHITE.HR, 0x200 gives AXIAL_WHITE, and 0x800000 has no name at all.
    TResultContainer list[] = {
        rawContainer(white.get(), ZAVO_Light_White_Full | imaging::highResolutionLight),
        rawContainer(axial.get(), 0x200), rawContainer(unnamed.get(), 0x800000)};
    TResultContainerList rcl{3, list};
    std::wstring const folder = wide(dir_.file("bmp"));
    imaging::QI_SaveFileParameters save{
        imaging::QI_Format_Bmp, 0,       reinterpret_cast<TResultContainer*>(&rcl),
        folder.c_str(),         nullptr, nullptr};
    // The folder is only a path up to this point; the command has to create it.
    EXPECT_EQ(run(7, &save), imaging::QI_Result_Ok);
    EXPECT_EQ(pilDescribe(dir_.file("bmp/WHITE.HR.bmp")), "BMP RGB 4 4");
    EXPECT_EQ(pilDescribe(dir_.file("bmp/AXIAL_WHITE.bmp")), "BMP RGB 4 4");
    // A light without a file name gives the extension alone as the name.
    EXPECT_EQ(pilDescribe(dir_.file("bmp/.bmp")), "BMP RGB 4 4");
    EXPECT_EQ(run(7, nullptr), imaging::QI_Result_BadParameter);
}

TEST_F(ImagingSaveTest, SavedSampleReadsBackWithItsLightsAndPages) {
    auto white = patternImage(6, 4, 24);
    auto axial = patternImage(5, 3, 24);
    auto unnamed = patternImage(4, 4, 24);
    uint8_t bytes[4] = {1, 2, 3, 4};
    // Of these four entries only the first two end up as files: the third has a light without a
    // name and the fourth is not a raw image. Saving to a folder with command 7 differs here, as
    // it writes the unnamed light as .bmp.
    TResultContainer list[] = {rawContainer(white.get(), ZAVO_Light_White_Full),
                               rawContainer(axial.get(), 0x200),
                               rawContainer(unnamed.get(), 0x800000),
                               {ZAVO_ResultType_FileImage, ZAVO_Light_UV, 4, bytes, 0, nullptr, 0, 0}};
    // Page 0 is stored in the sample folder itself and page 1 in the subfolder page1.
    list[1].page_idx = 1;
    TResultContainerList rcl{4, list};
    std::string const sample = dir_.file("sample");

    // The format is checked before anything is created, so a refused sample leaves no folder
    // behind, unlike a refused command 3 or 7.
    EXPECT_EQ(imaging::SaveSample(sample, rcl, imaging::QI_Format_Unknown), imaging::QI_Result_UnknownFormat);
    EXPECT_EQ(imaging::SaveSample(sample, rcl, static_cast<imaging::eQI_ImageFormats>(5)),
              imaging::QI_Result_UnknownFormat);
    EXPECT_FALSE(fs::exists(sample));

    ASSERT_EQ(imaging::SaveSample(sample, rcl, imaging::QI_Format_Bmp), imaging::QI_Result_Ok);
    EXPECT_EQ(pilDescribe(sample + "/WHITE.bmp"), "BMP RGB 6 4");
    EXPECT_EQ(pilDescribe(sample + "/page1/AXIAL_WHITE.bmp"), "BMP RGB 5 3");
    // The recursive count includes folders: WHITE.bmp, page1 and page1/AXIAL_WHITE.bmp.
    EXPECT_EQ(std::distance(fs::recursive_directory_iterator(sample), fs::recursive_directory_iterator()), 3);

    common::container::RclHolder holder;
    ASSERT_EQ(imaging::loadSample(wide(sample), holder, false, true), imaging::QI_Result_Ok);
    std::vector<TResultContainer*> const images = holder.getRcList(ZAVO_ResultType_RawImage);
    // The ASSERT guards the indexing below. The expected order is page 0 before page 1.
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0]->light, static_cast<uint32_t>(ZAVO_Light_White_Full));
    EXPECT_EQ(images[0]->page_idx, 0);
    // "AXIAL_WHITE" names both 0x200 and 0xC00; reading finds 0xC00 first.
    EXPECT_EQ(images[1]->light, 0xC00u);
    EXPECT_EQ(images[1]->page_idx, 1);
    // The three source images have widths 6, 5 and 4, so a width of 5 identifies this one as the
    // axial image.
    EXPECT_EQ(static_cast<TRawImageContainer*>(images[1]->buffer)->bmi->bmiHeader.biWidth, 5);
}

}  // namespace
