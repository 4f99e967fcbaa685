// Format detection: the extension table, the quick guess with its deliberate blind spots (EXIF
// JPEGs, top-down BMPs with an image size), the full probes in their fixed orders, and agreement
// with the file(1) sniffer on files made by independent tools.
#include "imaging/image_format.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "common/strings/unicode_utils.h"
#include "imaging/codec_objects.h"
#include "imaging/image_codec_table.h"
#include "imaging/jpeg_test_support.h"

namespace {

using imaging::QI_ImageInfo;
using imaging_test::BmpSpec;
using imaging_test::Bytes;
using imaging_test::fileBytes;
using imaging_test::wide;

// A 2 x 2 24-bit BMP; its rows take 16 bytes.
Bytes smallBmp(int32_t height = 2, uint32_t sizeImage = 0) {
    BmpSpec spec;
    spec.height = height;
    spec.sizeImage = sizeImage;
    // A row of two 24-bit pixels is 6 bytes, padded to 8, so two rows make 16. A height of -2
    // stores the same two rows top-down and needs no other pixel data.
    spec.pixels = Bytes(16, 0x40);
    return imaging_test::buildBmp(spec);
}

// Fills the record with 7, a number no probe test here expects in any field, so a field that a
// probe forgets to write shows up as a wrong value instead of passing by luck.
QI_ImageInfo garbageInfo() {
    return QI_ImageInfo{7, 7, 7, 7, 7, 7};
}

// A failed probe has to overwrite the garbage put there before the call. The format is checked
// against Unknown and not 0, because 0 is the BMP format: a record that was merely zeroed would
// claim a BMP.
void expectReset(const QI_ImageInfo& info) {
    EXPECT_EQ(info.width, 0);
    EXPECT_EQ(info.height, 0u);
    EXPECT_EQ(info.xPelsPerMeter, 0u);
    EXPECT_EQ(info.yPelsPerMeter, 0u);
    EXPECT_EQ(info.bitCount, 0u);
    EXPECT_EQ(info.format, imaging::QI_Format_Unknown);
}

// The text need not end with the extension, which is why .jpg.bak is still JPEG here. Callers that
// hold a whole file name want GetFormatFromFileName, which answers differently for such names.
TEST(FormatFromName, ExtensionsAreFoundAnywhereInTheLowerCasedText) {
    struct Case {
        const wchar_t* text;
        imaging::eQI_ImageFormats expected;
    };
    Case const cases[] = {
        {L".JPEG", imaging::QI_Format_Jpeg},      {L".jpg.bak", imaging::QI_Format_Jpeg},
        {L"photo.jpeg", imaging::QI_Format_Jpeg}, {L".bmp", imaging::QI_Format_Bmp},
        {L".png", imaging::QI_Format_Png},        {L".tif", imaging::QI_Format_Tiff},
        {L".tiff", imaging::QI_Format_Tiff},      {L".J2C", imaging::QI_Format_Jpeg2000},
        {L".jp2", imaging::QI_Format_Jpeg2000},   {L".j2k", imaging::QI_Format_Jpeg2000},
        {L".jpt", imaging::QI_Format_Jpeg2000},   {L".gif", imaging::QI_Format_Gif},
        {L".WeBp", imaging::QI_Format_WebP},      {L".wsq", imaging::QI_Format_Wsq},
        {L"", imaging::QI_Format_Unknown},        {L".txt", imaging::QI_Format_Unknown},
        {nullptr, imaging::QI_Format_Unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text != nullptr ? common::UnicodeUtils::WStrToUtf8(c.text) : "null");
        EXPECT_EQ(imaging::GetFormatFromFileExtension(c.text), c.expected);
    }
}

// For photo.jpg.gz the text that counts is .gz, so the .jpg before it is not seen, although the
// substring search of the extension lookup would find it in the full name.
TEST(FormatFromName, FileNamesUseTheTextFromTheirLastDot) {
    struct Case {
        const wchar_t* path;
        imaging::eQI_ImageFormats expected;
    };
    // /scans.jpg/photo has its one dot in the directory. Taking the text from that dot would give
    // .jpg/photo, which the substring search accepts as JPEG, so a dot before the last slash must
    // not count.
    Case const cases[] = {
        {L"/scans/page.PNG", imaging::QI_Format_Png},  {L"/scans/page.1.tiff", imaging::QI_Format_Tiff},
        {L"/scans/photo", imaging::QI_Format_Unknown}, {L"/scans.jpg/photo", imaging::QI_Format_Unknown},
        {L"photo.jpg.gz", imaging::QI_Format_Unknown}, {nullptr, imaging::QI_Format_Unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path != nullptr ? common::UnicodeUtils::WStrToUtf8(c.path) : "null");
        EXPECT_EQ(imaging::GetFormatFromFileName(c.path), c.expected);
    }
}

TEST(FormatGuess, QuickSignatureTest) {
    Bytes const bmp = smallBmp();
    Bytes exifStart = {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x10, 0x45, 0x78};
    // The signature box is 12 bytes long, as its own first four bytes say in big-endian order. The
    // 13th byte is filler: the guess wants more than 12 bytes, so the same data without it is
    // Unknown.
    Bytes const jp2Box = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A, 0x00};
    Bytes jp2Tail = {0x0D, 0x0A, 0x87, 0x0A};
    // Padding to 13 bytes gets past the length limit, leaving the four leading bytes to decide the
    // answer.
    jp2Tail.resize(13, 0);
    Bytes codestream = {0xFF, 0x4F, 0xFF, 0x51};
    codestream.resize(13, 0);
    struct Case {
        const char* name;
        Bytes data;
        imaging::eQI_ImageFormats expected;
    };
    // The length limits have a case on both sides: 5 bytes of a JFIF start pass and 4 do not, 13
    // bytes of the box pass and 12 do not. For the top-down BMP, -2 read as unsigned is
    // 4294967294; 8 bytes times that many rows wraps to 4294967280 in 32 bits, which is not 16.
    // With a stated size of 0 there is nothing to compare, so that BMP is found.
    Case cases[] = {
        {"BMP", bmp, imaging::QI_Format_Bmp},
        {"54-byte BMP: too short for the BMP test", Bytes(bmp.begin(), bmp.begin() + 54),
         imaging::QI_Format_Unknown},
        // The size computed from the unsigned height cannot match a stated size.
        {"top-down BMP with an image size", smallBmp(-2, 16), imaging::QI_Format_Unknown},
        {"top-down BMP without one", smallBmp(-2, 0), imaging::QI_Format_Bmp},
        {"BMP with a wrong image size", smallBmp(2, 20), imaging::QI_Format_Unknown},
        {"JFIF start", {0xFF, 0xD8, 0xFF, 0xE0, 0x00}, imaging::QI_Format_Jpeg},
        {"4-byte JFIF start", {0xFF, 0xD8, 0xFF, 0xE0}, imaging::QI_Format_Unknown},
        {"EXIF start", exifStart, imaging::QI_Format_Unknown},
        {"JPEG 2000 signature box", jp2Box, imaging::QI_Format_Jpeg2000},
        {"12 bytes of it", Bytes(jp2Box.begin(), jp2Box.end() - 1), imaging::QI_Format_Unknown},
        {"its last four bytes", jp2Tail, imaging::QI_Format_Jpeg2000},
        {"JPEG 2000 codestream", codestream, imaging::QI_Format_Jpeg2000},
        {"junk", Bytes(100, 0x11), imaging::QI_Format_Unknown},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(imaging::GuessImageFormat(c.data.data(), static_cast<int>(c.data.size())), c.expected);
    }
    // Each bad argument is paired with a good one, so a null pointer and a non-positive length are
    // rejected on their own. The length is signed, and -5 converted to an unsigned size would look
    // huge.
    Bytes data = smallBmp();
    EXPECT_EQ(imaging::GuessImageFormat(nullptr, 10), imaging::QI_Format_Unknown);
    EXPECT_EQ(imaging::GuessImageFormat(data.data(), 0), imaging::QI_Format_Unknown);
    EXPECT_EQ(imaging::GuessImageFormat(data.data(), -5), imaging::QI_Format_Unknown);
}

