// Raw images in the result JSON: the written file form (JPEG at quality 75, checked by ImageMagick),
// the explicit form with plain and zlib pixels, headers that do not describe their pixels and zip
// bombs refused, the file form from a PNG written by Python's PIL behind a data-URL header, the
// input digests against sha512sum, and PDF input that no module takes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <json/value.h>

#include "common/container/container_copy.h"
#include "common/container/json/images/container_json.h"
#include "common/container/json/images/raw_image_json.h"
#include "common/container/raw_image.h"
#include "common/container/rcl_holder.h"
#include "common/modularity/module_orchestrator.h"
#include "common/modularity/process_function.h"
#include "common/strings/base64.h"
#include "common/strings/string_utils.h"
#include "support/tools.h"

#include "common/container/json_test_support.h"

namespace {

using namespace common::container::json;
using namespace paravon::test::json;

// The absolute path fixes which interpreter runs, so another python3 earlier on PATH can't take
// its place. The same string serves the availability check and the start of the command.
constexpr const char* kPython = "/usr/bin/python3";

std::string base64(const std::string& bytes) {
    return common::base64::Encoder(bytes, common::Base64Rfc4648::Standard).toString();
}

std::string fromBase64(const std::string& text) {
    return common::base64::Decoder(text, common::Base64Rfc4648::Standard).toString();
}

// An owned, zero-filled raw image record; released with the container model's release.
struct OwnedImage {
    // The braces null both pointers. A refused read leaves them that way, so the destructor also
    // runs on records that never received an image.
    TRawImageContainer image{};
    // A failing ASSERT returns from the test body early; releasing in the destructor covers that
    // path as well as the normal end.
    ~OwnedImage() { common::container::Delete(image); }
};

// Builds whole stored rows, padding included, for use as the raw pixel bytes of an image. For 5x3
// at 24 bits a row has 15 pixel bytes and a stride of 16, so the result is 48 bytes. The pattern
// 0, 40, 80, 120, 160, 200 runs on across padding and row ends: row 1 starts at byte 16 with 16 %
// 6 * 40 = 160.
std::string pixelsOf(int width, int height, int bits) {
    const int stride = common::container::getImageStride(width, bits / 8);
    std::string pixels(static_cast<size_t>(stride) * height, '\0');
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<char>(i % 6 * 40);  // repeats, so zlib shrinks it
    }
    return pixels;
}

// The declared biSizeImage is a separate argument, not computed from the dimensions, so that a
// case can state a size that disagrees with its rows. It is unsigned because one case declares
// 4000000000, which a signed 32-bit int can't hold.
std::string header(int width, int height, int bits, unsigned sizeImage) {
    return "{\"bmiHeader\":{\"biSize\":40,\"biWidth\":" + std::to_string(width) +
           ",\"biHeight\":" + std::to_string(height) +
           ",\"biPlanes\":1,\"biBitCount\":" + std::to_string(bits) +
           ",\"biSizeImage\":" + std::to_string(sizeImage) + "}}";
}

