// The PNG codec: files of every colour type and depth from PIL and ImageMagick decode equal to
// PIL's reading composited over white; damaged and hostile files are refused with 4, without
// large allocations; the encoder's settings and output are checked with pngcheck and PIL; the
// probes, the quick test and the file operations.
#include "imaging/png_image_codec.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/strings/unicode_utils.h"
#include "imaging/codec_objects.h"
#include "imaging/imaging_test_support.h"
#include "support/declaring_images.h"
#include "support/tools.h"

namespace {

using imaging::CImageCodec;
using imaging::CPngImageCodec;
using imaging::QI_ImageInfo;
using imaging_test::Bytes;
using imaging_test::DecodeResult;
using imaging_test::EncodedBlock;
using imaging_test::length;
using imaging_test::LibraryImage;
using imaging_test::wide;
using paravon_test::TempDir;

// Writes most significant byte first, the byte order of PNG integers: 11811 (0x2E23) becomes 00 00
// 2E 23. The shift has to be signed, since the loop ends when it falls to -8.
void putBig32(Bytes& bytes, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<uint8_t>(value >> shift));
    }
}

// One chunk as the format lays it out: length, type, data, CRC-32 of type and data.
Bytes chunk(const std::string& type, const Bytes& data) {
    // A chunk is 12 bytes longer than its data, so the 13-byte IHDR takes 25 bytes and an empty
    // IEND takes 12. The tests below rely on these sizes when they cut or patch a file at fixed
    // offsets.
    Bytes out;
    // The length counts the data alone, without the type and the CRC.
    putBig32(out, static_cast<uint32_t>(data.size()));
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    // The CRC runs over two buffers: the result for the type is passed on as the starting value
    // for the data, which equals one pass over both joined.
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type.data()), static_cast<uInt>(type.size()));
    // zlib answers its initial value for a null buffer, which an empty vector may give.
    if (!data.empty()) {
        crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
    }
    putBig32(out, static_cast<uint32_t>(crc));
    return out;
}

// A PNG of the given header whose image data is `rows` (filter bytes included), deflated; the
// chunks in `before` go between the header and the image data.
Bytes buildPng(uint32_t width, uint32_t height, uint8_t bitDepth, uint8_t colourType, const Bytes& rows,
               const Bytes& before = {}) {
    // Nothing here checks that `rows` fits the header. Tests use that to pair an impossible or
    // huge header with a few bytes of data, so a caller wanting a decodable file must supply
    // exactly one filter byte plus the packed samples for each row.
    Bytes file = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes header;
    putBig32(header, width);
    putBig32(header, height);
    // The three zeros are the compression, filter and interlace methods. With them the header data
    // is 13 bytes, so the signature and IHDR end at 8 + 25 = 33, the offset at which other tests
    // insert or replace chunks.
    header.insert(header.end(), {bitDepth, colourType, 0, 0, 0});
    Bytes const ihdr = chunk("IHDR", header);
    file.insert(file.end(), ihdr.begin(), ihdr.end());
    // Copied in as it stands, so `before` must hold complete chunks with their own lengths and
    // CRCs.
    file.insert(file.end(), before.begin(), before.end());
    // compressBound gives the worst case for this input, so the buffer cannot be too small.
    // compress2 takes packedLength as the capacity and leaves the real size in it, and the resize
    // then drops the unused tail, which would otherwise end up inside the IDAT data.
    uLongf packedLength = compressBound(rows.size());
    Bytes packed(packedLength);
    compress2(packed.data(), &packedLength, rows.data(), rows.size(), 9);
    packed.resize(packedLength);
    Bytes const idat = chunk("IDAT", packed);
    file.insert(file.end(), idat.begin(), idat.end());
    Bytes const iend = chunk("IEND", {});
    file.insert(file.end(), iend.begin(), iend.end());
    return file;
}

