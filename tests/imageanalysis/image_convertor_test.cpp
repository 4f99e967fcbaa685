// Import of raw camera bytes as page images: the JSON parameters, the container it adds, the size
// checks that refuse an import before a byte is read, and the six pixel formats against
// independent converters (ffmpeg for NV21, ImageMagick raw dumps, numpy for ARGB).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <json/value.h>

#include "common/container/rcl_holder.h"
#include "imageanalysis/image_convertor.h"
#include "support/tools.h"

namespace {

using common::container::RclHolder;

// EXPECT_EQ is used because an ASSERT cannot return from a function with a result. With an empty
// list at(0) then throws, which fails the test instead of reading past the end. The vector is a
// local list of pointers, but the reference returned is to the container itself and not to that
// list.
TResultContainer const& onlyContainer(RclHolder& holder) {
    std::vector<TResultContainer*> const held = holder.getRcList();
    EXPECT_EQ(held.size(), 1u);
    return *held.at(0);
}

// The cast checks nothing at run time, so this may be called only on containers whose buffer is
// known to hold a raw image, as the imports in these tests add.
TRawImageContainer const& rawImage(TResultContainer const& container) {
    return *static_cast<TRawImageContainer const*>(container.buffer);
}

// The image's rows (top row first, as the import stores them) without their padding.
std::vector<unsigned char> packedRows(TRawImageContainer const& image) {
    int const width = image.bmi->bmiHeader.biWidth;
    // The height is used as a plain row count. A negative one would make the loop below run zero
    // times and return no rows.
    int const height = image.bmi->bmiHeader.biHeight;
    // Integer division rounds the row up to a multiple of 4: a width of 7 gives (21 + 3) / 4 * 4 =
    // 24, a width of 2 gives (6 + 3) / 4 * 4 = 8.
    int const stride = (width * 3 + 3) / 4 * 4;
    std::vector<unsigned char> rows;
    for (int y = 0; y < height; ++y) {
        // The start moves by the padded stride but only width * 3 bytes are taken, which makes the
        // result comparable with tightly packed output of other tools.
        rows.insert(rows.end(), image.bits + y * stride, image.bits + y * stride + width * 3);
    }
    return rows;
}

TEST(ImageConvertor, ReadsTheParameters) {
    Json::Value request;
    request["imageInputParam"]["height"] = 4;
    request["imageInputParam"]["width"] = 6;
    request["imageInputParam"]["type"] = 253;
    imageConvertor::ImageParams params;
    // Stale values are planted here because convert has to overwrite fields that the request
    // leaves out. A reused params object would otherwise carry the page and exposure of an earlier
    // request.
    params.pageIndex = 9;
    params.exposure = 9;
    imageConvertor::convert(request, params);
    EXPECT_EQ(params.height, 4);
    EXPECT_EQ(params.width, 6);
    EXPECT_EQ(params.type, 253);
    EXPECT_EQ(params.light, 6) << "white, full, by default";
    EXPECT_EQ(params.pageIndex, 0);
    EXPECT_EQ(params.exposure, 0);

    request["imageInputParam"]["light"] = 128;
    imageConvertor::convert(request, params);
    EXPECT_EQ(params.light, 128);

    // A null JSON value is accepted like a request with no fields. The light returns from 128 to
    // its default of 6, while the geometry and the type become 0, which the import later refuses.
    imageConvertor::convert(Json::Value(), params);
    EXPECT_EQ(params.height, 0);
    EXPECT_EQ(params.type, 0);
    EXPECT_EQ(params.light, 6);

    // JsonCpp throws when an array is looked up by name, though it tolerates null. Callers that
    // pass a parsed request of unknown shape must be ready for the exception.
    Json::Value wrongKind;
    wrongKind["imageInputParam"] = Json::Value(Json::arrayValue);
    EXPECT_THROW(imageConvertor::convert(wrongKind, params), Json::LogicError);
}

TEST(ImageConvertor, GreyBytesBecomeAPageImage) {
    unsigned char grey[] = {10, 20, 30, 40};
    RclHolder holder;
    char const* const text = R"({"imageInputParam": {"height": 2, "width": 2, "type": 252}})";
    // This overload takes no length, so the importer relies on the caller for the 2 x 2 = 4 bytes
    // that the text announces.
    EXPECT_EQ(imageConvertor::fromBytesToContainer(grey, text, holder), 0);
    TResultContainer const& c = onlyContainer(holder);
    EXPECT_EQ(c.result_type, 1);
    EXPECT_EQ(c.light, 6u);
    EXPECT_EQ(c.page_idx, 0);
    EXPECT_EQ(c.XML_length, 0u) << "exposure";
    EXPECT_EQ(c.buf_length, 8u);
    TRawImageContainer const& image = rawImage(c);
    EXPECT_EQ(image.bmi->bmiHeader.biWidth, 2);
    EXPECT_EQ(image.bmi->bmiHeader.biHeight, 2);
    EXPECT_EQ(image.bmi->bmiHeader.biBitCount, 24);
    EXPECT_EQ(image.bmi->bmiHeader.biSizeImage, 16u) << "rows of 6 bytes padded to 8";
    // Every grey byte is repeated for blue, green and red, and each 6-byte row is followed by 2
    // zero bytes: 10 and 20 fill the first row, 30 and 40 the second.
    unsigned char const expected[] = {10, 10, 10, 20, 20, 20, 0, 0, 30, 30, 30, 40, 40, 40, 0, 0};
    EXPECT_EQ(std::memcmp(image.bits, expected, sizeof(expected)), 0) << "top row first, no flip";

    Json::Value request;
    request["imageInputParam"]["height"] = 1;
    request["imageInputParam"]["width"] = 2;
    request["imageInputParam"]["type"] = 253;
    // The value does not fit a positive signed int, so it travels as -2147483520. Reading it back
    // as unsigned must restore the same bit pattern, including the top bit.
    request["imageInputParam"]["light"] = static_cast<Json::Int>(0x80000080u);
    unsigned char bgr[] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(imageConvertor::fromBytesToContainer(request, bgr, holder), 0);
    // Imports append to the holder, so the earlier page stays at index 0 and this one is at 1.
    TResultContainer const& second = *holder.getRcList().at(1);
    EXPECT_EQ(second.light, 0x80000080u) << "all 32 bits";
    // Type 253 input is already in the stored channel order and is copied unchanged. Only the 6
    // pixel bytes are compared, not the 2 that pad the row to 8.
    EXPECT_EQ(std::memcmp(rawImage(second).bits, bgr, 6), 0);

    imageConvertor::ImageParams params;
    params.height = 1;
    params.width = 1;
    params.type = 252;
    params.light = 24;
    // Ready-made parameters skip the JSON step, so the page index and exposure arrive as set here.
    // The exposure is carried in the container's XML_length field.
    params.pageIndex = 2;
    params.exposure = 77;
    // One grey pixel needs exactly 1 byte, so a length of 1 is just enough although the array has
    // 4.
    EXPECT_EQ(imageConvertor::fromBytesToContainer(params, grey, 1, holder), 0);
    TResultContainer const& third = *holder.getRcList().at(2);
    EXPECT_EQ(third.page_idx, 2);
    EXPECT_EQ(third.XML_length, 77u);
    EXPECT_EQ(third.light, 24u);
}

TEST(ImageConvertor, UnknownTypesGiveABlackImage) {
    // The input is all 0xff so that a copied byte would stand out against the expected zeros. An
    // unknown type still counts as success and adds a page.
    std::vector<unsigned char> pixels(64, 0xff);
    RclHolder holder;
    EXPECT_EQ(imageConvertor::fromBytesToContainer(
                  pixels.data(), R"({"imageInputParam": {"height": 3, "width": 5, "type": 7}})", holder),
              0);
    TRawImageContainer const& image = rawImage(onlyContainer(holder));
    // 5 pixels take 15 bytes, padded to 16, and 3 rows make 48, so the padding must be black as
    // well.
    std::vector<unsigned char> const zeros(48, 0);
    EXPECT_EQ(std::memcmp(image.bits, zeros.data(), 48), 0) << "never uninitialised memory";
}

TEST(ImageConvertor, RefusesWhatItCannotImport) {
    // The geometry comes from the caller's text: every refusal answers 2 and adds nothing. A zero
    // size, which an empty text also gives, adds nothing either (no empty page image).
    std::vector<unsigned char> pixels(64, 1);
    struct Case {
        char const* name;
        char const* text;
        size_t length;  // 0: the form without a length
    } const cases[] = {
        {"empty text", "", 0},
        {"malformed JSON", "{\"imageInputParam\": ", 0},
        {"not framed as JSON", "imageInputParam", 0},
        {"zero height", R"({"imageInputParam": {"height": 0, "width": 4, "type": 252}})", 0},
        {"zero width", R"({"imageInputParam": {"height": 4, "width": 0, "type": 252}})", 0},
        {"negative height", R"({"imageInputParam": {"height": -4, "width": 4, "type": 252}})", 0},
        {"negative width", R"({"imageInputParam": {"height": 4, "width": -4, "type": 253}})", 0},
        {"side above 32767", R"({"imageInputParam": {"height": 1, "width": 32768, "type": 252}})", 0},
        {"image above 32-bit sizes", R"({"imageInputParam": {"height": 32767, "width": 32767, "type": 253}})",
         0},
        {"NV21 of odd width", R"({"imageInputParam": {"height": 4, "width": 5, "type": 17}})", 0},
        {"NV21 of odd height", R"({"imageInputParam": {"height": 3, "width": 4, "type": 17}})", 0},
        {"short grey buffer", R"({"imageInputParam": {"height": 4, "width": 4, "type": 252}})", 15},
        {"short BGR buffer", R"({"imageInputParam": {"height": 2, "width": 3, "type": 253}})", 17},
        {"short RGBA buffer", R"({"imageInputParam": {"height": 2, "width": 2, "type": 254}})", 15},
        {"short BGRA buffer", R"({"imageInputParam": {"height": 2, "width": 2, "type": 255}})", 15},
        {"short ARGB buffer", R"({"imageInputParam": {"height": 2, "width": 2, "type": 256}})", 15},
        {"short NV21 buffer", R"({"imageInputParam": {"height": 4, "width": 2, "type": 17}})", 11},
    };
    // The short buffers are each one byte below the need: 4 x 4 = 16 for grey, 2 x 3 x 3 = 18 for
    // BGR, 2 x 2 x 4 = 16 for the four-byte formats and 2 x 4 x 3 / 2 = 12 for NV21. The 32767 x
    // 32767 image would take over 3 billion bytes, beyond a signed 32-bit size.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        RclHolder holder;
        // Without a length the importer cannot tell that only 64 bytes exist. The geometry must
        // therefore be refused before the first read, or the 32768-pixel row would run far past
        // the buffer.
        int const result =
            c.length == 0 ? imageConvertor::fromBytesToContainer(pixels.data(), c.text, holder)
                          : imageConvertor::fromBytesToContainer(pixels.data(), c.length, c.text, holder);
        EXPECT_EQ(result, 2);
        EXPECT_EQ(holder.getRcList().size(), 0u);
    }