// Checks the empty results first, then the JPEG signature and member order, and last the quality,
// which needs an external tool. A machine without that tool still runs everything before the skip.
TEST(RawImageJson, WriterGivesJpegAtQuality75) {
    // The written values take their memory from this document's allocator, so it must outlive each
    // of them.
    rapidjson::Document document;
    common::container::RawImagePtr empty = common::container::createRic(8, 8, 1);
    // The width is zeroed after creation, so header and pixel buffer both exist and only the
    // dimension makes the writer answer with an empty object. The record below covers the other
    // case, where both pointers are null.
    empty->bmi->bmiHeader.biWidth = 0;
    EXPECT_EQ(compact(ToJson(*empty, document.GetAllocator())), "{}");
    TRawImageContainer none{};
    EXPECT_EQ(compact(ToJson(none, document.GetAllocator())), "{}");

    common::container::RawImagePtr image = common::container::createRic(32, 16, 3);
    const std::string pixels = pixelsOf(32, 16, 24);
    // The copy length comes from pixelsOf, so createRic must lay out its rows with the same
    // stride: 32 * 3 = 96 bytes, already a multiple of 4, times 16 rows gives 1536.
    std::memcpy(image->bits, pixels.data(), pixels.size());
    rapidjson::Value object = ToJson(*image, document.GetAllocator());
    ASSERT_TRUE(object.HasMember("image"));
    ASSERT_TRUE(object.HasMember("format"));
    EXPECT_STREQ(object["format"].GetString(), ".jpg");
    const std::string file = fromBase64(object["image"].GetString());
    ASSERT_GE(file.size(), 3U);
    // These three bytes open a JPEG file. None of them is zero, so comparing with a plain literal
    // covers all three.
    EXPECT_EQ(file.substr(0, 3), "\xFF\xD8\xFF");
    // The first "format" key must be the one that follows a comma. Were it the first member, find
    // would give 1 while rfind found nothing, and npos + 1 wraps to 0, so the two sides would
    // differ.
    EXPECT_EQ(compact(object).find("\"format\""), compact(object).rfind(",\"format\"") + 1)
        << "image first, then format";

    if (!paravon_test::haveTool("identify")) {
        GTEST_SKIP() << "ImageMagick's identify is not installed";
    }
    paravon_test::TempDir folder;
    paravon_test::writeFile(folder.file("written.jpg"), file);
    // The format string asks for type, width, height and estimated quality and ends without a
    // newline, so the output can be compared whole.
    const auto identify =
        paravon_test::runTool("identify -format '%m %w %h %Q' " + folder.file("written.jpg"));
    ASSERT_TRUE(identify.ok);
    EXPECT_EQ(identify.output, "JPEG 32 16 75");
}

// Each case pairs a declared biSizeImage with a payload and states the size and bytes the reader
// must end up with. The header's size is only a claim, and the reader replaces it when the bytes
// say otherwise.
TEST(RawImageJson, ExplicitFormPlainAndCompressed) {
    const std::string pixels = pixelsOf(5, 3, 24);  // stride 16, 48 bytes
    const std::string zipped = common::StringUtils::ToZip(pixels, 9);
    // The last case below sends this stream under "bits", not "bits_zip". Being shorter than the
    // 48 bytes the rows need, it can't be taken for plain pixels, so that case can only pass
    // through decompression.
    ASSERT_LT(zipped.size(), pixels.size());
    struct Case {
        const char* name;
        std::string json;
        unsigned sizeImage;  // biSizeImage after reading
        std::string bits;
    };
    // The rows always need 48 bytes. Declaring 40 and sending 50 gives 50, so surplus bytes are
    // kept; declaring 0 gives the 48 that arrived; declaring 4000 with a short zlib stream gives
    // the 48 that come out of it.
    const Case cases[] = {
        {"plain, exact", "{\"bmi\":" + header(5, 3, 24, 48) + ",\"bits\":\"" + base64(pixels) + "\"}", 48,
         pixels},
        {"compressed", "{\"bmi\":" + header(5, 3, 24, 48) + ",\"bits_zip\":\"" + base64(zipped) + "\"}", 48,
         pixels},
        {"null bits_zip falls back to bits",
         "{\"bmi\":" + header(5, 3, 24, 48) + ",\"bits_zip\":null,\"bits\":\"" + base64(pixels) + "\"}", 48,
         pixels},
        {"more bytes raise biSizeImage",
         "{\"bmi\":" + header(5, 3, 24, 40) + ",\"bits\":\"" + base64(pixels + "xy") + "\"}", 50,
         pixels + "xy"},
        {"size 0 in the header takes the bytes",
         "{\"bmi\":" + header(5, 3, 24, 0) + ",\"bits\":\"" + base64(pixels) + "\"}", 48, pixels},
        {"compressed with size larger than the rows",
         "{\"bmi\":" + header(5, 3, 24, 4000) + ",\"bits\":\"" + base64(zipped) + "\"}", 48, pixels},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document document = parse(c.json);
        OwnedImage out;
        // With a null holder the reader has nowhere to put digests or module results, so this
        // covers only the pixels.
        ASSERT_TRUE(FromJson(document, out.image, nullptr));
        ASSERT_NE(out.image.bmi, nullptr);
        ASSERT_NE(out.image.bits, nullptr);
        EXPECT_EQ(out.image.bmi->bmiHeader.biSizeImage, c.sizeImage);
        EXPECT_EQ(out.image.bmi->bmiHeader.biWidth, 5);
        // The explicit length matters because the pixel bytes contain zeros, at which a plain C
        // string would end.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.image.bits), c.bits.size()), c.bits);
    }
}