// The Python script writes the PNG files into the folder and prints one line for each: name,
// expected depth, two densities, width, height and the RGB bytes in hex. Each file is decoded from
// memory and compared with that line, then decoded again by path and compared with the first
// decoding.
TEST(PngDecode, FilesFromPilAndImageMagickMatchPilCompositedOnWhite) {
    if (!imaging_test::havePil() || !paravon_test::haveTool("convert")) {
        GTEST_SKIP() << "needs /usr/bin/python3 with PIL and ImageMagick's convert";
    }
    TempDir folder;
    paravon_test::CommandResult const made = paravon_test::runTool(
        std::string(imaging_test::kPython) + " " PARAVON_SOURCE_DIR "/tests/imaging/make_png_fixtures.py '" +
        folder.path() + "'");
    ASSERT_TRUE(made.ok) << made.output;

    std::istringstream lines(made.output);
    std::string name;
    int depth = 0;
    int xPelsPerMeter = 0;
    int yPelsPerMeter = 0;
    imaging_test::RgbImage pil;
    std::string hex;
    int files = 0;
    CPngImageCodec codec;
    // The loop ends at the first field that does not parse as well as at the end of the output, so
    // a malformed line would quietly cut the test short. The count of 16 after the loop catches
    // that, and has to change when the script makes more or fewer files.
    while (lines >> name >> depth >> xPelsPerMeter >> yPelsPerMeter >> pil.width >> pil.height >> hex) {
        SCOPED_TRACE(name);
        ++files;
        pil.rgb = paravon_test::fromHex(hex);
        Bytes data = paravon_test::toBytes(paravon_test::readFile(folder.file(name)));
        DecodeResult decoded;
        ASSERT_EQ(codec.ReadBuffer(data.data(), length(data), &decoded.container), imaging::QI_Result_Ok);
        EXPECT_EQ(decoded.container.result_type, 1);
        // The same 16 is expected for pictures of every size, so the length describes the
        // container's record and not its pixels.
        EXPECT_EQ(decoded.container.buf_length, 16u);
        EXPECT_EQ(decoded.header().biBitCount, depth);
        EXPECT_EQ(decoded.header().biXPelsPerMeter, xPelsPerMeter);
        EXPECT_EQ(decoded.header().biYPelsPerMeter, yPelsPerMeter);
        imaging_test::RgbImage const ours = imaging_test::toRgb(*decoded.image());
        // A fatal assertion inside a helper returns from the helper alone. The wrapper ends this
        // test too, so the later comparisons do not run on a picture already known to be wrong.
        ASSERT_NO_FATAL_FAILURE(imaging_test::expectSameRgb(ours, pil));

        // The file road streams through libpng and must give the same image.
        DecodeResult fromFile;
        ASSERT_EQ(codec.ReadFile(wide(folder.file(name)).c_str(), &fromFile.container),
                  imaging::QI_Result_Ok);
        // The sizes must agree first, because the next check compares the blocks byte for byte
        // over biSizeImage. That is stricter than comparing RGB values, as it covers whatever
        // bytes lie between the rows as well.
        ASSERT_EQ(fromFile.header().biSizeImage, decoded.header().biSizeImage);
        EXPECT_EQ(Bytes(fromFile.image()->bits, fromFile.image()->bits + fromFile.header().biSizeImage),
                  Bytes(decoded.image()->bits, decoded.image()->bits + decoded.header().biSizeImage));
    }
    EXPECT_EQ(files, 16);
}

// Grey files of every depth with a transparent grey level (tRNS): the transparent pixels are
// white, like ImageMagick's reading over a white background. libpng widens packed samples
// before it compares them with the transparent level, so this is the case that needs care.
TEST(PngDecode, GreyTransparentLevelsOfEveryDepthAreWhite) {
    if (!paravon_test::haveTool("convert")) {
        GTEST_SKIP() << "needs ImageMagick's convert";
    }
    TempDir folder;
    // The transparent level is a sample at the file's own depth, from 0 to 2^depth - 1, and not an
    // 8-bit grey. Level 3 means white at 2 bits (3 * 85 = 255) but a dark grey at 4 bits (3 * 17 =
    // 51), so the cases cover levels that change when widened and, with 8 bits, one that does not.
    struct Case {
        uint8_t depth;
        uint16_t transparent;
    };
    // 16-bit files are left out: ImageMagick rounds to 8 bits where the decoder keeps the high
    // byte (PIL's reading), and the fixtures test compares those with PIL.
    Case const cases[] = {{1, 0}, {1, 1}, {2, 1}, {2, 3}, {4, 3}, {4, 15}, {8, 85}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.depth) + "-bit, transparent " + std::to_string(c.transparent));
        // Seven pixels fill 7, 14 or 28 bits at depths 1, 2 and 4, so each of those rows ends in a
        // partly used byte.
        uint32_t const width = 7;
        uint32_t const height = 3;
        uint32_t const levels = 1u << c.depth;
        // Each row runs through levels, the transparent one included, as packed samples.
        Bytes rows;
        for (uint32_t y = 0; y < height; ++y) {
            // Filter type 0, so the packed samples that follow are stored as they are.
            rows.push_back(0);
            uint32_t bits = 0;
            int count = 0;
            for (uint32_t x = 0; x < width; ++x) {
                // Every third pixel along a row takes the transparent level, shifted by one from
                // row to row. The others run through the levels and may hit the transparent one
                // too, which is harmless because the expected picture comes from ImageMagick
                // reading the same file.
                uint32_t const value = (x + y) % 3 == 0 ? c.transparent : (x * 37 + y * 11) % levels;
                // Samples are packed with the leftmost pixel in the highest bits. At depth 2 with
                // transparent 3, the first row is 3 1 2 3 0 1 3: the first four give 11011011,
                // which is 0xDB.
                bits = (bits << c.depth) | value;
                count += c.depth;
                // The count meets 8 exactly because each depth used here divides 8. A depth that
                // did not would step over it and lose the row.
                if (count == 8) {
                    rows.push_back(static_cast<uint8_t>(bits));
                    bits = 0;
                    count = 0;
                }
            }
            // The last samples move up to the high end of their byte. In the depth 2 example 0 1 3
            // is 000111 with 6 bits counted, and shifting by 2 gives 00011100, or 0x1C.
            if (count > 0) {
                rows.push_back(static_cast<uint8_t>(bits << (8 - count)));
            }
        }
        // For grey files tRNS holds one 16-bit sample, high byte first, whatever the depth. The
        // high byte is 0 in all these cases.
        Bytes const trns =
            chunk("tRNS", {static_cast<uint8_t>(c.transparent >> 8), static_cast<uint8_t>(c.transparent)});
        Bytes file = buildPng(width, height, c.depth, 0, rows, trns);
        std::string const path =
            folder.file("grey" + std::to_string(c.depth) + "-" + std::to_string(c.transparent) + ".png");
        paravon_test::writeFile(path, file);

        // ImageMagick flattens the file onto white and prints it as a plain PPM. Without
        // compression that format is decimal text, which the stream operators below can read
        // number by number.
        paravon_test::CommandResult const magick = paravon_test::runTool(
            "convert '" + path +
            "' -background white -alpha remove -alpha off -depth 8 -compress none ppm:-");
        ASSERT_TRUE(magick.ok);
        std::istringstream ppm(magick.output);
        std::string magic;
        int ppmWidth = 0;
        int ppmHeight = 0;
        int maximum = 0;
        // The maximum is read just to step past it, since the samples follow directly after it.
        ppm >> magic >> ppmWidth >> ppmHeight >> maximum;
        ASSERT_EQ(magic, "P3");
        ASSERT_EQ(ppmWidth, 7);
        ASSERT_EQ(ppmHeight, 3);
        Bytes expected;
        int value = 0;
        while (ppm >> value) {
            expected.push_back(static_cast<uint8_t>(value));
        }
        // 63 values, three for each of the 7 x 3 pixels. A short or garbled output fails here and
        // not as a confusing pixel difference.
        ASSERT_EQ(expected.size(), 7u * 3u * 3u);

        DecodeResult decoded;
        ASSERT_EQ(CPngImageCodec().ReadBuffer(file.data(), length(file), &decoded.container),
                  imaging::QI_Result_Ok);
        // Grey of every depth in the table decodes to 8 bits per pixel, the 1-bit files included.
        EXPECT_EQ(decoded.header().biBitCount, 8);
        imaging_test::RgbImage const ours = imaging_test::toRgb(*decoded.image());
        EXPECT_EQ(ours.rgb, expected);
        // Pixel (0, 0) has x + y = 0 and so carries the transparent level in every case. This
        // holds the white result to a fixed number, independent of ImageMagick's answer.
        EXPECT_EQ(ours.rgb[0], 255);
    }
}