    RclHolder holder;
    char const* const fine = R"({"imageInputParam": {"height": 4, "width": 2, "type": 17}})";
    // The same text is imported successfully further down, so the refusal here can only come from
    // the null pointer.
    EXPECT_EQ(imageConvertor::fromBytesToContainer(nullptr, fine, holder), 2);
    Json::Value request;
    request["imageInputParam"]["height"] = 1;
    request["imageInputParam"]["width"] = 1;
    request["imageInputParam"]["type"] = 252;
    EXPECT_EQ(imageConvertor::fromBytesToContainer(request, nullptr, holder), 2);
    EXPECT_EQ(holder.getRcList().size(), 0u);
    // 12 bytes are the exact minimum, one more than the length refused in the table, which pins
    // the check at the boundary.
    EXPECT_EQ(imageConvertor::fromBytesToContainer(pixels.data(), 12, fine, holder), 0)
        << "NV21 of height 4 reads 6 rows of 2 bytes";
    EXPECT_EQ(holder.getRcList().size(), 1u);
}

// Independent converters write the inputs and the expected BGR pixels into a temporary folder.
class ImportAgainstTools : public ::testing::Test {
protected:
    // A skip raised in SetUp also keeps the test body from running, so the tests need no check of
    // their own for these tools.
    void SetUp() override {
        if (!paravon_test::haveTool("/usr/bin/python3") || !paravon_test::haveTool("convert")) {
            GTEST_SKIP() << "needs ImageMagick's convert and /usr/bin/python3 with numpy";
        }
    }