TEST(FormatProbe, BuffersAreProbedByEveryCodecInTurn) {
    // The guess misses EXIF and Adobe JPEGs; the probe finds them.
    struct Case {
        const char* name;
        Bytes data;
        imaging::eQI_ImageFormats format;
        int32_t width;
    };
    Case cases[] = {
        {"EXIF JPEG", fileBytes(imaging_test::jpegFixture("exif.jpg")), imaging::QI_Format_Jpeg, 101},
        {"CMYK JPEG", fileBytes(imaging_test::jpegFixture("cmyk.jpg")), imaging::QI_Format_Jpeg, 101},
        {"BMP", smallBmp(), imaging::QI_Format_Bmp, 2},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        QI_ImageInfo info = garbageInfo();
        ASSERT_EQ(imaging::GetFileBufferImageInfo(c.data.data(), static_cast<int>(c.data.size()), &info),
                  imaging::QI_Result_Ok);
        EXPECT_EQ(info.format, c.format);
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(imaging::GetImageFormat(c.data.data(), static_cast<int>(c.data.size())), c.format);

        imaging::QI_LoadFileBufferParameters parameters{c.data.data(), c.data.size(), 0};
        QI_ImageInfo viaParameters = garbageInfo();
        ASSERT_EQ(imaging::GetFileBufferImageInfo(&parameters, &viaParameters), imaging::QI_Result_Ok);
        EXPECT_EQ(viaParameters.format, c.format);
    }

    Bytes junk(200, 0x11);
    QI_ImageInfo info = garbageInfo();
    EXPECT_EQ(imaging::GetFileBufferImageInfo(junk.data(), 200, &info), imaging::QI_Result_UnknownFormat);
    expectReset(info);
    EXPECT_EQ(imaging::GetImageFormat(junk.data(), 200, &info), imaging::QI_Format_Unknown);
    EXPECT_EQ(imaging::GetFileBufferImageInfo(nullptr, 200, &info), imaging::QI_Result_BadParameter);
    EXPECT_EQ(imaging::GetFileBufferImageInfo(junk.data(), 0, &info), imaging::QI_Result_BadParameter);
    EXPECT_EQ(imaging::GetFileBufferImageInfo(junk.data(), 200, nullptr), imaging::QI_Result_BadParameter);
    // The record's length is wider than the int taken by the other form. INT_MAX + 1, or
    // 2147483648, has to be refused before it is narrowed, and before any read: the vector behind
    // it holds just 200 bytes. Doing the sum in uint64_t keeps the addition itself from
    // overflowing.
    imaging::QI_LoadFileBufferParameters tooLong{junk.data(), uint64_t{INT_MAX} + 1, 0};
    EXPECT_EQ(imaging::GetFileBufferImageInfo(&tooLong, &info), imaging::QI_Result_BadParameter);
    EXPECT_EQ(
        imaging::GetFileBufferImageInfo(static_cast<imaging::QI_LoadFileBufferParameters*>(nullptr), &info),
        imaging::QI_Result_BadParameter);
    EXPECT_EQ(imaging::GetImageFormat(static_cast<uint8_t*>(nullptr), 200), imaging::QI_Format_Unknown);
}