// The longer side is brought to the limit and the other follows in proportion: 400 becomes 100, a
// factor of 4, so 300 becomes 75. The picture is one even grey, so its value must survive
// whichever way the pixels are combined.
TEST(PngDecode, ShrinksToTheMaximumImageSide) {
    Bytes rows;
    for (int y = 0; y < 300; ++y) {
        rows.push_back(0);
        rows.insert(rows.end(), 400, 0x80);
    }
    Bytes file = buildPng(400, 300, 8, 0, rows);
    CPngImageCodec codec;
    codec.setMaxImageSide(100);
    DecodeResult decoded;
    ASSERT_EQ(codec.ReadBuffer(file.data(), length(file), &decoded.container), imaging::QI_Result_Ok);
    EXPECT_EQ(decoded.header().biWidth, 100);
    EXPECT_EQ(decoded.header().biHeight, 75);
    EXPECT_EQ(decoded.header().biBitCount, 8);
    EXPECT_EQ(decoded.image()->bits[0], 0x80);
}

// Damaged and hostile files give 4 without crashing; those whose header is refused allocate no
// image first.
TEST(PngDecode, MalformedFilesAreRefused) {
    // Each case starts from a copy of one valid 64 x 64 RGB file and either damages it or replaces
    // it altogether. All must give the same result; the cases differ in whether the refusal has to
    // come before an image is allocated.
    Bytes rows;
    for (int y = 0; y < 64; ++y) {
        // Filter type 1 is SUB. The 192 samples of a row all differ, because 7 is odd, so the
        // deflated data stays far longer than the 40 bytes that one of the cases keeps of it.
        rows.push_back(1);
        for (int x = 0; x < 64 * 3; ++x) {
            rows.push_back(static_cast<uint8_t>(x * 7 + y * 13));
        }
    }
    Bytes const valid = buildPng(64, 64, 8, 2, rows);
    std::size_t const idatData = 8 + 25 + 8;  // signature, IHDR chunk, IDAT length and type

    auto withHeader = [](uint32_t width, uint32_t height, uint8_t depth, uint8_t colourType) {
        // Captures by value, because the returned function runs long after withHeader's own
        // parameters are gone. It discards the valid file and builds one with the given header and
        // three bytes of row data.
        return [=](Bytes& file) {
            Bytes small(3, 0);
            file = buildPng(width, height, depth, colourType, small);
        };
    };
    // The offsets follow from the layout. Byte 29 is the first CRC byte of IHDR (8 signature + 4
    // length + 4 type + 13 data). The last 12 bytes are IEND, so size - 13 is the last CRC byte of
    // the image data, and erasing 14 bytes takes IEND and two bytes of that CRC.
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
        bool allocates;  // the header passes and the image is made before the data fails
    } const cases[] = {
        {"only the signature and 4 bytes", [](Bytes& f) { f.resize(12); }, false},
        {"cut inside the header chunk", [](Bytes& f) { f.resize(20); }, false},
        {"cut inside the image data", [&](Bytes& f) { f.resize(idatData + 40); }, true},
        {"cut before the end chunk", [](Bytes& f) { f.erase(f.end() - 14, f.end()); }, true},
        {"bad CRC of the header chunk", [](Bytes& f) { f[29] ^= 0x01; }, false},
        {"bad CRC of the image data", [](Bytes& f) { f[f.size() - 13] ^= 0x01; }, true},
        {"image data that does not inflate",
         [](Bytes& f) {
             // The first two bytes are a valid zlib header and chunk() adds a correct CRC, so the
             // failure has to come from inflating the data. The new chunk is 20 bytes long,
             // overwrites the old one from offset 33, and everything after it is dropped before a
             // fresh end chunk is added.
             Bytes const idat = chunk("IDAT", {0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00});
             std::copy(idat.begin(), idat.end(), f.begin() + 33);
             f.resize(33 + idat.size());
             Bytes const iend = chunk("IEND", {});
             f.insert(f.end(), iend.begin(), iend.end());
         },
         true},
        {"width 0", withHeader(0, 10, 8, 2), false},
        {"bit depth 3", withHeader(10, 10, 3, 0), false},
        {"colour type 5", withHeader(10, 10, 8, 5), false},
        {"wider than 65535", withHeader(70000, 1, 8, 0), false},
        {"more than 2^28 pixels", withHeader(20000, 20000, 8, 2), false},
        {"4000 x 4000 from a few bytes", withHeader(4000, 4000, 8, 2), false},
    };
    CPngImageCodec codec;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = valid;
        c.damage(file);
        DecodeResult decoded;
        imaging_test::ProbedDecode const probed = imaging_test::decodeProbed(codec, file, decoded.container);
        EXPECT_EQ(probed.result, imaging::QI_Result_InvalidData);
        // The size cases matter most here. 20000 x 20000 is 400,000,000 pixels against 2^28 =
        // 268,435,456, although each side is below 65535. 4000 x 4000 stays within both limits but
        // would need 48,000,000 bytes of pixels for a file of a few dozen bytes.
        if (!c.allocates) {
            EXPECT_EQ(probed.largest, 0u);
            EXPECT_LT(probed.heap, imaging_test::kRefusalHeap);
            EXPECT_EQ(decoded.image(), nullptr);
        }
    }
}