// Each case breaks one rule and must be refused by the explicit-form reader and by the general
// one, which has no "image" member here to fall back to.
TEST(RawImageJson, HeadersThatDoNotDescribeTheirPixelsAreRefused) {
    const std::string pixels = pixelsOf(5, 3, 24);
    const std::string bits = base64(pixels);
    // Sixty-four megabytes of zeros in about sixty kilobytes of zlib.
    const std::string bomb = base64(common::StringUtils::ToZip(std::string(64U << 20, '\0'), 9));
    // The 100010000 zeros match the 10000x10001 header exactly, since a width of 10000 needs no
    // padding. Size and rows agree, which leaves the pixel count as the reason for refusal.
    const std::string flat = base64(common::StringUtils::ToZip(std::string(10000 * 10001, '\0'), 1));
    struct Case {
        const char* name;
        std::string json;
    };
    // The 16-bit rows need only 12 * 3 = 36 of the 48 bytes, so the depth is what fails there.
    // 65536 * 65536 is 2^32, which becomes 0 in 32-bit arithmetic and would slip under a limit
    // checked that way. Height 4 needs 64 bytes and gets 48. The bomb's 16x16 rows need 256 bytes,
    // while its header claims 4000000000 and its stream unpacks to 67108864.
    const Case cases[] = {
        {"16-bit rows", "{\"bmi\":" + header(5, 3, 16, 0) + ",\"bits\":\"" + bits + "\"}"},
        {"zero width", "{\"bmi\":" + header(0, 3, 24, 0) + ",\"bits\":\"" + bits + "\"}"},
        {"top-down height", "{\"bmi\":" + header(5, -3, 24, 0) + ",\"bits\":\"" + bits + "\"}"},
        {"too many pixels", "{\"bmi\":" + header(65536, 65536, 8, 0) + ",\"bits\":\"" + bits + "\"}"},
        // One row past the decoders' limit of a hundred million pixels, its zeros in 100 KB of zlib.
        {"past the pixel limit",
         "{\"bmi\":" + header(10000, 10001, 8, 100010000) + ",\"bits_zip\":\"" + flat + "\"}"},
        {"pixels short of the rows", "{\"bmi\":" + header(5, 4, 24, 0) + ",\"bits\":\"" + bits + "\"}"},
        {"zip bomb", "{\"bmi\":" + header(16, 16, 8, 4000000000U) + ",\"bits_zip\":\"" + bomb + "\"}"},
        {"fewer bytes that are not zlib",
         "{\"bmi\":" + header(5, 3, 24, 4000) + ",\"bits\":\"" + bits + "\"}"},
        {"no pixels", "{\"bmi\":" + header(5, 3, 24, 48) + "}"},
        {"bits not text", "{\"bmi\":" + header(5, 3, 24, 48) + ",\"bits\":5}"},
        {"empty bmi", "{\"bmi\":{},\"bits\":\"" + bits + "\"}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document document = parse(c.json);
        OwnedImage out;
        EXPECT_FALSE(FromJsonRaw(document, out.image));
        // The same record goes to the second reader two lines below, so a refusal has to leave
        // both pointers null, not half filled.
        EXPECT_EQ(out.image.bmi, nullptr) << "nothing is left behind";
        EXPECT_EQ(out.image.bits, nullptr);
        EXPECT_FALSE(FromJson(document, out.image, nullptr));
    }
}

// Gives each test a fresh PNG with known pixels, both as a file on disk for the command-line tools
// and as bytes in memory for the reader. A skip or a failed ASSERT in SetUp keeps the test body
// from running.
class RawImageFileForm : public ::testing::Test {
protected:
    void SetUp() override {
        if (!paravon_test::haveTool(kPython)) {
            GTEST_SKIP() << kPython << " is not installed";
        }
        // A grey PNG whose pixel (x, y) is (x * 37 + y * 11) % 256, written by PIL.
        path_ = folder_.file("grey.png");
        // The script sits in single quotes for the shell, so its own strings use double quotes,
        // and the path arrives as an argument. putdata fills row by row, which is why y is the
        // outer loop. Pixel (6, 4) gets (222 + 44) % 256 = 10.
        const auto made =
            paravon_test::runTool(std::string(kPython) +
                                  " -c 'import sys; from PIL import Image; im = Image.new(\"L\", (7, 5)); "
                                  "im.putdata([(x * 37 + y * 11) % 256 for y in range(5) for x in "
                                  "range(7)]); im.save(sys.argv[1])' " +
                                  path_);
        ASSERT_TRUE(made.ok);
        file_ = paravon_test::readFile(path_);
        ASSERT_FALSE(file_.empty());
    }

    // The holder with a processing-parameters container whose payload it owns.
    static Json::Value* addParameters(common::container::RclHolder& holder) {
        TResultContainer parameters{};
        parameters.result_type = 51;
        // The length is that of the Json::Value object itself, not of any serialized text; the
        // buffer points at a live C++ object.
        parameters.buf_length = sizeof(Json::Value);
        parameters.buffer = new Json::Value(Json::objectValue);
        holder.addWithOwnership(parameters);
        // Taking the payload back out of the holder yields the object the reader will find there.
        // The holder owns it, so the pointer is good only while the holder lives. front() picks
        // the first container of type 51, so callers start with a holder that has none.
        return static_cast<Json::Value*>(holder.getRcList(51).front()->buffer);
    }

    paravon_test::TempDir folder_;
    std::string path_;
    // The undecoded PNG bytes. Tests encode them as base64 for the JSON, or hand them over
    // directly.
    std::string file_;
};

// The text before the comma is not part of the base64 data and must be dropped before decoding;
// the pixels then show that the rest arrived intact.
TEST_F(RawImageFileForm, PngBehindADataUrlHeaderGivesItsPixels) {
    rapidjson::Document document =
        parse("{\"image\":\"data:image/png;base64," + base64(file_) + "\",\"format\":\".png\"}");
    OwnedImage out;
    ASSERT_TRUE(FromJson(document, out.image, nullptr));
    ASSERT_NE(out.image.bmi, nullptr);
    ASSERT_NE(out.image.bits, nullptr);
    const tagBITMAPINFOHEADER& header = out.image.bmi->bmiHeader;
    ASSERT_EQ(header.biWidth, 7);
    ASSERT_EQ(header.biHeight, 5);
    // The decoder may deliver the grey picture with one or more bytes per pixel, so the test
    // adapts to the depth it finds.
    const int bytesPerPixel = header.biBitCount / 8;
    ASSERT_GE(bytesPerPixel, 1);
    // At 7 pixels a grey row takes 8 bytes and a 24-bit row 24. The top displayed row, y = 0,
    // starts four strides into the buffer.
    const int stride = common::container::getImageStride(7, bytesPerPixel);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 7; ++x) {
            // Rows are stored bottom row first.
            const unsigned char* pixel =
                out.image.bits + static_cast<size_t>(4 - y) * stride + x * bytesPerPixel;
            // Grey has the same value in each colour channel, so the blue-red order doesn't matter
            // here. A fourth byte, if there is one, is not compared.
            for (int channel = 0; channel < bytesPerPixel && channel < 3; ++channel) {
                EXPECT_EQ(pixel[channel], (x * 37 + y * 11) % 256) << x << "," << y;
            }
        }
    }
}

