// DIB encoding and BMP files: the depth a DIB is encoded at, the quality the compression level
// gives, failures and the output buffer, file writing with a file time, BMP files that PIL reads
// back pixel for pixel, and reading BMP files into raw image records.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "common/container/raw_image.h"
#include "common/strings/unicode_utils.h"
#include "imaging/dib.h"
#include "imaging/dib_encoding.h"
#include "imaging/dib_test_support.h"
#include "imaging/imaging_test_support.h"
#include "imaging/loading_test_support.h"
#include "support/tools.h"

namespace {

using Bytes = std::vector<uint8_t>;
using common::log::level;

// The tests build their paths as narrow strings because ::stat and std::ifstream need those, and
// convert them here where a path goes into the save and open functions, which take wide strings.
std::wstring wide(const std::string& text) {
    return common::UnicodeUtils::UncheckedUtf8ToWStr(text);
}

// The default level 5 stands for JPEG quality 60, as CompressionLevelSetsTheQuality checks. Tests
// that only care about the container or the log leave it alone.
TGraphicFormats formatsFor(eImageFormat id, int level = 5) {
    return TGraphicFormats::CreateById(id, level);
}

// The encoded bytes of the DIB, or an empty vector.
Bytes encode(TDib& dib, const TGraphicFormats& formats) {
    // The slot has to start as null or hold an array from new[], because SaveImage frees what it
    // finds there before it stores its own array.
    uint8_t* out = nullptr;
    uint32_t length = 0;
    // With an empty path no file is written and the encoded array stays with the caller, which is
    // why this helper has to free it.
    uint32_t const code = SaveImage(&dib, L"", formats, &out, &length, DibFileTime{});
    Bytes bytes;
    // A failure code and a success without bytes both end as an empty vector, so callers check for
    // emptiness before they compare anything.
    if (code == 0 && out != nullptr) {
        bytes.assign(out, out + length);
    }
    // The delete[] also runs after a failure, when the slot is still null and nothing happens.
    delete[] out;
    return bytes;
}

// Reads the depth straight from the encoded bytes, without the reader under test. The field lies
// at offset 28: 14 bytes of file header, then 14 bytes into the info header (size 4, width 4,
// height 4, planes 2). Its two bytes need a file of at least 30; a shorter one gives 0, which
// matches no expected depth.
uint16_t bmpBitCount(const Bytes& file) {
    uint16_t bitCount = 0;
    if (file.size() >= 30) {
        std::memcpy(&bitCount, file.data() + 28, 2);
    }
    return bitCount;
}

// A file that cannot be opened gives an empty vector, not an error, so a missing file shows up as
// a mismatch in the comparison that follows.
Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Depths up to 8 bits become 8-bit grey and higher ones 24 bits, while the caller's DIB stays as
// it was. Header, palette and pixels are copied before the call and compared after it, since a
// conversion done in place would still give a correct file.
TEST(DibEncoding, DepthsAreEncodedAsEightOrTwentyFourBits) {
    struct Case {
        int bitCount;
        uint16_t encoded;
    };
    Case const cases[] = {{1, 8}, {4, 8}, {8, 8}, {16, 24}, {24, 24}, {32, 24}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.bitCount);
        TDib dib;
        ASSERT_EQ(dib.MakeDib(5, 3, c.bitCount), DIB_S_OK);
        imaging_test::fillRandom(dib, 4);
        if (c.bitCount < 8) {
            // A colour palette, which the grey conversion must not write over in the caller's DIB.
            for (int i = 0; i < 16; ++i) {
                // The first member of RGBQUAD is blue, so these are 16 shades of blue from 0 to 15
                // * 16 = 240. None but entry 0 is grey, so a grey ramp written over them would be
                // noticed.
                dib.header->bmiColors[i] = RGBQUAD{static_cast<uint8_t>(i * 16), 0, 0, 0};
            }
        }
        // Copying the whole structure takes the palette along, so the memcmp below covers more
        // than the 40 header bytes.
        BITMAPINFO const before = *dib.header;
        Bytes const pixels(dib.bits, dib.bits + dib.header->bmiHeader.biSizeImage);

        Bytes const file = encode(dib, formatsFor(eImageFormat_BMP));
        ASSERT_FALSE(file.empty());
        EXPECT_EQ(bmpBitCount(file), c.encoded);
        // The DIB itself is not converted, not even the palette of a packed depth.
        EXPECT_EQ(std::memcmp(&before, dib.header, sizeof before), 0);
        EXPECT_EQ(Bytes(dib.bits, dib.bits + dib.header->bmiHeader.biSizeImage), pixels);
    }
}

