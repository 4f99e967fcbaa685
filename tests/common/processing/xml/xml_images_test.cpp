// Images, graphic fields, barcodes and byte payloads in the XML result format, checked against
// independent tools: Python rebuilds bitmaps from the raw form and decodes base64, ImageMagick
// compares and identifies the images, and PIL reads the pixels of encoded image files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/container/raw_image.h"
#include "common/container/records_barcode.h"
#include "common/container/records_graphics.h"
#include "common/container/vendor_enums.h"
#include "common/processing/xml/xml_serializer.h"
#include "common/processing/xml/xml_test_support.h"
#include "imaging/loading_test_support.h"
#include "support/tools.h"

namespace {

using common::container::createRic;
using common::container::RawImagePtr;
using paravon_test::runTool;
using paravon_test::TempDir;
using xml_test::childNames;
using xml_test::Parsed;
using xml_test::textOf;
using xml_test::writeXml;

// Builds small bitmaps with known pixels, writes them with writeXml and lets outside programs read
// the result, so that errors shared by writer and reader cannot cancel out. The helpers form a
// chain: patternImage makes the image, netpbmOf writes the reference file, graphicFieldXml wraps
// an image in a graphic field, and python runs a script that takes base64 out of the XML into a
// temporary folder. The later tests turn to image files, barcodes and plain byte payloads. Python,
// PIL and ImageMagick have to be installed, and each TempDir must live until its files have been
// read.
constexpr char kPython[] = "/usr/bin/python3";

// An image whose pixel bytes follow a pattern, so that a shifted or dropped row shows.
RawImagePtr patternImage(int width, int height, int bytesPerPixel) {
    RawImagePtr image = createRic(width, height, bytesPerPixel);
    // Rows are padded to a multiple of 4 bytes: 3 pixels of 8 bits take 4 bytes, and 5 pixels of
    // 24 bits take 16 instead of 15.
    int const stride = common::container::getImageStride(width, bytesPerPixel);
    for (int y = 0; y < height; ++y) {
        // Counts bytes, not pixels, so each color channel gets its own value. The padding behind
        // the row is not written here.
        for (int x = 0; x < width * bytesPerPixel; ++x) {
            // Neighbouring bytes differ by 29 and neighbouring rows by 17, modulo 256. Row 1, byte
            // 2 is 17 + 58 + 3 = 78, while row 0, byte 9 is 264 and wraps to 8.
            image->bits[y * stride + x] = static_cast<unsigned char>(17 * y + 29 * x + 3);
        }
    }
    return image;
}

// The image as a binary PGM (8 bits) or PPM (24 bits) file, top row first, written here from
// the pixel bytes so that the comparison does not go through the code under test.
std::string netpbmOf(const TRawImageContainer& image) {
    int const width = image.bmi->bmiHeader.biWidth;
    int const height = image.bmi->bmiHeader.biHeight;
    int const bytesPerPixel = image.bmi->bmiHeader.biBitCount / 8;
    // The stride comes from the width, not from biSizeImage, so the image passed in must have
    // padded rows.
    int const stride = common::container::getImageStride(width, bytesPerPixel);
    // One byte per pixel is written as its gray level. The comparison with the bitmap therefore
    // holds only while the image's palette maps each index to the same gray.
    std::string file = (bytesPerPixel == 1 ? "P5\n" : "P6\n") + std::to_string(width) + " " +
                       std::to_string(height) + "\n255\n";
    // A bitmap with a positive height stores its bottom row first, so the walk runs backwards to
    // put the top row first in the file.
    for (int y = height - 1; y >= 0; --y) {
        unsigned char const* row = image.bits + y * stride;
        for (int x = 0; x < width; ++x) {
            if (bytesPerPixel == 1) {
                file += static_cast<char>(row[x]);
            } else {
                // Bitmap pixels lie in the order blue, green, red, and PPM wants red first.
                file += static_cast<char>(row[3 * x + 2]);
                file += static_cast<char>(row[3 * x + 1]);
                file += static_cast<char>(row[3 * x]);
            }
        }
    }
    return file;
}

// Runs a Python program on the result text saved as result.xml in the folder.
paravon_test::CommandResult python(const TempDir& dir, const std::string& text, const std::string& program) {
    // Both names are fixed, so a second call with the same folder replaces the text and the
    // program of the first.
    paravon_test::writeFile(dir.file("result.xml"), text);
    paravon_test::writeFile(dir.file("program.py"), program);
    // The program finds the result file in sys.argv[1] and the folder for its output in
    // sys.argv[2]. The single quotes keep the paths whole in the shell.
    return runTool(std::string(kPython) + " '" + dir.file("program.py") + "' '" + dir.file("result.xml") +
                   "' '" + dir.path() + "'");
}

// Writes the base64 of the first element with that tag, decoded, to <folder>/<file>.
std::string decodeElementProgram(const std::string& tag, const std::string& file) {
    // An empty element decodes to an empty file, but a missing one makes the script fail, which
    // the caller sees in ok. The program ends with a line break so that more lines can be added to
    // it, as filePixels does.
    return "import sys, base64, xml.etree.ElementTree as ET\n"
           "e = ET.parse(sys.argv[1]).getroot().find('.//" +
           tag +
           "')\n"
           "open(sys.argv[2] + '/" +
           file + "', 'wb').write(base64.b64decode(e.text or ''))\n";
}

TEST(XmlImages, RawFormOfAnEightBitImage) {
    XmlSerializerInternal serializer;
    serializer.writeInfo = false;
    RawImagePtr image = patternImage(3, 2, 1);
    // Two rows of 3 pixels, each padded to 4 bytes. The length expected for ImageData below rests
    // on this number.
    ASSERT_EQ(image->bmi->bmiHeader.biSizeImage, 8u);
    std::string const text =
        writeXml(serializer, ZAVO_ResultType_RawImage, image.get(), sizeof(TRawImageContainer));
    Parsed parsed(text);
    ASSERT_TRUE(parsed.ok());
    auto* raw = parsed.root()->FirstChildElement("Document_Raw_Image");
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(childNames(raw), (std::vector<std::string>{"ImageHeader", "ImageData"}));
    // The header part holds the 40-byte bitmap header and a palette of 256 entries of 4 bytes: 40
    // + 1024 = 1064.
    EXPECT_STREQ(raw->FirstChildElement("ImageHeader")->Attribute("Length"), "1064");
    EXPECT_STREQ(raw->FirstChildElement("ImageData")->Attribute("Length"), "8");
    // A parser treats a CDATA section like other text, so its use can only be seen in the text
    // itself.
    EXPECT_NE(text.find("<ImageData Length=\"8\"><![CDATA["), std::string::npos);
}

TEST(XmlImages, BitmapsRebuiltFromTheRawFormEqualTheSource) {
    struct Case {
        const char* name;
        int width;
        int height;
        int bytesPerPixel;
    };
    // Each width needs padding: rows of 3, 13 and 15 bytes become 4, 16 and 16. A writer that
    // dropped the padding would shift every row after the first.
    Case const cases[] = {{"8-bit 3x2", 3, 2, 1}, {"8-bit 13x7", 13, 7, 1}, {"24-bit 5x3", 5, 3, 3}};
    XmlSerializerInternal serializer;
    // Always raw for page images, whatever the flags.
    serializer.compressImages = true;
    // A limit of 1 is below all three heights, so an image that was scaled down would no longer
    // match its source.
    serializer.maxImageHeight = 1;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        RawImagePtr image = patternImage(c.width, c.height, c.bytesPerPixel);
        paravon_test::writeFile(dir.file("source.pnm"), netpbmOf(*image));
        std::string const text =
            writeXml(serializer, ZAVO_ResultType_RawImage, image.get(), sizeof(TRawImageContainer));
        // The script puts the 14-byte file header in front of the two decoded parts. For the 3x2
        // image the pixels start at 14 + 1064 = 1078, and the file is 1086 bytes long. The header
        // and the pixels must be usable as they stand for the file to open.
        auto const rebuilt = python(dir, text,
                                    "import sys, base64, struct, xml.etree.ElementTree as ET\n"
                                    "root = ET.parse(sys.argv[1]).getroot()\n"
                                    "h = base64.b64decode(root.find('.//ImageHeader').text)\n"
                                    "d = base64.b64decode(root.find('.//ImageData').text)\n"
                                    "off = 14 + len(h)\n"
                                    "open(sys.argv[2] + '/rebuilt.bmp', 'wb').write(\n"
                                    "    b'BM' + struct.pack('<IHHI', off + len(d), 0, 0, off) + h + d)\n");
        ASSERT_TRUE(rebuilt.ok);
        // The AE metric is the number of pixels that differ. ImageMagick prints it to the error
        // stream, hence the redirection, and "null:" discards the difference image.
        auto const compared = runTool("compare -metric AE '" + dir.file("source.pnm") + "' '" +
                                      dir.file("rebuilt.bmp") + "' null: 2>&1");
        EXPECT_EQ(compared.output, "0");
    }
}

