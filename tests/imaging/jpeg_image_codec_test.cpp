// The JPEG codec: files from cjpeg, ImageMagick and PIL decode pixel-equal to djpeg (same
// library, accurate integer DCT) at full size and with DCT scaling; resolutions, grey lights,
// CMYK, bad and hostile data; the encoder's files read back by PIL; the header probe.
#include "imaging/jpeg_image_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

// clang-format off
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "common/strings/unicode_utils.h"
#include "imaging/codec_objects.h"
#include "imaging/imaging_parameters.h"
#include "imaging/jpeg_test_support.h"
#include "imaging/thread_resources.h"
#include "support/declaring_images.h"

namespace {

using imaging::CJpegImageCodec;
using imaging::QI_ImageInfo;
using imaging_test::Bytes;
using imaging_test::DecodeResult;
using imaging_test::djpegPixels;
using imaging_test::fileBytes;
using imaging_test::jpegFixture;
using imaging_test::rawPixels;
using imaging_test::wide;

// With 6 a colour file comes out as a 24-bit image; with 24 the same file comes out as 8-bit grey.
// The grey fixture and the CMYK fixture do not follow this split: the first is expected at 8 bits
// under light 6, the second at 24 bits under both.
constexpr uint32_t whiteLight = 6;
constexpr uint32_t infraredLight = 24;

// The light travels inside the result container, so it has to be set before ReadBuffer runs. The
// same container then carries the image back, and the return code is left to the caller to assert.
imaging::eQI_Results decode(CJpegImageCodec& codec, Bytes& data, DecodeResult& result, uint32_t light) {
    result.container.light = light;
    return codec.ReadBuffer(data.data(), static_cast<uint32_t>(data.size()), &result.container);
}

// The message is copied into a std::string, so EXPECT_EQ compares text and a later decode cannot
// change a value already taken.
std::string lastError() {
    return imaging::jpegLastErrorMsg;
}

// The pixels must match djpeg's exactly, with no tolerance, so a change of DCT method, upsampling
// or colour conversion on either side would show here.
TEST(JpegDecode, FilesFromIndependentEncodersMatchDjpeg) {
    SKIP_WITHOUT_DJPEG();
    struct Case {
        const char* file;
        uint32_t light;
        const char* reference;     // the file djpeg decodes
        const char* djpegOptions;  // what djpeg needs to give the same output
        int depth;
        // Dots per inch times 39.37, cut to a whole number: 1 dpi gives 39 and 300 dpi give 11811.
        // A density per centimetre is multiplied by 100, so 4000 stands for 40 dots per
        // centimetre.
        int32_t pelsPerMeter;
    };
    Case const cases[] = {
        // A JFIF segment without a unit (density 1:1) is read as dots per inch.
        {"baseline.jpg", whiteLight, "baseline.jpg", "", 24, 39},
        {"progressive.jpg", whiteLight, "progressive.jpg", "", 24, 39},
        {"arithmetic.jpg", whiteLight, "arithmetic.jpg", "", 24, 39},
        {"restart.jpg", whiteLight, "restart.jpg", "", 24, 39},
        {"grey.jpg", whiteLight, "grey.jpg", "", 8, 39},
        // Without a JFIF segment the library's defaults apply: no unit, density 1:1.
        {"exif.jpg", whiteLight, "exif.jpg", "", 24, 39},
        {"dpi300.jpg", whiteLight, "dpi300.jpg", "", 24, 11811},
        {"density-cm.jpg", whiteLight, "density-cm.jpg", "", 24, 4000},
        // A grey light makes the decoder deliver grey from a colour file.
        {"baseline.jpg", infraredLight, "baseline.jpg", "-grayscale", 8, 39},
        {"exif.jpg", infraredLight, "exif.jpg", "-grayscale", 8, 39},
        // The segment of the unknown marker is skipped; the picture is the baseline one.
        {"unknown-marker.jpg", whiteLight, "baseline.jpg", "", 24, 39},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " light " + std::to_string(c.light));
        // Codec and result are new for each case, so neither a setting nor an image from the
        // previous case can influence the next one.
        CJpegImageCodec codec;
        Bytes data = fileBytes(jpegFixture(c.file));
        DecodeResult decoded;
        // A failed ASSERT leaves the whole test, which keeps the lines below from reading the
        // header of an image that was not delivered.
        ASSERT_EQ(decode(codec, data, decoded, c.light), imaging::QI_Result_Ok) << lastError();
        // A result type of 1 goes with an image in the buffer; the test with a held image sets the
        // same value by hand. The buffer length is 16 for grey and colour files alike, so it must
        // not be taken for the number of pixel bytes.
        EXPECT_EQ(decoded.container.result_type, 1);
        EXPECT_EQ(decoded.container.buf_length, 16u);
        EXPECT_EQ(decoded.header().biBitCount, c.depth);
        EXPECT_EQ(decoded.header().biXPelsPerMeter, c.pelsPerMeter);
        EXPECT_EQ(decoded.header().biYPelsPerMeter, c.pelsPerMeter);
        // The reference can be another file than the decoded one: unknown-marker.jpg is compared
        // with what djpeg makes of baseline.jpg.
        imaging_test::expectSamePixels(rawPixels(*decoded.image()),
                                       djpegPixels(jpegFixture(c.reference), c.djpegOptions));
    }
}

