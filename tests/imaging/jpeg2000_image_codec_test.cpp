// The JPEG 2000 codec: lossless files from opj_compress (.jp2 and .j2k; grey, RGB, RGBA, 12- and
// 16-bit grey) decode to their sources with samples above 8 bits shifted down; large files are
// reduced by the fewest resolution levels that fit, equal to opj_decompress -r; grey with alpha
// and damaged files fail; our encoder's files decode in opj_decompress and PIL above a stated
// PSNR, keep their colours and follow the quality clamp.
#include "imaging/jpeg2000_image_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/codec_objects.h"
#include "imaging/image_format.h"
#include "imaging/imaging_parameters.h"
#include "imaging/jpeg_test_support.h"

namespace {

using imaging::CJpg2KImageCodec;
using imaging::QI_ImageInfo;
using imaging_test::Bytes;
using imaging_test::DecodeResult;
using imaging_test::EncodedBlock;
using imaging_test::fileBytes;
using imaging_test::length;
using imaging_test::LibraryImage;
using imaging_test::wide;
using paravon_test::TempDir;

// Asked at the start of each test that relies on the generated files or the external tools, which
// is then skipped instead of failed.
bool haveTools() {
    return imaging_test::havePil() && paravon_test::haveTool("opj_compress") &&
           paravon_test::haveTool("opj_decompress");
}

// The fixtures of make_jpeg2000_fixtures.py, made once for the whole binary.
const TempDir& fixtures() {
    // The folder is declared before the flag whose initialiser uses it. Both are function-local
    // statics, set up at the first call and shared by all later ones.
    static const TempDir folder;
    static const bool made = [] {
        // The script's standard output becomes list.txt, the table of expected pictures that the
        // lossless test reads.
        paravon_test::CommandResult const run =
            paravon_test::runTool(std::string(imaging_test::kPython) +
                                  " " PARAVON_SOURCE_DIR "/tests/imaging/make_jpeg2000_fixtures.py '" +
                                  folder.path() + "' > '" + folder.file("list.txt") + "'");
        return run.ok;
    }();
    // The outcome is remembered, so a failed script is reported again by each test that asks for
    // the fixtures. It cannot be an ASSERT, which needs a function returning void.
    EXPECT_TRUE(made);
    return folder;
}

// Peak signal-to-noise ratio in decibels over all channel bytes; higher means closer. If each byte
// is off by 1, the mean square error is 1 and the result is 10 * log10(65025), about 48.1. A
// threshold of 50 therefore demands an error below about 0.65.
double psnr(const Bytes& a, const Bytes& b) {
    // Pictures that cannot be compared score 0, which fails each threshold in use.
    if (a.size() != b.size() || a.empty()) {
        return 0;
    }
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        double const difference = static_cast<double>(a[i]) - static_cast<double>(b[i]);
        sum += difference * difference;
    }
    double const mse = sum / static_cast<double>(a.size());
    // Identical pictures would divide by zero, so they get a fixed 99, above each threshold in
    // use.
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// A smooth picture (slow waves, different per channel), the kind lossy wavelet coding is made
// for. 4-bit images get palette indices that follow the same waves.
void fillSmooth(LibraryImage& image) {
    tagBITMAPINFOHEADER const& header = image.header();
    // Rows are padded to 32 bits, so the pixel loop has to step by the stride and not by width
    // times bytes per pixel.
    uint32_t const stride = CJpg2KImageCodec::CalculateRowStride(header.biWidth, header.biBitCount, 32);
    // The values stay within 128 plus or minus 90, that is 38 to 218, so the casts to a byte below
    // cannot wrap. Divided by 16 they give palette indices 2 to 13, which fit into 4 bits.
    auto wave = [](int x, int y, int channel) {
        return 128.0 +
               90.0 * std::sin(x / (14.0 + 5 * channel) + channel) * std::cos(y / (19.0 - 4 * channel));
    };
    for (int y = 0; y < header.biHeight; ++y) {
        uint8_t* row = image.raw->bits + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < header.biWidth; ++x) {
            if (header.biBitCount == 4) {
                auto const index = static_cast<uint8_t>(wave(x, y, 0) / 16.0);
                // Two pixels share a byte, the even x in the high half. Each write keeps the other
                // half, so the order of the writes does not matter.
                row[x / 2] = static_cast<uint8_t>(x % 2 == 0 ? (row[x / 2] & 0x0F) | (index << 4)
                                                             : (row[x / 2] & 0xF0) | index);
                continue;
            }
            int const bytes = header.biBitCount / 8;
            for (int c = 0; c < bytes; ++c) {
                // The fourth byte of a 32-bit pixel repeats the wave of channel 0. The formula is
                // meant for channels 0 to 2; its divisor for y shrinks by 4 with each channel.
                row[static_cast<std::size_t>(x) * bytes + c] = static_cast<uint8_t>(wave(x, y, c % 3));
            }
        }
    }
}

