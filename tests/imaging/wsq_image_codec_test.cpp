// The WSQ codec over our kit: a 500 dpi fingerprint-like image survives writing and reading as an
// 8-bit bottom-up image of 19685 pixels per metre, colour images encode their grey version and
// stay untouched, the file keeps the image's own width, quick detection needs more than four
// bytes, and refusals leave containers and output slots as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/strings/unicode_utils.h"
#include "imaging/thread_resources.h"
#include "imaging/wsq/wsq.h"
#include "imaging/wsq_image_codec.h"
#include "imaging_test_support.h"
#include "support/tools.h"
#include "wsq_image_support.h"

namespace {

using imaging::CWsqImageCodec;
using imaging_test::Bytes;
using imaging_test::DecodeResult;
using imaging_test::EncodedBlock;
using imaging_test::LibraryImage;

// A grey raw image holding a ridge picture (top row first in `pixels`).
void fillGrey(const LibraryImage& image, const Bytes& pixels) {
    const int w = image.header().biWidth;
    const int h = image.header().biHeight;
    const uint32_t stride = CWsqImageCodec::CalculateRowStride(w, 8, 32);
    // Rows are stored bottom-up, so picture row y goes to stored row h - 1 - y. The source rows
    // are packed, while the image's rows are a stride apart: with 32-bit alignment a width of 301
    // takes 304 bytes.
    for (int y = 0; y < h; ++y) {
        std::memcpy(image.raw->bits + static_cast<std::size_t>(h - 1 - y) * stride,
                    pixels.data() + std::size_t(y) * w, w);
    }
}

// The rows of an 8-bit raw image, top row first, without padding.
Bytes topDownGrey(const TRawImageContainer& image) {
    const int w = image.bmi->bmiHeader.biWidth;
    const int h = image.bmi->bmiHeader.biHeight;
    const uint32_t stride = CWsqImageCodec::CalculateRowStride(w, 8, 32);
    Bytes out;
    // Starting at the last stored row undoes the bottom-up order, and copying w rather than stride
    // bytes drops the padding, so the result lines up with a packed ridge image.
    for (int y = h - 1; y >= 0; --y) {
        out.insert(out.end(), image.bits + std::size_t(y) * stride, image.bits + std::size_t(y) * stride + w);
    }
    return out;
}

// Encodes at 0.75 bits per pixel straight through the C entry point, so that a test can choose the
// ppi itself, -1 included. Taking the pixels by value gives the call a writable buffer.
Bytes kitEncode(Bytes pixels, int w, int h, int ppi) {
    unsigned char* out = nullptr;
    int length = 0;
    EXPECT_EQ(wsq_encode_mem(&out, &length, 0.75f, pixels.data(), w, h, 8, ppi, nullptr), WSQ_OK);
    Bytes bytes(out, out + length);
    std::free(out);
    return bytes;
}

// 19685 pixels per metre is 500 dpi, since 500 / 0.0254 = 19685.04, and it must come back
// unchanged from both reading calls.
TEST(WsqImageCodec, FingerprintAt500DpiRoundTrips) {
    CWsqImageCodec codec;
    const int w = 500, h = 400;
    const Bytes ridges = wsq::testing::ridgeImage(w, h, 7);
    LibraryImage image(8, w, h, 19685);
    fillGrey(image, ridges);

    EncodedBlock encoded;
    ASSERT_EQ(codec.WriteBuffer(&encoded.block, &encoded.length, 42, image.raw), imaging::QI_Result_Ok);
    ASSERT_GT(encoded.length, 0u);
    // 0.75 bits per pixel make 500 * 400 * 0.75 / 8 = 18750 bytes. The coded size depends on the
    // picture, so 30 percent either way is accepted, 13125 to 24375 bytes.
    EXPECT_NEAR(encoded.length, w * h * 0.75 / 8, w * h * 0.75 / 8 * 0.3);
    EXPECT_EQ(codec.QuickDetectFormat(encoded.block, encoded.length), imaging::QI_Format_Wsq);

    imaging::QI_ImageInfo info{};
    ASSERT_EQ(codec.GetBufferImageInfo(encoded.block, encoded.length, &info), imaging::QI_Result_Ok);
    EXPECT_EQ(info.format, imaging::QI_Format_Wsq);
    EXPECT_EQ(info.width, w);
    EXPECT_EQ(info.height, static_cast<uint32_t>(h));
    EXPECT_EQ(info.bitCount, 8u);
    EXPECT_EQ(info.xPelsPerMeter, 19685u);
    EXPECT_EQ(info.yPelsPerMeter, 19685u);

    DecodeResult decoded;
    ASSERT_EQ(codec.ReadBuffer(encoded.block, encoded.length, &decoded.container), imaging::QI_Result_Ok);
    EXPECT_EQ(decoded.container.result_type, 1);
    EXPECT_EQ(decoded.container.buf_length, 16u);
    EXPECT_EQ(decoded.header().biBitCount, 8);
    EXPECT_EQ(decoded.header().biWidth, w);
    EXPECT_EQ(decoded.header().biHeight, h);
    EXPECT_EQ(decoded.header().biXPelsPerMeter, 19685);
    EXPECT_EQ(decoded.header().biYPelsPerMeter, 19685);
    // WSQ is lossy, so the pixels are compared by error and not for equality. 30 dB allows a mean
    // square error of 255 * 255 / 1000 = 65, about 8 grey levels per pixel.
    EXPECT_GE(wsq::testing::psnr(ridges, topDownGrey(*decoded.image())), 30.0);
}

TEST(WsqImageCodec, ColourImagesEncodeTheirGreyAndStayUntouched) {
    CWsqImageCodec codec;
    const int w = 260, h = 200;
    const Bytes ridges = wsq::testing::ridgeImage(w, h, 3);
    LibraryImage colour(24, w, h, 11811);
    const uint32_t stride = CWsqImageCodec::CalculateRowStride(w, 24, 32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The three channel bytes are set alike, so a grey whose weights add up to one gives
            // the ridge value back and can be measured against the ridges. A row of 260 pixels
            // takes 780 bytes, a multiple of four.
            uint8_t* p = colour.raw->bits + std::size_t(h - 1 - y) * stride + 3 * x;
            p[0] = p[1] = p[2] = ridges[std::size_t(y) * w + x];  // grey in colour clothes
        }
    }
    // Both copies are taken before encoding, because WriteBuffer gets a pointer to the caller's
    // image and a conversion in place would show up as changed header or pixel bytes.
    const Bytes headerBefore(reinterpret_cast<uint8_t*>(colour.raw->bmi),
                             reinterpret_cast<uint8_t*>(colour.raw->bmi) + sizeof(tagBITMAPINFOHEADER));
    const Bytes pixelsBefore(colour.raw->bits, colour.raw->bits + colour.header().biSizeImage);