// The extension only decides which codec goes first. When that codec refuses the content the
// others are tried, so the result follows the content and not a misleading name.
TEST(FormatProbe, FilesTryTheirExtensionFirstThenEveryCodec) {
    paravon_test::TempDir folder;
    paravon_test::writeFile(folder.file("bmp-named.jpg"), smallBmp());
    paravon_test::writeFile(folder.file("jpeg-named.bmp"),
                            fileBytes(imaging_test::jpegFixture("baseline.jpg")));
    paravon_test::writeFile(folder.file("junk.jpg"), Bytes(300, 0x11));
    struct Case {
        const char* file;
        imaging::eQI_Results result;
        imaging::eQI_ImageFormats format;
    };
    Case const cases[] = {
        {"bmp-named.jpg", imaging::QI_Result_Ok, imaging::QI_Format_Bmp},
        {"jpeg-named.bmp", imaging::QI_Result_Ok, imaging::QI_Format_Jpeg},
        {"junk.jpg", imaging::QI_Result_UnknownFormat, imaging::QI_Format_Unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::wstring const path = wide(folder.file(c.file));
        QI_ImageInfo info = garbageInfo();
        EXPECT_EQ(imaging::GetFileImageInfo(path.c_str(), &info), c.result);
        EXPECT_EQ(info.format, c.format);
        EXPECT_EQ(imaging::GetImageFormat(path.c_str()), c.format);
    }

    // Every probe fails on a missing file; the JPEG codec says so on standard error.
    std::wstring const missing = wide(folder.file("missing.png"));
    QI_ImageInfo info = garbageInfo();
    // Capture starts just before the call and ends where the text is fetched. Comparing the whole
    // text shows that exactly one line was printed, so the JPEG codec complains once and the other
    // probes stay silent.
    testing::internal::CaptureStderr();
    // Probing by trial reports a missing file as UnknownFormat, because each failed probe merely
    // leads on to the next. The form that names one codec gives CannotOpen instead.
    EXPECT_EQ(imaging::GetFileImageInfo(missing.c_str(), &info), imaging::QI_Result_UnknownFormat);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "can't open " + folder.file("missing.png") + "\n");
    expectReset(info);
    EXPECT_EQ(imaging::GetFileImageInfo(nullptr, &info), imaging::QI_Result_BadParameter);
    EXPECT_EQ(imaging::GetFileImageInfo(missing.c_str(), nullptr), imaging::QI_Result_BadParameter);
    EXPECT_EQ(imaging::GetImageFormat(static_cast<const wchar_t*>(nullptr)), imaging::QI_Format_Unknown);
}