TEST(Jpeg2000Decode, LosslessFilesFromOpjCompressDecodeToTheirSources) {
    if (!haveTools()) {
        GTEST_SKIP()
            << "needs opj_compress and opj_decompress (libopenjp2-tools) and /usr/bin/python3 with PIL";
    }
    const TempDir& folder = fixtures();
    std::istringstream lines(paravon_test::readFile(folder.file("list.txt")));
    std::string name;
    int depth = 0;
    imaging_test::RgbImage expected;
    std::string hex;
    int files = 0;
    CJpg2KImageCodec codec;
    // Each record is five tokens separated by blanks. A record lacking one ends the loop early,
    // which the count of files after the loop turns into a failure.
    while (lines >> name >> depth >> expected.width >> expected.height >> hex) {
        SCOPED_TRACE(name);
        ++files;
        Bytes data = fileBytes(folder.file(name));
        EXPECT_EQ(codec.QuickDetectFormat(data.data(), length(data)), imaging::QI_Format_Jpeg2000);
        EXPECT_EQ(imaging::GuessImageFormat(data.data(), static_cast<int>(data.size())),
                  imaging::QI_Format_Jpeg2000);
        // The two answers match OpenJPEG's codec numbers: 0 for a bare code-stream and 2 for a JP2
        // file.
        EXPECT_EQ(CJpg2KImageCodec::GetCodecFormat(data.data(), length(data)),
                  name.ends_with(".j2k") ? 0 : 2);
        QI_ImageInfo info{};
        ASSERT_EQ(codec.GetBufferImageInfo(data.data(), length(data), &info), imaging::QI_Result_Ok);
        EXPECT_EQ(info.width, expected.width);
        EXPECT_EQ(info.height, static_cast<uint32_t>(expected.height));
        // The probe reports the resolution as 11811 in both directions, while the decoded image
        // further down carries 96, so the two must not be expected to agree.
        EXPECT_EQ(info.xPelsPerMeter, 11811u);
        EXPECT_EQ(info.yPelsPerMeter, 11811u);
        EXPECT_EQ(info.format, imaging::QI_Format_Jpeg2000);

        // Declared inside the loop so that each file's raw image is released before the next one
        // is decoded.
        DecodeResult decoded;
        imaging::eQI_Results const result = codec.ReadBuffer(data.data(), length(data), &decoded.container);
        // The list marks the file that has no raw-image layout with depth 0. The probe still
        // describes it with 16 bits, and only the decode refuses it.
        if (depth == 0) {
            // Two components (grey and alpha) have no raw-image layout; nothing is attached.
            EXPECT_EQ(info.bitCount, 16u);
            EXPECT_EQ(result, imaging::QI_Result_BadParameter);
            EXPECT_EQ(decoded.image(), nullptr);
            continue;
        }
        ASSERT_EQ(result, imaging::QI_Result_Ok);
        EXPECT_EQ(info.bitCount, static_cast<uint32_t>(depth == 8 ? 8 : depth));
        EXPECT_EQ(decoded.container.result_type, 1);
        EXPECT_EQ(decoded.container.buf_length, 16u);
        EXPECT_EQ(decoded.header().biBitCount, depth);
        EXPECT_EQ(decoded.header().biXPelsPerMeter, 96);
        EXPECT_EQ(decoded.header().biYPelsPerMeter, 96);
        // The hex text is converted only for files that decode; width and height were already read
        // straight into the same object.
        expected.rgb = paravon_test::fromHex(hex);
        // Every decoded depth is brought to 24 bits before the comparison, so grey files are
        // checked against RGB bytes as well.
        imaging_test::RgbImage const ours = imaging_test::toRgb(*decoded.image());
        // A fatal failure inside the helper returns from the helper alone; this wrapper makes it
        // end the test.
        ASSERT_NO_FATAL_FAILURE(imaging_test::expectSameRgb(ours, expected));

        // The file road maps the file and decodes the same.
        DecodeResult fromFile;
        ASSERT_EQ(codec.ReadFile(wide(folder.file(name)).c_str(), &fromFile.container),
                  imaging::QI_Result_Ok);
        EXPECT_EQ(imaging_test::toRgb(*fromFile.image()).rgb, ours.rgb);
    }
    // Guards against a list that is empty or breaks off, with which the loop would pass after
    // checking little or nothing.
    EXPECT_EQ(files, 7);
}