TEST(XmlImages, ImagesWithoutHeaderOrPixels) {
    XmlSerializerInternal serializer;
    serializer.writeInfo = false;
    // With both pointers null the element remains, but it has no header and no data in it.
    TRawImageContainer headerless{nullptr, nullptr};
    std::string text = writeXml(serializer, ZAVO_ResultType_RawImage, &headerless, sizeof headerless);
    EXPECT_NE(text.find("<Document_Raw_Image/>"), std::string::npos) << text;

    RawImagePtr image = createRic(2, 2, 1);
    // Borrows the header of the image above, which must stay alive. The length of 8 comes from
    // that header, so it is written even though there are no pixels and the section is empty.
    TRawImageContainer noPixels{image->bmi, nullptr};
    text = writeXml(serializer, ZAVO_ResultType_RawImage, &noPixels, sizeof noPixels);
    EXPECT_NE(text.find("<ImageData Length=\"8\"><![CDATA[]]></ImageData>"), std::string::npos) << text;

    // Bytes of an image file in a page image's payload are no bitmap record to read.
    std::vector<unsigned char> file(40, 0xFF);
    // Taken as a record, these bytes would give pointers with all bits set, and following them
    // would crash. The empty element shows that they were not followed.
    text = writeXml(serializer, ZAVO_ResultType_RawImage, file.data(), static_cast<uint32_t>(file.size()));
    EXPECT_NE(text.find("<Document_Raw_Image/>"), std::string::npos) << text;
}