    EncodedBlock encoded;
    ASSERT_EQ(codec.WriteBuffer(&encoded.block, &encoded.length, 80, colour.raw), imaging::QI_Result_Ok);
    EXPECT_EQ(Bytes(reinterpret_cast<uint8_t*>(colour.raw->bmi),
                    reinterpret_cast<uint8_t*>(colour.raw->bmi) + sizeof(tagBITMAPINFOHEADER)),
              headerBefore);
    EXPECT_EQ(Bytes(colour.raw->bits, colour.raw->bits + colour.header().biSizeImage), pixelsBefore);
    EXPECT_EQ(colour.header().biBitCount, 24);

    DecodeResult decoded;
    ASSERT_EQ(codec.ReadBuffer(encoded.block, encoded.length, &decoded.container), imaging::QI_Result_Ok);
    EXPECT_EQ(decoded.header().biBitCount, 8);
    // The density passes through whole dots per inch on its way to the file, so the expected value
    // is computed from 300 dpi again instead of comparing with the 11811 that went in.
    EXPECT_EQ(decoded.header().biXPelsPerMeter, CWsqImageCodec::GetPPM(300, imaging::QI_Density_Inch));
    EXPECT_GE(wsq::testing::psnr(ridges, topDownGrey(*decoded.image())), 30.0);
}

TEST(WsqImageCodec, FilesKeepTheImagesOwnWidth) {
    CWsqImageCodec codec;
    // These four widths cover the four remainders modulo 4, with 3, 2, 1 and 0 bytes of row
    // padding. Were the stride encoded as the width, the file would say 304 for each of them.
    for (int w : {301, 302, 303, 304}) {
        SCOPED_TRACE(w);
        LibraryImage image(8, w, 64, 19685);
        fillGrey(image, wsq::testing::ridgeImage(w, 64));
        EncodedBlock encoded;
        ASSERT_EQ(codec.WriteBuffer(&encoded.block, &encoded.length, 0, image.raw), imaging::QI_Result_Ok);
        imaging::QI_ImageInfo info{};
        ASSERT_EQ(codec.GetBufferImageInfo(encoded.block, encoded.length, &info), imaging::QI_Result_Ok);
        EXPECT_EQ(info.width, w);
    }
}