// Reads an image and then a PDF through one holder and expects one digest for each, in that order.
// The second read fails, yet its digest must still be there, so hashing can't depend on the
// outcome of decoding.
TEST_F(RawImageFileForm, InputHashesMatchSha512sumInReadingOrder) {
    if (!paravon_test::haveTool("sha512sum") || !paravon_test::haveTool("xxd")) {
        GTEST_SKIP() << "sha512sum or xxd is not installed";
    }
    const std::string second = folder_.file("second.bin");
    // The leading %PDF marks the data as a PDF, while the rest is plain text that no image decoder
    // accepts.
    paravon_test::writeFile(second, std::string("%PDF-1.4 no module reads this"));
    common::container::RclHolder holder;
    Json::Value* parameters = addParameters(holder);

    rapidjson::Document image = parse("{\"image\":\"" + base64(file_) + "\"}");
    OwnedImage first;
    EXPECT_TRUE(FromJson(image, first.image, &holder));
    rapidjson::Document pdf = parse("{\"image\":\"" + base64(paravon_test::readFile(second)) + "\"}");
    OwnedImage fromPdf;
    EXPECT_FALSE(FromJson(pdf, fromPdf.image, &holder))
        << "no module takes the PDF and it is no image either";
    EXPECT_EQ(fromPdf.image.bmi, nullptr);
    // The single entry is the parameters container added above.
    EXPECT_EQ(holder.getRcList().size(), 1U) << "nothing came back from the bus";

    const Json::Value& hashes = (*parameters)["inputHash"];
    ASSERT_TRUE(hashes.isArray());
    ASSERT_EQ(hashes.size(), 2U);
    // Listed in reading order, so index i here matches index i of the recorded digests.
    const std::vector<std::string> files = {path_, second};
    for (Json::ArrayIndex i = 0; i < 2; ++i) {
        // The expected value is base64 of the 64 raw digest bytes, 88 characters, not of the 128
        // hex digits; xxd turns the hex back into bytes first. Hashing the files also shows that
        // the digest covers the decoded data, not the base64 text in the JSON.
        const auto expected =
            paravon_test::runTool("sha512sum -b " + files[i] + " | cut -d' ' -f1 | xxd -r -p | base64 -w0");
        ASSERT_TRUE(expected.ok);
        EXPECT_EQ(hashes[i].asString(), expected.output) << files[i];
    }
}