// The level counts against the quality: a higher level compresses more and keeps less. The three
// cases fit quality = 100 - 8 * level, for example 100 - 8 * 5 = 60 and 100 - 8 * 10 = 20.
TEST(DibEncoding, CompressionLevelSetsTheQuality) {
    TDib dib;
    ASSERT_EQ(dib.MakeDib(32, 24, 24), DIB_S_OK);
    imaging_test::fillRandom(dib, 8);
    // The record only borrows the DIB's header and pixels. It must not be cleared, and dib has to
    // outlive it.
    TRawImageContainer record{dib.header, dib.bits};

    // The same image through the imaging helper at an explicit quality.
    auto const direct = [&](int quality) {
        TResultContainer container{};
        container.result_type = ZAVO_ResultType_RawImage;
        // The container wraps the record itself, so its length is the size of the record
        // structure, not the number of pixel bytes.
        container.buf_length = sizeof(TRawImageContainer);
        container.buffer = &record;
        uint8_t* out = nullptr;
        uint32_t length = 0;
        imaging::QI_SaveFileParameters parameters{
            imaging::QI_Format_Jpeg, quality, &container, nullptr, &out, &length};
        CImageHelperLib helper;
        // EXPECT is used because gtest's ASSERT macros return without a value, which a lambda that
        // returns bytes does not allow.
        EXPECT_EQ(helper.WriteToBuffer(&parameters), 0);
        Bytes bytes(out, out + length);
        delete[] out;
        return bytes;
    };
    struct Case {
        int level;
        int quality;
    };
    Case const cases[] = {{5, 60}, {0, 100}, {10, 20}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.level);
        Bytes const encoded = encode(dib, formatsFor(eImageFormat_JPEG, c.level));
        ASSERT_FALSE(encoded.empty());
        // Equality alone would also hold if the encoder ignored the quality. The second check
        // rules that out with the quality one level away: 60 against 68 and 20 against 28. For 100
        // the neighbour is 92, since 108 would lie outside the scale.
        EXPECT_EQ(encoded, direct(c.quality));
        EXPECT_NE(encoded, direct(c.quality == 100 ? 92 : c.quality + 8));
    }
}

// Calls saveImageToMemory directly and reads the format number back from the log. The number
// printed is the value of the eImageFormat entry, so the closing line can be built from c.id.
TEST(DibEncoding, TheCurrentRowNamesTheFormat) {
    TDib dib;
    ASSERT_EQ(dib.MakeDib(4, 4, 8), DIB_S_OK);
    TRawImageContainer record{dib.header, dib.bits};
    struct Case {
        eImageFormat id;
        const char* first;
    };
    Case const cases[] = {{eImageFormat_WSQ, "SaveImage to memory (format = 7)..."},
                          {eImageFormat_PNG, "SaveImage to memory (format = 2)..."},
                          {eImageFormat_JPEG2000, "SaveImage to memory (format = 8)..."}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.first);
        imaging_test::LogCapture log;
        uint8_t* out = nullptr;
        uint32_t length = 0;
        // A 0 is expected for each format without assuming that its codec could encode a 4 x 4
        // image. The codec's own result stands only in the second log line and in the output slot.
        EXPECT_EQ(saveImageToMemory(formatsFor(c.id), &record, &out, &length), 0);
        auto const lines = log.lines("ImageIO", level::Info);
        // This has to be an ASSERT: with fewer lines the indexing below would run past the end of
        // the vector.
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], c.first);
        // rfind with start position 0 can only match at the beginning, so this is a prefix check.
        // The text after "done: " depends on the codec and is left open.
        EXPECT_EQ(lines[1].rfind(
                      std::string("SaveImage to memory (format = ") + std::to_string(c.id) + ") done: ", 0),
                  0u)
            << lines[1];
        // Whatever the codec made of it, a failure leaves no output behind.
        EXPECT_EQ(out == nullptr, length == 0);
        delete[] out;
    }
}