TEST(XmlImages, ImageValidity) {
    RawImagePtr image = createRic(2, 2, 1);
    EXPECT_TRUE(ImageIsValid(image.get()));
    EXPECT_FALSE(ImageIsValid(nullptr));
    // The two containers in this test borrow one pointer each from the valid image, so just one
    // part is missing at a time.
    TRawImageContainer noHeader{nullptr, image->bits};
    EXPECT_FALSE(ImageIsValid(&noHeader));
    TRawImageContainer noPixels{image->bmi, nullptr};
    EXPECT_FALSE(ImageIsValid(&noPixels));
    image->bmi->bmiHeader.biWidth = 0;
    EXPECT_FALSE(ImageIsValid(image.get()));
    // Restores the width before the height is cleared; otherwise the zero width alone would
    // explain the last result.
    image->bmi->bmiHeader.biWidth = 2;
    image->bmi->bmiHeader.biHeight = 0;
    EXPECT_FALSE(ImageIsValid(image.get()));
}

// One graphic field holding the image, written with the serializer's flags.
std::string graphicFieldXml(XmlSerializerInternal& serializer, TRawImageContainer const& image) {
    // The field and its list live only for this call, which is enough because the text is returned
    // by value.
    TDocGraphicField field{};
    field.FieldType = 201;
    field.FieldRect = tagRECT{10, 20, 30, 40};
    std::strcpy(field.FieldName, "Portrait");
    // Copies the header and pixel pointers, not the pixels, so the caller's image has to remain
    // valid during the write.
    field.image = image;
    TDocGraphicsInfo info{1, &field};
    return writeXml(serializer, ZAVO_ResultType_Graphics, &info, sizeof info);
}

// The pixel rows of the encoded "File_Image" as PIL reads them: "mode width height" and the bytes
// in hex, top row first.
std::string filePixels(const std::string& text) {
    TempDir dir;
    auto const result = python(dir, text,
                               decodeElementProgram("File_Image", "image.bin") +
                                   "from PIL import Image\n"
                                   "im = Image.open(sys.argv[2] + '/image.bin')\n"
                                   "print(im.mode, im.size[0], im.size[1], im.tobytes().hex())\n");
    // A failed run is reported here and the output is still returned, so the caller's comparison
    // usually fails as well. The output ends with the line break of Python's print.
    EXPECT_TRUE(result.ok);
    return result.output;
}