// The explicit pixels are 5 wide and the PNG 7, so the width of the result tells which form the
// reader used.
TEST_F(RawImageFileForm, FormsAndHolders) {
    const std::string pixels = pixelsOf(5, 3, 24);
    // A usable explicit form wins over "image".
    rapidjson::Document both = parse("{\"bmi\":" + header(5, 3, 24, 48) + ",\"bits\":\"" + base64(pixels) +
                                     "\",\"image\":\"" + base64(file_) + "\"}");
    OwnedImage explicitForm;
    ASSERT_TRUE(FromJson(both, explicitForm.image, nullptr));
    EXPECT_EQ(explicitForm.image.bmi->bmiHeader.biWidth, 5);
    // A broken explicit form falls back to "image".
    rapidjson::Document broken = parse("{\"bmi\":" + header(5, 9, 24, 48) + ",\"bits\":\"" + base64(pixels) +
                                       "\",\"image\":\"" + base64(file_) + "\"}");
    // Nine rows of 16 bytes need 144 and only 48 are present, so the explicit form is refused and
    // the PNG is read into this record.
    OwnedImage fallback;
    ASSERT_TRUE(FromJson(broken, fallback.image, nullptr));
    EXPECT_EQ(fallback.image.bmi->bmiHeader.biWidth, 7);

    rapidjson::Document number = parse("{\"image\":5}");
    // One record serves three refused reads and is filled only near the end of the test, so each
    // refusal has to leave it empty.
    OwnedImage none;
    EXPECT_FALSE(FromJson(number, none.image, nullptr));
    rapidjson::Document empty = parse("{\"image\":\"\"}");
    EXPECT_FALSE(FromJson(empty, none.image, nullptr));
    rapidjson::Document garbage = parse("{\"image\":\"" + base64("not an image file") + "\"}");
    EXPECT_FALSE(FromJson(garbage, none.image, nullptr));
    EXPECT_EQ(none.image.bmi, nullptr);

    // A holder without processing parameters gets no digest; a parameter value of another kind
    // under "inputHash" gives way to the list.
    common::container::RclHolder bare;
    rapidjson::Document image = parse("{\"image\":\"" + base64(file_) + "\"}");
    OwnedImage read;
    EXPECT_TRUE(FromJson(image, read.image, &bare));
    // The reader must not add a parameters container of its own just to store a digest.
    EXPECT_TRUE(bare.getRcList().empty());
    common::container::RclHolder holder;
    Json::Value* parameters = addParameters(holder);
    (*parameters)["inputHash"] = "stale";
    OwnedImage again;
    EXPECT_TRUE(FromJson(image, again.image, &holder));
    EXPECT_TRUE((*parameters)["inputHash"].isArray());
    // A size of 1 shows that the old string was replaced and not kept as the first element.
    EXPECT_EQ((*parameters)["inputHash"].size(), 1U);

    // This entry point takes the file's bytes directly, with no base64 or JSON around them.
    EXPECT_TRUE(initFromData(file_, none.image));
    EXPECT_EQ(none.image.bmi->bmiHeader.biHeight, 5);
    EXPECT_FALSE(initFromData("", read.image));
}

