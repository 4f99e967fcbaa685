// The GIF codec: an ImageMagick animation and files laid out byte by byte (local maps only,
// interlacing, a first frame smaller than the screen or reaching past it, indices beyond the
// map) decode to their first frame as PIL or the decoder's rules give it, with no read outside
// the data (the binary runs under AddressSanitizer); hostile screens are refused; the fixed
// palette's arithmetic and the encoder's output, read back by gifsicle and PIL.
#include "imaging/gif_image_codec.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "imaging/codec_objects.h"
#include "imaging/image_format.h"
#include "imaging/jpeg_test_support.h"

namespace {

using imaging::CGifImageCodec;
using imaging::QI_ImageInfo;
using imaging_test::append16;
using imaging_test::Bytes;
using imaging_test::DecodeResult;
using imaging_test::EncodedBlock;
using imaging_test::fileBytes;
using imaging_test::length;
using imaging_test::LibraryImage;
using imaging_test::wide;
using paravon_test::TempDir;

// A GIF89a header with a two-colour global map (black, white), screen of the given size.
Bytes gifHeader(uint16_t width, uint16_t height) {
    // The signature, two 16-bit sides and three more bytes form the 13-byte start of a GIF; the
    // map adds 6, so 19 bytes in all.
    Bytes data = {'G', 'I', 'F', '8', '9', 'a'};
    append16(data, width);
    append16(data, height);
    // 0x80 says that a global map follows and, with its low bits 0, that it has two entries. The
    // next two bytes are the background index and the aspect ratio, then come black as index 0 and
    // white as index 1.
    data.insert(data.end(), {0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF});
    return data;
}

// An image descriptor of the given rectangle without a local map, followed by a two-bit LZW
// stream of one clear code, one literal 1 and the end code.
void appendFrame(Bytes& data, uint16_t width, uint16_t height) {
    // 0x2C opens an image descriptor, whose first two values place the frame at the left and top
    // edge of the screen.
    data.push_back(0x2C);
    append16(data, 0);
    append16(data, 0);
    append16(data, width);
    append16(data, height);
    // No flag is set, so there is no local map and no interlacing. The stream that follows carries
    // one pixel whatever rectangle was declared, which lets a test claim a huge frame with 15
    // bytes.
    data.push_back(0);
    // Codes of 3 bits: clear (4), 1, end (5), packed from the low bit: 0b101'001'100.
    data.insert(data.end(), {2, 2, 0x4C, 0x01, 0});
}

TEST(GifDecode, FirstFramesMatchPilOrTheDecoderRules) {
    if (!imaging_test::havePil() || !paravon_test::haveTool("convert")) {
        GTEST_SKIP() << "needs /usr/bin/python3 with PIL and ImageMagick's convert";
    }
    TempDir folder;
    // The script writes the files into the folder and prints one line for each: name, width,
    // height and the expected pixels in hex. The macro is a string literal, joined to its
    // neighbours at compile time.
    paravon_test::CommandResult const made = paravon_test::runTool(
        std::string(imaging_test::kPython) + " " PARAVON_SOURCE_DIR "/tests/imaging/make_gif_fixtures.py '" +
        folder.path() + "'");
    ASSERT_TRUE(made.ok) << made.output;

    std::istringstream lines(made.output);
    std::string name;
    imaging_test::RgbImage expected;
    std::string hex;
    int files = 0;
    // One codec object decodes all the files in turn, so state left over from one file would spoil
    // the next.
    CGifImageCodec codec;
    // The loop stops at the first line that does not parse, which is why the files are counted and
    // checked after it.
    while (lines >> name >> expected.width >> expected.height >> hex) {
        SCOPED_TRACE(name);
        ++files;
        expected.rgb = paravon_test::fromHex(hex);
        Bytes data = fileBytes(folder.file(name));
        EXPECT_EQ(imaging::GuessImageFormat(data.data(), static_cast<int>(data.size())),
                  imaging::QI_Format_Gif);
        QI_ImageInfo info{};
        ASSERT_EQ(codec.GetBufferImageInfo(data.data(), length(data), &info), imaging::QI_Result_Ok);
        EXPECT_EQ(info.width, expected.width);
        EXPECT_EQ(info.height, static_cast<uint32_t>(expected.height));
        // The info call reports the 8 bits of the stored indices, while the decoded picture below
        // has 24 bits because its colours are already looked up.
        EXPECT_EQ(info.bitCount, 8u);
        EXPECT_EQ(info.xPelsPerMeter, 2834u);
        EXPECT_EQ(info.yPelsPerMeter, 2834u);
        EXPECT_EQ(info.format, imaging::QI_Format_Gif);

        DecodeResult decoded;
        ASSERT_EQ(codec.ReadBuffer(data.data(), length(data), &decoded.container), imaging::QI_Result_Ok);
        EXPECT_EQ(decoded.container.result_type, 1);
        EXPECT_EQ(decoded.container.buf_length, 16u);
        EXPECT_EQ(decoded.header().biBitCount, 24);
        EXPECT_EQ(decoded.header().biXPelsPerMeter, 2834);
        EXPECT_EQ(decoded.header().biYPelsPerMeter, 2834);
        imaging_test::RgbImage const ours = imaging_test::toRgb(*decoded.image());
        // A fatal failure inside a helper only leaves the helper. The macro ends the test too, so
        // that the file checks below are not run on a wrong picture.
        ASSERT_NO_FATAL_FAILURE(imaging_test::expectSameRgb(ours, expected));

        DecodeResult fromFile;
        ASSERT_EQ(codec.ReadFile(wide(folder.file(name)).c_str(), &fromFile.container),
                  imaging::QI_Result_Ok);
        // Reading by path has to give the same pixels as reading from memory.
        EXPECT_EQ(imaging_test::toRgb(*fromFile.image()).rgb, ours.rgb);
        QI_ImageInfo fileInfo{};
        ASSERT_EQ(codec.GetFileImageInfo(wide(folder.file(name)).c_str(), &fileInfo), imaging::QI_Result_Ok);
        EXPECT_EQ(fileInfo.width, info.width);
    }
    // Without this count, a script that printed nothing would let the test pass with no file
    // examined.
    EXPECT_EQ(files, 7);
}

TEST(GifDecode, HostileAndBrokenFiles) {
    Bytes hugeScreen = gifHeader(65535, 65535);
    appendFrame(hugeScreen, 1, 1);
    // 0x3B is the trailer that ends a GIF.
    hugeScreen.push_back(0x3B);
    Bytes hugeFrame = gifHeader(4, 4);
    appendFrame(hugeFrame, 65535, 65535);
    hugeFrame.push_back(0x3B);
    // The trailer follows the colour map at once, so the screen is complete but there is no frame
    // to decode. The table expects QI_Result_OutOfMemory for this, unlike the other broken
    // pictures.
    Bytes noImage = gifHeader(4, 4);
    noImage.push_back(0x3B);
    // A width of 0 leaves no pixels, even though the height and the frame are valid.
    Bytes emptyScreen = gifHeader(0, 3);
    appendFrame(emptyScreen, 1, 1);
    emptyScreen.push_back(0x3B);
    Bytes truncated = gifHeader(4, 4);
    appendFrame(truncated, 4, 4);
    // Cuts the two code bytes and the closing 0. The sub-block still announces 2 bytes, and the
    // data ends before the first of them.
    truncated.resize(truncated.size() - 3);
    // Signature and sides are there, but the last 3 bytes of the 13-byte start are missing.
    Bytes shortFile = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0};
    struct Case {
        const char* name;
        Bytes data;
        imaging::eQI_Results expected;
    };
    Case cases[] = {
        {"screen of 65535 x 65535", hugeScreen, imaging::QI_Result_InvalidData},
        {"frame of 65535 x 65535", hugeFrame, imaging::QI_Result_InvalidData},
        {"screen of width 0", emptyScreen, imaging::QI_Result_InvalidData},
        {"no image", noImage, imaging::QI_Result_OutOfMemory},
        {"truncated raster", truncated, imaging::QI_Result_InvalidData},
        {"10-byte file", shortFile, imaging::QI_Result_CannotOpen},
        {"not a GIF", Bytes(40, 0x47), imaging::QI_Result_CannotOpen},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        DecodeResult decoded;
        // The probe reports the result together with memory figures, so the test sees whether a
        // refusal comes before or after a large allocation.
        imaging_test::ProbedDecode const probed =
            imaging_test::decodeProbed(imaging::gifImageCodec, c.data, decoded.container);
        EXPECT_EQ(probed.result, c.expected);
        // At one byte per pixel a screen of 65535 x 65535 would need 4,294,836,225 bytes. Staying
        // below 2^20 shows that the declared size was rejected before memory was requested for it.
        EXPECT_LT(probed.largest, 1u << 20);
        EXPECT_LT(probed.heap, imaging_test::kRefusalHeap);
        // After a refusal the container must hold no picture, not even a partly filled one.
        EXPECT_EQ(decoded.image(), nullptr);
    }
    // The 10-byte file passes the quick test but not the opening.
    EXPECT_EQ(imaging::gifImageCodec.QuickDetectFormat(shortFile.data(), length(shortFile)),
              imaging::QI_Format_Gif);
    QI_ImageInfo info{};
    EXPECT_EQ(imaging::gifImageCodec.GetBufferImageInfo(shortFile.data(), length(shortFile), &info),
              imaging::QI_Result_CannotOpen);
    // A small frame on a good screen decodes: its one pixel is white, the rest black.
    Bytes good = gifHeader(3, 2);
    appendFrame(good, 1, 1);
    good.push_back(0x3B);
    DecodeResult decoded;
    ASSERT_EQ(imaging::gifImageCodec.ReadBuffer(good.data(), length(good), &decoded.container),
              imaging::QI_Result_Ok);
    // Six pixels of three bytes, top row first. The frame sets the top left pixel to index 1,
    // white; the other five are outside the frame and get index 0, black.
    EXPECT_EQ(imaging_test::toRgb(*decoded.image()).rgb,
              (Bytes{255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// A screen of 4096 x 4096 pixels (or a first frame that large) declared by a file of a few dozen
// bytes takes seconds to fill: above 2^22 pixels a picture must bring a byte per 1024 pixels. A
// screen of 2048 x 2048 with a one-pixel frame still decodes.
TEST(GifDecode, ScreensAndFramesBeyondWhatTheBytesCanCarryAreRefused) {
    // 4096 x 4096 is 2^24 pixels, which would call for 16,384 bytes at one per 1024. The file has
    // 35: 19 for the header, 15 for the frame and 1 for the trailer.
    Bytes bigScreen = gifHeader(4096, 4096);
    appendFrame(bigScreen, 1, 1);
    bigScreen.push_back(0x3B);
    // Here the screen is tiny and the frame is large, so a check of the screen alone would let it
    // through.
    Bytes bigFrame = gifHeader(4, 4);
    appendFrame(bigFrame, 4096, 4096);
    bigFrame.push_back(0x3B);
    // 2048 x 2048 is exactly 2^22, the largest count that is free of the byte rule. A comparison
    // that refused the limit itself would fail this case.
    Bytes allowed = gifHeader(2048, 2048);
    appendFrame(allowed, 1, 1);
    allowed.push_back(0x3B);
    struct Case {
        const char* name;
        Bytes data;
        imaging::eQI_Results expected;
    };
    Case cases[] = {
        {"screen of 4096 x 4096", bigScreen, imaging::QI_Result_InvalidData},
        {"frame of 4096 x 4096", bigFrame, imaging::QI_Result_InvalidData},
        {"screen of 2048 x 2048", allowed, imaging::QI_Result_Ok},
    };
    TempDir folder;
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Keeps the cases meaningful: a longer file might bring enough bytes to be accepted.
        ASSERT_LT(c.data.size(), 100u);
        DecodeResult decoded;
        EXPECT_EQ(imaging::gifImageCodec.ReadBuffer(c.data.data(), length(c.data), &decoded.container),
                  c.expected);
        // A picture must be present when decoding succeeds and absent when it is refused.
        EXPECT_EQ(decoded.image() != nullptr, c.expected == imaging::QI_Result_Ok);
        // The name is reused, so each case overwrites the file of the one before.
        std::string const path = folder.file("picture.gif");
        paravon_test::writeFile(path, c.data);
        DecodeResult fromFile;
        EXPECT_EQ(imaging::gifImageCodec.ReadFile(wide(path).c_str(), &fromFile.container), c.expected);
    }
}

TEST(GifDecode, ArgumentsAndMaximumSide) {
    Bytes good = gifHeader(30, 20);
    appendFrame(good, 1, 1);
    good.push_back(0x3B);
    // The same container and info go through all the refused calls, and the check after them shows
    // that no call left a buffer in the container.
    TResultContainer container{};
    QI_ImageInfo info{};
    CGifImageCodec& codec = imaging::gifImageCodec;
    // The length is plausible, so it is the null pointer that causes the refusal; the next call
    // has good data and length 0.
    EXPECT_EQ(codec.ReadBuffer(nullptr, 10, &container), imaging::QI_Result_BadParameter);
    EXPECT_EQ(codec.ReadBuffer(good.data(), 0, &container), imaging::QI_Result_BadParameter);
    EXPECT_EQ(codec.ReadBuffer(good.data(), length(good), nullptr), imaging::QI_Result_BadParameter);
    EXPECT_EQ(codec.ReadFile(nullptr, &container), imaging::QI_Result_BadParameter);
    // A path that leads to no file gives QI_Result_CannotOpen, while a null path is a bad
    // parameter. Callers can tell the two apart.
    EXPECT_EQ(codec.ReadFile(L"/nonexistent/x.gif", &container), imaging::QI_Result_CannotOpen);
    EXPECT_EQ(codec.GetBufferImageInfo(nullptr, 10, &info), imaging::QI_Result_BadParameter);
    EXPECT_EQ(codec.GetBufferImageInfo(good.data(), 0, &info), imaging::QI_Result_BadParameter);
    EXPECT_EQ(codec.GetBufferImageInfo(good.data(), length(good), nullptr), imaging::QI_Result_BadParameter);
    EXPECT_EQ(codec.GetFileImageInfo(nullptr, &info), imaging::QI_Result_BadParameter);
    EXPECT_EQ(codec.GetFileImageInfo(L"/nonexistent/x.gif", &info), imaging::QI_Result_CannotOpen);
    EXPECT_EQ(codec.readEntireGifToContainer(nullptr, &container), imaging::QI_Result_BadParameter);
    EXPECT_EQ(codec.ImageHeaderToInfo(nullptr, &info), imaging::QI_Result_BadParameter);
    EXPECT_EQ(codec.tRawImageContFromGif(nullptr), nullptr);
    EXPECT_EQ(static_cast<void*>(container.buffer), nullptr);

    // A codec of its own, because the limit stays set on the object and gifImageCodec is shared
    // with the other tests.
    CGifImageCodec shrinking;
    // The longer side, 30, is brought down to 6, a fifth, and the height follows in proportion
    // from 20 to 4.
    shrinking.setMaxImageSide(6);
    DecodeResult decoded;
    ASSERT_EQ(shrinking.ReadBuffer(good.data(), length(good), &decoded.container), imaging::QI_Result_Ok);
    EXPECT_EQ(decoded.header().biWidth, 6);
    EXPECT_EQ(decoded.header().biHeight, 4);
}

TEST(GifDetect, QuickTestNeedsMoreThanTheSignature) {
    struct Case {
        const char* text;
        imaging::eQI_ImageFormats expected;
    };
    // The quick test wants at least one byte after the six of the signature, hence the added dot.
    // It accepts the versions 87a and 89a and tells upper from lower case.
    Case const cases[] = {
        {"GIF87a.", imaging::QI_Format_Gif},     {"GIF89a.", imaging::QI_Format_Gif},
        {"GIF89a", imaging::QI_Format_Unknown},  {"GIF88a.", imaging::QI_Format_Unknown},
        {"gif89a.", imaging::QI_Format_Unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The terminating zero is left out, so "GIF89a" really is 6 bytes. With the zero it would
        // be 7 and no longer test the limit.
        Bytes data(c.text, c.text + std::string(c.text).size());
        EXPECT_EQ(imaging::gifImageCodec.QuickDetectFormat(data.data(), length(data)), c.expected);
    }
    EXPECT_EQ(imaging::gifImageCodec.QuickDetectFormat(nullptr, 10), imaging::QI_Format_Unknown);
}

TEST(GifPalette, FixedPaletteArithmetic) {
    struct ColourCase {
        uint8_t value;
        uint8_t levels;
        uint8_t expected;
    };
    // The value is cut into equal steps. In the lower half a step gives its low end and in the
    // upper half its high end, so that 0 and 255 are both reached. With 8 levels a step is 32
    // wide: 100 is in step 3 and gives 96, 130 is in step 4 and gives 5 * 32 - 1 = 159. With 4
    // levels, 127 gives 64 and 128 gives 191.
    ColourCase const colours[] = {
        {130, 8, 159}, {100, 8, 96}, {200, 4, 255}, {0, 8, 0}, {255, 8, 255}, {127, 4, 64}, {128, 4, 191},
    };
    for (const ColourCase& c : colours) {
        EXPECT_EQ(CGifImageCodec::calcColor(c.value, c.levels), c.expected)
            << int{c.value} << "/" << int{c.levels};
    }
    struct IndexCase {
        uint8_t red, green, blue, expected;
    };
    // Red and green have 8 levels and blue has 4, packed as red * 32 + green * 4 + blue. Grey 128
    // is level 4, 4 and 2, so 128 + 16 + 2 = 146.
    IndexCase const indices[] = {
        {255, 0, 0, 224},     {255, 255, 255, 255}, {0, 0, 0, 0},
        {128, 128, 128, 146}, {0, 255, 0, 28},      {0, 0, 255, 3},
    };
    for (const IndexCase& c : indices) {
        EXPECT_EQ(CGifImageCodec::calcIndexFromColor(c.red, c.green, c.blue), c.expected);
    }
    // 256 colours of three bytes, in the order red, green, blue.
    std::array<uint8_t, 768> const palette = CGifImageCodec::createPalette256();
    uint8_t const redGreen[8] = {0, 32, 64, 96, 159, 191, 223, 255};
    uint8_t const blue[4] = {0, 64, 191, 255};
    for (int r = 0; r < 8; ++r) {
        for (int g = 0; g < 8; ++g) {
            for (int b = 0; b < 4; ++b) {
                // The same packing as calcIndexFromColor. Table and index must keep the same
                // order, or encoded pictures would get wrong colours. The three loops visit all 8
                // * 8 * 4 = 256 entries.
                int const index = r * 32 + g * 4 + b;
                ASSERT_EQ(palette[3 * index], redGreen[r]) << index;
                ASSERT_EQ(palette[3 * index + 1], redGreen[g]) << index;
                ASSERT_EQ(palette[3 * index + 2], blue[b]) << index;
            }
        }
    }
}

TEST(GifEncode, SingleImageWithTheFixedPaletteReadBackByGifsicleAndPil) {
    if (!imaging_test::havePil() || !paravon_test::haveTool("gifsicle")) {
        GTEST_SKIP() << "needs /usr/bin/python3 with PIL and gifsicle";
    }
    struct Case {
        const char* name;
        uint32_t bitCount;
    };
    Case const cases[] = {{"24-bit", 24}, {"8-bit grey", 8}, {"32-bit", 32}, {"4-bit", 4}};
    std::array<uint8_t, 768> const palette = CGifImageCodec::createPalette256();
    TempDir folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LibraryImage image(c.bitCount, 9, 5);
        // The seed depends on the depth, so a failing case can be repeated with the same pixels.
        image.fillNoise(c.bitCount + 11);
        if (c.bitCount == 24) {
            // Pure red, white, black and grey 128 at the start of the top row.
            uint8_t* top = image.raw->bits + 4 * CGifImageCodec::CalculateRowStride(9, 24, 32);
            // Stored as blue, green, red: 0, 0, 255 is pure red.
            Bytes const pixels = {0, 0, 255, 255, 255, 255, 0, 0, 0, 128, 128, 128};
            std::copy(pixels.begin(), pixels.end(), top);
        }
        EncodedBlock block;
        ASSERT_EQ(imaging::gifImageCodec.WriteBuffer(&block.block, &block.length, 75, image.raw),
                  imaging::QI_Result_Ok);
        Bytes const bytes = block.bytes();
        // 13 bytes of signature and screen data and a map of 768 bytes come before any pixel.
        ASSERT_GT(bytes.size(), 13u + 768u);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF87a");
        EXPECT_EQ(bytes.back(), 0x3B);
        // The returned block is registered with the resource holder, which thus counts it as its
        // own.
        EXPECT_TRUE(imaging::detail::resourceHolder().PointerAlreadyOwned(block.block));

        std::string const path = folder.file(std::to_string(c.bitCount) + ".gif");
        paravon_test::writeFile(path, bytes);
        paravon_test::CommandResult const info = paravon_test::runTool("gifsicle --info '" + path + "' 2>&1");
        ASSERT_TRUE(info.ok) << info.output;
        // The whole text is compared, so a second frame, a local colour table or a map of another
        // size would fail here.
        EXPECT_EQ(info.output, "* " + path +
                                   " 1 image\n  logical screen 9x5\n  global color table [256]\n"
                                   "  background 0\n  + image #0 9x5\n");

        // Each pixel is the palette colour of its index, top row first.
        imaging_test::RgbImage const source = imaging_test::toRgb(*image.raw);
        Bytes expected;
        for (std::size_t i = 0; i < source.rgb.size(); i += 3) {
            // The expected index comes from the source pixel by the codec's own arithmetic, so PIL
            // checks the file layout and the compression; the arithmetic has its own test. For an
            // 8-bit source the first channel stands for all three.
            uint8_t index =
                c.bitCount == 8
                    ? CGifImageCodec::calcIndexFromColor(source.rgb[i], source.rgb[i], source.rgb[i])
                    : CGifImageCodec::calcIndexFromColor(source.rgb[i], source.rgb[i + 1], source.rgb[i + 2]);
            expected.insert(expected.end(), palette.begin() + 3 * index, palette.begin() + 3 * index + 3);
        }
        imaging_test::RgbImage const pil = imaging_test::pilRgb(path);
        ASSERT_EQ(pil.width, 9);
        ASSERT_EQ(pil.height, 5);
        EXPECT_EQ(pil.rgb, expected);
        if (c.bitCount == 24) {
            // Red, white and black are palette colours and come back unchanged. Grey 128 has index
            // 146, which is 159, 159, 191: it turns slightly blue because blue has fewer levels.
            EXPECT_EQ(Bytes(pil.rgb.begin(), pil.rgb.begin() + 12),
                      (Bytes{255, 0, 0, 255, 255, 255, 0, 0, 0, 159, 159, 191}));
        }

        DecodeResult decoded;
        ASSERT_EQ(imaging::gifImageCodec.ReadBuffer(block.block, block.length, &decoded.container),
                  imaging::QI_Result_Ok);
        // The codec's own decoder has to agree with PIL on the same file, so a mistake shared by
        // encoder and decoder cannot hide.
        EXPECT_EQ(imaging_test::toRgb(*decoded.image()).rgb, expected);

        // The file form writes the same bytes.
        std::string const written = folder.file("file-" + std::to_string(c.bitCount) + ".gif");
        ASSERT_EQ(imaging::gifImageCodec.WriteFile(wide(written).c_str(), 75, image.raw),
                  imaging::QI_Result_Ok);
        // Comparing whole files also shows that encoding the same picture twice gives the same
        // bytes.
        EXPECT_EQ(fileBytes(written), bytes);
    }
}

TEST(GifEncode, RefusesFilledSlotsAndMissingImages) {
    LibraryImage image(24, 2, 2);
    // Gives the slot an address that is not null and can be compared afterwards.
    uint8_t marker = 0;
    uint8_t* filled = &marker;
    uint32_t size = 0;
    // WriteBuffer takes an empty slot only, that is a null pointer and a length of 0. Overwriting
    // a filled one would lose the block the caller still holds, so it is refused and left as it
    // was.
    EXPECT_EQ(imaging::gifImageCodec.WriteBuffer(&filled, &size, 0, image.raw),
              imaging::QI_Result_BadParameter);
    EXPECT_EQ(filled, &marker);
    uint8_t* block = nullptr;
    // The pointer is null here, so the length alone causes the refusal.
    uint32_t nonZero = 5;
    EXPECT_EQ(imaging::gifImageCodec.WriteBuffer(&block, &nonZero, 0, image.raw),
              imaging::QI_Result_BadParameter);
    EXPECT_EQ(imaging::gifImageCodec.WriteBuffer(nullptr, &size, 0, image.raw),
              imaging::QI_Result_BadParameter);
    EXPECT_EQ(imaging::gifImageCodec.WriteBuffer(&block, nullptr, 0, image.raw),
              imaging::QI_Result_BadParameter);
    EXPECT_EQ(imaging::gifImageCodec.WriteBuffer(&block, &size, 0, nullptr), imaging::QI_Result_BadParameter);
    // A container that exists but has null members is refused like a missing one.
    TRawImageContainer headerless{};
    EXPECT_EQ(imaging::gifImageCodec.WriteBuffer(&block, &size, 0, &headerless),
              imaging::QI_Result_BadParameter);
    // The refused calls shared these two variables, and neither was written, so a caller can use
    // them again without clearing them.
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(size, 0u);
    // The inner steps check for null themselves: the index list comes back empty and the
    // conversion reports a bad parameter.
    EXPECT_TRUE(CGifImageCodec::getPalette256Indices(nullptr).empty());
    EXPECT_EQ(imaging::gifImageCodec.convertRawContainerToGif(nullptr, nullptr),
              imaging::QI_Result_BadParameter);
}

}  // namespace