    // Imports `bytes` as `type` and returns the image's rows without padding.
    std::vector<unsigned char> import(std::string const& bytes, int type, int width, int height) {
        RclHolder holder;
        std::string const text = "{\"imageInputParam\": {\"height\": " + std::to_string(height) +
                                 ", \"width\": " + std::to_string(width) +
                                 ", \"type\": " + std::to_string(type) + "}}";
        // The import takes a writable pointer, which a const string cannot give, so it works on a
        // copy. The size passed with it puts the length check to use as well.
        std::string copy = bytes;
        EXPECT_EQ(imageConvertor::fromBytesToContainer(copy.data(), copy.size(), text.c_str(), holder), 0);
        // A refused import leaves the holder empty. Returning no rows lets the caller's comparison
        // fail normally instead of at(0) throwing.
        if (holder.getRcList().size() != 1) {
            return {};
        }
        // The rows are copied out while the local holder still exists, so the result does not
        // depend on the holder's lifetime.
        return packedRows(rawImage(*holder.getRcList().at(0)));
    }

    // A failed command is recorded without stopping the test, so callers check the size of the
    // files it should have written before they use the bytes.
    std::string run(std::string const& command) {
        paravon_test::CommandResult const result = paravon_test::runTool(command);
        EXPECT_TRUE(result.ok) << command;
        return result.output;
    }