TEST(Jpeg2000Detect, FoundInItsPlaceOfTheProbeOrders) {
    if (!haveTools()) {
        GTEST_SKIP()
            << "needs opj_compress and opj_decompress (libopenjp2-tools) and /usr/bin/python3 with PIL";
    }
    const TempDir& folder = fixtures();
    TempDir renamed;
    // A JP2 named .jpg: the JPEG probe of its extension fails, the JPEG 2000 probe finds it.
    paravon_test::writeFile(renamed.file("photo.jpg"), fileBytes(folder.file("rgb.jp2")));
    // A bare code-stream under a .bmp name is the second mismatch, so both wrappings are looked up
    // behind a wrong extension.
    paravon_test::writeFile(renamed.file("stream.bmp"), fileBytes(folder.file("rgb.j2k")));
    for (const char* name : {"photo.jpg", "stream.bmp"}) {
        SCOPED_TRACE(name);
        std::wstring const path = wide(renamed.file(name));
        QI_ImageInfo info{};
        // Whatever the lookup prints to stderr is caught and dropped, which keeps it out of the
        // test's output.
        testing::internal::CaptureStderr();
        imaging::eQI_Results const result = imaging::GetFileImageInfo(path.c_str(), &info);
        testing::internal::GetCapturedStderr();
        ASSERT_EQ(result, imaging::QI_Result_Ok);
        EXPECT_EQ(info.format, imaging::QI_Format_Jpeg2000);
        EXPECT_EQ(info.width, 81);
        Bytes data = fileBytes(renamed.file(name));
        // The lookup in memory gets no file name, so it has to find the format from the bytes
        // alone.
        EXPECT_EQ(imaging::GetImageFormat(data.data(), static_cast<int>(data.size())),
                  imaging::QI_Format_Jpeg2000);
        // A cross-check with the system's own detection, left out where the tool is not installed.
        // It shows that the renamed files really hold JPEG 2000 data.
        if (paravon_test::haveTool("file")) {
            std::string const mime =
                paravon_test::runTool("file -b --mime-type '" + renamed.file(name) + "'").output;
            EXPECT_TRUE(mime == "image/jp2\n" || mime == "image/x-jp2-codestream\n") << mime;
        }
    }
}

TEST(Jpeg2000Decode, LargeFilesSkipTheFewestLevelsThatFit) {
    if (!haveTools()) {
        GTEST_SKIP()
            << "needs opj_compress and opj_decompress (libopenjp2-tools) and /usr/bin/python3 with PIL";
    }
    const TempDir& folder = fixtures();
    // The references are the reduced pictures in the fixture folder, read by one PIL run and
    // returned in this order; the table below points into the vector by index.
    std::vector<imaging_test::RgbImage> const references = imaging_test::pilRgb(
        {folder.file("big-r1.ppm"), folder.file("big-r2.ppm"), folder.file("camera-r2.ppm")});
    // Without all three pictures the table below would take addresses beyond the end of the
    // vector.
    ASSERT_EQ(references.size(), 3u);
    struct Case {
        const char* name;
        const char* file;
        // The side is the limit given to the codec, and the light is set on the container before
        // decoding. The high-resolution flag in the light switches the limit off.
        uint32_t side;
        uint32_t light;
        int width;
        int height;
        const imaging_test::RgbImage* reference;
    };
    Case const cases[] = {
        // ceil(1200 / 2^r) <= side: r = 2 for 300, r = 1 for 1000 (the old quotient gave r = 3 and
        // r = 1).
        {"side 300", "big.jp2", 300, 6, 300, 225, &references[1]},
        {"side 1000", "big.jp2", 1000, 6, 600, 450, &references[0]},
        {"side 1200", "big.jp2", 1200, 6, 1200, 900, nullptr},
        {"full resolution asked", "big.jp2", 300, 6 | imaging::highResolutionLight, 1200, 900, nullptr},
        // 4000 x 3000 with side 1000: two levels give exactly 1000 x 750.
        {"camera-sized", "camera.jp2", 1000, 6, 1000, 750, &references[2]},
        {"camera-sized at full resolution", "camera.jp2", 1000, 6 | imaging::highResolutionLight, 4000, 3000,
         nullptr},
        // Two levels allow one reduction (600 x 450); the rest is a resize to the side.
        {"two levels only", "big-n2.jp2", 100, 6, 100, 75, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes data = fileBytes(folder.file(c.file));
        // A fresh codec for each case, so that no limit carries over from the case before.
        CJpg2KImageCodec codec;
        codec.setMaxImageSide(c.side);
        DecodeResult decoded;
        // The light is an input here: the decoder reads it from the container that it is about to
        // fill.
        decoded.container.light = c.light;
        ASSERT_EQ(codec.ReadBuffer(data.data(), length(data), &decoded.container), imaging::QI_Result_Ok);
        EXPECT_EQ(decoded.header().biWidth, c.width);
        EXPECT_EQ(decoded.header().biHeight, c.height);
        // Cases without a reference check the size only. The others must match the reference byte
        // for byte, which a resize to the same size would not be expected to do.
        if (c.reference != nullptr) {
            ASSERT_EQ(c.reference->width, c.width);
            EXPECT_EQ(imaging_test::toRgb(*decoded.image()).rgb, c.reference->rgb);
        }
    }
}

TEST(Jpeg2000Decode, FailuresAreReportedAsFailures) {
    // The twelve bytes of the JP2 signature box: its length 12, its type and its fixed contents.
    Bytes signature = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
    Bytes junkAfterSignature = signature;
    junkAfterSignature.resize(64, 0x33);
    // The start-of-code-stream marker followed at once by the marker of the size segment. The
    // zeros after it give that segment a length of 0, which is not valid.
    Bytes codestreamStart = {0xFF, 0x4F, 0xFF, 0x51};
    codestreamStart.resize(40, 0);
    CJpg2KImageCodec codec;
    QI_ImageInfo info{};
    // The signature alone is too short to be recognised; followed by junk up to 64 bytes it is.
    // Detection thus goes by the first bytes and the length, not by a readable header.
    EXPECT_EQ(codec.QuickDetectFormat(signature.data(), length(signature)), imaging::QI_Format_Unknown);
    EXPECT_EQ(codec.GetBufferImageInfo(signature.data(), length(signature), &info),
              imaging::QI_Result_UnknownFormat);
    EXPECT_EQ(CJpg2KImageCodec::GetCodecFormat(signature.data(), length(signature)), -1);
    EXPECT_EQ(codec.QuickDetectFormat(junkAfterSignature.data(), length(junkAfterSignature)),
              imaging::QI_Format_Jpeg2000);
    // The two errors mean different things to a caller: UnknownFormat says the bytes are not
    // recognised, BadParameter says they are but the header cannot be read, or that an argument is
    // missing.
    EXPECT_EQ(codec.GetBufferImageInfo(junkAfterSignature.data(), length(junkAfterSignature), &info),
              imaging::QI_Result_BadParameter);
    Bytes junk(64, 0x44);
    EXPECT_EQ(codec.GetBufferImageInfo(junk.data(), length(junk), &info), imaging::QI_Result_UnknownFormat);
    EXPECT_EQ(codec.GetBufferImageInfo(nullptr, 20, &info), imaging::QI_Result_BadParameter);
    EXPECT_EQ(codec.GetBufferImageInfo(junk.data(), 0, &info), imaging::QI_Result_BadParameter);
    EXPECT_EQ(codec.GetBufferImageInfo(junk.data(), length(junk), nullptr), imaging::QI_Result_BadParameter);

    struct Case {
        const char* name;
        Bytes data;
    };
    Case cases[] = {
        {"signature and junk", junkAfterSignature},
        {"code-stream start and zeros", codestreamStart},
        {"not JPEG 2000", junk},
    };
    // The decode answers BadParameter for all three, including the bytes that the probe calls
    // UnknownFormat, and leaves the container without an image.
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        DecodeResult decoded;
        EXPECT_EQ(codec.ReadBuffer(c.data.data(), length(c.data), &decoded.container),
                  imaging::QI_Result_BadParameter);
        EXPECT_EQ(decoded.image(), nullptr);
    }
    TResultContainer container{};
    EXPECT_EQ(codec.ReadBuffer(nullptr, 10, &container), imaging::QI_Result_BadParameter);
    EXPECT_EQ(codec.ReadBuffer(junk.data(), 0, &container), imaging::QI_Result_BadParameter);
    EXPECT_EQ(codec.ReadBuffer(junk.data(), length(junk), nullptr), imaging::QI_Result_BadParameter);
}

