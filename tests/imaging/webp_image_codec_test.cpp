// The WebP codec: files from cwebp (lossy, lossless, with alpha) decode equal to dwebp's output,
// turned bottom-up; the quick test, the information step's plausibility and size rules, hostile
// files; encoding read back by dwebp, and an encoding failure reported as one.
#include "imaging/webp_image_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/strings/unicode_utils.h"
#include "imaging/codec_objects.h"
#include "imaging/imaging_test_support.h"
#include "support/tools.h"

namespace {

using imaging::CImageCodec;
using imaging::CWebPImageCodec;
using imaging::QI_ImageInfo;
using imaging_test::Bytes;
using imaging_test::DecodeResult;
using imaging_test::EncodedBlock;
using imaging_test::length;
using imaging_test::LibraryImage;
using imaging_test::put32;
using paravon_test::TempDir;

// 72 pixels per inch divided by 0.0254 metres per inch is 2834.6, and the fraction is cut off, so
// 2835 would not match. The tests expect this value from both the decoder and the information
// step.
constexpr uint32_t pelsPerMeter72Dpi = 2834;

// Tests that need the command line tools call this first and skip themselves when either one is
// absent, so a machine without them reports a skip and not a failure.
bool haveWebpTools() {
    return paravon_test::haveTool("cwebp") && paravon_test::haveTool("dwebp");
}

// A binary PPM (top row first) of `width` x `height` pseudo-random pixels; `flat` makes every
// pixel the same.
void writePpm(const std::string& path, int width, int height, uint32_t seed, bool flat = false) {
    // The P6 header carries width, height and the largest sample value as text; the raw RGB bytes
    // start right after the newline that follows 255.
    std::string ppm = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    for (int i = 0; i < width * height * 3; ++i) {
        if (!flat) {
            // A linear congruential step that relies on unsigned wrap-around modulo 2^32. The same
            // seed gives the same noise on each run, so the files built from it are repeatable.
            seed = seed * 1103515245u + 12345u;
        }
        // Bits 16 to 23 are taken because the low bits of such a generator repeat after very short
        // periods. With `flat` the seed never moves, so each byte written is the same.
        ppm.push_back(static_cast<char>(seed >> 16));
    }
    paravon_test::writeFile(path, ppm);
}

// dwebp's reading of a WebP file as RGB rows, top row first.
imaging_test::RgbImage dwebpRgb(const std::string& webp, const std::string& ppm) {
    imaging_test::RgbImage image;
    // When dwebp fails, the image goes back unfilled. Callers therefore check the width before
    // they compare pixels.
    if (!paravon_test::runTool("dwebp -quiet '" + webp + "' -ppm -o '" + ppm + "'").ok) {
        return image;
    }
    std::string const text = paravon_test::readFile(ppm);
    std::size_t pos = 0;
    int fields[3] = {0, 0, 0};
    for (int& field : fields) {
        // Searching for white space first and then for a digit steps over the 6 of the "P6" mark.
        // For "P6\n37 21\n255\n" the three rounds find digits at 3, 6 and 9 and leave `pos` at 12,
        // the newline after 255.
        pos = text.find_first_of("0123456789", text.find_first_of(" \n", pos));
        std::size_t const end = text.find_first_of(" \n", pos);
        field = std::stoi(text.substr(pos, end - pos));
        pos = end;
    }
    image.width = fields[0];
    image.height = fields[1];
    // Exactly one separator is skipped. Skipping all white space would be wrong, since the first
    // pixel bytes may themselves have the value of a space or newline.
    image.rgb.assign(text.begin() + static_cast<std::ptrdiff_t>(pos + 1), text.end());
    return image;
}

// Writes a PPM, has cwebp turn it into a WebP in the same folder and returns the bytes of that
// file. `name` must be unique within the folder, or an earlier pair of files is overwritten.
Bytes makeWebp(const TempDir& folder, const std::string& name, const std::string& options, int width,
               int height, bool flat = false) {
    std::string const ppm = folder.file(name + ".ppm");
    std::string const webp = folder.file(name + ".webp");
    // The seed comes from the size alone, so 30 x 20 always gives seed 950 and the same picture.
    writePpm(ppm, width, height, static_cast<uint32_t>(width * 31 + height), flat);
    // EXPECT is used because the fatal ASSERT macros only work in functions returning void. After
    // a failed cwebp the test is marked failed but still goes on to the read below.
    EXPECT_TRUE(paravon_test::runTool("cwebp -quiet " + options + " '" + ppm + "' -o '" + webp + "'").ok);
    return paravon_test::toBytes(paravon_test::readFile(webp));
}

TEST(WebpDecode, FilesFromCwebpMatchDwebp) {
    if (!haveWebpTools()) {
        GTEST_SKIP() << "needs cwebp and dwebp (Debian package webp)";
    }
    TempDir folder;
    // PNG sources with alpha come from PIL when it is there; the rest from PPM noise.
    struct Case {
        const char* name;
        const char* options;
        int width;
        int height;
    } const cases[] = {
        {"lossy", "-q 80", 37, 21},
        {"lossless", "-lossless", 33, 17},
        {"lossy, odd sides", "-q 50 -sharp_yuv", 1, 9},
    };
    std::vector<std::string> names;
    std::vector<Bytes> files;
    for (const Case& c : cases) {
        names.push_back(c.name);
        // The number of files so far serves as the file name, giving "0", "1" and "2"; the alpha
        // files further down continue the count with 3 and 4.
        files.push_back(makeWebp(folder, std::to_string(files.size()), c.options, c.width, c.height));
    }
    if (imaging_test::havePil()) {
        // Transparent pixels: the decoder keeps the colour channels and drops alpha, as dwebp's RGB output
        // does.
        std::string const png = folder.file("alpha.png");
        // The generator is seeded with 7, so the 19 x 13 RGBA noise (988 bytes) is the same on
        // each run. The script sits in single quotes for the shell, which is why its own strings
        // use double quotes.
        ASSERT_TRUE(
            paravon_test::runTool(std::string(imaging_test::kPython) +
                                  " -c 'from PIL import Image\nimport random\nr = random.Random(7)\n"
                                  "im = Image.frombytes(\"RGBA\", (19, 13), bytes(r.randrange(256) for _ "
                                  "in range(19 * 13 * 4)))\nim.save(\"" +
                                  png + "\")'")
                .ok);
        // By default cwebp may change the colours beneath fully transparent pixels; `-exact` keeps
        // them, so the lossless file carries the noise there too.
        for (const char* options : {"-q 70", "-lossless -exact"}) {
            std::string const webp =
                folder.file(std::string("alpha") + std::to_string(files.size()) + ".webp");
            ASSERT_TRUE(paravon_test::runTool("cwebp -quiet " + std::string(options) + " '" + png + "' -o '" +
                                              webp + "'")
                            .ok);
            names.push_back(std::string("alpha ") + options);
            files.push_back(paravon_test::toBytes(paravon_test::readFile(webp)));
        }
    }

    CWebPImageCodec codec;
    for (std::size_t f = 0; f < files.size(); ++f) {
        SCOPED_TRACE(names[f]);
        std::string const webp = folder.file("check.webp");
        // The bytes are written out again under one fixed name, so dwebp reads precisely what
        // `ReadBuffer` is given, whichever way the file was made.
        paravon_test::writeFile(webp, files[f]);
        imaging_test::RgbImage const theirs = dwebpRgb(webp, folder.file("check.ppm"));
        // Stops here if dwebp failed, since a comparison with an empty picture would tell nothing
        // about the codec.
        ASSERT_GT(theirs.width, 0);

        DecodeResult decoded;
        ASSERT_EQ(codec.ReadBuffer(files[f].data(), length(files[f]), &decoded.container),
                  imaging::QI_Result_Ok);
        EXPECT_EQ(decoded.container.result_type, 1);
        EXPECT_EQ(decoded.container.buf_length, 16u);
        // The result is 24-bit for the alpha files as well: no fourth channel is handed out.
        EXPECT_EQ(decoded.header().biBitCount, 24);
        EXPECT_EQ(decoded.header().biXPelsPerMeter, static_cast<int32_t>(pelsPerMeter72Dpi));
        EXPECT_EQ(decoded.header().biYPelsPerMeter, static_cast<int32_t>(pelsPerMeter72Dpi));
        imaging_test::RgbImage const ours = imaging_test::toRgb(*decoded.image());
        EXPECT_EQ(ours.width, theirs.width);
        EXPECT_EQ(ours.height, theirs.height);
        // Equality is exact even for lossy files, because two decodings of the same file are
        // compared and not a decoding with its source. Compression loss therefore plays no part.
        EXPECT_EQ(ours.rgb, theirs.rgb);
    }
}

TEST(WebpDecode, ShrinksToTheMaximumImageSide) {
    if (!haveWebpTools()) {
        GTEST_SKIP() << "needs cwebp (Debian package webp)";
    }
    TempDir folder;
    Bytes file = makeWebp(folder, "page", "-q 60", 400, 300);
    CWebPImageCodec codec;
    // The longer side must come down to 100. For 400 x 300 that is a division by 4, which makes
    // the other side 75 and keeps the proportions.
    codec.setMaxImageSide(100);
    DecodeResult decoded;
    ASSERT_EQ(codec.ReadBuffer(file.data(), length(file), &decoded.container), imaging::QI_Result_Ok);
    EXPECT_EQ(decoded.header().biWidth, 100);
    EXPECT_EQ(decoded.header().biHeight, 75);
}

// The quick test, the information step and decoding on edited and hostile files. A refused
// file never costs an image allocation.
TEST(WebpProbe, DetectionInformationAndRefusals) {
    if (!haveWebpTools()) {
        GTEST_SKIP() << "needs cwebp (Debian package webp)";
    }
    TempDir folder;
    // Lossy and without alpha, so the file has the simple layout the edits below count on: RIFF
    // size at offset 4, "WEBP" at 8, chunk name at 12, chunk size at 16 and the frame data at 20.
    Bytes const valid = makeWebp(folder, "valid", "-q 80", 30, 20);
    // 100 x 100 of one colour packs into far fewer than 100 bytes.
    Bytes const flat = makeWebp(folder, "flat", "-lossless", 100, 100, true);
    // The refusal expected for this file in the table depends on it being no longer than 100
    // bytes, so a cwebp that packs less tightly stops the test here.
    ASSERT_LE(flat.size(), 100u);
    // 8000 pixels wide: a real file, but beyond the sides the information step takes.
    Bytes const wide = makeWebp(folder, "wide", "-lossless", 8000, 2);

    // A lossless header claiming 16384 x 16384 pixels in a file of a few hundred bytes.
    Bytes huge = valid;
    {
        // After the 0x2F signature the lossless header stores width minus one and height minus one
        // in 14 bits each, lowest bits first. 0x0FFFFFFF sets all 28 bits, so both sides read
        // 16383 + 1 = 16384.
        Bytes const vp8l = {'V', 'P', '8', 'L', 5, 0, 0, 0, 0x2F, 0xFF, 0xFF, 0xFF, 0x0F};
        huge.resize(12);
        huge.insert(huge.end(), vp8l.begin(), vp8l.end());
        huge.resize(600, 0);
        // The sizes are patched after the padding because they derive from the final length: 600 -
        // 8 = 592 for RIFF and 600 - 20 = 580 for the chunk. Only the declared sides are then out
        // of proportion.
        put32(huge, 4, static_cast<uint32_t>(huge.size() - 8));
        put32(huge, 16, static_cast<uint32_t>(huge.size() - 20));
    }
    // An extended header announcing a colour profile whose chunk declares nearly 4 GiB.
    Bytes longProfile = {'R', 'I', 'F', 'F',  0, 0, 0, 0,  'W', 'E', 'B', 'P', 'V', 'P', '8', 'X', 10,
                         0,   0,   0,   0x20, 0, 0, 0, 29, 0,   0,   19,  0,   0,   'I', 'C', 'C', 'P'};
    // Little-endian 0xFFFFFFF0, the declared length of the profile, of which only the 8 bytes
    // added next are present. The canvas is stored as 29 and 19, that is 30 x 20, so the size
    // checks shared with the valid file hold here too.
    longProfile.insert(longProfile.end(), {0xF0, 0xFF, 0xFF, 0xFF});
    longProfile.resize(longProfile.size() + 8, 0);
    put32(longProfile, 4, length(longProfile) - 8);
    // An extended header whose canvas of 14991390 x 257 pixels passes 2^31: its sides are 24-bit.
    Bytes const wideCanvas = {'R', 'I', 'F', 'F', 38, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'X', 10, 0, 0, 0,
                              0,   0,   0,   0,   0x1D, 0, 0xE5, 0, 1, 0, 0xB0, 0x60, 0, 0, 0, 0, 0, 0, 0};
    Bytes riffTooLong = valid;
    // A correct field is the file length minus 8. This one and the next probe the limit of the
    // quick test: one above the length is refused, equal to the length is still accepted.
    put32(riffTooLong, 4, length(valid) + 1);
    Bytes riffEqual = valid;
    put32(riffEqual, 4, length(valid));
    Bytes notWebp = valid;
    notWebp[8] = 'X';
    // Cut a few bytes after the first partition, inside the coefficient data, with the RIFF
    // and chunk sizes made to agree with the cut: the header reads, decoding runs out of data.
    uint32_t const firstPartition = (valid[20] | valid[21] << 8 | valid[22] << 16) >> 5;
    // Offset 30 is where the first partition begins: 20 bytes of container, then 10 of frame
    // header. The check makes sure that the cut really removes something.
    ASSERT_LT(30 + firstPartition + 4, valid.size());
    Bytes cutData(valid.begin(), valid.begin() + 30 + firstPartition + 4);
    // Without these two corrections the file would be turned away by its size field, like the
    // "truncated" case, and the decoder would never reach the missing data.
    put32(cutData, 4, length(cutData) - 8);
    put32(cutData, 16, length(cutData) - 20);

    // One row holds the expected answer of each of the three entry points for the same bytes. They
    // differ on purpose: a file may pass the quick test and the information step and still fail to
    // decode.
    struct Case {
        const char* name;
        Bytes data;
        imaging::eQI_ImageFormats quick;
        imaging::eQI_Results info;
        imaging::eQI_Results decode;
        bool allocates;
    } const cases[] = {
        {"valid", valid, imaging::QI_Format_WebP, imaging::QI_Result_Ok, imaging::QI_Result_Ok, true},
        // The quick test compares the size field with the whole length, so a field 8 bytes too
        // large still passes it; libwebp then finds the data short.
        {"RIFF size equal to the length", riffEqual, imaging::QI_Format_WebP, imaging::QI_Result_Ok,
         imaging::QI_Result_UnknownFormat, true},
        {"RIFF size above the length", riffTooLong, imaging::QI_Format_Unknown,
         imaging::QI_Result_BadParameter, imaging::QI_Result_InvalidData, false},
        {"truncated", Bytes(valid.begin(), valid.begin() + 40), imaging::QI_Format_Unknown,
         imaging::QI_Result_BadParameter, imaging::QI_Result_InvalidData, false},
        {"12 bytes", Bytes(valid.begin(), valid.begin() + 12), imaging::QI_Format_Unknown,
         imaging::QI_Result_BadParameter, imaging::QI_Result_InvalidData, false},
        {"not WEBP", notWebp, imaging::QI_Format_Unknown, imaging::QI_Result_BadParameter,
         imaging::QI_Result_InvalidData, false},
        {"100 x 100 in no more than 100 bytes", flat, imaging::QI_Format_WebP,
         imaging::QI_Result_BadParameter, imaging::QI_Result_InvalidData, false},
        {"8000 pixels wide", wide, imaging::QI_Format_WebP, imaging::QI_Result_Failed,
         imaging::QI_Result_InvalidData, false},
        {"16384 x 16384 declared", huge, imaging::QI_Format_WebP, imaging::QI_Result_BadParameter,
         imaging::QI_Result_InvalidData, false},
        // The header passes; the decode finds the profile's bytes missing, before libwebp reads it.
        {"canvas of 3.9 billion pixels", wideCanvas, imaging::QI_Format_WebP, imaging::QI_Result_BadParameter,
         imaging::QI_Result_InvalidData, false},
        {"colour profile declaring 4 GiB", longProfile, imaging::QI_Format_WebP, imaging::QI_Result_Ok,
         imaging::QI_Result_UnknownFormat, true},
        {"image data cut short", cutData, imaging::QI_Format_WebP, imaging::QI_Result_Ok,
         imaging::QI_Result_UnknownFormat, true},
    };
    CWebPImageCodec codec;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes data = c.data;
        EXPECT_EQ(codec.QuickDetectFormat(data.data(), length(data)), c.quick);
        QI_ImageInfo info{0, 0, 0, 0, 0, imaging::QI_Format_Unknown};
        EXPECT_EQ(codec.GetBufferImageInfo(data.data(), length(data), &info), c.info);
        // Each row that expects success here describes a 30 x 20 picture, edited or not, so one
        // set of values serves them all.
        if (c.info == imaging::QI_Result_Ok) {
            EXPECT_EQ(info.width, 30);
            EXPECT_EQ(info.height, 20u);
            EXPECT_EQ(info.bitCount, 24u);
            EXPECT_EQ(info.format, imaging::QI_Format_WebP);
        }
        if (c.info == imaging::QI_Result_Ok || c.info == imaging::QI_Result_Failed) {
            EXPECT_EQ(info.xPelsPerMeter, pelsPerMeter72Dpi);
            EXPECT_EQ(info.yPelsPerMeter, pelsPerMeter72Dpi);
        }
        // Only the 8000 pixel file ends this way. The width and resolution have been filled in by
        // then, while the format stays unknown, so callers must go by the result and not by the
        // filled fields.
        if (c.info == imaging::QI_Result_Failed) {
            EXPECT_EQ(info.width, 8000);
            EXPECT_EQ(info.format, imaging::QI_Format_Unknown);
        }
        DecodeResult decoded;
        imaging_test::ProbedDecode const probed = imaging_test::decodeProbed(codec, data, decoded.container);
        EXPECT_EQ(probed.result, c.decode);
        // The heap limit holds for each row, including those that decode.
        EXPECT_LT(probed.heap, imaging_test::kRefusalHeap);
        // Rows marked false must be refused before an image block is obtained. Rows marked true
        // make no statement about allocation.
        if (!c.allocates) {
            EXPECT_EQ(probed.largest, 0u);
            EXPECT_EQ(decoded.image(), nullptr);
        }
    }