// libpng reads a chunk before the image data whole, into a block of the length the chunk declares,
// and only warns when that passes the codec's 8 MB chunk limit: a text chunk declaring 2 GiB in a
// file of 41 bytes once cost 2 GiB and seconds. Every such chunk is refused before libpng starts,
// through every entry point, while chunks within the limit and chunks after the image data (which
// the decoder does not read) leave a file as decodable as it was.
TEST(PngDecode, ChunksDeclaringMoreThanTheyBringAreRefusedFirst) {
    Bytes const signature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes header;
    putBig32(header, 1);
    putBig32(header, 1);
    header.insert(header.end(), {8, 0, 0, 0, 0});
    // The signature, the header chunk and the length and type of a chunk whose data may follow.
    auto declaring = [&](const std::string& type, uint32_t declared, std::size_t present) {
        Bytes file = signature;
        Bytes const ihdr = chunk("IHDR", header);
        file.insert(file.end(), ihdr.begin(), ihdr.end());
        // The declared length is written without regard to the data that follows. The file then
        // ends after `present` filler bytes, with no CRC and no image data.
        putBig32(file, declared);
        file.insert(file.end(), type.begin(), type.end());
        file.resize(file.size() + present, 'x');
        return file;
    };
    // Two rows of one pixel each, filter type 0, with the values 0x40 and 0x80. The difference
    // lets the last check tell the rows apart.
    Bytes const rows = {0, 0x40, 0, 0x80};
    Bytes const nineMegabytes = buildPng(1, 2, 8, 0, rows, chunk("tEXt", Bytes(9000000, 'a')));
    struct Case {
        std::string name;
        Bytes data;
    };
    // Three separate reasons to refuse. The first declares far too much and brings nothing, the
    // second is complete with a valid CRC and fails on size alone, and the third is within the 8
    // MB limit but the file ends long before the declared length.
    std::vector<Case> cases = {
        {"tEXt declaring 2 GiB, 41 bytes in all", declaring("tEXt", 0x7FFFFFF0, 0)},
        {"tEXt of 9 MB, all there", nineMegabytes},
        {"tEXt declaring 6 MB, 100 bytes there", declaring("tEXt", 6000000, 100)},
    };
    // The last type is a private one that no standard defines, so a check that went by a list of
    // known chunk names would let it through.
    for (const char* type : {"zTXt", "iTXt", "iCCP", "sPLT", "eXIf", "pCAL", "sCAL", "prIV"}) {
        cases.push_back({std::string(type) + " declaring 2 GiB", declaring(type, 0x7FFFFFF0, 16)});
    }
    // Ties the shared sample to the file described here, so that the two cannot drift apart
    // unnoticed.
    ASSERT_EQ(cases[0].data, paravon_test::pngDeclaringTwoGibibytesOfText());
    CPngImageCodec codec;
    TempDir folder;
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        DecodeResult decoded;
        imaging_test::ProbedDecode const probed =
            imaging_test::decodeProbed(codec, c.data, decoded.container);
        EXPECT_EQ(probed.result, imaging::QI_Result_InvalidData);
        EXPECT_LT(probed.heap, imaging_test::kRefusalHeap);
        EXPECT_EQ(decoded.image(), nullptr);

        std::string const path = folder.file("declaring.png");
        paravon_test::writeFile(path, c.data);
        // One probe spans the information calls and the file decoding, so its peak is the highest
        // of the three. It is set up after the file has been written, and the decoding from memory
        // above has a probe of its own.
        paravon_test::HeapProbe heap;
        QI_ImageInfo info{};
        EXPECT_EQ(codec.GetBufferImageInfo(c.data.data(), length(c.data), &info),
                  imaging::QI_Result_InvalidData);
        EXPECT_EQ(codec.GetFileImageInfo(wide(path).c_str(), &info), imaging::QI_Result_InvalidData);
        DecodeResult fromFile;
        EXPECT_EQ(codec.ReadFile(wide(path).c_str(), &fromFile.container), imaging::QI_Result_InvalidData);
        EXPECT_LT(heap.peak(), imaging_test::kRefusalHeap);
    }

    // Within the limit, or past the rows, a chunk changes nothing.
    Bytes trailing = buildPng(1, 2, 8, 0, rows);
    Bytes const huge = {0x7F, 0xFF, 0xFF, 0xF0, 't', 'E', 'X', 't'};
    // The 8 bytes go in just ahead of the 12-byte IEND. They are a length of 0x7FFFFFF0 and a type
    // with no data or CRC, so a reader that went on past the rows would take IEND for the start of
    // the text.
    trailing.insert(trailing.end() - 12, huge.begin(), huge.end());
    Case const decodable[] = {
        {"tEXt of 1 MB before the image data",
         buildPng(1, 2, 8, 0, rows, chunk("tEXt", Bytes(1000000, 'a')))},
        {"tEXt declaring 2 GiB after the image data", trailing},
    };
    for (const Case& c : decodable) {
        SCOPED_TRACE(c.name);
        Bytes data = c.data;
        DecodeResult decoded;
        ASSERT_EQ(codec.ReadBuffer(data.data(), length(data), &decoded.container), imaging::QI_Result_Ok);
        EXPECT_EQ(decoded.header().biHeight, 2);
        std::string const path = folder.file("decodable.png");
        paravon_test::writeFile(path, data);
        DecodeResult fromFile;
        EXPECT_EQ(codec.ReadFile(wide(path).c_str(), &fromFile.container), imaging::QI_Result_Ok);
        // Bottom-up rows: the file's second row comes first.
        EXPECT_EQ(fromFile.image()->bits[0], 0x80);
    }
}