// Each call has one thing wrong with it: a reserved format, no image, no output slot, or no length
// slot. The refusal comes before the opening log line, so the log stays empty and the output slot
// keeps its null.
TEST(DibEncoding, EncodingThatCannotStartAnswersMinusOne) {
    TDib dib;
    ASSERT_EQ(dib.MakeDib(4, 4, 24), DIB_S_OK);
    TRawImageContainer record{dib.header, dib.bits};
    TGraphicFormats noFormat;
    noFormat.ids[0] = eImageFormat_Reserved5;
    uint8_t* out = nullptr;
    uint32_t length = 0;
    imaging_test::LogCapture log;
    EXPECT_EQ(saveImageToMemory(noFormat, &record, &out, &length), -1);
    EXPECT_EQ(saveImageToMemory(TGraphicFormats{}, nullptr, &out, &length), -1);
    EXPECT_EQ(saveImageToMemory(TGraphicFormats{}, &record, nullptr, &length), -1);
    EXPECT_EQ(saveImageToMemory(TGraphicFormats{}, &record, &out, nullptr), -1);
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(log.lines("ImageIO", level::Info).empty());
}

TEST(DibEncoding, EmptyPathLeavesTheBytesWithTheCaller) {
    TDib dib;
    ASSERT_EQ(dib.MakeDib(3, 2, 24), DIB_S_OK);
    imaging_test::LogCapture log;
    uint8_t* out = new uint8_t[10];  // an older array in the slot is freed first
    // The length goes in as 10 to match the old array, and has to come out as the length of the
    // new file.
    uint32_t length = 10;
    EXPECT_EQ(SaveImage(&dib, L"", formatsFor(eImageFormat_BMP), &out, &length, DibFileTime{}), 0u);
    ASSERT_NE(out, nullptr);
    // 54 bytes are the file header (14) and the info header (40). A row of three 24-bit pixels
    // takes 9 bytes, padded to 12, and two rows make 24.
    EXPECT_EQ(length, 54u + 24u);
    EXPECT_EQ(Bytes(out, out + 2), (Bytes{'B', 'M'}));
    delete[] out;
    // SaveImage writes its own lines under "OrnaDibProc", apart from those of saveImageToMemory
    // under "ImageIO", although the wording is much alike. The name passed to log.lines decides
    // which set is checked.
    EXPECT_EQ(log.lines("OrnaDibProc", level::Info),
              (std::vector<std::string>{"SaveImage to memory (format = 0)...", "SaveImage to memory OK",
                                        "SaveImage: finished."}));
}

TEST(DibEncoding, AnEncodingThatMakesNothingIsAFailure) {
    // A picture without width: the PNG encoder refuses it.
    TDib dib;
    ASSERT_EQ(dib.MakeDib(3, 2, 24), DIB_S_OK);
    // Only the header field changes. The pixel buffer keeps the size MakeDib gave it, so the
    // failure comes from the width and not from missing memory.
    dib.header->bmiHeader.biWidth = 0;
    imaging_test::LogCapture log;
    uint8_t* out = nullptr;
    // A stale length of 5 goes in to show that a failure sets it to 0; starting from 0 would prove
    // nothing.
    uint32_t length = 5;
    // Reported as the input/output error it is, not as success with nothing to show for it.
    EXPECT_EQ(SaveImage(&dib, L"", formatsFor(eImageFormat_PNG), &out, &length, DibFileTime{}), 56u);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(
        log.lines("OrnaDibProc", level::Info),
        (std::vector<std::string>{"SaveImage to memory (format = 2)...",
                                  "SaveImage to memory: ZAVO_Error_ImageIOError", "SaveImage: finished."}));
}