    Bytes data = valid;
    QI_ImageInfo info{};
    TResultContainer container{};
    // Missing arguments give a bad parameter from the information step but an unknown format from
    // `ReadBuffer`, which answers invalid data for files that are present but malformed.
    EXPECT_EQ(codec.GetBufferImageInfo(nullptr, 10, &info), imaging::QI_Result_BadParameter);
    EXPECT_EQ(codec.GetBufferImageInfo(data.data(), 0, &info), imaging::QI_Result_BadParameter);
    EXPECT_EQ(codec.GetBufferImageInfo(data.data(), length(data), nullptr), imaging::QI_Result_BadParameter);
    EXPECT_EQ(codec.ReadBuffer(nullptr, 10, &container), imaging::QI_Result_UnknownFormat);
    EXPECT_EQ(codec.ReadBuffer(data.data(), 0, &container), imaging::QI_Result_UnknownFormat);
    EXPECT_EQ(codec.ReadBuffer(data.data(), length(data), nullptr), imaging::QI_Result_UnknownFormat);
    EXPECT_EQ(codec.QuickDetectFormat(nullptr, 20), imaging::QI_Format_Unknown);
}

// An 8-bit grey page becomes a colour WebP of the same greys; a colour page reads back in dwebp
// close to the source.
TEST(WebpEncode, ReadBackByDwebp) {
    if (!haveWebpTools()) {
        GTEST_SKIP() << "needs dwebp (Debian package webp)";
    }
    TempDir folder;
    CWebPImageCodec codec;
    struct Case {
        const char* name;
        uint32_t bitCount;
        double maxMeanError;
    } const cases[] = {
        {"8-bit grey steps", 8, 1.0},
        {"24-bit gradient", 24, 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int const width = 64;
        int const height = 48;
        LibraryImage picture(c.bitCount, width, height);
        // Rows are padded to 32 bits. At 64 pixels they take 64 bytes for 8-bit and 192 for
        // 24-bit, so no padding arises here, but indexing by the stride stays right for other
        // widths.
        uint32_t const stride = CImageCodec::CalculateRowStride(width, c.bitCount, 32);
        for (int y = 0; y < height; ++y) {
            // `x` counts bytes, not pixels. The grey steps reach at most 3 * 60 + 2 * 20 = 220;
            // the gradient reaches 191 + 94 = 285, which the cast wraps to 29, so a hard edge
            // appears in one corner.
            for (uint32_t x = 0; x < width * c.bitCount / 8; ++x) {
                // Flat blocks of 16 x 16: lossy coding keeps them nearly exact.
                picture.raw->bits[y * stride + x] =
                    static_cast<uint8_t>(c.bitCount == 8 ? (x / 16) * 60 + (y / 16) * 20 : x + y * 2);
            }
        }
        EncodedBlock encoded;
        ASSERT_EQ(codec.WriteBuffer(&encoded.block, &encoded.length, 90, picture.raw), imaging::QI_Result_Ok);
        ASSERT_GT(encoded.length, 0u);
        std::string const webp = folder.file("out.webp");
        paravon_test::writeFile(webp, Bytes(encoded.block, encoded.block + encoded.length));
        // webpinfo is an optional extra check: where it is not installed the second half makes the
        // expectation hold.
        EXPECT_TRUE(paravon_test::runTool("webpinfo -quiet '" + webp + "'").ok ||
                    !paravon_test::haveTool("webpinfo"));
        imaging_test::RgbImage const theirs = dwebpRgb(webp, folder.file("out.ppm"));
        imaging_test::RgbImage const expected = imaging_test::toRgb(*picture.raw);
        ASSERT_EQ(theirs.width, width);
        ASSERT_EQ(theirs.height, height);
        // The loop below indexes both pictures by one counter, so unequal sizes must end the test
        // first. Both hold 64 * 48 * 3 = 9216 bytes, the grey page having been widened to three
        // channels.
        ASSERT_EQ(theirs.rgb.size(), expected.rgb.size());
        double error = 0;
        for (std::size_t i = 0; i < expected.rgb.size(); ++i) {
            error += std::abs(static_cast<int>(theirs.rgb[i]) - static_cast<int>(expected.rgb[i]));
        }
        // The limit is on the mean difference per channel byte, so single larger errors are
        // tolerated. A grey page written upside down would still fail: its outer bands differ by
        // 40, a mean of about 26.7 against 1.0.
        EXPECT_LE(error / static_cast<double>(expected.rgb.size()), c.maxMeanError);
    }
}

// libwebp refusing to encode (a quality outside 0..100, a side beyond 16383) is a failure, with
// no block handed out; the base file writer then writes no file.
TEST(WebpEncode, FailureIsReportedAndHandsOutNothing) {
    CWebPImageCodec codec;
    LibraryImage small(24, 4, 4);
    LibraryImage wide(24, 20000, 1);
    TRawImageContainer empty{};
    struct Case {
        const char* name;
        TRawImageContainer* image;
        int quality;
        imaging::eQI_Results result;
    } const cases[] = {
        {"quality 101", small.raw, 101, imaging::QI_Result_Failed},
        {"quality -1", small.raw, -1, imaging::QI_Result_Failed},
        {"20000 pixels wide", wide.raw, 75, imaging::QI_Result_Failed},
        {"no header", &empty, 75, imaging::QI_Result_BadParameter},
        {"no image", nullptr, 75, imaging::QI_Result_BadParameter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t* block = nullptr;
        // 7 is an arbitrary mark. Finding it unchanged afterwards shows that a failed call leaves
        // the caller's length alone, just as the block pointer stays null.
        uint32_t size = 7;
        EXPECT_EQ(codec.WriteBuffer(&block, &size, c.quality, c.image), c.result);
        EXPECT_EQ(block, nullptr);
        EXPECT_EQ(size, 7u);
    }
    uint32_t size = 0;
    // A missing output pointer is refused even though the image and quality are good.
    EXPECT_EQ(codec.WriteBuffer(nullptr, &size, 75, small.raw), imaging::QI_Result_BadParameter);

    TempDir folder;
    std::string const path = folder.file("never.webp");
    // Quality 101 makes the encoding step fail with a path that could be written, so the absent
    // file below follows from the encoder's failure.
    EXPECT_EQ(codec.WriteFile(common::UnicodeUtils::Utf8ToWStr(path).c_str(), 101, small.raw),
              imaging::QI_Result_Failed);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(WebpFile, WriteAndReadThroughTheBaseFileOperations) {
    TempDir folder;
    // The folder "new" is not created by the test, so the write must make it before it can
    // succeed. No tool check is needed, as the codec reads its own output.
    std::wstring const path = common::UnicodeUtils::Utf8ToWStr(folder.file("new/page.webp"));
    LibraryImage picture(24, 16, 16);
    // Fills the whole image with one value. A flat picture survives lossy coding almost unchanged,
    // which allows the narrow tolerance of 2 below.
    std::memset(picture.raw->bits, 0x40, picture.raw->bmi->bmiHeader.biSizeImage);
    // These calls go through the shared `webpImageCodec` object and not through a local codec as
    // in the other tests.
    ASSERT_EQ(imaging::webpImageCodec.WriteFile(path.c_str(), 80, picture.raw), imaging::QI_Result_Ok);
    DecodeResult decoded;
    ASSERT_EQ(imaging::webpImageCodec.ReadFile(path.c_str(), &decoded.container), imaging::QI_Result_Ok);
    EXPECT_EQ(decoded.header().biWidth, 16);
    EXPECT_NEAR(decoded.image()->bits[0], 0x40, 2);
    QI_ImageInfo info{};
    EXPECT_EQ(imaging::webpImageCodec.GetFileImageInfo(path.c_str(), &info), imaging::QI_Result_Ok);
    EXPECT_EQ(info.format, imaging::QI_Format_WebP);
}

}  // namespace