// With a format given, that one codec is asked and its own error comes back. There is no fallback:
// the BMP probed as JPEG gives InvalidData, where the form without a format would go on and find
// the BMP.
TEST(FormatProbe, OneCodecByFormat) {
    paravon_test::TempDir folder;
    paravon_test::writeFile(folder.file("small.bmp"), smallBmp());
    // Both strings must outlive the table below, which keeps only their c_str pointers.
    std::wstring const path = wide(folder.file("small.bmp"));
    std::wstring const missing = wide(folder.file("missing.bmp"));
    struct Case {
        const char* name;
        const wchar_t* path;
        int format;
        imaging::eQI_Results expected;
    };
    Case const cases[] = {
        {"BMP", path.c_str(), imaging::QI_Format_Bmp, imaging::QI_Result_Ok},
        {"BMP as JPEG", path.c_str(), imaging::QI_Format_Jpeg, imaging::QI_Result_InvalidData},
        {"unassigned 5", path.c_str(), 5, imaging::QI_Result_UnknownFormat},
        {"unknown", path.c_str(), imaging::QI_Format_Unknown, imaging::QI_Result_UnknownFormat},
        {"no path", nullptr, imaging::QI_Format_Bmp, imaging::QI_Result_BadParameter},
        {"missing file", missing.c_str(), imaging::QI_Format_Bmp, imaging::QI_Result_CannotOpen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QI_ImageInfo info = garbageInfo();
        EXPECT_EQ(imaging::GetFileImageInfo(c.path, &info, static_cast<imaging::eQI_ImageFormats>(c.format)),
                  c.expected);
        if (c.expected != imaging::QI_Result_Ok) {
            expectReset(info);
        }
    }
    EXPECT_EQ(imaging::GetFileImageInfo(path.c_str(), nullptr, imaging::QI_Format_Bmp),
              imaging::QI_Result_BadParameter);
}

TEST(FormatProbe, AgreesWithTheFileSniffer) {
    if (!paravon_test::haveTool("file")) {
        GTEST_SKIP() << "needs file(1)";
    }
    paravon_test::TempDir folder;
    paravon_test::writeFile(folder.file("small.bmp"), smallBmp());
    paravon_test::writeFile(folder.file("notes.txt"), Bytes{'h', 'i', '\n'});
    for (const std::string& path :
         {imaging_test::jpegFixture("baseline.jpg"), imaging_test::jpegFixture("progressive.jpg"),
          imaging_test::jpegFixture("grey.jpg"), imaging_test::jpegFixture("exif.jpg"),
          imaging_test::jpegFixture("cmyk.jpg"), imaging_test::jpegFixture("dpi300.jpg"),
          folder.file("small.bmp"), folder.file("notes.txt")}) {
        SCOPED_TRACE(path);
        // -b leaves the file name out, so the output is just the MIME type and a newline, and the
        // comparisons below include that newline. The path stands in single quotes and must not
        // contain one.
        paravon_test::CommandResult const sniffed =
            paravon_test::runTool("file -b --mime-type '" + path + "'");
        // If the tool failed, its output would match no type and Unknown would be expected for a
        // wrong reason.
        ASSERT_TRUE(sniffed.ok);
        imaging::eQI_ImageFormats expected = imaging::QI_Format_Unknown;
        if (sniffed.output == "image/jpeg\n") {
            expected = imaging::QI_Format_Jpeg;
        } else if (sniffed.output == "image/bmp\n" || sniffed.output == "image/x-ms-bmp\n") {
            expected = imaging::QI_Format_Bmp;
        }
        EXPECT_EQ(imaging::GetImageFormat(wide(path).c_str()), expected) << sniffed.output;
    }
}

TEST(FormatHelpers, GreyLightsAndCodecObjects) {
    struct LightCase {
        uint32_t light;
        bool grey;
    };
    // Lights are given as numbers and cast, so the test fixes the numeric values that count as
    // grey, whatever the enumerators are called. 0 is not grey.
    LightCase const lights[] = {{6, false}, {0x80, false},     {8, true},
                                {24, true}, {0x2000000, true}, {0, false}};
    for (const LightCase& c : lights) {
        EXPECT_EQ(imaging::IsGrayscaleLight(static_cast<eZAVO_Lights>(c.light)), c.grey) << c.light;
    }
    struct CodecCase {
        int format;
        imaging::CImageCodec* codec;
    };
    // The format numbers are spelled out because they are a contract: renumbering the enumeration
    // would fail here. 5, 6, 10 and 255 have no codec and give null, so callers of GetCodec must
    // check. Comparing addresses shows that the shared codec object is returned and not a copy.
    CodecCase const codecs[] = {
        {0, &imaging::bmpImageCodec},
        {1, &imaging::jpegImageCodec},
        {2, &imaging::pngImageCodec},
        {3, &imaging::tiffImageCodec},
        {4, &imaging::gifImageCodec},
        {7, &imaging::wsqImageCodec},
        {8, &imaging::j2kImageCodec},
        {9, &imaging::webpImageCodec},
        {5, nullptr},
        {6, nullptr},
        {10, nullptr},
        {255, nullptr},
    };
    for (const CodecCase& c : codecs) {
        EXPECT_EQ(imaging::GetCodec(static_cast<imaging::eQI_ImageFormats>(c.format)), c.codec) << c.format;
    }
}

}  // namespace