// A missing argument gives 12 in the overloads tried here, which differs from the 56 of a failed
// encoding or file operation.
TEST(DibEncoding, MissingArguments) {
    TDib dib;
    ASSERT_EQ(dib.MakeDib(3, 2, 24), DIB_S_OK);
    uint8_t* out = nullptr;
    uint32_t length = 0;
    TGraphicFormats const formats;
    EXPECT_EQ(SaveImage(nullptr, L"", formats, &out, &length, DibFileTime{}), 12u);
    EXPECT_EQ(SaveImage(&dib, L"", formats, nullptr, &length, DibFileTime{}), 12u);
    EXPECT_EQ(SaveImage(&dib, L"", formats, &out, nullptr, DibFileTime{}), 12u);
    uint8_t const byte = 1;
    // The second argument picks the overload: a number is the length of raw bytes, a path belongs
    // to a DIB. For raw bytes an empty path is refused, whereas the six-argument form takes it to
    // mean that the caller keeps the bytes.
    EXPECT_EQ(SaveImage(nullptr, 1, L"/tmp/x", DibFileTime{}), 12);
    EXPECT_EQ(SaveImage(&byte, 1, L"", DibFileTime{}), 12);
    EXPECT_EQ(SaveImage(nullptr, L"/tmp/x", formats, DibFileTime{}), 12u);
}

// Saves once with an output slot and a file time, then once without either, to show that the file
// and the returned bytes are independent results of one call.
TEST(DibEncoding, FilesGetTheBytesAndTheWholeSecondsOfTheFileTime) {
    paravon_test::TempDir dir;
    TDib dib;
    ASSERT_EQ(dib.MakeDib(7, 3, 24), DIB_S_OK);
    imaging_test::fillRandom(dib, 2);
    std::string const path = dir.file("sub/page.jpg");
    // This is 1700000000.9 seconds after the epoch. The fraction is large on purpose: rounding
    // would give a file time ending in 1, while cutting it off gives the 1700000000 expected
    // below.
    DibFileTime const time{std::chrono::nanoseconds(1700000000900000000LL)};
    uint8_t* out = nullptr;
    uint32_t length = 0;
    EXPECT_EQ(SaveImage(&dib, wide(path), formatsFor(eImageFormat_JPEG), &out, &length, time), 0u);
    ASSERT_NE(out, nullptr);
    // With a path and an output slot the call does both: it writes the file and leaves the same
    // bytes with the caller, who still has to free them.
    EXPECT_EQ(readFile(path), Bytes(out, out + length));
    delete[] out;
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mtim.tv_sec, 1700000000);

    // The four-argument form keeps no bytes; a zero time leaves the file's own time.
    std::string const second = dir.file("second.bmp");
    EXPECT_EQ(SaveImage(&dib, wide(second), formatsFor(eImageFormat_BMP), DibFileTime{}), 0u);
    ASSERT_EQ(::stat(second.c_str(), &info), 0);
    // The file's own time is the moment of writing, so this relies on the system clock standing
    // later than the time used for the first file.
    EXPECT_GT(info.st_mtim.tv_sec, 1700000000);
    EXPECT_EQ(readFile(second).size(), 54u + 24u * 3u);  // rows of 21 bytes padded to 24
}