// A null or empty argument is a bad parameter, while a buffer that exists but is too short for the
// 8-byte signature, or does not match it, is invalid data. ReadPng has its own convention and
// answers a plain 1.
TEST(PngDecode, ArgumentsAndSignature) {
    Bytes file = buildPng(1, 1, 8, 0, {0, 7});
    // One container serves all the calls, so the null check at the end shows that none of the
    // refusals left a buffer behind.
    TResultContainer container{};
    CPngImageCodec codec;
    EXPECT_EQ(codec.ReadBuffer(nullptr, 10, &container), imaging::QI_Result_BadParameter);
    EXPECT_EQ(codec.ReadBuffer(file.data(), 0, &container), imaging::QI_Result_BadParameter);
    EXPECT_EQ(codec.ReadBuffer(file.data(), length(file), nullptr), imaging::QI_Result_BadParameter);
    EXPECT_EQ(codec.ReadBuffer(file.data(), 7, &container), imaging::QI_Result_InvalidData);
    file[1] = 'p';
    EXPECT_EQ(codec.ReadBuffer(file.data(), length(file), &container), imaging::QI_Result_InvalidData);
    EXPECT_EQ(codec.ReadPng(nullptr, nullptr, &container), 1);
    EXPECT_EQ(static_cast<void*>(container.buffer), nullptr);
}