    // GoogleTest builds a new fixture for each test, so the two tests get separate folder objects
    // and do not share their files.
    paravon_test::TempDir dir;
};

TEST_F(ImportAgainstTools, RawDumpsOfImageMagickMapExactly) {
    // An odd width, so the image's rows need padding that the packed input does not have.
    int const width = 7;
    int const height = 5;
    std::string const source = dir.file("source.png");
    // The fixed seed keeps the picture repeatable. An alpha of 60% is neither empty nor full, so
    // an import that blended it or took it for a colour would give pixels different from the BGR
    // dump.
    run("convert -size 7x5 -seed 5 plasma:fractal -alpha set -channel A -evaluate set 60% +channel '" +
        source + "'");
    // The format name serves both as ImageMagick's output prefix and as the file name. That is why
    // the script below can pick up rgba.raw after dump("rgba") has run, and the two must stay in
    // that order.
    auto dump = [&](std::string const& format) {
        std::string const path = dir.file(format + ".raw");
        run("convert '" + source + "' -depth 8 '" + format + ":" + path + "'");
        return paravon_test::readFile(path);
    };
    std::string const bgr = dump("bgr");
    // 7 x 5 pixels of 3 bytes make 105, which confirms that the dump has no row padding and can be
    // compared with packedRows.
    ASSERT_EQ(bgr.size(), 105u);
    std::vector<unsigned char> const expected(bgr.begin(), bgr.end());

    std::string const rgba = dump("rgba");
    std::string const argbPath = dir.file("argb.raw");
    // The index list moves alpha to the front of each pixel: R, G, B, A = 10, 20, 30, 153 becomes
    // 153, 10, 20, 30.
    run("/usr/bin/python3 -c \"import sys, numpy as np; "
        "a = np.fromfile(sys.argv[1], dtype=np.uint8).reshape(-1, 4); "
        "a[:, [3, 0, 1, 2]].tofile(sys.argv[2])\" '" +
        dir.file("rgba.raw") + "' '" + argbPath + "'");

    struct Case {
        char const* name;
        std::string bytes;
        int type;
    } const cases[] = {
        {"BGR", bgr, 253},
        {"RGBA", rgba, 254},
        {"BGRA", dump("bgra"), 255},
        {"ARGB", paravon_test::readFile(argbPath), 256},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.bytes.size(), static_cast<size_t>(width * height * (c.type == 253 ? 3 : 4)));
        // All four inputs are compared with the one BGR dump, so the import has to reorder the
        // channels and drop alpha without altering a single value.
        EXPECT_EQ(import(c.bytes, c.type, width, height), expected);
    }

    std::string const grey = dump("gray");
    ASSERT_EQ(grey.size(), 35u);
    std::vector<unsigned char> greyExpected;
    // The grey dump has one byte per pixel, so the expected picture is built by writing each value
    // three times, giving 105 bytes from 35.
    for (char g : grey) {
        greyExpected.insert(greyExpected.end(), 3, static_cast<unsigned char>(g));
    }
    EXPECT_EQ(import(grey, 252, width, height), greyExpected);
}