TEST(DibEncoding, UnwritablePathFreesTheBytes) {
    paravon_test::TempDir dir;
    // The temporary stream closes at the end of the statement, so the file is there before the
    // save. Its name then serves as a folder in the path, which cannot be created or opened.
    std::ofstream(dir.file("plain")) << "a file, not a folder";
    TDib dib;
    ASSERT_EQ(dib.MakeDib(3, 3, 8), DIB_S_OK);
    uint8_t* out = nullptr;
    uint32_t length = 0;
    // The encoding itself works here and only the writing fails. The slot must still come back
    // null with length 0, or a caller that checks the code alone would leak the array.
    EXPECT_EQ(SaveImage(&dib, wide(dir.file("plain/inside/x.bmp")), formatsFor(eImageFormat_BMP), &out,
                        &length, DibFileTime{}),
              56u);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(length, 0u);
}

// Uses PIL as an independent reader, so that a mistake shared by the BMP writing and reading code
// cannot hide itself. Without PIL the tests are skipped in SetUp, before their bodies run.
class PilOracle : public ::testing::Test {
protected:
    void SetUp() override {
        if (!imaging_test::havePil()) {
            GTEST_SKIP() << "PIL is not installed";
        }
    }

    // The file as PIL reads it, converted to RGB (or L for grey files), top row first.
    imaging_test::TopDownImage readWithPil(const std::string& path) {
        // The script saves what PIL decoded as a PNM file beside the input, which readPnm can
        // load. A palette image counts as grey only if each of its pixels has equal red, green and
        // blue; this gives one channel for grey files and three for others, as topDown does for
        // the expected DIB.
        std::string const out = path + ".pnm";
        auto const result = paravon_test::runTool(
            std::string(imaging_test::kPython) +
            " -c 'import sys; from PIL import Image; im = Image.open(sys.argv[1]); im.load(); "
            "grey = im.mode == \"L\" or (im.mode == \"P\" and all(c[0] == c[1] == c[2] for c in "
            "im.convert(\"RGB\").getdata())); im.convert(\"L\" if grey else \"RGB\").save(sys.argv[2], "
            "\"PPM\"); "
            "print(im.format)' '" +
            path + "' '" + out + "' 2>&1");
        EXPECT_TRUE(result.ok) << result.output;
        // The printed format shows that PIL recognised a BMP. Because 2>&1 joins the error stream
        // to the output, a Python traceback also fails here and is shown.
        EXPECT_EQ(result.output, "BMP\n");
        return imaging_test::readPnm(out);
    }
};

// Covers both ways of writing: SaveBMPImage for 8, 24 and 32 bits, and SaveImage, which first
// brings other depths to 8 or 24 bits.
TEST_F(PilOracle, WrittenBmpFilesOpenWithTheirPixels) {
    paravon_test::TempDir dir;
    struct Case {
        const char* name;
        int bitCount;
        bool throughSaveImage;
    };
    Case const cases[] = {
        {"8-bit grey, BMP writer", 8, false},
        {"24 bits, BMP writer", 24, false},
        {"32 bits, BMP writer", 32, false},
        {"8-bit grey, encoder", 8, true},
        {"24 bits, encoder", 24, true},
        {"16 bits through 24, encoder", 16, true},
        {"32 bits through 24, encoder", 32, true},
        {"4 bits through grey, encoder", 4, true},
    };
    uint32_t seed = 40;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        TDib dib;
        ASSERT_EQ(dib.MakeDib(11, 7, c.bitCount), DIB_S_OK);
        imaging_test::fillRandom(dib, seed++);
        dib.SetResolution(3780, 3780);
        // The seed has already moved on, so the names run from 41.bmp upwards, and each case has
        // its own pixels and its own file.
        std::string const path = dir.file(std::to_string(seed) + ".bmp");
        if (c.throughSaveImage) {
            ASSERT_EQ(SaveImage(&dib, wide(path), formatsFor(eImageFormat_BMP), DibFileTime{}), 0u);
        } else {
            ASSERT_EQ(SaveBMPImage(&dib, wide(path)), 0u);
        }
        // What the file should show: 8 and 24 bits as they are; other depths converted as the
        // encoder converts them.
        TDib expected;
        if (c.bitCount == 8 || c.bitCount == 24) {
            ASSERT_EQ(expected.MakeDibFromDib(&dib), DIB_S_OK);
        } else if (c.bitCount == 4) {
            // The grey conversion runs on a copy, so whatever it does to its source cannot reach
            // the DIB that was saved.
            TDib copy;
            ASSERT_EQ(copy.MakeDibFromDib(&dib), DIB_S_OK);
            ASSERT_EQ(copy.ToGrayscale(&expected), DIB_S_OK);
        } else {
            // Covers 16 and 32 bits. The 32-bit file from the BMP writer belongs here too, because
            // the script converts to RGB and so drops the fourth byte of each pixel.
            ASSERT_EQ(dib.To24bits(&expected), DIB_S_OK);
        }
        EXPECT_EQ(readWithPil(path), imaging_test::topDown(expected));
    }
}