TEST(XmlImages, CompressedUnpaddedRowsAreSpreadOntoThePaddedBitmap) {
    XmlSerializerInternal serializer;
    serializer.compressImages = true;
    serializer.imageFormats = TGraphicFormats::CreateById(eImageFormat_PNG, 0);
    // 3 x 2 pixels at 24 bits, rows of 9 bytes one after the other (biSizeImage 18).
    unsigned char bits[18];
    for (int i = 0; i < 18; ++i) {
        // The bytes run 5, 15, 25 and so on up to 175, each different, so the position of every
        // byte can be told from the output.
        bits[i] = static_cast<unsigned char>(10 * i + 5);
    }
    RawImagePtr image = createRic(3, 2, 3);
    // Size 18 is two rows of 9 bytes without padding. With padding, the rows would take 12 bytes
    // each and the size would be 24, and this difference is how the layout is recognized.
    image->bmi->bmiHeader.biSizeImage = 18;
    TRawImageContainer const unpadded{image->bmi, bits};
    // PIL gives RGB top row first; the bitmap rows are BGR bottom row first.
    EXPECT_EQ(filePixels(graphicFieldXml(serializer, unpadded)),
              "RGB 3 2 73695f91877dafa59b190f05372d23554b41\n");

    // 3 x 1 pixels, 9 bytes.
    RawImagePtr single = createRic(3, 1, 3);
    // One row is the smallest case: 9 bytes are given where the padded bitmap has 12, so reading a
    // full padded row would go beyond the stated size.
    single->bmi->bmiHeader.biSizeImage = 9;
    TRawImageContainer const row{single->bmi, bits};
    EXPECT_EQ(filePixels(graphicFieldXml(serializer, row)), "RGB 3 1 190f05372d23554b41\n");
    // The record is read, never changed.
    EXPECT_EQ(single->bmi->bmiHeader.biSizeImage, 9u);
}

TEST(XmlImages, CompressedPaddedImagesKeepTheirPixels) {
    struct Case {
        const char* name;
        int width;
        int height;
        int bytesPerPixel;
        uint32_t maxHeight;
    };
    // A limit of 0 means no limit, since the images of height 3 keep their size. In the last case
    // the height equals the limit of 4, and that must not scale either.
    Case const cases[] = {
        {"8-bit", 5, 3, 1, 0}, {"24-bit", 5, 3, 3, 0}, {"24-bit under the greatest height", 6, 4, 3, 4}};
    XmlSerializerInternal serializer;
    serializer.compressImages = true;
    serializer.imageFormats = TGraphicFormats::CreateById(eImageFormat_PNG, 0);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        serializer.maxImageHeight = c.maxHeight;
        RawImagePtr image = patternImage(c.width, c.height, c.bytesPerPixel);
        // Takes all of biSizeImage, padding included, so that a change to the caller's buffer is
        // noticed even outside the visible pixels.
        std::vector<unsigned char> const before(image->bits, image->bits + image->bmi->bmiHeader.biSizeImage);
        TempDir dir;
        paravon_test::writeFile(dir.file("source.pnm"), netpbmOf(*image));
        ASSERT_TRUE(
            python(dir, graphicFieldXml(serializer, *image), decodeElementProgram("File_Image", "image.png"))
                .ok);
        // PNG is lossless, so each pixel must match; a lossy format would not allow the exact
        // count of 0.
        auto const compared = runTool("compare -metric AE '" + dir.file("source.pnm") + "' '" +
                                      dir.file("image.png") + "' null: 2>&1");
        EXPECT_EQ(compared.output, "0");
        EXPECT_EQ(std::vector<unsigned char>(image->bits, image->bits + before.size()), before);
    }
}

TEST(XmlImages, ImageEmbeddingIsLogged) {
    using common::log::level;
    XmlSerializerInternal serializer;
    RawImagePtr image = createRic(3, 1, 3);
    // Gives the size of one unpadded row of 3 pixels at 24 bits, which makes the original and the
    // padded size differ in the message below.
    image->bmi->bmiHeader.biSizeImage = 9;
    {
        // The capture ends with this block, so the lines of the raw form do not get into the
        // second capture.
        imaging_test::LogCapture capture;
        graphicFieldXml(serializer, *image);
        EXPECT_EQ(capture.lines("MakeXML", level::Debug),
                  (std::vector<std::string>{"SaveXMLImage: saving image as DIB...",
                                            "SaveXMLImage: saving image as DIB done."}));
    }
    serializer.compressImages = true;
    serializer.maxImageHeight = 50;
    serializer.imageFormats = TGraphicFormats::CreateById(eImageFormat_PNG, 0);
    imaging_test::LogCapture capture;
    graphicFieldXml(serializer, *image);
    // The 9 bytes of the row grow to a padded row of 12, as the message says. The resizing lines
    // appear even though a height of 1 is far below the limit of 50, so they tell that the step
    // ran, not that the size changed.
    EXPECT_EQ(
        capture.lines("MakeXML", level::Debug),
        (std::vector<std::string>{
            "SaveXMLImage: making DIB 3x1 24bpp...",
            "SaveXMLImage: making DIB done. Copying BITMAPINFOHEADER...",
            "SaveXMLImage: Copying BITMAPINFOHEADER done. Copying image array of size 12 (original size 9)",
            "SaveXMLImage: resizing image...", "SaveXMLImage: resizing image done",
            "SaveXMLImage: saving image...", "SaveXMLImage: saving image done"}));
}