TEST_F(ImportAgainstTools, Nv21MatchesFfmpeg) {
    if (!paravon_test::haveTool("ffmpeg")) {
        GTEST_SKIP() << "needs ffmpeg";
    }
    // The same 64 and 48 are written out in both ffmpeg commands, so a change of size has to be
    // made in all of these places. Both must stay even, since the import refuses odd sides for
    // NV21.
    int const width = 64;
    int const height = 48;
    std::string const nv21 = dir.file("frame.nv21");
    std::string const bgr = dir.file("frame.bgr");
    run("ffmpeg -v error -y -f lavfi -i testsrc2=size=64x48:rate=1 -frames:v 1 -pix_fmt nv21 -f rawvideo '" +
        nv21 + "'");
    // Each chroma sample covers its 2 x 2 block of luma samples: ffmpeg is asked to do the same
    // instead of interpolating the chroma plane.
    run("ffmpeg -v error -y -f rawvideo -pix_fmt nv21 -s 64x48 -i '" + nv21 +
        "' -sws_flags neighbor+full_chroma_int -pix_fmt bgr24 -f rawvideo '" + bgr + "'");
    std::string const input = paravon_test::readFile(nv21);
    std::string const reference = paravon_test::readFile(bgr);
    // The luma plane has 64 x 48 = 3072 bytes and the interleaved chroma half as many, 1536, which
    // makes 4608. The BGR reference has 9216.
    ASSERT_EQ(input.size(), static_cast<size_t>(width * height * 3 / 2));
    ASSERT_EQ(reference.size(), static_cast<size_t>(width * height * 3));

    std::vector<unsigned char> const pixels = import(input, 17, width, height);
    // This must stop the test on a mismatch, because the loop indexes the reference by the size of
    // the imported pixels.
    ASSERT_EQ(pixels.size(), reference.size());
    int worst = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
        // Plain char may be signed, so without the cast a reference byte of 200 would read as -56.
        // The subtraction is done in int, so it can go below zero before abs.
        worst = std::max(worst, std::abs(int{pixels[i]} - int{static_cast<unsigned char>(reference[i])}));
    }
    // Converting YUV to BGR involves rounding, so two correct converters may differ slightly. The
    // largest difference over all channels is limited to 2 instead of asking for equal bytes as
    // the raw dumps do.
    EXPECT_LE(worst, 2);
}

}  // namespace