TEST(Jpeg2000Decode, DamagedAndOutsizedFilesFail) {
    if (!haveTools()) {
        GTEST_SKIP()
            << "needs opj_compress and opj_decompress (libopenjp2-tools) and /usr/bin/python3 with PIL";
    }
    const TempDir& folder = fixtures();
    Bytes const codestream = fileBytes(folder.file("rgb.j2k"));
    // The SIZ segment follows SOC: marker, length, capabilities, then Xsiz and Ysiz.
    Bytes outsized = codestream;
    // Marker, marker, length and capabilities take two bytes each, so the width starts at byte 8
    // and the height at byte 12. Both are big-endian, and 00 00 EA 60 is 60000.
    for (std::size_t at : {8u, 12u}) {
        outsized[at] = 0x00;
        outsized[at + 1] = 0x00;
        outsized[at + 2] = 0xEA;
        outsized[at + 3] = 0x60;
    }
    struct Case {
        const char* name;
        Bytes data;
    };
    Case cases[] = {
        {"header cut short", Bytes(codestream.begin(), codestream.begin() + 60)},
        {"60000 x 60000 declared", outsized},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        DecodeResult decoded;
        imaging_test::ProbedDecode const probed =
            imaging_test::decodeProbed(imaging::j2kImageCodec, c.data, decoded.container);
        EXPECT_EQ(probed.result, imaging::QI_Result_BadParameter);
        // The limit on a single block is 1 MiB. The declared picture has 3.6 billion pixels, so
        // any attempt to allocate it would break the limit at once.
        EXPECT_LT(probed.largest, 1u << 20);
        // The first limit sees only operator new; this one also counts what the image libraries
        // allocate on their own.
        EXPECT_LT(probed.heap, imaging_test::kRefusalHeap);
        EXPECT_EQ(decoded.image(), nullptr);
    }
}