TEST(XmlImages, CompressedPixelsOfAnUnknownLayoutAreZero) {
    XmlSerializerInternal serializer;
    serializer.compressImages = true;
    serializer.imageFormats = TGraphicFormats::CreateById(eImageFormat_PNG, 0);
    RawImagePtr image = patternImage(3, 2, 3);
    // For 3x2 pixels at 24 bits the padded size is 24 and the unpadded size 18. As 7 is neither,
    // the rows cannot be located and no pixel is copied.
    image->bmi->bmiHeader.biSizeImage = 7;
    // The image keeps its size but is black: 2 rows of 3 pixels with 3 bytes each are 18 zero
    // bytes, or 36 hex digits.
    EXPECT_EQ(filePixels(graphicFieldXml(serializer, *image)), "RGB 3 2 " + std::string(36, '0') + "\n");
}

TEST(XmlImages, CompressedImagesAreScaledDownToTheGreatestHeight) {
    struct Case {
        int width;
        int height;
        std::vector<std::string> identified;
    };
    // Scaling keeps the proportions: 400 * 100 / 300 is 133.3, and both 133 and 134 are accepted
    // so that the rounding stays open. Heights of 80 and 100 do not exceed the limit and keep
    // their size.
    Case const cases[] = {{400, 300, {"JPEG 133 100", "JPEG 134 100"}},
                          {400, 80, {"JPEG 400 80"}},
                          {400, 100, {"JPEG 400 100"}}};
    XmlSerializerInternal serializer;
    serializer.compressImages = true;
    serializer.maxImageHeight = 100;
    serializer.imageFormats = TGraphicFormats::CreateById(eImageFormat_JPEG, 0);
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        RawImagePtr image = patternImage(c.width, c.height, 3);
        std::string const text = graphicFieldXml(serializer, *image);
        Parsed parsed(text);
        ASSERT_TRUE(parsed.ok());
        auto* field = parsed.root()->FirstChildElement("Document_Image");
        ASSERT_NE(field, nullptr);
        // One File_Image takes the place of the ImageHeader and ImageData pair of the raw form.
        // The edges are written left, right, top, bottom, unlike their order in the rectangle.
        EXPECT_EQ(childNames(field),
                  (std::vector<std::string>{"FieldType", "FieldRectLeft", "FieldRectRight", "FieldRectTop",
                                            "FieldRectBottom", "FieldName", "File_Image"}));
        auto* file = field->FirstChildElement("File_Image");
        EXPECT_STREQ(file->Attribute("Format"), ".jpg");
        TempDir dir;
        ASSERT_TRUE(python(dir, text, decodeElementProgram("File_Image", "image.jpg")).ok);
        // The Length attribute counts the bytes of the encoded file, not the characters of its
        // base64 text.
        EXPECT_EQ(std::to_string(paravon_test::readFile(dir.file("image.jpg")).size()),
                  file->Attribute("Length"));
        // The format string has no line break, so the output can be compared with the expected
        // texts as it is.
        auto const identified = runTool("identify -format '%m %w %h' '" + dir.file("image.jpg") + "'");
        ASSERT_TRUE(identified.ok);
        EXPECT_NE(std::find(c.identified.begin(), c.identified.end(), identified.output), c.identified.end())
            << identified.output;
    }
}