// The code in the log is the returned one in hexadecimal: 0X00000C is 12 and 0X000038 is 56. A
// refused argument logs the closing line once; a call that gets as far as the file logs it twice,
// whether the writing worked or not.
TEST(DibBmpFiles, SaveBmpImageReportsItsCode) {
    paravon_test::TempDir dir;
    TDib dib;
    ASSERT_EQ(dib.MakeDib(2, 2, 24), DIB_S_OK);
    struct Case {
        const char* name;
        TDib* dib;
        std::string path;
        uint32_t code;
        std::vector<std::string> lines;
    };
    // The unwritable case uses /proc because folders cannot be made there, even by root, so it
    // fails under any account.
    Case const cases[] = {
        {"empty path", &dib, "", 12, {"Saving image finished (0X00000C)"}},
        {"no image", nullptr, dir.file("a.bmp"), 12, {"Saving image finished (0X00000C)"}},
        {"written",
         &dib,
         dir.file("b.bmp"),
         0,
         {"Saving image finished (0X000000)", "Saving image finished (0X000000)"}},
        {"unwritable",
         &dib,
         "/proc/no/such/folder/c.bmp",
         56,
         {"Saving image finished (0X000038)", "Saving image finished (0X000038)"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case keeps the lines of earlier cases out of the comparison.
        imaging_test::LogCapture log;
        EXPECT_EQ(SaveBMPImage(c.dib, wide(c.path)), c.code);
        EXPECT_EQ(log.lines("OrnaDibProc", level::Info), c.lines);
    }
    imaging_test::LogCapture log;
    // The cast chooses the overload for raw records; a bare nullptr would fit the DIB pointer as
    // well.
    EXPECT_EQ(SaveBMPImage(static_cast<const TRawImageContainer*>(nullptr), wide(dir.file("d.bmp"))), 12u);
    EXPECT_EQ(log.lines("OrnaDibProc", level::Info),
              std::vector<std::string>{"Saving image finished (0X00000C)"});
}

// Writes small BMP files byte by byte and compares the opened record with the file's own bytes.
// The header block has a fixed size of 40 + 256 * 4 = 1064 bytes, whatever palette the file has.
TEST(DibBmpFiles, OpenTakesHeaderPaletteAndPixelsFromTheFile) {
    paravon_test::TempDir dir;
    struct Case {
        const char* name;
        imaging_test::BmpSpec layout;
    };
    imaging_test::BmpSpec grey;
    grey.width = 3;
    grey.height = 2;
    grey.bitCount = 8;
    grey.sizeImage = 8;
    grey.xPelsPerMeter = 2834;
    for (uint32_t i = 0; i < 256; ++i) {
        // The entries all differ, so a palette that is shifted or cut short cannot pass for the
        // right one.
        grey.palette.push_back(i * 0x010203u);
    }
    grey.pixels = {1, 2, 3, 0, 4, 5, 6, 0};
    imaging_test::BmpSpec mono;
    mono.width = 9;
    mono.height = 1;
    mono.bitCount = 1;
    mono.sizeImage = 4;
    mono.palette = {0x00FF0000, 0x000000FF};
    // Nine 1-bit pixels need two bytes, the ninth being the top bit of 0x80, and the row is padded
    // to four.
    mono.pixels = {0xA5, 0x80, 0, 0};
    imaging_test::BmpSpec colour;
    colour.width = 2;
    colour.height = 2;
    colour.bitCount = 32;
    colour.sizeImage = 16;
    colour.pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    imaging_test::BmpSpec truncated = colour;
    truncated.pixels.resize(10);  // the rest of the rows is missing from the file
    // Whatever the depth (24 bits aside), the 1064 bytes from file offset 14 form the header block.
    Case const cases[] = {
        {"8 bits", grey}, {"1 bit", mono}, {"32 bits", colour}, {"pixels cut short", truncated}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        imaging_test::Bytes const file = imaging_test::buildBmp(c.layout);
        std::string const path = dir.file("open.bmp");
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));

        TRawImageContainer image{};
        imaging_test::LogCapture log;
        ASSERT_EQ(OpenBMPImage(wide(path), &image), 0u);
        EXPECT_EQ(log.lines("OrnaDibProc", level::Info),
                  std::vector<std::string>{"Opening image finished (0X000000)"});
        ASSERT_NE(image.bmi, nullptr);
        ASSERT_NE(image.bits, nullptr);
        auto const* block = reinterpret_cast<const uint8_t*>(image.bmi);
        // A small file ends before the block is full. The 1-bit file has 54 + 8 + 4 = 66 bytes, so
        // 52 come from the file, its pixel bytes included, and the other 1012 must be zero.
        size_t const fromFile = std::min<size_t>(1064, file.size() - 14);
        EXPECT_EQ(Bytes(block, block + fromFile), Bytes(file.begin() + 14, file.begin() + 14 + fromFile));
        EXPECT_EQ(Bytes(block + fromFile, block + 1064), Bytes(1064 - fromFile, 0));
        Bytes expectedPixels = c.layout.pixels;
        // For the file cut short this appends six zeros to the ten stored bytes: missing pixels
        // read as zero and are no error.
        expectedPixels.resize(c.layout.sizeImage, 0);
        EXPECT_EQ(Bytes(image.bits, image.bits + image.bmi->bmiHeader.biSizeImage), expectedPixels);
        common::container::Clear(image);
    }
}