// A code-stream of one grey component whose only tile-part carries no data: its header alone says
// how large the picture and its tile grid are.
Bytes emptyCodestream(uint32_t width, uint32_t height, uint32_t tileWidth, uint32_t tileHeight) {
    Bytes out;
    // Code-stream fields are big-endian, unlike the BMP helpers with their little-endian values.
    // The casts drop the higher bits.
    auto put16 = [&out](uint32_t value) {
        out.push_back(static_cast<uint8_t>(value >> 8));
        out.push_back(static_cast<uint8_t>(value));
    };
    auto put32 = [&put16](uint32_t value) {
        put16(value >> 16);
        put16(value & 0xFFFF);
    };
    put16(0xFF4F);
    put16(0xFF51);  // SIZ: one component of 8 bits
    // A segment's length counts itself but not its marker: 38 fixed bytes plus 3 for the one
    // component make 41.
    put16(41);
    put16(0);
    // Picture size, picture offset, tile size, tile offset, each as a pair of x and y. With zero
    // offsets the number of tiles is width / tileWidth times height / tileHeight, both rounded up.
    for (uint32_t value : {width, height, 0u, 0u, tileWidth, tileHeight, 0u, 0u}) {
        put32(value);
    }
    put16(1);
    // The depth is stored less one, so 7 means 8 unsigned bits; the two ones mean no subsampling.
    out.insert(out.end(), {7, 1, 1});
    put16(0xFF52);  // COD: one layer, five levels, 64 x 64 code-blocks
    put16(12);
    // The one layer is the pair 0, 1, followed by no component transform and five levels.
    // Code-block sides are stored as exponents less two, so 4 stands for 2^6 = 64.
    out.insert(out.end(), {0, 0, 0, 1, 0, 5, 4, 4, 0, 0});
    put16(0xFF5C);  // QCD: no quantisation
    put16(19);
    // One style byte and one byte for each of the 3 * 5 + 1 = 16 subbands that five levels
    // produce; with the two length bytes that makes 19.
    out.insert(out.end(), 17, 0x40);
    put16(0xFF90);  // SOT of tile 0, then SOD and four bytes of nothing
    put16(10);
    put16(0);
    // The tile-part's length runs from its own marker to the end of its data: 12 bytes for this
    // segment, 2 for the next marker and 4 of data. Changing the filler means changing this number
    // too.
    put32(18);
    out.insert(out.end(), {0, 1});
    put16(0xFF93);
    out.insert(out.end(), 4, 0);
    // The end marker brings the whole code-stream to 100 bytes, whatever size of picture it
    // declares.
    put16(0xFFD9);
    return out;
}

// The same code-stream in the boxes of a JP2 file.
Bytes inJp2File(Bytes const& codestream) {
    // A box is its size in four big-endian bytes, four characters of type, then the payload. The
    // size counts the 8 header bytes too, so a payload of 4 gives 12.
    auto box = [](char const* type, Bytes const& payload) {
        Bytes out;
        uint32_t const size = static_cast<uint32_t>(payload.size() + 8);
        for (int shift : {24, 16, 8, 0}) {
            out.push_back(static_cast<uint8_t>(size >> shift));
        }
        out.insert(out.end(), type, type + 4);
        out.insert(out.end(), payload.begin(), payload.end());
        return out;
    };
    // This yields exactly the twelve signature bytes that detection looks for, so it has to come
    // first in the file.
    Bytes file = box("jP  ", {0x0D, 0x0A, 0x87, 0x0A});
    Bytes const type = box("ftyp", {'j', 'p', '2', ' ', 0, 0, 0, 0, 'j', 'p', '2', ' '});
    // A box nested in a box: the colour entry uses method 1, an enumerated colour space, and 17 is
    // greyscale, in keeping with the single component.
    Bytes const header = box("jp2h", box("colr", {1, 0, 0, 0, 0, 0, 17}));
    Bytes const contents = box("jp2c", codestream);
    for (Bytes const* part : {&type, &header, &contents}) {
        file.insert(file.end(), part->begin(), part->end());
    }
    return file;
}