TEST(XmlImages, GraphicFieldsAndTheirImages) {
    XmlSerializerInternal serializer;
    serializer.writeInfo = false;
    serializer.writeImages = false;  // graphic fields write their image regardless
    RawImagePtr image = patternImage(4, 2, 1);
    RawImagePtr flat = createRic(4, 2, 1);
    // A width of zero makes this image invalid although it has a header and pixels. The second
    // field is therefore expected to end at FieldName.
    flat->bmi->bmiHeader.biWidth = 0;
    TDocGraphicField fields[2]{};
    fields[0].FieldType = -5;
    fields[0].FieldRect = tagRECT{1, 2, 3, 4};
    // The name fills its array completely, so the reader has to stop at the array's 256 bytes;
    // looking for a zero would run on into the members behind it.
    std::memset(fields[0].FieldName, 'N', sizeof fields[0].FieldName);  // no terminating zero
    fields[0].image = *image;
    fields[1].FieldType = 201;
    std::strcpy(fields[1].FieldName, "Face & <Co>");
    fields[1].image = *flat;
    TDocGraphicsInfo info{2, fields};
    std::string const text = writeXml(serializer, ZAVO_ResultType_BarCodes_ImageData, &info, sizeof info, 1);
    Parsed parsed(text);
    ASSERT_TRUE(parsed.ok());
    EXPECT_STREQ(parsed.root()->Name(), "DOC_BARCODE_GRAPH_DATA");
    EXPECT_EQ(childNames(parsed.root()),
              (std::vector<std::string>{"PageIndex", "Document_Image", "Document_Image"}));
    auto* first = parsed.root()->FirstChildElement("Document_Image");
    EXPECT_EQ(childNames(first),
              (std::vector<std::string>{"FieldType", "FieldRectLeft", "FieldRectRight", "FieldRectTop",
                                        "FieldRectBottom", "FieldName", "ImageHeader", "ImageData"}));
    EXPECT_EQ(textOf(first->FirstChildElement("FieldType")), "-5");
    // The rectangle was set as left 1, top 2, right 3, bottom 4, so the written order of left,
    // right, top, bottom gives 1, 3, 2, 4.
    EXPECT_EQ(textOf(first->FirstChildElement("FieldRectLeft")), "1");
    EXPECT_EQ(textOf(first->FirstChildElement("FieldRectRight")), "3");
    EXPECT_EQ(textOf(first->FirstChildElement("FieldRectTop")), "2");
    EXPECT_EQ(textOf(first->FirstChildElement("FieldRectBottom")), "4");
    EXPECT_EQ(textOf(first->FirstChildElement("FieldName")), std::string(256, 'N'));
    auto* second = first->NextSiblingElement("Document_Image");
    EXPECT_EQ(childNames(second), (std::vector<std::string>{"FieldType", "FieldRectLeft", "FieldRectRight",
                                                            "FieldRectTop", "FieldRectBottom", "FieldName"}));
    // The parsed text has the plain characters again, which shows that the ampersand and the angle
    // brackets were escaped on the way out.
    EXPECT_EQ(textOf(second->FirstChildElement("FieldName")), "Face & <Co>");

    TDocGraphicsInfo none{0, nullptr};
    EXPECT_EQ(childNames(Parsed(writeXml(serializer, ZAVO_ResultType_Graphics, &none, sizeof none)).root()),
              std::vector<std::string>{"PageIndex"});
    // A count without an array has nothing to read.
    TDocGraphicsInfo dangling{3, nullptr};
    EXPECT_EQ(
        childNames(Parsed(writeXml(serializer, ZAVO_ResultType_Graphics, &dangling, sizeof dangling)).root()),
        std::vector<std::string>{"PageIndex"});
}

TEST(XmlImages, ImagesThatCannotBeEncodedWriteNothing) {
    // An image that cannot be written leaves the rest of its field intact, so these six names must
    // remain in every case.
    std::vector<std::string> const fieldOnly = {"FieldType",    "FieldRectLeft",   "FieldRectRight",
                                                "FieldRectTop", "FieldRectBottom", "FieldName"};
    struct Case {
        const char* name;
        bool compress;
        unsigned current;
        int width;
        int height;
    };
    // Each case spoils one thing: a current format of 99 that no row has, a negative height for
    // rows stored top first, or a zero size. Zero width is tried in both forms, because each has
    // to refuse it by itself.
    Case const cases[] = {{"no format row", true, 99, 4, 2},
                          {"top-down rows", true, 1, 4, -2},
                          {"zero width, file form", true, 1, 0, 2},
                          {"zero width, raw form", false, 1, 0, 2},
                          {"zero height, raw form", false, 1, 4, 0}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // A new serializer for each case keeps one case's format and flags out of the next.
        XmlSerializerInternal serializer;
        serializer.compressImages = c.compress;
        serializer.imageFormats.current = c.current;
        RawImagePtr image = patternImage(4, 2, 3);
        // The image is created with a proper size and changed afterwards, so its buffer is real
        // and only the header is at odds with it.
        image->bmi->bmiHeader.biWidth = c.width;
        image->bmi->bmiHeader.biHeight = c.height;
        Parsed parsed(graphicFieldXml(serializer, *image));
        ASSERT_TRUE(parsed.ok());
        EXPECT_EQ(childNames(parsed.root()->FirstChildElement("Document_Image")), fieldOnly);
    }
}