TEST(WsqImageCodec, QuickDetectionNeedsMoreThanFourBytes) {
    CWsqImageCodec codec;
    // The first two rows differ only by a trailing zero byte, so the length alone decides between
    // them. In the third the start marker FF A0 is right, but no FF follows to open the next
    // segment.
    struct Case {
        const char* name;
        Bytes bytes;
        imaging::eQI_ImageFormats format;
    } cases[] = {
        {"exactly four", {0xFF, 0xA0, 0xFF, 0xA8}, imaging::QI_Format_Unknown},
        {"five", {0xFF, 0xA0, 0xFF, 0xA8, 0x00}, imaging::QI_Format_Wsq},
        {"no marker after the start", {0xFF, 0xA0, 0x00, 0xA8, 0x00}, imaging::QI_Format_Unknown},
        {"JPEG", {0xFF, 0xD8, 0xFF, 0xE0, 0x00}, imaging::QI_Format_Unknown},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(codec.QuickDetectFormat(c.bytes.data(), static_cast<uint32_t>(c.bytes.size())), c.format);
    }
    EXPECT_EQ(codec.QuickDetectFormat(nullptr, 10), imaging::QI_Format_Unknown);
}

// A missing resolution (-1) gives densities of 0, not the 65535 dpi it would be taken as 16 bits.
TEST(WsqImageCodec, NoResolutionMeansNoDensity) {
    CWsqImageCodec codec;
    Bytes bytes = kitEncode(wsq::testing::ridgeImage(64, 48), 64, 48, -1);
    imaging::QI_ImageInfo info{};
    ASSERT_EQ(codec.GetBufferImageInfo(bytes.data(), static_cast<uint32_t>(bytes.size()), &info),
              imaging::QI_Result_Ok);
    EXPECT_EQ(info.xPelsPerMeter, 0u);
    EXPECT_EQ(info.yPelsPerMeter, 0u);
    DecodeResult decoded;
    ASSERT_EQ(codec.ReadBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()), &decoded.container),
              imaging::QI_Result_Ok);
    EXPECT_EQ(decoded.header().biXPelsPerMeter, 0);
    EXPECT_EQ(decoded.header().biYPelsPerMeter, 0);
}

TEST(WsqImageCodec, RefusalsLeaveContainersAndSlotsAsTheyWere) {
    CWsqImageCodec codec;
    Bytes good = kitEncode(wsq::testing::ridgeImage(40, 40), 40, 40, 500);
    Bytes cut(good.begin(), good.begin() + good.size() / 2);
    Bytes garbage = {0xFF, 0xA0, 0xFF, 0x00, 0x12, 0x34};

    TResultContainer container{};
    // 77 stands for an untouched container, as a successful read sets the type to 1. The refused
    // reads that get a container share this one, so the check after them covers them together.
    container.result_type = 77;
    EXPECT_EQ(codec.ReadBuffer(nullptr, 10, &container), imaging::QI_Result_Failed);
    EXPECT_EQ(codec.ReadBuffer(good.data(), 0, &container), imaging::QI_Result_Failed);
    EXPECT_EQ(codec.ReadBuffer(good.data(), static_cast<uint32_t>(good.size()), nullptr),
              imaging::QI_Result_Failed);
    EXPECT_EQ(codec.ReadBuffer(cut.data(), static_cast<uint32_t>(cut.size()), &container),
              imaging::QI_Result_InvalidData);
    EXPECT_EQ(codec.ReadBuffer(garbage.data(), static_cast<uint32_t>(garbage.size()), &container),
              imaging::QI_Result_InvalidData);
    // EXPECT_EQ takes its arguments by reference, and a field of a packed record may lie at an
    // address that does not suit its type.
    const int32_t resultType = container.result_type;
    const void* buffer = container.buffer;  // the record is packed: copy before comparing
    EXPECT_EQ(resultType, 77);
    EXPECT_EQ(buffer, nullptr);

    imaging::QI_ImageInfo info{};
    EXPECT_EQ(codec.GetBufferImageInfo(nullptr, 5, &info), imaging::QI_Result_Failed);
    EXPECT_EQ(codec.GetBufferImageInfo(good.data(), 0, &info), imaging::QI_Result_Failed);
    EXPECT_EQ(codec.GetBufferImageInfo(garbage.data(), static_cast<uint32_t>(garbage.size()), &info),
              imaging::QI_Result_InvalidData);

    // The slot starts with a recognisable non-null address and the length with 99, so that a
    // refused write which clears or replaces either shows up. The address is only compared, not
    // read through.
    uint8_t* out = reinterpret_cast<uint8_t*>(&info);
    uint32_t length = 99;
    EXPECT_EQ(codec.WriteBuffer(&out, &length, 0, nullptr), imaging::QI_Result_BadParameter);
    TRawImageContainer noPixels{};
    LibraryImage image(8, 10, 10);
    // The header is borrowed from the library image, which must outlive this container; bits stays
    // null, so there is a header and no pixels.
    noPixels.bmi = image.raw->bmi;
    EXPECT_EQ(codec.WriteBuffer(&out, &length, 0, &noPixels), imaging::QI_Result_BadParameter);
    EXPECT_EQ(codec.WriteBuffer(nullptr, &length, 0, image.raw), imaging::QI_Result_BadParameter);
    EXPECT_EQ(out, reinterpret_cast<uint8_t*>(&info));
    EXPECT_EQ(length, 99u);
}