// A header of a hundred bytes can declare a picture of 2^28 samples or a grid of 65535 tiles, which
// OpenJPEG takes seconds and hundreds of megabytes to set up and decode. Both are refused before,
// however the file wraps them; a flat picture up to 2^22 samples still decodes, however few bytes
// its code-stream takes, and a larger one must bring a byte per 1024 samples.
TEST(Jpeg2000Decode, HeadersPromisingMoreThanTheBytesHoldAreRefused) {
    // A tile-part whose length field declares nearly 4 GiB, and a comment segment declaring
    // 65535 bytes of which two are there.
    Bytes const plain = emptyCodestream(100, 100, 100, 100);
    // This copy differs from the plain stream in the tile-part's length field alone, so a refusal
    // can only come from that field.
    Bytes longTilePart = plain;
    std::size_t tilePart = 0;
    // The search has no end check and relies on the marker being there. No earlier byte pair of
    // this stream is FF 90.
    while (!(longTilePart[tilePart] == 0xFF && longTilePart[tilePart + 1] == 0x90)) {
        ++tilePart;
    }
    // Marker, segment length, tile index, then the tile-part's length.
    for (std::size_t at = tilePart + 6; at < tilePart + 9; ++at) {
        // Only the three high bytes change. The low one keeps its 18, so the field reads
        // 0xFFFFFF12, which is 237 below the largest 32-bit value.
        longTilePart[at] = 0xFF;
    }
    // Right after the start of the code-stream and the image and tile size segment.
    Bytes longComment(plain.begin(), plain.begin() + 45);
    // The comment marker, a length of 65535 and two bytes of content, after which the data simply
    // ends.
    longComment.insert(longComment.end(), {0xFF, 0x64, 0xFF, 0xFF, 0, 1});
    struct Case {
        const char* name;
        Bytes data;
    };
    // 16384 squared is 2^28 samples, and 255 times 257 is 65535 tiles. The 2049 square has 4198401
    // samples, just above 2^22 = 4194304, and would need about 4100 bytes at one per 1024 samples.
    // The small tiles fail although the pictures themselves are small.
    Case cases[] = {
        {"one 16384 x 16384 tile", emptyCodestream(16384, 16384, 16384, 16384)},
        {"one 16384 x 16384 tile in a JP2 file", inJp2File(emptyCodestream(16384, 16384, 16384, 16384))},
        {"65535 tiles of one pixel", emptyCodestream(255, 257, 1, 1)},
        {"4096 tiles of 4 x 4", emptyCodestream(256, 256, 4, 4)},
        {"a 2049 x 2049 picture from 94 bytes", emptyCodestream(2049, 2049, 2049, 2049)},
        {"a tile-part declaring 4 GiB", longTilePart},
        {"a comment declaring 65535 bytes", longComment},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Keeps the cases honest: each file must be tiny, so that the refusal concerns what the
        // header declares and not the size of the input.
        ASSERT_LT(c.data.size(), 200u);
        DecodeResult decoded;
        imaging_test::ProbedDecode const probed =
            imaging_test::decodeProbed(imaging::j2kImageCodec, c.data, decoded.container);
        EXPECT_EQ(probed.result, imaging::QI_Result_BadParameter);
        // The result alone would not show that the refusal came early enough; the peak of heap use
        // does.
        EXPECT_LT(probed.heap, imaging_test::kRefusalHeap);
        EXPECT_EQ(decoded.image(), nullptr);
    }
    // The tile grid is refused at the probe as well, before OpenJPEG sets up its tiles.
    Bytes many = emptyCodestream(255, 257, 1, 1);
    QI_ImageInfo info{};
    EXPECT_EQ(imaging::j2kImageCodec.GetBufferImageInfo(many.data(), length(many), &info),
              imaging::QI_Result_BadParameter);

    // Pictures the bytes can hold decode as before.
    Bytes flat = emptyCodestream(2048, 2048, 2048, 2048);
    // 2048 squared is exactly 2^22 samples, the largest flat picture let through, so this and the
    // 2049 case pin the limit from both sides.
    DecodeResult whole;
    ASSERT_EQ(imaging::j2kImageCodec.ReadBuffer(flat.data(), length(flat), &whole.container),
              imaging::QI_Result_Ok);
    ASSERT_NE(whole.image(), nullptr);
    EXPECT_EQ(whole.image()->bmi->bmiHeader.biWidth, 2048);
    EXPECT_EQ(whole.image()->bmi->bmiHeader.biHeight, 2048);
}