// Grey pages are written small (level 9, no filter), colour fast (level 2, SUB rows, Huffman
// codes only, which zlib marks as its fastest level). Every depth reads back in PIL as it was.
TEST(PngEncode, SettingsByDepthAndReadBackInPil) {
    // The strings are pieces of pngcheck's own wording and must match it exactly. Apart from 8-bit
    // grey every depth is written as 24-bit RGB: palettes are expanded and the fourth byte of
    // 32-bit pixels is dropped.
    struct Case {
        const char* name;
        uint32_t bitCount;
        const char* type;     // pngcheck's reading of the header
        const char* zlib;     // pngcheck's reading of the level the zlib header names
        const char* filters;  // one row's filter type
    } const cases[] = {
        {"8-bit grey", 8, "8-bit grayscale", "maximum compression", "0"},
        {"24-bit colour", 24, "24-bit RGB", "superfast compression", "1"},
        {"32-bit colour", 32, "24-bit RGB", "superfast compression", "1"},
        {"4-bit palette", 4, "24-bit RGB", "superfast compression", "1"},
        {"1-bit palette", 1, "24-bit RGB", "superfast compression", "1"},
    };
    bool const pil = imaging_test::havePil();
    bool const pngcheck = paravon_test::haveTool("pngcheck");
    TempDir folder;
    CPngImageCodec codec;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 37 pixels leave padding at the end of the bitmap rows at every depth but 32: a 24-bit
        // row is 111 bytes padded to 112, an 8-bit one 37 padded to 40. An encoder that mixed up
        // row length and stride would skew the picture.
        int const width = 37;
        int const height = 9;
        LibraryImage picture(c.bitCount, width, height, 11811);
        picture.fillNoise(c.bitCount);
        if (c.bitCount < 8) {
            // Red falls by 15 for each entry and so differs throughout, which makes a wrong index
            // visible. Blue wraps at 256: entry 15 is blue 600 - 512 = 88, green 200, red 30.
            for (int i = 0; i < (1 << c.bitCount); ++i) {
                picture.raw->bmi->bmiColors[i] =
                    tagRGBQUAD{static_cast<uint8_t>(i * 40), 200, static_cast<uint8_t>(255 - i * 15), 0};
            }
        }
        EncodedBlock encoded;
        // The third argument is 75 at every depth, so the differences in level and filter checked
        // below come from the depth.
        ASSERT_EQ(codec.WriteBuffer(&encoded.block, &encoded.length, 75, picture.raw), imaging::QI_Result_Ok);
        Bytes const written = encoded.bytes();
        std::string const path = folder.file(std::to_string(c.bitCount) + ".png");
        paravon_test::writeFile(path, written);

        // Our own reading gives back the picture (8-bit images read back as grey).
        DecodeResult decoded;
        ASSERT_EQ(codec.ReadBuffer(encoded.block, encoded.length, &decoded.container), imaging::QI_Result_Ok);
        EXPECT_EQ(decoded.header().biXPelsPerMeter, 11811);
        imaging_test::RgbImage const expected = imaging_test::toRgb(*picture.raw);
        EXPECT_EQ(imaging_test::toRgb(*decoded.image()).rgb, expected.rgb);

        if (pngcheck) {
            paravon_test::CommandResult const check = paravon_test::runTool("pngcheck -vv '" + path + "'");
            EXPECT_TRUE(check.ok) << check.output;
            EXPECT_NE(check.output.find(std::to_string(width) + " x " + std::to_string(height) + " image, " +
                                        c.type + ", non-interlaced"),
                      std::string::npos)
                << check.output;
            EXPECT_NE(check.output.find(std::string(" window, ") + c.zlib + "\n"), std::string::npos)
                << check.output;
            std::string rowFilters;
            for (int row = 0; row < height; ++row) {
                rowFilters += std::string(c.filters) + " ";
            }
            // The row count is written out in the text, so it has to change together with
            // `height`.
            EXPECT_NE(check.output.find(rowFilters + "(9 out of 9)"), std::string::npos) << check.output;
            EXPECT_NE(check.output.find("11811x11811 pixels/meter"), std::string::npos) << check.output;
            EXPECT_EQ(check.output.find("sCAL"), std::string::npos) << "only files carry sCAL";
        }
        if (pil) {
            imaging_test::RgbImage const theirs = imaging_test::pilRgb(path);
            EXPECT_EQ(theirs.width, width);
            EXPECT_EQ(theirs.height, height);
            EXPECT_EQ(theirs.rgb, expected.rgb);
        }
    }
    // The skip comes after the loop so that the round trip through our own decoder has run for
    // every depth. GoogleTest still reports a failure recorded before it as a failure.
    if (!pil || !pngcheck) {
        GTEST_SKIP()
            << "read back by our decoder only; pngcheck and /usr/bin/python3 with PIL check the rest";
    }
}

// Incompressible colour rows at Huffman-only coding grow past the raw size plus the 100000
// bytes of headroom, which the fixed output buffer cannot hold.
TEST(PngEncode, OutputBeyondTheBufferFails) {
    // 72,000,000 bytes of pixels, so the coding needs to grow by about 0.14 percent to use up the
    // 100000 bytes. A much smaller picture would fit and the write would succeed.
    LibraryImage picture(24, 6000, 4000);
    picture.fillNoise(99);
    EncodedBlock encoded;
    // Any non-null address will do. It is there so that the null check at the end proves that a
    // failed write clears the caller's pointer, which would pass by itself if the pointer had
    // started out null.
    encoded.block = reinterpret_cast<uint8_t*>(&encoded);
    EXPECT_EQ(CPngImageCodec().WriteBuffer(&encoded.block, &encoded.length, 0, picture.raw),
              imaging::QI_Result_InvalidData);
    EXPECT_EQ(encoded.block, nullptr);
}