TEST(DibBmpFiles, TwentyFourBitFilesBringFourBytesAfterTheHeader) {
    paravon_test::TempDir dir;
    imaging_test::BmpSpec layout;
    layout.width = 1;
    layout.height = 1;
    layout.bitCount = 24;
    layout.sizeImage = 4;
    // Four bytes after the info header, then more that are no palette.
    layout.palette = {0x44332211, 0x88776655, 0xCCBBAA99};
    layout.pixels = {9, 8, 7, 0};
    imaging_test::Bytes const file = imaging_test::buildBmp(layout);
    std::string const path = dir.file("rgb.bmp");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    TRawImageContainer image{};
    ASSERT_EQ(OpenBMPImage(wide(path), &image), 0u);
    auto const* block = reinterpret_cast<const uint8_t*>(image.bmi);
    // The 40 bytes of the info header must match exactly. Of the 12 bytes after it only the first
    // four are taken, in file order, so 0x44332211 appears as 11 22 33 44; the remaining 1020
    // bytes of the block are zero.
    EXPECT_EQ(std::memcmp(block, file.data() + 14, 40), 0);
    EXPECT_EQ(Bytes(block + 40, block + 44), (Bytes{0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(Bytes(block + 44, block + 1064), Bytes(1020, 0));
    // The pixels are the real ones from behind the extra 12 bytes, not the bytes that follow the
    // info header directly.
    EXPECT_EQ(Bytes(image.bits, image.bits + 4), (Bytes{9, 8, 7, 0}));
    common::container::Clear(image);
}

// An image-size field of 0 (as uncompressed bitmaps may have it) or one short of the rows still
// gives a pixel block of every row the header describes: what the file holds, zeros past its end.
TEST(DibBmpFiles, OpenGivesEveryRowWhateverTheImageSizeField) {
    paravon_test::TempDir dir;
    imaging_test::BmpSpec layout;
    layout.width = 3;
    layout.height = 2;
    layout.bitCount = 24;
    // Each row holds 9 pixel bytes and 3 of padding, so the two rows take 24 bytes.
    layout.pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 10, 11, 12, 13, 14, 15, 16, 17, 18, 0, 0, 0};
    struct Case {
        const char* name;
        uint32_t sizeImage;
        size_t stored;  // pixel bytes the file holds
    } const cases[] = {
        {"image size 0", 0, 24}, {"image size short of the rows", 12, 24}, {"file cut short", 0, 15}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        imaging_test::BmpSpec spec = layout;
        spec.sizeImage = c.sizeImage;
        // The size field and the stored bytes vary independently: the first two cases have a
        // complete file with a misleading field, the third has 15 of 24 bytes.
        spec.pixels.resize(c.stored);
        std::string const path = dir.file("open.bmp");
        paravon_test::writeFile(path, imaging_test::buildBmp(spec));
        TRawImageContainer image{};
        ASSERT_EQ(OpenBMPImage(wide(path), &image), 0u);
        ASSERT_NE(image.bits, nullptr);
        Bytes expected = spec.pixels;
        expected.resize(24, 0);
        // The count is written out as 24 and not taken from biSizeImage, since that field is the
        // very thing these files get wrong.
        EXPECT_EQ(Bytes(image.bits, image.bits + 24), expected);
        common::container::Clear(image);
    }
}

// Missing pixel bytes are filled with zeros in the tests above, but a size field of almost 4 GiB
// for a tiny file is refused. So are a file without the "BM" mark and one that does not exist, all
// with the same code 56.
TEST(DibBmpFiles, OpenRefusesWhatIsNoBmpFile) {
    paravon_test::TempDir dir;
    std::ofstream(dir.file("text.bmp"))
        << "PK this is not a bitmap at all, but long enough for a header.....";
    imaging_test::BmpSpec huge;
    huge.sizeImage = 0xFFFFFF00;  // far more pixel bytes than the file holds
    imaging_test::Bytes const file = imaging_test::buildBmp(huge);
    std::ofstream(dir.file("huge.bmp"), std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    struct Case {
        const char* name;
        std::string path;
    };
    Case const cases[] = {{"no BM", dir.file("text.bmp")},
                          {"missing file", dir.file("none.bmp")},
                          {"pixel size beyond the file", dir.file("huge.bmp")}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        imaging_test::LogCapture log;
        TRawImageContainer image{};
        EXPECT_EQ(OpenBMPImage(wide(c.path), &image), 56u);
        // A failed call must leave no half-filled record: both pointers stay null, so the caller
        // has nothing to release.
        EXPECT_EQ(image.bmi, nullptr);
        EXPECT_EQ(image.bits, nullptr);
        EXPECT_EQ(log.lines("OrnaDibProc", level::Info),
                  std::vector<std::string>{"Opening image finished (0X000038)"});
    }
    imaging_test::LogCapture log;
    // A missing record is refused with 12 before anything is logged, unlike the file errors above,
    // which still write their closing line.
    EXPECT_EQ(OpenBMPImage(wide(dir.file("text.bmp")), nullptr), 12u);
    EXPECT_TRUE(log.lines("OrnaDibProc", level::Info).empty());
}

// The array comes from new[] and belongs to the caller. Other code may rely on the zeros, so they
// are part of the contract and not an accident of the allocator.
TEST(DibBmpFiles, AllocateBufferIsZeroFilled) {
    uint8_t* buffer = AllocateBuffer(100);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(Bytes(buffer, buffer + 100), Bytes(100, 0));
    delete[] buffer;
}

}  // namespace