TEST(Jpeg2000Encode, OurFilesDecodeInOpjDecompressAndPilAboveTheThreshold) {
    if (!haveTools()) {
        GTEST_SKIP()
            << "needs opj_compress and opj_decompress (libopenjp2-tools) and /usr/bin/python3 with PIL";
    }
    // Thresholds for the smooth 160 x 120 test picture. Quality 99 is compression ratio 10 and
    // keeps it nearly exact (about 60 dB); quality 75 is ratio 250, which leaves some 230 bytes of
    // code-stream for the colour picture (about 17 dB) and 77 for the grey one (about 26 dB).
    struct Case {
        const char* name;
        uint32_t bitCount;
        int quality;
        double minimumPsnr;
    };
    Case const cases[] = {
        {"colour at 99", 24, 99, 50.0}, {"colour at 75", 24, 75, 15.0}, {"grey at 99", 8, 99, 50.0},
        {"grey at 75", 8, 75, 22.0},    {"32-bit at 90", 32, 90, 40.0}, {"4-bit palette at 99", 4, 99, 50.0},
    };
    TempDir folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LibraryImage image(c.bitCount, 160, 120);
        fillSmooth(image);
        // The source is taken through the same conversion to RGB, so grey and palette pictures can
        // be compared with the RGB bytes that PIL returns.
        Bytes const source = imaging_test::toRgb(*image.raw).rgb;
        EncodedBlock block;
        ASSERT_EQ(imaging::j2kImageCodec.WriteBuffer(&block.block, &block.length, c.quality, image.raw),
                  imaging::QI_Result_Ok);
        Bytes const bytes = block.bytes();
        // The block must be in the library's registry, since the wrapper gives it back through the
        // library at the end of the scope.
        EXPECT_TRUE(imaging::detail::resourceHolder().PointerAlreadyOwned(block.block));
        // Checked first because the next line reads twelve bytes from the start.
        ASSERT_GT(bytes.size(), 12u);
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 12),
                  (Bytes{0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A}));

        // Depth and quality together are unique in the table, so no case overwrites the files of
        // another.
        std::string const stem = folder.file(std::to_string(c.bitCount) + "-" + std::to_string(c.quality));
        paravon_test::writeFile(stem + ".jp2", bytes);
        std::string const decodedPath = stem + ".png";
        ASSERT_TRUE(
            paravon_test::runTool("opj_decompress -i '" + stem + ".jp2' -o '" + decodedPath + "' >/dev/null")
                .ok);
        // Two independent readings of one file: the PNG made by opj_decompress, and the JP2 opened
        // by PIL directly.
        std::vector<imaging_test::RgbImage> const read = imaging_test::pilRgb({decodedPath, stem + ".jp2"});
        ASSERT_EQ(read.size(), 2u);
        for (const imaging_test::RgbImage& other : read) {
            ASSERT_EQ(other.width, 160);
            ASSERT_EQ(other.height, 120);
            double const value = psnr(other.rgb, source);
            EXPECT_GE(value, c.minimumPsnr) << value;
        }
        DecodeResult ours;
        ASSERT_EQ(imaging::j2kImageCodec.ReadBuffer(block.block, block.length, &ours.container),
                  imaging::QI_Result_Ok);
        // Against the source there is loss, but between decoders there is none: ours must give the
        // very pixels that opj_decompress gave.
        EXPECT_EQ(imaging_test::toRgb(*ours.image()).rgb, read[0].rgb);

        // The file form writes the same bytes.
        std::string const written = stem + "-file.jp2";
        ASSERT_EQ(imaging::j2kImageCodec.WriteFile(wide(written).c_str(), c.quality, image.raw),
                  imaging::QI_Result_Ok);
        EXPECT_EQ(fileBytes(written), bytes);
    }
}

TEST(Jpeg2000Encode, RedStaysRedAndQualityIsClamped) {
    LibraryImage red(24, 64, 48);
    // 64 pixels of 3 bytes are 192, already a multiple of 4, so these rows have no padding.
    uint32_t const stride = CJpg2KImageCodec::CalculateRowStride(64, 24, 32);
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            uint8_t* pixel =
                red.raw->bits + static_cast<std::size_t>(y) * stride + 3 * static_cast<std::size_t>(x);
            // Raw images store blue, green, red, so the last byte of the three is the red one.
            pixel[0] = 0;
            pixel[1] = 0;
            pixel[2] = 255;
        }
    }
    EncodedBlock encoded;
    ASSERT_EQ(imaging::j2kImageCodec.WriteBuffer(&encoded.block, &encoded.length, 90, red.raw),
              imaging::QI_Result_Ok);
    DecodeResult decoded;
    ASSERT_EQ(imaging::j2kImageCodec.ReadBuffer(encoded.block, encoded.length, &decoded.container),
              imaging::QI_Result_Ok);
    // The picture is one flat colour, so its first pixel stands for the rest. A few steps of loss
    // are allowed, while swapped channels would put 255 where at most 8 may stand.
    const uint8_t* pixel = decoded.image()->bits;
    EXPECT_LE(pixel[0], 8);
    EXPECT_LE(pixel[1], 8);
    EXPECT_GE(pixel[2], 247);

    struct Pair {
        int quality;
        int same;
    };
    LibraryImage picture(24, 96, 64);
    fillSmooth(picture);
    // Qualities are held to 10 through 99: 5 and -40 must encode as 10, and 100 and 1000 as 99.
    // Comparing whole files also requires that equal settings give equal bytes.
    for (Pair const pair : {Pair{5, 10}, Pair{-40, 10}, Pair{100, 99}, Pair{1000, 99}}) {
        SCOPED_TRACE(pair.quality);
        EncodedBlock clamped;
        EncodedBlock reference;
        ASSERT_EQ(
            imaging::j2kImageCodec.WriteBuffer(&clamped.block, &clamped.length, pair.quality, picture.raw),
            imaging::QI_Result_Ok);
        ASSERT_EQ(
            imaging::j2kImageCodec.WriteBuffer(&reference.block, &reference.length, pair.same, picture.raw),
            imaging::QI_Result_Ok);
        EXPECT_EQ(clamped.bytes(), reference.bytes());
    }
    EncodedBlock coarse;
    EncodedBlock fine;
    ASSERT_EQ(imaging::j2kImageCodec.WriteBuffer(&coarse.block, &coarse.length, 10, picture.raw),
              imaging::QI_Result_Ok);
    ASSERT_EQ(imaging::j2kImageCodec.WriteBuffer(&fine.block, &fine.length, 99, picture.raw),
              imaging::QI_Result_Ok);
    // An encoder that ignored the quality would pass the clamp pairs above; the different lengths
    // at the two ends rule that out.
    EXPECT_LT(coarse.length, fine.length);
}