TEST(JpegDecode, LargeImagesShrinkByDctScaling) {
    SKIP_WITHOUT_BIG_JPEG();
    struct Case {
        uint32_t maxImageSide;
        uint32_t light;
        int32_t width;
        int32_t height;
        // The resolution shrinks with the picture so that its printed size stays the same: 72 dpi
        // are 2834 per metre, a half gives 1417 and a quarter 708, with fractions cut off.
        int32_t pelsPerMeter;  // 72 dots per inch at full size
        const char* scale;     // djpeg's scale of the same picture
    };
    // The divisor follows from the longer side: 4000 / 2000 gives 2 and 4000 / 1000 gives 4, while
    // 4000 / 4000 leaves the picture alone. The side is therefore an upper limit and not a target,
    // as the 1200 case shows by ending at 1000.
    Case const cases[] = {
        {1000, whiteLight, 1000, 750, 708, "1/4"},
        // 4000 / 1200 is about 3.33: the next power of two is 4, not a scale to 1200.
        {1200, whiteLight, 1000, 750, 708, "1/4"},
        {2000, whiteLight, 2000, 1500, 1417, "1/2"},
        {4000, whiteLight, 4000, 3000, 2834, "1/1"},
        // The high-resolution bit keeps the full size.
        {1000, whiteLight | imaging::highResolutionLight, 4000, 3000, 2834, "1/1"},
    };
    Bytes data = fileBytes(imaging_test::bigJpeg());
    // Reference pictures are kept by scale, so the five cases need three djpeg runs on the big
    // file.
    std::map<std::string, imaging_test::BmpPixels> djpeg;
    for (const Case& c : cases) {
        SCOPED_TRACE("side " + std::to_string(c.maxImageSide) + " light " + std::to_string(c.light));
        CJpegImageCodec codec;
        // The limit belongs to the codec, not to the container, and must be set before the decode
        // that should obey it.
        codec.setMaxImageSide(c.maxImageSide);
        DecodeResult decoded;
        ASSERT_EQ(decode(codec, data, decoded, c.light), imaging::QI_Result_Ok) << lastError();
        EXPECT_EQ(decoded.header().biWidth, c.width);
        EXPECT_EQ(decoded.header().biHeight, c.height);
        EXPECT_EQ(decoded.header().biXPelsPerMeter, c.pelsPerMeter);
        EXPECT_EQ(decoded.header().biYPelsPerMeter, c.pelsPerMeter);
        // The key is looked up with count first, because operator[] would insert an empty picture
        // for a scale that djpeg has not produced yet.
        if (djpeg.count(c.scale) == 0) {
            djpeg[c.scale] = djpegPixels(imaging_test::bigJpeg(), std::string("-scale ") + c.scale);
        }
        imaging_test::expectSamePixels(rawPixels(*decoded.image()), djpeg[c.scale]);
    }
}

TEST(JpegDecode, ReductionBeyondOneEighthFinishesWithAResize) {
    SKIP_WITHOUT_BIG_JPEG();
    // The library scales by 1/8 at most; 4000 / 400 needs 1/10, so the 500 x 375 picture is
    // resized to the side, and its resolution follows the real scale (72 dpi / 10).
    CJpegImageCodec codec;
    codec.setMaxImageSide(400);
    Bytes data = fileBytes(imaging_test::bigJpeg());
    DecodeResult decoded;
    ASSERT_EQ(decode(codec, data, decoded, whiteLight), imaging::QI_Result_Ok);
    EXPECT_EQ(decoded.header().biWidth, 400);
    EXPECT_EQ(decoded.header().biHeight, 300);
    // 2834 / 10 is about 283. The tolerance of 1 leaves room for rounding, since the reduction is
    // done in two steps, 1/8 by the library and 4/5 by the resize. Pixels are not compared, as
    // djpeg does no such final resize.
    EXPECT_NEAR(decoded.header().biXPelsPerMeter, 283, 1);
    EXPECT_NEAR(decoded.header().biYPelsPerMeter, 283, 1);
}