TEST(XmlImages, Barcodes) {
    XmlSerializerInternal serializer;
    serializer.writeInfo = false;
    unsigned char data[] = {'f', 'o', 'o', 'b', 'a', 'r'};
    TIP_DECODE_MODULE modules[2]{};
    modules[0] = TIP_DECODE_MODULE{7, 6, data, 0, 0};
    // A length of 0 wins over the non-null data pointer: the module is written with an empty Data
    // element.
    modules[1] = TIP_DECODE_MODULE{-1, 0, data, 0, 0};
    char mask[] = "<A&B>";
    TDocBarCodeField fields[3]{};
    fields[0].bcCodeResult = -3;
    fields[0].bcType_DETECT = 4;
    fields[0].bcROI_DETECT = tagRECT{1, 2, 3, 4};
    fields[0].bcAngle_DETECT = 0.1f;
    // The last number has more digits than a float can keep. It is stored as 123456792 and written
    // as 1.2345679e+08, while 0.1f above is written simply as 0.1.
    fields[0].bcPDF417INFO = TIP_PDF417_INFO{5, 6, 7, 1.5f, -2.25f, 123456789.0f};
    fields[0].bcTextFieldType = 8;
    fields[0].bcTextDecoderTypes = 9;
    fields[0].bcType_DECODE = 10;
    fields[0].bcCountModule = 2;
    fields[0].bcDataModule = modules;
    fields[0].bcFieldMask = mask;
    fields[1].bcCountModule = 2;  // no modules behind the count
    // A negative count together with a real array must read no module, while the -1 itself still
    // goes into the attribute.
    fields[2].bcCountModule = -1;
    fields[2].bcDataModule = modules;
    TDocBarCodeInfo info{3, fields};
    std::string const text = writeXml(serializer, ZAVO_ResultType_BarCodes, &info, sizeof info);
    std::string const first =
        "<Document_Barcode><bcCodeResult>-3</bcCodeResult><bcType_DETECT>4</bcType_DETECT>"
        "<FieldRectLeft>1</FieldRectLeft><FieldRectRight>3</FieldRectRight><FieldRectTop>2</FieldRectTop>"
        "<FieldRectBottom>4</FieldRectBottom><bcAngle_DETECT>0.1</bcAngle_DETECT>"
        "<PDF417_INFO_bcColumn>5</PDF417_INFO_bcColumn><PDF417_INFO_bcRow>6</PDF417_INFO_bcRow>"
        "<PDF417_INFO_bcErrorLevel>7</PDF417_INFO_bcErrorLevel><PDF417_INFO_minX>1.5</PDF417_INFO_minX>"
        "<PDF417_INFO_minY>-2.25</PDF417_INFO_minY><PDF417_INFO_Angle>1.2345679e+08</PDF417_INFO_Angle>"
        "<bcTextFieldType>8</bcTextFieldType><bcTextDecoderTypes>9</bcTextDecoderTypes>"
        "<bcType_DECODE>10</bcType_DECODE><bcFieldMask>&lt;A&amp;B&gt;</bcFieldMask>"
        "<Modules Count=\"2\"><Module Length=\"6\"><mType>7</mType><Data>Zm9vYmFy</Data></Module>"
        "<Module Length=\"0\"><mType>-1</mType><Data></Data></Module></Modules></Document_Barcode>";
    // Matched together with PageIndex, so the first barcode must follow it directly. The match
    // also covers the mask's escaping and the base64 form of the six module bytes.
    EXPECT_NE(text.find("<PageIndex>0</PageIndex>" + first), std::string::npos) << text;
    Parsed parsed(text);
    ASSERT_TRUE(parsed.ok());
    auto* second =
        parsed.root()->FirstChildElement("Document_Barcode")->NextSiblingElement("Document_Barcode");
    ASSERT_NE(second, nullptr);
    // A null mask leaves its element out, in contrast to the empty elements that null texts give
    // in some other records.
    EXPECT_EQ(second->FirstChildElement("bcFieldMask"), nullptr);
    // The second barcode claims two modules but has no array, so its Modules element bears the 2
    // and no children.
    EXPECT_NE(text.find("<Modules Count=\"2\"/></Document_Barcode>"), std::string::npos);
    EXPECT_NE(text.find("<Modules Count=\"-1\"/></Document_Barcode></DOC_BARCODE_DATA>"), std::string::npos);
}