TEST(PngEncode, RefusesMissingParts) {
    CPngImageCodec codec;
    LibraryImage picture(24, 2, 2);
    // Starts with neither header nor pixels. It is then lent the picture's header, so that the
    // missing pixels are the one thing left to refuse.
    TRawImageContainer empty{};
    EncodedBlock encoded;
    EXPECT_EQ(codec.WriteBuffer(nullptr, &encoded.length, 0, picture.raw), imaging::QI_Result_BadParameter);
    EXPECT_EQ(codec.WriteBuffer(&encoded.block, nullptr, 0, picture.raw), imaging::QI_Result_BadParameter);
    EXPECT_EQ(codec.WriteBuffer(&encoded.block, &encoded.length, 0, nullptr),
              imaging::QI_Result_BadParameter);
    EXPECT_EQ(codec.WriteBuffer(&encoded.block, &encoded.length, 0, &empty), imaging::QI_Result_BadParameter);
    empty.bmi = picture.raw->bmi;
    EXPECT_EQ(codec.WriteBuffer(&encoded.block, &encoded.length, 0, &empty), imaging::QI_Result_BadParameter);
    // The path could not be written either, so this result shows that the image is checked before
    // the file is opened.
    EXPECT_EQ(codec.WriteFile(L"/nonexistent/x.png", 0, &empty), imaging::QI_Result_BadParameter);
    EXPECT_EQ(codec.WriteFile(nullptr, 0, picture.raw), imaging::QI_Result_BadParameter);
    // A zero width counts as invalid data and not as a bad parameter. It spoils the shared
    // picture, so this check has to stay last.
    picture.raw->bmi->bmiHeader.biWidth = 0;
    EXPECT_EQ(codec.WriteBuffer(&encoded.block, &encoded.length, 0, picture.raw),
              imaging::QI_Result_InvalidData);
    EXPECT_EQ(encoded.block, nullptr);
}

TEST(PngProbe, InformationQuickTestAndProbe) {
    // Sizes are rows times one filter byte plus the packed samples. Here a row is 1 + 5 * 4 bytes;
    // the 16-bit grey has 1 + 4 * 2, and nine 2-bit pixels take 18 bits, so 1 + 3.
    Bytes const rgba = buildPng(5, 3, 8, 6, Bytes(3 * (1 + 5 * 4), 0));
    Bytes const grey16 = buildPng(4, 2, 16, 0, Bytes(2 * (1 + 8), 0));
    Bytes const grey2 = buildPng(9, 1, 2, 0, Bytes(1 + 3, 0));
    Bytes const palette = [] {
        Bytes file = buildPng(2, 2, 4, 3, Bytes(2 * 2, 0));
        // A palette and a pHYs chunk of 300 x 150 dots per inch go in front of the image data.
        Bytes phys;
        // Densities are stored per metre: 300 / 0.0254 rounds to 11811 and 150 / 0.0254 to 5906.
        // The final byte 1 says that the unit is the metre.
        putBig32(phys, 11811);
        putBig32(phys, 5906);
        phys.push_back(1);
        Bytes const extra = [&] {
            Bytes both = chunk("PLTE", Bytes(3 * 16, 9));
            Bytes const physChunk = chunk("pHYs", phys);
            both.insert(both.end(), physChunk.begin(), physChunk.end());
            return both;
        }();
        // Offset 33 is just behind the header chunk. The palette has to come before the image
        // data, and both chunks are ready-made with their CRCs.
        file.insert(file.begin() + 33, extra.begin(), extra.end());
        return file;
    }();
    // The three questions draw the line in different places. With exactly the 8 signature bytes
    // ProbePng already answers 0, its yes, while the quick test wants at least one byte more and
    // the information call needs a readable header. The bit count is that of the file, all
    // channels together, so RGBA gives 32.
    struct Case {
        const char* name;
        Bytes data;
        imaging::eQI_Results info;
        int width;
        uint32_t height;
        uint32_t bitCount;
        uint32_t xPelsPerMeter;
        uint32_t yPelsPerMeter;
        imaging::eQI_ImageFormats quick;
        int probe;
    } const cases[] = {
        {"RGBA", rgba, imaging::QI_Result_Ok, 5, 3, 32, 0, 0, imaging::QI_Format_Png, 0},
        {"16-bit grey", grey16, imaging::QI_Result_Ok, 4, 2, 16, 0, 0, imaging::QI_Format_Png, 0},
        {"2-bit grey", grey2, imaging::QI_Result_Ok, 9, 1, 2, 0, 0, imaging::QI_Format_Png, 0},
        {"4-bit palette with pHYs", palette, imaging::QI_Result_Ok, 2, 2, 4, 11811, 5906,
         imaging::QI_Format_Png, 0},
        {"the signature alone", Bytes(rgba.begin(), rgba.begin() + 8), imaging::QI_Result_InvalidData, 0, 0,
         0, 0, 0, imaging::QI_Format_Unknown, 0},
        {"signature and one byte", Bytes(rgba.begin(), rgba.begin() + 9), imaging::QI_Result_InvalidData, 0,
         0, 0, 0, 0, imaging::QI_Format_Png, 0},
        {"seven bytes", Bytes(rgba.begin(), rgba.begin() + 7), imaging::QI_Result_Failed, 0, 0, 0, 0, 0,
         imaging::QI_Format_Unknown, 1},
        {"no signature", Bytes(12, 'x'), imaging::QI_Result_Failed, 0, 0, 0, 0, 0, imaging::QI_Format_Unknown,
         1},
    };
    CPngImageCodec codec;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes data = c.data;
        QI_ImageInfo info{0, 0, 0, 0, 0, imaging::QI_Format_Unknown};
        EXPECT_EQ(codec.GetBufferImageInfo(data.data(), length(data), &info), c.info);
        // The fields are compared on success alone; what they hold after a refusal is left open.
        if (c.info == imaging::QI_Result_Ok) {
            EXPECT_EQ(info.width, c.width);
            EXPECT_EQ(info.height, c.height);
            EXPECT_EQ(info.bitCount, c.bitCount);
            EXPECT_EQ(info.xPelsPerMeter, c.xPelsPerMeter);
            EXPECT_EQ(info.yPelsPerMeter, c.yPelsPerMeter);
            EXPECT_EQ(info.format, imaging::QI_Format_Png);
        }
        EXPECT_EQ(codec.QuickDetectFormat(data.data(), length(data)), c.quick);
        EXPECT_EQ(CPngImageCodec::ProbePng(data.data(), length(data)), c.probe);
    }
    QI_ImageInfo info{};
    Bytes data = rgba;
    // Null arguments give Failed here, unlike ReadBuffer, which answers BadParameter for them.
    EXPECT_EQ(codec.GetBufferImageInfo(nullptr, 10, &info), imaging::QI_Result_Failed);
    EXPECT_EQ(codec.GetBufferImageInfo(data.data(), length(data), nullptr), imaging::QI_Result_Failed);
    EXPECT_EQ(codec.QuickDetectFormat(nullptr, 10), imaging::QI_Format_Unknown);
    EXPECT_EQ(CPngImageCodec::ProbePng(nullptr, 10), 1);
}