// A PDF module of this test: it records what it was offered and either declines or answers with
// one container of its own.
class PdfModule : public moduleprocessgl::IProcessFunction {
public:
    // Fills the list of commands the module offers and links its one-element page list to its own
    // page_. That internal pointer ties the list to this object, so the module must be used in
    // place and not copied.
    explicit PdfModule(bool answer) : answer_(answer) {
        commands = {ePC_Pdf_SplitPages};
        page_.result_type = 2;
        pages_ = {1, &page_};
    }
    // Counts each call, keeps a copy of a well-formed split request, then answers or declines by
    // the constructor's flag alone, whatever the command was.
    int process(int command, void* params, char*, void** out, char**) override {
        ++calls;
        const auto* input = static_cast<const TResultContainerList*>(params);
        if (command == ePC_Pdf_SplitPages && input != nullptr && input->Count == 1) {
            offeredType = input->List[0].result_type;
            // Copied by length, because the buffer is counted data and need not end in a zero, and
            // because the test looks at it after the call has returned.
            offered.assign(static_cast<const char*>(input->List[0].buffer), input->List[0].buf_length);
        }
        if (!answer_ || out == nullptr) {
            return ePCR_NotHandled;
        }
        *out = &pages_;
        // The caller now holds a pointer into this module: nothing was allocated, it must not free
        // the list, and the list lasts only as long as the module.
        return ePCR_Done;
    }

    int calls = 0;
    int offeredType = 0;
    std::string offered;

private:
    bool answer_;
    TResultContainer page_{};
    TResultContainerList pages_{};
};

// Registers a PDF module for the length of one test. The orchestrator outlives the test, so both
// ends of the registration use the same id.
class RawImagePdf : public ::testing::Test {
protected:
    std::shared_ptr<PdfModule> add(bool answer) {
        auto module = std::make_shared<PdfModule>(answer);
        // EXPECT is needed here because ASSERT returns without a value and can't be used in a
        // function that returns one.
        EXPECT_TRUE(common::modularity::getOrchestrator().internalAddModule(module, kId, "PdfModule", {}));
        return module;
    }
    // Runs after a failed test too. Without it the module would stay registered, and tests that
    // expect no module to take a PDF would get an answer.
    void TearDown() override { common::modularity::getOrchestrator().dropModule(kId); }

    static constexpr unsigned long kId = 0x7e57;
    const std::string pdf_ = "%PDF-1.4 pages";
};

// Success does not imply an image: once a module has taken the PDF the reader returns true with
// bmi still null, so callers have to look in the holder for the pages.
TEST_F(RawImagePdf, AnsweredPdfGoesToTheHolderWithoutAnImage) {
    auto module = add(true);
    common::container::RclHolder holder;
    OwnedImage out;
    EXPECT_TRUE(initFromBase64(base64(pdf_), out.image, &holder));
    EXPECT_EQ(out.image.bmi, nullptr);
    EXPECT_EQ(module->calls, 1);
    EXPECT_EQ(module->offeredType, 64);
    EXPECT_EQ(module->offered, pdf_);
    ASSERT_EQ(holder.getRcList(2).size(), 1U) << "the module's container, borrowed";
}