TEST(XmlImages, ImageFilesCarryTheCurrentFormat) {
    TempDir dir;
    ASSERT_TRUE(runTool("convert -size 5x4 xc:red '" + dir.file("in.png") + "'").ok);
    std::string const png = paravon_test::readFile(dir.file("in.png"));
    ASSERT_FALSE(png.empty());
    XmlSerializerInternal serializer;
    // Deliberately differs from the PNG bytes that are passed in, so the checks can tell whether
    // the Format attribute comes from the serializer or from the data.
    serializer.imageFormats = TGraphicFormats::CreateById(eImageFormat_JPEG, 3);
    for (int type :
         {static_cast<int>(ZAVO_ResultType_FileImage), static_cast<int>(ZAVO_ResultType_EOSImage)}) {
        SCOPED_TRACE(type);
        std::string const text = writeXml(serializer, type, png.data(), static_cast<uint32_t>(png.size()));
        Parsed parsed(text);
        ASSERT_TRUE(parsed.ok());
        auto* image = parsed.root()->FirstChildElement("Document_File_Image")->FirstChildElement("Image");
        ASSERT_NE(image, nullptr);
        // The attribute follows the serializer's current format and not the content: it says .jpg
        // although the bytes are a PNG file.
        EXPECT_STREQ(image->Attribute("Format"), ".jpg");
        EXPECT_EQ(std::string(image->Attribute("Length")), std::to_string(png.size()));
        ASSERT_TRUE(python(dir, text, decodeElementProgram("Image", "out.bin")).ok);
        // The file is embedded byte for byte. Converting it to the current format would change the
        // bytes, and the check with identify below would no longer report PNG.
        EXPECT_EQ(paravon_test::readFile(dir.file("out.bin")), png);
        auto const identified = runTool("identify -format '%m %w %h' '" + dir.file("out.bin") + "'");
        EXPECT_EQ(identified.output, "PNG 5 4");
    }
}

TEST(XmlImages, BytePayloadsCarryStandardBase64) {
    struct Case {
        std::string bytes;
        const char* encoded;
    };
    // RFC 4648 section 10, and bytes that need "+" and "/".
    Case const cases[] = {{"f", "Zg=="},
                          {"fo", "Zm8="},
                          {"foo", "Zm9v"},
                          {"foob", "Zm9vYg=="},
                          {"fooba", "Zm9vYmE="},
                          {"foobar", "Zm9vYmFy"},
                          {std::string("\xfb\xff\xbf", 3), "+/+/"}};
    XmlSerializerInternal serializer;
    serializer.writeInfo = false;
    for (int type : {static_cast<int>(ZAVO_ResultType_MagneticStripe),
                     static_cast<int>(ZAVO_ResultType_FingerprintTemplateISO)}) {
        for (Case const& c : cases) {
            SCOPED_TRACE(std::to_string(type) + " " + c.encoded);
            std::string const text =
                writeXml(serializer, type, c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
            Parsed parsed(text);
            ASSERT_TRUE(parsed.ok());
            // The two types wrap their bytes in differently named elements, but the Length
            // attribute and the Data child are the same.
            auto* payload = parsed.root()->FirstChildElement(type == ZAVO_ResultType_MagneticStripe
                                                                 ? "Document_MagneticStripe"
                                                                 : "Document_FingerprintTemplateISO");
            ASSERT_NE(payload, nullptr);
            // Length is the number of raw bytes, so it is 1 for "f" although the encoded text has
            // 4 characters.
            EXPECT_EQ(std::string(payload->Attribute("Length")), std::to_string(c.bytes.size()));
            EXPECT_EQ(textOf(payload->FirstChildElement("Data")), c.encoded);
            TempDir dir;
            ASSERT_TRUE(python(dir, text, decodeElementProgram("Data", "data.bin")).ok);
            // Decoding with Python as well confirms that the expected texts in the table stand for
            // the bytes that were passed in.
            EXPECT_EQ(paravon_test::readFile(dir.file("data.bin")), c.bytes);
        }
    }
}

}  // namespace