// The check needs an independent reading of the ink values, so PIL prints the colour mode, whether
// an Adobe segment is present, and the raw bytes as hex. Cyan, magenta and yellow are then
// expected in the red, green and blue places, and black is dropped.
TEST(JpegDecode, CmykKeepsItsFirstThreeChannelsSwapped) {
    if (!imaging_test::havePil()) {
        GTEST_SKIP() << "needs /usr/bin/python3 with PIL";
    }
    // PIL gives the ink values of an Adobe file; the library's output bytes are their inverse.
    paravon_test::CommandResult const pil =
        paravon_test::runTool(std::string(imaging_test::kPython) +
                              " -c 'import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                              "print(im.mode, \"adobe\" in im.info, im.tobytes().hex())' '" +
                              jpegFixture("cmyk.jpg") + "'");
    ASSERT_TRUE(pil.ok);
    // Extraction with >> splits at white space, which works because none of the three printed
    // fields contains a blank. Their order must match the print call in the script.
    std::istringstream fields(pil.output);
    std::string mode;
    std::string adobe;
    std::string hex;
    fields >> mode >> adobe >> hex;
    ASSERT_EQ(mode, "CMYK");
    Bytes const cmyk = paravon_test::fromHex(hex);
    // Python prints a bool as True or False, so the text is compared with that exact spelling.
    bool const inverted = adobe == "True";

    // A grey light does not turn a CMYK file into an 8-bit image: both lights must give 24 bits
    // and the same channel values.
    for (uint32_t light : {whiteLight, infraredLight}) {
        SCOPED_TRACE("light " + std::to_string(light));
        CJpegImageCodec codec;
        Bytes data = fileBytes(jpegFixture("cmyk.jpg"));
        DecodeResult decoded;
        ASSERT_EQ(decode(codec, data, decoded, light), imaging::QI_Result_Ok) << lastError();
        ASSERT_EQ(decoded.header().biBitCount, 24);
        imaging_test::RgbImage const ours = imaging_test::toRgb(*decoded.image());
        // Three bytes per pixel on our side stand against four on PIL's. The pixel counts must
        // agree before the loop, which takes its bound from the CMYK data and uses it to index
        // both arrays.
        ASSERT_EQ(ours.rgb.size() / 3, cmyk.size() / 4);
        // Differences are counted and checked once, so a wrong conversion yields one failure with
        // a number and not one for every byte.
        int mismatches = 0;
        for (size_t pixel = 0; pixel < cmyk.size() / 4; ++pixel) {
            for (int channel = 0; channel < 3; ++channel) {
                uint8_t const ink = cmyk[4 * pixel + channel];
                // For an Adobe file an ink value of 200 is expected as 55. Without the Adobe
                // segment the value is expected unchanged.
                uint8_t const expected = inverted ? static_cast<uint8_t>(255 - ink) : ink;
                mismatches += ours.rgb[3 * pixel + channel] != expected;
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
}

// A caller may pass in an image of its own as the target. It is filled in place when width and
// depth match the file, and otherwise the call is refused with the image left as it was.
TEST(JpegDecode, DecodesIntoAHeldImageOnlyWhenItFits) {
    SKIP_WITHOUT_DJPEG();
    CJpegImageCodec codec;
    Bytes data = fileBytes(jpegFixture("baseline.jpg"));
    struct Case {
        int width;
        int bitCount;
        imaging::eQI_Results expected;
    };
    // The fixture is 101 x 67 at 24 bits. Each refused case differs from it in one property, the
    // width by a single pixel or the depth, so each check is exercised alone.
    Case const cases[] = {{101, 24, imaging::QI_Result_Ok},
                          {100, 24, imaging::QI_Result_BadParameter},
                          {101, 8, imaging::QI_Result_BadParameter}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x 67 at " + std::to_string(c.bitCount));
        DecodeResult held;
        uint32_t const size = imaging::CImageCodec::CalculateBitmapSize(c.width, 67, c.bitCount, 32);
        // The resolution of 5 serves as a mark: a successful decode replaces it with the file's
        // 39, and a refused one must leave it standing.
        TRawImageContainer* image = imaging::CImageCodec::AllocateRawImageContainer(
            c.bitCount, c.width, 67, static_cast<int>(size), 5, 5);
        // These two fields tell the codec that an image is already held, so they must be filled in
        // before the decode.
        held.container.result_type = 1;
        held.container.buffer = image;
        ASSERT_EQ(decode(codec, data, held, whiteLight), c.expected);
        // The pointer must be the same after success and after refusal: the codec neither replaces
        // the held image nor clears the field.
        EXPECT_EQ(held.image(), image);
        if (c.expected == imaging::QI_Result_Ok) {
            EXPECT_EQ(held.header().biXPelsPerMeter, 39);
            imaging_test::expectSamePixels(rawPixels(*image), djpegPixels(jpegFixture("baseline.jpg")));
        } else {
            EXPECT_EQ(held.header().biXPelsPerMeter, 5);
            // The pixel buffer starts out zeroed, so finding as many zeros as there are bytes
            // proves that the refused decode wrote no pixel.
            EXPECT_EQ(std::count(image->bits, image->bits + size, 0), static_cast<long>(size));
        }
    }
}

TEST(JpegDecode, RefusesBadData) {
    Bytes const baseline = fileBytes(jpegFixture("baseline.jpg"));
    struct Case {
        const char* name;
        Bytes data;
        imaging::eQI_Results expected;
        // A null pointer skips the comparison of the text; the result code and the empty buffer
        // are still checked.
        const char* message;  // the library's text, when pinned
    };
    // The three cases fail at different points: at a second frame header, at the first two bytes,
    // which the message quotes, and at the end of data before the tables are complete. All of them
    // must come back as the same result code.
    Case cases[] = {
        {"two frame headers", fileBytes(jpegFixture("two-frames.jpg")), imaging::QI_Result_InvalidData,
         "Invalid JPEG file structure: two SOF markers"},
        {"not a JPEG", Bytes(64, 0x5A), imaging::QI_Result_InvalidData,
         "Not a JPEG file: starts with 0x5a 0x5a"},
        {"cut inside the tables", Bytes(baseline.begin(), baseline.begin() + 100),
         imaging::QI_Result_InvalidData, nullptr},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        CJpegImageCodec codec;
        DecodeResult decoded;
        EXPECT_EQ(decode(codec, c.data, decoded, whiteLight), c.expected);
        EXPECT_TRUE(decoded.container.buffer == nullptr);
        if (c.message != nullptr) {
            EXPECT_EQ(lastError(), c.message);
        }
    }
    CJpegImageCodec codec;
    TResultContainer container{};
    Bytes data = baseline;
    // Missing arguments are told apart from bad content: a null data pointer or a null container
    // gives BadParameter, not InvalidData.
    EXPECT_EQ(codec.ReadBuffer(nullptr, 10, &container), imaging::QI_Result_BadParameter);
    EXPECT_EQ(codec.ReadBuffer(data.data(), static_cast<uint32_t>(data.size()), nullptr),
              imaging::QI_Result_BadParameter);
}

TEST(JpegDecode, RefusesAHugeDeclaredSizeBeforeAllocating) {
    // 60000 x 60000 pixels in the frame header of an otherwise small file.
    Bytes data = fileBytes(jpegFixture("baseline.jpg"));
    // The search starts behind the two-byte start marker and hops from segment to segment. A
    // segment's big-endian length counts its own two bytes but not the marker, hence the extra 2:
    // a segment at offset 2 with length 16 leads to offset 20. The loop has no end check, so the
    // file must hold a baseline frame header (0xC0) ahead of its scan data.
    size_t frame = 2;
    while (!(data[frame] == 0xFF && data[frame + 1] == 0xC0)) {
        frame += 2 + (data[frame + 2] << 8 | data[frame + 3]);
    }
    // Marker, length and sample precision take five bytes, so the height sits at offset 5 and the
    // width at offset 7, high byte first. 60000 is 0xEA60 and is written as 0xEA, 0x60.
    for (size_t at : {frame + 5, frame + 7}) {
        data[at] = 60000 >> 8;
        data[at + 1] = 60000 & 0xFF;
    }
    CJpegImageCodec codec;
    DecodeResult decoded;
    imaging_test::ProbedDecode const probed = imaging_test::decodeProbed(codec, data, decoded.container);
    EXPECT_EQ(probed.result, imaging::QI_Result_InvalidData);
    // As a 24-bit image the declared size would take 10.8 billion bytes, so a limit of 1 MiB shows
    // that the refusal came before any attempt to allocate the picture.
    EXPECT_LT(probed.largest, size_t{1} << 20);
    EXPECT_LT(probed.heap, imaging_test::kRefusalHeap);
    EXPECT_TRUE(decoded.container.buffer == nullptr);
}

// The frame header of a fixture with the given size written in.
Bytes withDeclaredSize(const std::string& fixture, uint16_t width, uint16_t height) {
    Bytes data = fileBytes(jpegFixture(fixture));
    size_t frame = 2;
    while (!(data[frame] == 0xFF &&
             (data[frame + 1] == 0xC0 || data[frame + 1] == 0xC2 || data[frame + 1] == 0xC9))) {
        frame += 2 + (data[frame + 2] << 8 | data[frame + 3]);
    }
    // The format stores the height before the width, the reverse of this function's parameters.
    // 1500 is 0x05DC and becomes 0x05, 0xDC.
    data[frame + 5] = static_cast<uint8_t>(height >> 8);
    data[frame + 6] = static_cast<uint8_t>(height);
    data[frame + 7] = static_cast<uint8_t>(width >> 8);
    data[frame + 8] = static_cast<uint8_t>(width);
    return data;
}

// A Huffman-coded file needs at least one bit per 8 x 8 block per component; one that is shorter
// cannot hold the picture its header declares and is refused before the image is allocated.
// Arithmetic-coded files and ordinary truncated files still decode, with grey where data is
// missing.
TEST(JpegDecode, RefusesHuffmanFilesTooShortForTheirBlocks) {
    Bytes const baseline = fileBytes(jpegFixture("baseline.jpg"));
    struct Case {
        const char* name;
        Bytes data;
        imaging::eQI_Results expected;
        // Checked for files that decode; the refused cases carry 0.
        int width;
    };
    // The cut file passes because its picture is small: 101 x 67 needs 13 x 9 luma blocks and
    // twice 7 x 5 chroma blocks, 187 in all, or 24 bytes, and 2500 are there. The arithmetic file
    // escapes the per-block bound, and its 2.25 million pixels stay below the 2^22 from which the
    // other bound applies.
    Case cases[] = {
        // 4 million blocks want 500 KB; the file has 1489 bytes.
        {"grey declaring 16000 x 16000", withDeclaredSize("grey.jpg", 16000, 16000),
         imaging::QI_Result_InvalidData, 0},
        // 53016 blocks (4:2:0) want 6627 bytes; the file has 4019.
        {"baseline declaring 1500 x 1500", withDeclaredSize("baseline.jpg", 1500, 1500),
         imaging::QI_Result_InvalidData, 0},
        {"progressive declaring 1500 x 1500", withDeclaredSize("progressive.jpg", 1500, 1500),
         imaging::QI_Result_InvalidData, 0},
        // 23563 blocks want 2946 bytes; the file has 4019, so it decodes with grey fill.
        {"baseline declaring 1000 x 1000", withDeclaredSize("baseline.jpg", 1000, 1000),
         imaging::QI_Result_Ok, 1000},
        {"arithmetic declaring 1500 x 1500", withDeclaredSize("arithmetic.jpg", 1500, 1500),
         imaging::QI_Result_Ok, 1500},
        {"baseline cut to 2500 bytes", Bytes(baseline.begin(), baseline.begin() + 2500),
         imaging::QI_Result_Ok, 101},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        CJpegImageCodec codec;
        DecodeResult decoded;
        imaging_test::ProbedDecode const probed =
            imaging_test::decodeProbed(codec, c.data, decoded.container);
        EXPECT_EQ(probed.result, c.expected);
        // Refused cases end here, so the file road further down runs for the decodable ones. The
        // grey case is repeated from a file after the loop.
        if (c.expected != imaging::QI_Result_Ok) {
            EXPECT_LT(probed.largest, size_t{1} << 20);
            EXPECT_LT(probed.heap, imaging_test::kRefusalHeap);
            EXPECT_TRUE(decoded.container.buffer == nullptr);
            continue;
        }
        ASSERT_TRUE(decoded.container.buffer != nullptr);
        EXPECT_EQ(decoded.header().biWidth, c.width);

        // The file road knows the length from the file and answers the same.
        paravon_test::TempDir folder;
        paravon_test::writeFile(folder.file("cut.jpg"), c.data);
        DecodeResult fromFile;
        // The same codec object has just decoded the buffer, so this also shows that it can be
        // used again for another picture.
        EXPECT_EQ(codec.ReadFile(wide(folder.file("cut.jpg")).c_str(), &fromFile.container),
                  imaging::QI_Result_Ok);
    }
    paravon_test::TempDir folder;
    // The index relies on the grey 16000 x 16000 case staying first in the table; the width
    // expected from the probe below depends on it too.
    paravon_test::writeFile(folder.file("huge.jpg"), cases[0].data);
    DecodeResult fromFile;
    EXPECT_EQ(CJpegImageCodec().ReadFile(wide(folder.file("huge.jpg")).c_str(), &fromFile.container),
              imaging::QI_Result_InvalidData);
    EXPECT_TRUE(fromFile.container.buffer == nullptr);
    // The probe reads the header only and still reports the declared size.
    imaging::QI_ImageInfo info{};
    Bytes huge = cases[0].data;
    // Probe and decoder differ on purpose-made sizes like this one: the length check belongs to
    // decoding, so a successful probe is no promise that the file decodes.
    ASSERT_EQ(CJpegImageCodec().GetBufferImageInfo(huge.data(), static_cast<uint32_t>(huge.size()), &info),
              imaging::QI_Result_Ok);
    EXPECT_EQ(info.width, 16000);
}

// Arithmetic coding can spend far less than a bit on a block, so the bytes-per-block bound of
// Huffman-coded files does not hold for it; such a file is held to the bound of the other
// compressed formats (a picture beyond 2^22 pixels brings a byte per 1024), and to the pixel limit.
TEST(JpegDecode, RefusesArithmeticFilesTooShortForTheirPicture) {
    using paravon_test::arithmeticJpegHeaderOnly;
    // The pixel counts explain the refusals: 14336 x 14336 at three bytes is 616 million bytes,
    // and 9000 x 9000 is 81 million pixels, which want about 79100 bytes. 2100 x 2100 is just
    // above 2^22 = 4194304 pixels, a square of side 2048, so the byte bound already holds for it.
    struct Case {
        const char* name;
        Bytes data;
    } const cases[] = {
        // The shape of a file of 170 bytes that the library once decoded to 616 MB.
        {"14336 x 14336, past the pixel limit", arithmeticJpegHeaderOnly(14336, 14336)},
        {"9000 x 9000 in a header", arithmeticJpegHeaderOnly(9000, 9000)},
        {"9000 x 9000 progressive in a header",
         arithmeticJpegHeaderOnly(9000, 9000, paravon_test::kArithmeticProgressive)},
        // 4.4 million pixels want 4.3 KB; the file has 1744 bytes.
        {"fixture declaring 2100 x 2100", withDeclaredSize("arithmetic.jpg", 2100, 2100)},
    };
    paravon_test::TempDir folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The table is const while the decode helpers take a modifiable buffer, so each case works
        // on a copy.
        Bytes data = c.data;
        // Keeps the cases meaningful: the smallest demand among them is about 4300 bytes, so a
        // file under 2000 bytes is too short for every one.
        ASSERT_LT(data.size(), 2000u);
        CJpegImageCodec codec;
        DecodeResult decoded;
        imaging_test::ProbedDecode const probed = imaging_test::decodeProbed(codec, data, decoded.container);
        EXPECT_EQ(probed.result, imaging::QI_Result_InvalidData);
        EXPECT_LT(probed.heap, imaging_test::kRefusalHeap);
        EXPECT_TRUE(decoded.container.buffer == nullptr);

        paravon_test::writeFile(folder.file("arithmetic.jpg"), data);
        // The probe is created after the file has been written, so that the measured peak belongs
        // to the read and not to the preparation.
        paravon_test::HeapProbe heap;
        DecodeResult fromFile;
        EXPECT_EQ(codec.ReadFile(wide(folder.file("arithmetic.jpg")).c_str(), &fromFile.container),
                  imaging::QI_Result_InvalidData);
        EXPECT_LT(heap.peak(), imaging_test::kRefusalHeap);
    }
    // The same header with the bytes a picture of its size brings decodes: 9000 x 9000 wants 79 KB.
    Bytes enough = arithmeticJpegHeaderOnly(9000, 9000);
    // The zeros go in before the last two bytes, so the file's ending stays at its end. 80000 of
    // them lift the file just over the 79102 bytes wanted.
    enough.insert(enough.end() - 2, 80000, 0);
    CJpegImageCodec codec;
    DecodeResult decoded;
    // 9000 / 1000 needs more than the library's 1/8, which gives 1125, so this picture also goes
    // through the final resize to 1000. The limit keeps the output small as well.
    codec.setMaxImageSide(1000);
    ASSERT_EQ(decode(codec, enough, decoded, whiteLight), imaging::QI_Result_Ok);
    EXPECT_EQ(decoded.header().biWidth, 1000);
}

TEST(JpegFiles, ReadAndProbeFilesLikeBuffers) {
    SKIP_WITHOUT_DJPEG();
    CJpegImageCodec codec;
    std::wstring const path = wide(jpegFixture("dpi300.jpg"));
    DecodeResult decoded;
    // No light is set here, and the result must still equal djpeg's plain colour output, so the
    // container's initial light counts as a colour one.
    ASSERT_EQ(codec.ReadFile(path.c_str(), &decoded.container), imaging::QI_Result_Ok);
    EXPECT_EQ(decoded.header().biXPelsPerMeter, 11811);
    imaging_test::expectSamePixels(rawPixels(*decoded.image()), djpegPixels(jpegFixture("dpi300.jpg")));

    std::wstring const broken = wide(jpegFixture("two-frames.jpg"));
    DecodeResult refused;
    // A file that opens but holds bad data must give InvalidData, as the buffer road does;
    // CannotOpen is kept for files that cannot be opened.
    EXPECT_EQ(codec.ReadFile(broken.c_str(), &refused.container), imaging::QI_Result_InvalidData);
    EXPECT_TRUE(refused.container.buffer == nullptr);
}

TEST(JpegFiles, UnopenableFilesAreReportedOnStandardError) {
    paravon_test::TempDir folder;
    std::string const missing = folder.file("missing.jpg");
    // The parent folders do not exist, so creating the file fails whatever name is used.
    std::string const unwritable = folder.file("no/such/folder/out.jpg");
    // The wide paths are named variables because the lambdas below capture them by reference and
    // call c_str() later; they must outlive the loop.
    std::wstring const missingWide = wide(missing);
    std::wstring const unwritableWide = wide(unwritable);
    CJpegImageCodec codec;
    TResultContainer container{};
    QI_ImageInfo info{};
    // A valid image, so that the write can fail at nothing but opening the file.
    imaging_test::LibraryImage image(24, 4, 4);

    struct Case {
        const char* name;
        std::function<imaging::eQI_Results()> call;
        std::string path;
    };
    Case const cases[] = {
        {"read", [&] { return codec.ReadFile(missingWide.c_str(), &container); }, missing},
        {"probe", [&] { return codec.GetFileImageInfo(missingWide.c_str(), &info); }, missing},
        {"write", [&] { return codec.WriteFile(unwritableWide.c_str(), 75, image.raw); }, unwritable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The capture has to start before the call, and GetCapturedStderr ends it. Each case needs
        // the pair in this order, since GoogleTest allows one capture of the stream at a time.
        testing::internal::CaptureStderr();
        imaging::eQI_Results const result = c.call();
        // The whole output is compared, so a second line or a differently converted path would
        // fail as well.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "can't open " + c.path + "\n");
        EXPECT_EQ(result, imaging::QI_Result_CannotOpen);
    }
    // A null path is a wrong argument and not a missing file, so the code is BadParameter even
    // though nothing could be opened.
    EXPECT_EQ(codec.ReadFile(nullptr, &container), imaging::QI_Result_BadParameter);
    EXPECT_EQ(codec.GetFileImageInfo(nullptr, &info), imaging::QI_Result_BadParameter);
    EXPECT_EQ(codec.WriteFile(nullptr, 75, image.raw), imaging::QI_Result_BadParameter);
}

TEST(JpegProbe, ReadsTheHeaderOnly) {
    SKIP_WITHOUT_BIG_JPEG();
    struct Case {
        const char* file;
        int32_t width;
        uint32_t height;
        uint32_t bitCount;
        uint32_t pelsPerMeter;
    };
    // The probe describes the file and not the image a decode would deliver: cmyk.jpg reports 32
    // bits where the decoder gives 24, and a density of 1:1 without a unit stays 1 where the
    // decoder reports 39. The big file is given at its full size.
    Case const cases[] = {
        // Unlike the decoder, the probe takes a missing unit literally.
        {"baseline.jpg", 101, 67, 24, 1},      {"exif.jpg", 101, 67, 24, 1},
        {"grey.jpg", 101, 67, 8, 1},  // An Adobe segment instead of a JFIF one: no unit, density 1:1.
        {"cmyk.jpg", 101, 67, 32, 1},          {"dpi300.jpg", 101, 67, 24, 11811},
        {"density-cm.jpg", 101, 67, 24, 4000}, {"big.jpg", 4000, 3000, 24, 2834},
    };
    CJpegImageCodec codec;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // One side is made a std::string so that the text is compared; two const char pointers
        // would compare addresses.
        std::string const file =
            c.file == std::string("big.jpg") ? imaging_test::bigJpeg() : jpegFixture(c.file);
        Bytes data = fileBytes(file);
        std::wstring const path = wide(file);
        QI_ImageInfo fromBuffer{};
        QI_ImageInfo fromFile{};
        ASSERT_EQ(codec.GetBufferImageInfo(data.data(), static_cast<uint32_t>(data.size()), &fromBuffer),
                  imaging::QI_Result_Ok);
        ASSERT_EQ(codec.GetFileImageInfo(path.c_str(), &fromFile), imaging::QI_Result_Ok);
        // Both roads are held to the same numbers, so a difference between reading from memory and
        // reading from a file shows up in one of the two rounds.
        for (const QI_ImageInfo& info : {fromBuffer, fromFile}) {
            EXPECT_EQ(info.width, c.width);
            EXPECT_EQ(info.height, c.height);
            EXPECT_EQ(info.bitCount, c.bitCount);
            EXPECT_EQ(info.xPelsPerMeter, c.pelsPerMeter);
            EXPECT_EQ(info.yPelsPerMeter, c.pelsPerMeter);
            EXPECT_EQ(info.format, imaging::QI_Format_Jpeg);
        }
    }
    Bytes junk(32, 0);
    QI_ImageInfo info{};
    // Thirty-two zero bytes have no start marker, so a probe with correct arguments fails on the
    // content. The next two calls keep the length and take away one pointer each.
    EXPECT_EQ(codec.GetBufferImageInfo(junk.data(), 32, &info), imaging::QI_Result_InvalidData);
    EXPECT_EQ(codec.GetBufferImageInfo(nullptr, 32, &info), imaging::QI_Result_BadParameter);
    EXPECT_EQ(codec.GetBufferImageInfo(junk.data(), 32, nullptr), imaging::QI_Result_BadParameter);
}

// Quick detection wants the start marker, an APP0 marker and at least one byte more: the same four
// bytes alone are not enough. Starts with APP1 (0xE1) or a quantisation table (0xDB) are legal
// JPEG but answer Unknown, so Unknown does not mean that the decoder would refuse the file.
TEST(JpegQuickDetect, RecognisesOnlyAJfifStart) {
    struct Case {
        Bytes data;
        imaging::eQI_ImageFormats expected;
    };
    Case cases[] = {
        {{0xFF, 0xD8, 0xFF, 0xE0, 0x00}, imaging::QI_Format_Jpeg},
        {{0xFF, 0xD8, 0xFF, 0xE0}, imaging::QI_Format_Unknown},
        {{0xFF, 0xD8, 0xFF, 0xE1, 0x00}, imaging::QI_Format_Unknown},
        {{0xFF, 0xD8, 0xFF, 0xDB, 0x00}, imaging::QI_Format_Unknown},
    };
    CJpegImageCodec codec;
    for (Case& c : cases) {
        EXPECT_EQ(codec.QuickDetectFormat(c.data.data(), static_cast<uint32_t>(c.data.size())), c.expected);
    }
    EXPECT_EQ(codec.QuickDetectFormat(nullptr, 5), imaging::QI_Format_Unknown);
}

// A 61 x 43 library image whose channels all differ, so a swapped channel order shows.
struct TestPicture : imaging_test::LibraryImage {
    // The ramps are chosen to stay within a byte: 60 * 4 = 240, 42 * 5 = 210 and 255 - 60 * 3 =
    // 75. No value wraps around, so the picture is smooth and loses little in compression. An
    // 8-bit image gets the horizontal ramp alone.
    TestPicture(int bitCount, int32_t pelsPerMeter) : LibraryImage(bitCount, 61, 43, pelsPerMeter) {
        uint32_t const stride = imaging::CImageCodec::CalculateRowStride(61, bitCount, 32);
        for (int y = 0; y < 43; ++y) {
            for (int x = 0; x < 61; ++x) {
                // Rows are stepped by the stride because they are padded to 32 bits: 61 pixels at
                // 24 bits fill 183 bytes but the next row starts after 184. The product x *
                // bitCount is formed before the division, giving 3 * x or x bytes.
                uint8_t* pixel = raw->bits + y * stride + x * bitCount / 8;
                pixel[0] = static_cast<uint8_t>(x * 4);
                if (bitCount == 24) {
                    pixel[1] = static_cast<uint8_t>(y * 5);
                    pixel[2] = static_cast<uint8_t>(255 - x * 3);
                }
            }
        }
    }
};

// Peak signal-to-noise ratio in decibels over all channel bytes. Both pictures must have the same
// size, as the loop is bounded by the first one. The added 1e-9 keeps equal pictures from dividing
// by zero; they come out at about 138.
double psnr(const imaging_test::RgbImage& a, const imaging_test::RgbImage& b) {
    double squares = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i) {
        double const d = static_cast<double>(a.rgb[i]) - b.rgb[i];
        squares += d * d;
    }
    return 10 * std::log10(255.0 * 255.0 / (squares / static_cast<double>(a.rgb.size()) + 1e-9));
}

TEST(JpegEncode, PilReadsWhatWeWrite) {
    if (!imaging_test::havePil()) {
        GTEST_SKIP() << "needs /usr/bin/python3 with PIL";
    }
    struct Case {
        int bitCount;
        int32_t pelsPerMeter;
        const char* mode;
        int dotsPerInch;
    };
    // The resolution is written in whole dots per inch with the fraction cut off: 11811 * 0.0254
    // is 299.9994 and becomes 299, and 2834 gives 71.98 and becomes 71. A 300 dpi file that is
    // decoded and written again therefore loses one dot per inch.
    Case const cases[] = {{24, 11811, "RGB", 299}, {8, 2834, "L", 71}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        paravon_test::TempDir folder;
        TestPicture const picture(c.bitCount, c.pelsPerMeter);
        imaging_test::EncodedBlock encoded;
        ASSERT_EQ(imaging::jpegImageCodec.WriteBuffer(&encoded.block, &encoded.length, 95, picture.raw),
                  imaging::QI_Result_Ok);
        paravon_test::writeFile(folder.file("ours.jpg"), encoded.bytes());

        paravon_test::CommandResult const pil = paravon_test::runTool(
            std::string(imaging_test::kPython) +
            " -c 'import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
            "print(im.format, im.mode, *im.size, *(round(d) for d in im.info[\"dpi\"]))' '" +
            folder.file("ours.jpg") + "'");
        ASSERT_TRUE(pil.ok);
        EXPECT_EQ(pil.output, std::string("JPEG ") + c.mode + " 61 43 " + std::to_string(c.dotsPerInch) +
                                  " " + std::to_string(c.dotsPerInch) + "\n");
        // JPEG is lossy, so likeness is measured instead of equality. 35 dB allow a mean squared
        // error of about 20, or some 4.5 steps per channel, which a swapped channel order would
        // far exceed. The bound goes with the quality of 95 used above.
        EXPECT_GT(psnr(imaging_test::pilRgb(folder.file("ours.jpg")), imaging_test::toRgb(*picture.raw)),
                  35.0);
    }
}

TEST(JpegEncode, FileAndBufferHoldTheSameBytes) {
    paravon_test::TempDir folder;
    TestPicture const picture(24, 3780);
    uint8_t* block = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(imaging::jpegImageCodec.WriteBuffer(&block, &length, 80, picture.raw), imaging::QI_Result_Ok);
    // The encoded block is registered with the resource holder and stays the caller's to release
    // through FreeMemory.
    EXPECT_TRUE(imaging::detail::resourceHolder().PointerAlreadyOwned(block));
    std::wstring const path = wide(folder.file("out.jpg"));
    ASSERT_EQ(imaging::jpegImageCodec.WriteFile(path.c_str(), 80, picture.raw), imaging::QI_Result_Ok);
    // The block is read here, before it is freed. Picture and quality are the same in both calls,
    // so the output must agree byte for byte.
    EXPECT_EQ(fileBytes(folder.file("out.jpg")), Bytes(block, block + length));
    imaging::FreeMemory(block);
    // After the release the pointer is used as a lookup key and is not dereferenced.
    EXPECT_FALSE(imaging::detail::resourceHolder().PointerAlreadyOwned(block));
}

TEST(JpegEncode, RefusesWhatItCannotEncode) {
    struct Case {
        const char* name;
        int bitCount;
        int width;
        imaging::eQI_Results expected;
    };
    // An unsupported depth gives Failed, while dimensions the format cannot hold give InvalidData.
    // The last case must stay last, because the message checked after the loop is the one it
    // leaves behind.
    Case const cases[] = {
        {"32 bits", 32, 8, imaging::QI_Result_Failed},
        {"16 bits", 16, 8, imaging::QI_Result_Failed},
        {"no width", 24, 0, imaging::QI_Result_InvalidData},
        {"wider than the format allows", 8, 70000, imaging::QI_Result_InvalidData},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        imaging_test::LibraryImage const image(c.bitCount, c.width, 2);
        uint8_t* block = nullptr;
        // Starting from 7 instead of 0 makes a write to the length visible: a failed call must
        // leave both output arguments untouched.
        uint32_t length = 7;
        EXPECT_EQ(imaging::jpegImageCodec.WriteBuffer(&block, &length, 75, image.raw), c.expected);
        EXPECT_EQ(block, nullptr);
        EXPECT_EQ(length, 7u);
    }
    EXPECT_EQ(lastError(), "Maximum supported image dimension is 65500 pixels");

    TRawImageContainer headerless{};
    uint8_t* block = nullptr;
    uint32_t length = 0;
    EXPECT_EQ(imaging::jpegImageCodec.WriteBuffer(nullptr, &length, 75, &headerless),
              imaging::QI_Result_BadParameter);
    EXPECT_EQ(imaging::jpegImageCodec.WriteBuffer(&block, nullptr, 75, &headerless),
              imaging::QI_Result_BadParameter);
    EXPECT_EQ(imaging::jpegImageCodec.WriteBuffer(&block, &length, 75, nullptr),
              imaging::QI_Result_BadParameter);
    // All pointers are given here, so the refusal comes from the zero-initialised container, which
    // has no header to describe a picture.
    EXPECT_EQ(imaging::jpegImageCodec.WriteBuffer(&block, &length, 75, &headerless),
              imaging::QI_Result_BadParameter);
}

TEST(JpegWarningHandler, TurnsWarningsIntoExceptions) {
    jpeg_decompress_struct decoder{};
    jpeg_error_mgr errors{};
    // The handler is called directly, without a running decoder. It still needs the error manager,
    // since jpeg_std_error supplies the message table from which the text for msg_code is
    // formatted.
    decoder.err = jpeg_std_error(&errors);
    errors.msg_code = JWRN_JPEG_EOF;
    // The cast relies on libjpeg's layout, in which a decompress struct begins with the fields of
    // jpeg_common_struct.
    auto* common = reinterpret_cast<jpeg_common_struct*>(&decoder);
    // The second argument is libjpeg's message level: -1 marks a warning about damaged data, and 0
    // and above are trace messages, which must pass without an exception.
    EXPECT_NO_THROW(CJpegImageCodec::wasm_warning_handler(common, 0));
    try {
        CJpegImageCodec::wasm_warning_handler(common, -1);
        // Reached when the handler returns normally; without this line a handler that no longer
        // throws would let the test pass.
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Premature end of JPEG file");
    }
}

}  // namespace