TEST(Jpeg2000Encode, RefusesMissingParts) {
    LibraryImage image(24, 8, 8);
    uint8_t* block = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(imaging::j2kImageCodec.WriteBuffer(nullptr, &size, 75, image.raw),
              imaging::QI_Result_BadParameter);
    EXPECT_EQ(imaging::j2kImageCodec.WriteBuffer(&block, nullptr, 75, image.raw),
              imaging::QI_Result_BadParameter);
    EXPECT_EQ(imaging::j2kImageCodec.WriteBuffer(&block, &size, 75, nullptr),
              imaging::QI_Result_BadParameter);
    // A container without a bitmap header has no size or depth to encode from, so the inner writer
    // must refuse it as well.
    TRawImageContainer headerless{};
    EXPECT_EQ(imaging::j2kImageCodec.WriteHelper(&block, &size, 75, &headerless),
              imaging::QI_Result_BadParameter);
    // One check after all the calls: none of the refusals may have left a block in the output
    // pointer.
    EXPECT_EQ(block, nullptr);
}

TEST(Jpeg2000Memory, StreamCallbacksStayInsideTheBuffer) {
    Bytes bytes = {1, 2, 3, 4, 5, 6};
    // The steps below build on each other, since each call moves the one shared offset. Inserting
    // or reordering a call changes the numbers expected after it.
    imaging::opj_memory_stream stream{bytes.data(), bytes.size(), 0};
    uint8_t out[8] = {};
    EXPECT_EQ(CJpg2KImageCodec::opj_memory_stream_read(out, 4, &stream), 4u);
    // Two of the six bytes are left, so a read of four returns a short count and the last byte
    // lands in out[1].
    EXPECT_EQ(CJpg2KImageCodec::opj_memory_stream_read(out, 4, &stream), 2u);
    EXPECT_EQ(out[1], 6);
    // At the end the answer is -1 as an unsigned size, the value by which OpenJPEG recognises the
    // end of a stream; a 0 would not tell it so.
    EXPECT_EQ(CJpg2KImageCodec::opj_memory_stream_read(out, 4, &stream), static_cast<std::size_t>(-1));
    // Seeking past the end or before the start is refused with 0 instead of being moved to the
    // nearest valid place.
    EXPECT_EQ(CJpg2KImageCodec::opj_memory_stream_seek(7, &stream), 0);
    EXPECT_EQ(CJpg2KImageCodec::opj_memory_stream_seek(-1, &stream), 0);
    EXPECT_EQ(CJpg2KImageCodec::opj_memory_stream_seek(1, &stream), 1);
    EXPECT_EQ(stream.offset, 1u);
    // Skipping back from offset 1 by 2 would leave the buffer, so it is refused and the offset
    // stays at 1. The next skip shows it: cut off at the end, it moves 5 bytes, from 1 to 6.
    EXPECT_EQ(CJpg2KImageCodec::opj_memory_stream_skip(-2, &stream), -1);
    EXPECT_EQ(CJpg2KImageCodec::opj_memory_stream_skip(100, &stream), 5);
    EXPECT_EQ(stream.offset, 6u);
    EXPECT_EQ(CJpg2KImageCodec::opj_memory_stream_seek(4, &stream), 1);
    uint8_t const in[4] = {9, 9, 9, 9};
    // From offset 4 there is room for two of the four bytes. The write is cut short and the buffer
    // does not grow, as the comparison below confirms.
    EXPECT_EQ(CJpg2KImageCodec::opj_memory_stream_write(const_cast<uint8_t*>(in), 4, &stream), 2u);
    EXPECT_EQ(bytes, (Bytes{1, 2, 3, 4, 9, 9}));
    EXPECT_EQ(CJpg2KImageCodec::opj_memory_stream_write(const_cast<uint8_t*>(in), 4, &stream),
              static_cast<std::size_t>(-1));
    EXPECT_EQ(CJpg2KImageCodec::opj_stream_create_default_memory_stream(nullptr, true), nullptr);
    opj_stream_t* created = CJpg2KImageCodec::opj_stream_create_default_memory_stream(&stream, true);
    ASSERT_NE(created, nullptr);
    // The memory stream is a local variable, so the OpenJPEG stream merely borrows it and has to
    // be destroyed while it is still in scope.
    opj_stream_destroy(created);
}

}  // namespace