namespace {

// A 3 x 2 picture written by PIL in the given format ("PNG" or "WEBP") into the folder.
std::string pilPicture(const paravon_test::TempDir& folder, const std::string& name, const char* format) {
    // The name and the format are independent: PIL gets the format as a separate argument and so
    // ignores the extension, which lets the tests store a PNG under a .jpg name.
    std::string const path = folder.file(name);
    paravon_test::CommandResult const made =
        paravon_test::runTool(std::string(imaging_test::kPython) +
                              " -c \"from PIL import Image; Image.new('RGB', (3, 2), (200, 40, 9))"
                              ".save('" +
                              path + "', '" + format + "')\"");
    return made.ok ? path : std::string();
}

// A 3 x 2 picture under a name whose extension is another format's, and what it is.
struct Case {
    const char* name;
    std::string path;
    imaging::eQI_ImageFormats format;
    const char* mime;
};

// The quick test after the BMP and JFIF tests, the buffer probe after JPEG, BMP and TIFF, the
// file probe after the extension's codec fails: all find the picture's own format.
void expectFoundAs(const Case& c) {
    // The ASSERT lines only leave this function, so a caller has to wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    Bytes data = fileBytes(c.path);
    int const length = static_cast<int>(data.size());
    EXPECT_EQ(imaging::GuessImageFormat(data.data(), length), c.format);
    QI_ImageInfo info = garbageInfo();
    ASSERT_EQ(imaging::GetFileBufferImageInfo(data.data(), length, &info), imaging::QI_Result_Ok);
    EXPECT_EQ(info.format, c.format);
    EXPECT_EQ(info.width, 3);
    EXPECT_EQ(info.height, 2u);
    // Refilled, or the values of the buffer probe would still be there to satisfy the checks on
    // the file probe.
    info = garbageInfo();
    ASSERT_EQ(imaging::GetFileImageInfo(wide(c.path).c_str(), &info), imaging::QI_Result_Ok);
    EXPECT_EQ(info.format, c.format);
    EXPECT_EQ(imaging::GetImageFormat(wide(c.path).c_str()), c.format);
    if (paravon_test::haveTool("file")) {
        EXPECT_EQ(paravon_test::runTool("file -b --mime-type '" + c.path + "'").output, c.mime);
    }
}

}  // namespace