TEST(PngFile, WriteAndReadThroughFiles) {
    TempDir folder;
    // Neither folder exists yet, so the write has to create both.
    std::string const path = folder.file("new/sub/page.png");
    LibraryImage picture(24, 7, 5, 3780);
    picture.fillNoise(5);
    CPngImageCodec codec;
    ASSERT_EQ(codec.WriteFile(wide(path).c_str(), 0, picture.raw), imaging::QI_Result_Ok);
    Bytes const written = paravon_test::toBytes(paravon_test::readFile(path));
    // The file alone carries an sCAL chunk: unit metre, the two densities as the pixel sizes.
    char const scalChunk[] =
        "sCAL\x01"
        "3780\x00"
        "3780";
    // The length is passed explicitly because the chunk text contains a zero byte between the two
    // numbers, where a plain C string would end. Taking 1 off drops the literal's own terminator
    // and leaves 14 bytes. The literal is in pieces so that the digits after \x01 and \x00 are not
    // read as part of the escape.
    std::string const scal(scalChunk, sizeof scalChunk - 1);
    EXPECT_NE(std::string(written.begin(), written.end()).find(scal), std::string::npos);

    DecodeResult decoded;
    ASSERT_EQ(codec.ReadFile(wide(path).c_str(), &decoded.container), imaging::QI_Result_Ok);
    EXPECT_EQ(imaging_test::toRgb(*decoded.image()).rgb, imaging_test::toRgb(*picture.raw).rgb);
    EXPECT_EQ(decoded.header().biXPelsPerMeter, 3780);

    QI_ImageInfo info{0, 0, 0, 0, 0, imaging::QI_Format_Unknown};
    EXPECT_EQ(codec.GetFileImageInfo(wide(path).c_str(), &info), imaging::QI_Result_Ok);
    EXPECT_EQ(info.width, 7);
    EXPECT_EQ(info.height, 5u);
    EXPECT_EQ(info.bitCount, 24u);
    EXPECT_EQ(info.format, imaging::QI_Format_Png);

    std::string const text = folder.file("notes.txt");
    paravon_test::writeFile(text, std::string("not a picture at all"));
    std::string const cut = folder.file("cut.png");
    // 40 bytes hold the signature, the header chunk up to byte 33 and 7 bytes of the next chunk.
    // The size is therefore present, yet the information call is still expected to refuse the
    // file.
    paravon_test::writeFile(cut, Bytes(written.begin(), written.begin() + 40));
    struct Case {
        const char* name;
        const wchar_t* path;
        imaging::eQI_Results read;
        imaging::eQI_Results info;
    };
    // The cases keep bare pointers into these strings, so the strings need names that outlive the
    // loop; a temporary would be gone before its pointer was used.
    std::wstring const missing = wide(folder.file("missing.png"));
    std::wstring const notPng = wide(text);
    std::wstring const truncated = wide(cut);
    Case const cases[] = {
        {"null path", nullptr, imaging::QI_Result_BadParameter, imaging::QI_Result_BadParameter},
        {"missing file", missing.c_str(), imaging::QI_Result_CannotOpen, imaging::QI_Result_CannotOpen},
        {"not a PNG", notPng.c_str(), imaging::QI_Result_InvalidData, imaging::QI_Result_InvalidData},
        {"cut in the header", truncated.c_str(), imaging::QI_Result_InvalidData,
         imaging::QI_Result_InvalidData},
    };
    // Both calls must agree on each kind of failure. A file without the signature is invalid data
    // here, while GetBufferImageInfo answers Failed for the same bytes in memory.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DecodeResult result;
        EXPECT_EQ(codec.ReadFile(c.path, &result.container), c.read);
        QI_ImageInfo fileInfo{};
        EXPECT_EQ(codec.GetFileImageInfo(c.path, &fileInfo), c.info);
    }
    // The codec object of the family is this codec.
    EXPECT_EQ(imaging::pngImageCodec.QuickDetectFormat(const_cast<uint8_t*>(written.data()), length(written)),
              imaging::QI_Format_Png);
}

}  // namespace