// The kit's file with its frame made `width` x `height` and every subband left uncoded: its
// markers up to the frame header without the Huffman tables, the quantisation table with no bin
// widths, and the end marker right after the frame. Such a file decodes to a flat picture of any
// size from a few hundred bytes.
Bytes flatFrame(const Bytes& file, uint16_t width, uint16_t height) {
    constexpr uint8_t quantisation = 0xA5;
    constexpr uint8_t frame = 0xA2;
    constexpr uint8_t huffman = 0xA6;
    constexpr uint8_t block = 0xA3;
    Bytes out = {0xFF, 0xA0};
    std::size_t at = 2;
    // At each turn `at` stands on the FF of a segment, and four bytes are needed for marker and
    // length. The walk ends at the first block, whose coded data has no length to step over. The
    // input must be well formed, as its lengths are taken as they are.
    while (at + 4 <= file.size() && file[at + 1] != block) {
        uint8_t const marker = file[at + 1];
        // The length is big-endian and counts its own two bytes but not the marker, so a segment
        // spans 2 + length bytes. The quantisation table has 01 85, which is 389, and so takes 391
        // bytes.
        std::size_t const length = std::size_t{file[at + 2]} << 8 | file[at + 3];
        Bytes segment(file.begin() + static_cast<std::ptrdiff_t>(at),
                      file.begin() + static_cast<std::ptrdiff_t>(at + 2 + length));
        if (marker == quantisation) {
            // The bin centre, then a bin width and a zero-bin width of 3 bytes each per subband.
            for (std::size_t subband = 0; subband < 64; ++subband) {
                // 4 skips marker and length, 3 the bin centre, and 6 is the step from subband to
                // subband. For subband 63 this clears bytes 385 to 387 of the 391; a zero bin
                // width is what marks a subband as uncoded.
                std::fill_n(segment.begin() + 4 + 3 + 6 * static_cast<std::ptrdiff_t>(subband), 3, 0);
            }
        }
        if (marker == frame) {
            segment[6] = static_cast<uint8_t>(height >> 8);
            segment[7] = static_cast<uint8_t>(height);
            segment[8] = static_cast<uint8_t>(width >> 8);
            segment[9] = static_cast<uint8_t>(width);
        }
        if (marker != huffman) {
            out.insert(out.end(), segment.begin(), segment.end());
        }
        at += 2 + length;
    }
    out.insert(out.end(), {0xFF, 0xA1});
    return out;
}