TEST(FormatProbe, PngAndWebpAreFoundInTheirPlaceOfTheOrders) {
    if (!imaging_test::havePil()) {
        GTEST_SKIP() << "needs Python PIL";
    }
    paravon_test::TempDir folder;
    // Each name carries the extension of a codec that must fail first, so success proves that the
    // search went on past it.
    std::string const png = pilPicture(folder, "picture.jpg", "PNG");
    std::string const webp = pilPicture(folder, "picture.bmp", "WEBP");
    ASSERT_FALSE(png.empty());
    ASSERT_FALSE(webp.empty());
    Case const cases[] = {
        {"PNG named .jpg", png, imaging::QI_Format_Png, "image/png\n"},
        {"WebP named .bmp", webp, imaging::QI_Format_WebP, "image/webp\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(expectFoundAs(c));
    }

    // The PNG signature alone is not enough for the quick test or for any probe.
    Bytes signature = fileBytes(png);
    // Cutting the real PNG to 8 bytes keeps its signature and drops the header chunk that follows,
    // so a size could not be read.
    signature.resize(8);
    EXPECT_EQ(imaging::GuessImageFormat(signature.data(), 8), imaging::QI_Format_Unknown);
    EXPECT_EQ(imaging::GetImageFormat(signature.data(), 8), imaging::QI_Format_Unknown);
}

namespace {

// The formats of a table order, for comparing with the orders the detection functions follow.
std::vector<int> formatsOf(const std::array<const imaging::ImageCodecRow*, imaging::imageCodecCount>& order) {
    std::vector<int> formats;
    for (const imaging::ImageCodecRow* row : order) {
        formats.push_back(row->format);
    }
    return formats;
}

}  // namespace

TEST(CodecTable, OneRowPerFormatInTheDetectionOrders) {
    using imaging::QI_Format_Bmp;
    using imaging::QI_Format_Gif;
    using imaging::QI_Format_Jpeg;
    using imaging::QI_Format_Jpeg2000;
    using imaging::QI_Format_Png;
    using imaging::QI_Format_Tiff;
    using imaging::QI_Format_WebP;
    using imaging::QI_Format_Wsq;
    // The orders are compared whole, so a new format or a moved row must be entered here too. The
    // buffer and file orders differ only in the second and third place: BMP then TIFF for buffers,
    // TIFF then BMP for files.
    EXPECT_EQ(formatsOf(imaging::quickCheckOrder()),
              (std::vector<int>{QI_Format_Bmp, QI_Format_Jpeg, QI_Format_Png, QI_Format_Tiff, QI_Format_WebP,
                                QI_Format_Wsq, QI_Format_Gif, QI_Format_Jpeg2000}));
    EXPECT_EQ(formatsOf(imaging::bufferProbeOrder()),
              (std::vector<int>{QI_Format_Jpeg, QI_Format_Bmp, QI_Format_Tiff, QI_Format_Png,
                                QI_Format_Jpeg2000, QI_Format_Wsq, QI_Format_Gif, QI_Format_WebP}));
    EXPECT_EQ(formatsOf(imaging::fileProbeOrder()),
              (std::vector<int>{QI_Format_Jpeg, QI_Format_Tiff, QI_Format_Bmp, QI_Format_Png,
                                QI_Format_Jpeg2000, QI_Format_Wsq, QI_Format_Gif, QI_Format_WebP}));

    // Every format's row holds its codec object, and the flattened extension list keeps the
    // search order of the rows.
    for (const imaging::ImageCodecRow& row : imaging::imageCodecTable) {
        SCOPED_TRACE(row.format);
        // The row is taken by reference on purpose: FindCodecRow returns the address of the
        // table's own entry, and a copy would have another one.
        EXPECT_EQ(imaging::FindCodecRow(row.format), &row);
        EXPECT_EQ(imaging::GetCodec(row.format), row.codec);
        EXPECT_NE(row.extensions[0], nullptr);
        // Goes from a row to its first extension and back. Because the lookup searches for
        // substrings in list order, an earlier extension contained in this one would win; .tif
        // inside .tiff does no harm since both are TIFF.
        EXPECT_EQ(imaging::GetFormatFromFileExtension(row.extensions[0]), row.format);
    }
    std::vector<std::wstring> extensions;
    for (const imaging::SupportedExtension& row : imaging::supportedExtensionsArray) {
        extensions.emplace_back(row.extension);
    }
    EXPECT_EQ(extensions,
              (std::vector<std::wstring>{L".jpg", L".jpeg", L".bmp", L".png", L".tif", L".tiff", L".jp2",
                                         L".j2k", L".j2c", L".jpt", L".gif", L".webp", L".wsq"}));
    EXPECT_EQ(imaging::FindCodecRow(static_cast<imaging::eQI_ImageFormats>(5)), nullptr);
    EXPECT_EQ(imaging::FindCodecRow(imaging::QI_Format_Unknown), nullptr);
}

TEST(FormatProbe, TiffAndGifAreFoundInTheirPlaceOfTheOrders) {
    if (!imaging_test::havePil() || !paravon_test::haveTool("tiffcp")) {
        GTEST_SKIP() << "needs Python PIL and tiffcp";
    }
    paravon_test::TempDir folder;
    std::string const tiff = pilPicture(folder, "picture.png", "TIFF");
    std::string const bigEndian = folder.file("big-endian.webp");
    std::string const gif = pilPicture(folder, "picture.jpeg", "GIF");
    ASSERT_FALSE(tiff.empty());
    ASSERT_FALSE(gif.empty());
    // -B makes tiffcp write big-endian, so the detection also meets a TIFF that starts with the MM
    // byte order, besides whichever order PIL wrote.
    ASSERT_TRUE(paravon_test::runTool("tiffcp -B '" + tiff + "' '" + bigEndian + "'").ok);
    Case const cases[] = {
        {"TIFF named .png", tiff, imaging::QI_Format_Tiff, "image/tiff\n"},
        {"big-endian TIFF named .webp", bigEndian, imaging::QI_Format_Tiff, "image/tiff\n"},
        {"GIF named .jpeg", gif, imaging::QI_Format_Gif, "image/gif\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(expectFoundAs(c));
    }
}