// Reads the same PDF twice, with and without a holder. The call counter staying at 1 separates
// "offered and declined" from "not offered".
TEST_F(RawImagePdf, DeclinedPdfFallsBackAndNoHolderMeansNoOffer) {
    auto module = add(false);
    common::container::RclHolder holder;
    OwnedImage out;
    EXPECT_FALSE(initFromBase64(base64(pdf_), out.image, &holder))
        << "declined, then no image decoder takes it";
    EXPECT_EQ(module->calls, 1);
    EXPECT_TRUE(holder.getRcList().empty());
    EXPECT_FALSE(initFromBase64(base64(pdf_), out.image, nullptr));
    EXPECT_EQ(module->calls, 1) << "without a holder the bus is not asked";
}

// A page container read with the holder: the holder's processing parameters (type 51) are lent to
// the reader and taken out again afterwards, and the page a module made of a PDF arrives however
// many parameter containers there were.
TEST_F(RawImagePdf, ModulePageArrivesPastSeveralParameterContainers) {
    // One module serves all four rounds, so its counter adds up across them, while each round gets
    // a new holder.
    auto module = add(true);
    // Covers no parameters, one, and several, since the module's page must be found whatever
    // number of lent containers sits beside it.
    for (const int parameterCount : {0, 1, 2, 3}) {
        SCOPED_TRACE(parameterCount);
        common::container::RclHolder holder;
        for (int i = 0; i < parameterCount; ++i) {
            TResultContainer parameters{};
            parameters.result_type = 51;
            parameters.buf_length = sizeof(Json::Value);
            parameters.buffer = new Json::Value(Json::objectValue);
            holder.addWithOwnership(parameters);
        }
        rapidjson::Document page = parse(
            "{\"result_type\":1,\"page_idx\":3,\"RawImageContainer\":{\"image\":\"" + base64(pdf_) + "\"}}");
        TResultContainer container{};
        // The result is left unchecked; what counts here is what the holder contains afterwards.
        FromJson(page, container, &holder);
        // Clearing the container before looking at the holder shows that the page found there does
        // not depend on it.
        common::container::Clear(&container);
        const std::vector<TResultContainer*> pages = holder.getRcList(2);
        ASSERT_EQ(pages.size(), 1U) << "the module's page, copied into the holder";
        // The module's own page has page_idx 0, so the 3 can only come from the JSON around the
        // PDF.
        EXPECT_EQ(pages.front()->page_idx, 3);
        EXPECT_EQ(holder.getRcList(51).size(), static_cast<size_t>(parameterCount))
            << "the holder keeps its own parameters";
        // Reads each payload once the reader's container is gone. Had the lent parameters been
        // released along with it, these buffers would no longer be valid.
        for (TResultContainer* const parameters : holder.getRcList(51)) {
            const auto* json = static_cast<const Json::Value*>(parameters->buffer);
            EXPECT_TRUE(json->isObject());
        }
    }
    // One offer for each of the four parameter counts.
    EXPECT_EQ(module->calls, 4);
}

// Codes 4 and 5 lie in the gap between the known ones, 255 and -1 outside them; all four must give
// "unknown", without a leading dot.
TEST(RawImageJson, FormatExtensions) {
    const std::pair<int, const char*> table[] = {
        {0, ".bmp"},  {1, ".jpg"},    {2, ".png"},    {3, ".tif"},      {7, ".wsq"},    {8, ".jp2"},
        {9, ".webp"}, {4, "unknown"}, {5, "unknown"}, {255, "unknown"}, {-1, "unknown"}};
    for (const auto& [code, extension] : table) {
        SCOPED_TRACE(code);
        EXPECT_EQ(formatExtension(code), extension);
    }
}

}  // namespace