// The kit takes frames of up to 2^27 pixels and a frame of uncoded subbands costs nothing to
// describe: such a file of 600 bytes once held 860 MB for 10 s. The frame is refused before the
// kit decodes it when it passes the pixel limit or what its bytes can describe; a flat frame its
// bytes can describe still decodes, flat.
TEST(WsqImageCodec, FramesLargerThanTheirBytesAreRefusedBeforeDecoding) {
    CWsqImageCodec codec;
    Bytes const print = kitEncode(wsq::testing::ridgeImage(32, 32), 32, 32, 500);
    // The refused frames lie below the kit's own limit of 2^27 = 134217728 pixels: 10000 * 10000
    // is 100000000 and 65535 * 2000 is 131070000. So the refusal must come from a tighter check.
    // 2048 * 2048 is 4194304 pixels and passes.
    struct Case {
        const char* name;
        Bytes data;
        imaging::eQI_Results expected;
        int width;
    } const cases[] = {
        {"10000 x 10000 flat", flatFrame(print, 10000, 10000), imaging::QI_Result_InvalidData, 0},
        {"65535 x 2000 flat", flatFrame(print, 65535, 2000), imaging::QI_Result_InvalidData, 0},
        {"2048 x 2048 flat", flatFrame(print, 2048, 2048), imaging::QI_Result_Ok, 2048},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes data = c.data;
        ASSERT_LT(data.size(), 1000u);
        DecodeResult decoded;
        imaging_test::ProbedDecode const probed = imaging_test::decodeProbed(codec, data, decoded.container);
        EXPECT_EQ(probed.result, c.expected);
        if (c.expected != imaging::QI_Result_Ok) {
            // A small heap figure shows that no pixel buffer was set up before the refusal; the
            // result code alone could not tell this from a late failure.
            EXPECT_LT(probed.heap, imaging_test::kRefusalHeap);
            EXPECT_EQ(decoded.image(), nullptr);
            continue;
        }
        ASSERT_NE(decoded.image(), nullptr);
        EXPECT_EQ(decoded.header().biWidth, c.width);
        // Uncoded subbands reconstruct the frame's mean everywhere.
        const uint8_t* bits = decoded.image()->bits;
        // Compares the first stored pixel with one in the middle. The frame is square and its
        // width needs no padding, so 2048 * 2048 / 2 + 7 is stored row 1024, column 7.
        EXPECT_EQ(bits[0], bits[static_cast<std::size_t>(c.width) * c.width / 2 + 7]);
    }
}

TEST(WsqImageCodec, FilesThroughTheBaseOperationsAndTheInformationCall) {
    CWsqImageCodec codec;
    paravon_test::TempDir dir;
    const std::wstring path = common::UnicodeUtils::Utf8ToWStr(dir.file("print.wsq"));
    LibraryImage image(8, 200, 150, 19685);
    fillGrey(image, wsq::testing::ridgeImage(200, 150));
    ASSERT_EQ(codec.WriteFile(path.c_str(), 0, image.raw), imaging::QI_Result_Ok);

    imaging::QI_ImageInfo info{};
    ASSERT_EQ(codec.GetFileImageInfo(path.c_str(), &info), imaging::QI_Result_Ok);
    EXPECT_EQ(info.width, 200);
    EXPECT_EQ(info.height, 150u);
    EXPECT_EQ(info.xPelsPerMeter, 19685u);
    DecodeResult decoded;
    ASSERT_EQ(codec.ReadFile(path.c_str(), &decoded.container), imaging::QI_Result_Ok);
    EXPECT_EQ(decoded.header().biWidth, 200);

    EXPECT_EQ(codec.GetFileImageInfo(nullptr, &info), imaging::QI_Result_BadParameter);
    EXPECT_EQ(codec.GetFileImageInfo(path.c_str(), nullptr), imaging::QI_Result_BadParameter);
    // This name is only built, not created, so opening fails. The empty file below does open and
    // then gives Failed, the same answer a zero-length buffer gets.
    const std::wstring missing = common::UnicodeUtils::Utf8ToWStr(dir.file("missing.wsq"));
    EXPECT_EQ(codec.GetFileImageInfo(missing.c_str(), &info), imaging::QI_Result_CannotOpen);
    const std::string emptyPath = dir.file("empty.wsq");
    paravon_test::writeFile(emptyPath, std::string());
    const std::wstring empty = common::UnicodeUtils::Utf8ToWStr(emptyPath);
    EXPECT_EQ(codec.GetFileImageInfo(empty.c_str(), &info), imaging::QI_Result_Failed);
}

TEST(WsqImageCodec, LargeImagesShrinkToTheMaximumSide) {
    CWsqImageCodec codec;
    codec.setMaxImageSide(100);
    Bytes bytes = kitEncode(wsq::testing::ridgeImage(300, 200), 300, 200, 500);
    DecodeResult decoded;
    ASSERT_EQ(codec.ReadBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()), &decoded.container),
              imaging::QI_Result_Ok);
    // The longer side, 300, comes down to 100, which would make the other about 67. Only the
    // longer one is checked, so the rounding of the shorter stays open.
    EXPECT_EQ(std::max(decoded.header().biWidth, decoded.header().biHeight), 100);
}

}  // namespace
