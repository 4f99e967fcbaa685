// Tests of the image input and processing handlers over the recording adapters, with image files made
// by ImageMagick and base64 text made by coreutils: what reaches the adapter (size by `identify`,
// light, page), one document's pages at a time, the empty list, portraits and the parameter commands,
// every error text byte for byte.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DeviceService/paravon.h"
#include "fake_adapters.h"
#include "log_capture.h"
#include "notification_sink.h"
#include "support/declaring_images.h"
#include "support/heap_probe.h"
#include "support/tools.h"

namespace {

using paravon_test::setAnswer;
using Texts = std::vector<std::string>;

const std::string kTrue = R"({"result": true})";
const std::string kOk = R"({"result": "OK"})";
const std::string kWrongArgument = R"({"error": "wrong argument"})";
const std::string kNoImage = R"({"error": "could not retrieve image"})";
const std::string kUnsupported = R"({"error": "unsupported input image format"})";
const std::string kEmptyList = R"({"error": "empty images list"})";
const std::string kDataRequired = R"({"error": "field 'data' is required!"})";
const std::string kDataNotObject = R"({"error": "field 'data' must be are object!"})";
const std::string kListFull = R"({"error": "images list is full"})";

// An image file made by ImageMagick and what the independent tools say of it.
struct ImageFile {
    std::string base64;  // by coreutils, on one line
    std::string size;    // "<width>x<height>" by identify
};

class ProcessingCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!paravon_test::haveTool("/usr/bin/convert") || !paravon_test::haveTool("/usr/bin/identify") ||
            !paravon_test::haveTool("base64")) {
            GTEST_SKIP()
                << "ImageMagick (/usr/bin/convert, /usr/bin/identify) or coreutils base64 is missing";
        }
        paravon_test::clearAnswers();
        paravon_test::clearAdapterCalls();
        sink_.clear();
    }
    void TearDown() override { paravon_test::clearAnswers(); }

    // The file's base64 text, by coreutils.
    std::string base64Of(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string file = dir_.file(name);
        paravon_test::writeFile(file, bytes);
        const auto encoded = paravon_test::runTool("base64 -w0 '" + file + "'");
        EXPECT_TRUE(encoded.ok) << name;
        return encoded.output;
    }

    // Draws a gradient of the size into a file of the format the name's extension gives.
    ImageFile makeImage(const std::string& name, const std::string& size, const std::string& options = "") {
        const std::string file = dir_.file(name);
        const auto made = paravon_test::runTool("/usr/bin/convert -size " + size + " gradient:red-blue " +
                                                options + " '" + file + "'");
        EXPECT_TRUE(made.ok) << name;
        const auto encoded = paravon_test::runTool("base64 -w0 '" + file + "'");
        const auto identified = paravon_test::runTool("/usr/bin/identify -format '%wx%h' '" + file + "'");
        EXPECT_TRUE(encoded.ok && identified.ok) << name;
        return {encoded.output, identified.output};
    }

    std::string reply(const std::string& request) { return replyOf(paravon_, request); }

    static std::string replyOf(Paravon& paravon, const std::string& request) {
        std::string text;
        EXPECT_TRUE(paravon.ProcessMsg(request, text)) << request.substr(0, 200);
        return text;
    }

    static std::string appendImage(const std::string& base64, int light, int index) {
        return R"({"command": "AppendImage", "data": ")" + base64 + R"(", "light": )" +
               std::to_string(light) + R"(, "index": )" + std::to_string(index) + "}";
    }

    // The recorded calls that begin with the text, in order.
    static Texts callsStartingWith(const std::string& prefix) {
        Texts found;
        for (const auto& call : paravon_test::adapterCalls()) {
            if (call.rfind(prefix, 0) == 0) {
                found.push_back(call);
            }
        }
        return found;
    }

    paravon_test::TempDir dir_;
    paravon_test::LogCapture log_;
    std::string endpoint_ = "ipc://" + dir_.file("notification.ipc");
    paravon_test::NotificationSink sink_{endpoint_};
    Paravon paravon_{endpoint_, 5000};
};

// A raw image of a decoded file is 24-bit colour (8-bit for grey files).
std::string page(int light, int index, const std::string& size, int bits = 24) {
    return "[type=1 light=" + std::to_string(light) + " page=" + std::to_string(index) + " " + size + "x" +
           std::to_string(bits) + "]";
}

TEST_F(ProcessingCommandsTest, AppendedPngJpegAndBmpFilesReachTheLibraryWithTheirSizeLightAndPage) {
    const ImageFile png = makeImage("page.png", "40x30");
    const ImageFile jpeg = makeImage("page.jpg", "33x17");
    const ImageFile bmp = makeImage("page.bmp", "21x9", "-type TrueColor");
    ASSERT_EQ(png.size, "40x30");
    EXPECT_EQ(reply(appendImage(png.base64, 6, 0)), kTrue);
    EXPECT_EQ(reply(appendImage(jpeg.base64, 24, 0)), kTrue);
    EXPECT_EQ(reply(appendImage(bmp.base64, 128, 1)), kTrue);
    EXPECT_EQ(reply(R"({"command": "DoProcessImages"})"), kTrue);
    EXPECT_EQ(callsStartingWith("ParavonOptical::DoProcessImages"),
              Texts{"ParavonOptical::DoProcessImages(3: " + page(6, 0, png.size) + " " +
                    page(24, 0, jpeg.size) + " " + page(128, 1, bmp.size) + ")"});
    EXPECT_EQ(sink_.received(), Texts{"OnProcessingStarted&"});
    // The chip results of an earlier document go before the new one starts.
    EXPECT_EQ(callsStartingWith("ParavonRFID::ClearScanResults").size(), 1u);
}

TEST_F(ProcessingCommandsTest, EachDocumentCarriesOnlyItsOwnPages) {
    const ImageFile first = makeImage("first.png", "16x8");
    const ImageFile second = makeImage("second.jpg", "12x10");
    EXPECT_EQ(reply(appendImage(first.base64, 6, 0)), kTrue);
    EXPECT_EQ(reply(appendImage(first.base64, 6, 1)), kTrue);
    EXPECT_EQ(reply(R"({"command": "DoProcessImages"})"), kTrue);
    // The next document's first page starts a new list.
    EXPECT_EQ(reply(appendImage(second.base64, 24, 0)), kTrue);
    EXPECT_EQ(reply(R"({"command": "DoProcessImages"})"), kTrue);
    // Processing the same document again passes the same pages.
    EXPECT_EQ(reply(R"({"command": "DoProcessImages"})"), kTrue);
    // "ClearResults" and "Disconnect" end the document too.
    EXPECT_EQ(reply(appendImage(first.base64, 6, 0)), kTrue);
    EXPECT_EQ(reply(R"({"command": "ClearResults"})"), kTrue);
    EXPECT_EQ(reply(R"({"command": "DoProcessImages"})"), kEmptyList);
    EXPECT_EQ(reply(appendImage(first.base64, 6, 0)), kTrue);
    reply(R"({"command": "Disconnect"})");
    EXPECT_EQ(reply(R"({"command": "DoProcessImages"})"), kEmptyList);
    EXPECT_EQ(reply(appendImage(second.base64, 6, 2)), kTrue);
    EXPECT_EQ(reply(R"({"command": "DoProcessImages"})"), kTrue);

    const std::string secondPage = "ParavonOptical::DoProcessImages(1: " + page(24, 0, second.size) + ")";
    EXPECT_EQ(callsStartingWith("ParavonOptical::DoProcessImages"),
              (Texts{"ParavonOptical::DoProcessImages(2: " + page(6, 0, first.size) + " " +
                         page(6, 1, first.size) + ")",
                     secondPage, secondPage,
                     "ParavonOptical::DoProcessImages(1: " + page(6, 2, second.size) + ")"}));
    EXPECT_EQ(sink_.received().size(), 6u);
}

TEST_F(ProcessingCommandsTest, HeldPagesOutliveOtherImagingWorkBetweenAppends) {
    const ImageFile first = makeImage("first.png", "18x14");
    const ImageFile portrait = makeImage("face.jpg", "30x40");
    const ImageFile second = makeImage("second.bmp", "9x5", "-type TrueColor");
    EXPECT_EQ(reply(appendImage(first.base64, 6, 0)), kTrue);
    EXPECT_EQ(reply(R"({"command": "AppendPortrait", "data": ")" + portrait.base64 +
                    R"(", "ext": ".jpg", "type": 0})"),
              kOk);
    EXPECT_EQ(reply(appendImage("aGVsbG8=", 6, 1)), kNoImage);
    EXPECT_EQ(reply(appendImage(second.base64, 24, 1)), kTrue);
    EXPECT_EQ(reply(R"({"command": "DoProcessImages"})"), kTrue);
    EXPECT_EQ(callsStartingWith("ParavonOptical::DoProcessImages"),
              Texts{"ParavonOptical::DoProcessImages(2: " + page(6, 0, first.size) + " " +
                    page(24, 1, second.size) + ")"});
}

TEST_F(ProcessingCommandsTest, AppendImageRefusesWhatItCannotUseAndKeepsTheList) {
    const ImageFile png = makeImage("page.png", "10x10");
    EXPECT_EQ(reply(appendImage(png.base64, 6, 0)), kTrue);
    const std::string notAnImage = "aGVsbG8gd29ybGQ=";  // "hello world"
    const struct {
        const char* name;
        std::string request;
        std::string reply;
    } cases[] = {
        {"no data", R"({"command": "AppendImage", "light": 6, "index": 0})", kWrongArgument},
        {"data not a string", R"({"command": "AppendImage", "data": 5, "light": 6, "index": 0})",
         kWrongArgument},
        {"no light", R"({"command": "AppendImage", "data": ")" + png.base64 + R"(", "index": 0})",
         kWrongArgument},
        {"light a text",
         R"({"command": "AppendImage", "data": ")" + png.base64 + R"(", "light": "6", "index": 0})",
         kWrongArgument},
        {"no index", R"({"command": "AppendImage", "data": ")" + png.base64 + R"(", "light": 6})",
         kWrongArgument},
        {"index a fraction",
         R"({"command": "AppendImage", "data": ")" + png.base64 + R"(", "light": 6, "index": 0.5})",
         kWrongArgument},
        {"empty data", appendImage("", 6, 0), kNoImage},
        {"not base64", appendImage("***", 6, 0), kNoImage},
        {"base64 with a line break",
         appendImage(png.base64.substr(0, 8) + "\\n" + png.base64.substr(8), 6, 0), kNoImage},
        {"not an image", appendImage(notAnImage, 6, 0), kNoImage},
        {"image cut short", appendImage(png.base64.substr(0, 40), 6, 0), kNoImage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reply(c.request), c.reply);
    }
    EXPECT_EQ(reply(R"({"command": "DoProcessImages"})"), kTrue);
    EXPECT_EQ(callsStartingWith("ParavonOptical::DoProcessImages"),
              Texts{"ParavonOptical::DoProcessImages(1: " + page(6, 0, png.size) + ")"});
    // A refused page after processing does not end the processed document either.
    EXPECT_EQ(reply(appendImage(notAnImage, 6, 1)), kNoImage);
    EXPECT_EQ(reply(R"({"command": "DoProcessImages"})"), kTrue);
    EXPECT_EQ(callsStartingWith("ParavonOptical::DoProcessImages").size(), 2u);
}

// A PNG whose text chunk declares 2 GiB in 41 bytes, and an arithmetic-coded JPEG of 9000 x 9000
// pixels in 144, once cost the service gigabytes and seconds: "AppendImage" held 800 MB of the
// JPEG until the next document. Both are refused at once, the service's heap stays as it was, and
// the list keeps what it held.
TEST_F(ProcessingCommandsTest, FilesDeclaringMoreThanTheyBringCostTheServiceNothing) {
    const ImageFile held = makeImage("page.png", "12x10");
    EXPECT_EQ(reply(appendImage(held.base64, 6, 0)), kTrue);
    const struct {
        const char* name;
        std::string base64;
    } files[] = {
        {"PNG declaring 2 GiB of text", base64Of("text.png", paravon_test::pngDeclaringTwoGibibytesOfText())},
        {"arithmetic JPEG of 9000 x 9000",
         base64Of("flat.jpg", paravon_test::arithmeticJpegHeaderOnly(9000, 9000))},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        for (const std::string& request :
             {appendImage(file.base64, 6, 1), R"({"command": "AppendPortrait", "data": ")" + file.base64 +
                                                  R"(", "ext": ".jpg", "type": 0})"}) {
            SCOPED_TRACE(request.substr(0, 30));
            paravon_test::HeapProbe heap;
            EXPECT_EQ(reply(request), kNoImage);
            EXPECT_LT(heap.peak(), 4 * paravon_test::kMiB);
            EXPECT_LT(heap.live(), paravon_test::kMiB);
        }
    }
    EXPECT_TRUE(callsStartingWith("ParavonOptical::AppendPortrait").empty());
    EXPECT_EQ(reply(R"({"command": "DoProcessImages"})"), kTrue);
    EXPECT_EQ(callsStartingWith("ParavonOptical::DoProcessImages"),
              Texts{"ParavonOptical::DoProcessImages(1: " + page(6, 0, held.size) + ")"});
}

// The list keeps at most the bytes the dispatcher is given: an image that does not fit is refused
// with its own error and the list stays as it was, whether it is full or the image alone is too
// large; processing it, or dropping it, makes the room again.
TEST_F(ProcessingCommandsTest, TheListsBoundRefusesAnImageAndKeepsTheList) {
    const ImageFile small = makeImage("small.png", "40x30");
    const ImageFile large = makeImage("large.png", "80x60");
    // A 40 x 30 page takes 3600 bytes of pixels and some 1100 of header and records: room for two.
    Paravon bounded{endpoint_, 5000, 10000};
    EXPECT_EQ(replyOf(bounded, appendImage(small.base64, 6, 0)), kTrue);
    EXPECT_EQ(replyOf(bounded, appendImage(small.base64, 24, 0)), kTrue);
    EXPECT_EQ(replyOf(bounded, appendImage(small.base64, 128, 0)), kListFull);
    EXPECT_EQ(replyOf(bounded, appendImage(large.base64, 128, 0)), kListFull);
    EXPECT_EQ(replyOf(bounded, R"({"command": "DoProcessImages"})"), kTrue);
    // The next document has the whole room; one too large for it is refused and ends nothing.
    EXPECT_EQ(replyOf(bounded, appendImage(large.base64, 6, 1)), kListFull);
    EXPECT_EQ(replyOf(bounded, R"({"command": "DoProcessImages"})"), kTrue);
    EXPECT_EQ(replyOf(bounded, appendImage(small.base64, 128, 1)), kTrue);
    EXPECT_EQ(replyOf(bounded, appendImage(small.base64, 6, 2)), kTrue);
    EXPECT_EQ(replyOf(bounded, R"({"command": "ClearResults"})"), kTrue);
    EXPECT_EQ(replyOf(bounded, appendImage(small.base64, 24, 3)), kTrue);
    EXPECT_EQ(replyOf(bounded, appendImage(small.base64, 6, 3)), kTrue);
    EXPECT_EQ(replyOf(bounded, R"({"command": "DoProcessImages"})"), kTrue);

    const std::string first =
        "ParavonOptical::DoProcessImages(2: " + page(6, 0, small.size) + " " + page(24, 0, small.size) + ")";
    EXPECT_EQ(callsStartingWith("ParavonOptical::DoProcessImages"),
              (Texts{first, first,
                     "ParavonOptical::DoProcessImages(2: " + page(24, 3, small.size) + " " +
                         page(6, 3, small.size) + ")"}));
    // The service's own bound takes a real document: an A3 page at 600 dpi under four lights.
    EXPECT_GE(Paravon::kInputImagesBytes, 4 * uint64_t{7016 * 3 + 4} * 9921);
}

TEST_F(ProcessingCommandsTest, AnEmptyListIsAnnouncedRefusedAndLeavesTheOpticalSideIdle) {
    EXPECT_EQ(reply(R"({"command": "DoProcessImages"})"), kEmptyList);
    EXPECT_EQ(sink_.received(), Texts{"OnProcessingStarted&"});
    EXPECT_EQ(paravon_.ProcessingStates(), std::make_pair(Paravon::STATE_IDLE, Paravon::STATE_IDLE));
    EXPECT_TRUE(callsStartingWith("ParavonOptical::DoProcessImages").empty());

    // A chip reading that finished meanwhile still finishes the document.
    sink_.clear();
    paravon_.NotifyProcessingStateChanged(Paravon::DEVICE_RFID, Paravon::STATE_STARTED);
    paravon_.NotifyProcessingStateChanged(Paravon::DEVICE_RFID, Paravon::STATE_FINISHED);
    EXPECT_EQ(sink_.received(), Texts{"OnProcessingFinished&"});
    sink_.clear();
    paravon_.NotifyProcessingStateChanged(Paravon::DEVICE_RFID, Paravon::STATE_STARTED);
    EXPECT_EQ(reply(R"({"command": "DoProcessImages"})"), kEmptyList);
    paravon_.NotifyProcessingStateChanged(Paravon::DEVICE_RFID, Paravon::STATE_FINISHED);
    EXPECT_EQ(sink_.received(), (Texts{"OnProcessingStarted&", "OnProcessingFinished&"}));
}

TEST_F(ProcessingCommandsTest, AppendPortraitChecksItsKeysTheTypeNameAndTheImage) {
    const ImageFile portrait = makeImage("face.jpg", "24x32");
    const ImageFile grey = makeImage("face.png", "8x6", "-colorspace Gray");
    const std::string data = R"({"command": "AppendPortrait", "data": ")" + portrait.base64 + R"(", )";
    const struct {
        const char* name;
        std::string request;
        std::string reply;
    } cases[] = {
        {"no data", R"({"command": "AppendPortrait", "ext": ".jpg", "type": 0})", kWrongArgument},
        {"no ext", data + R"("type": 0})", kWrongArgument},
        {"ext not a string", data + R"("ext": 1, "type": 0})", kWrongArgument},
        {"no type", data + R"("ext": ".jpg"})", kWrongArgument},
        {"negative type", data + R"("ext": ".jpg", "type": -1})", kWrongArgument},
        {"type a text", data + R"("ext": ".jpg", "type": "1"})", kWrongArgument},
        // An unknown type name is refused before the data is looked at.
        {"unknown type name", R"({"command": "AppendPortrait", "data": "***", "ext": "abc", "type": 0})",
         kUnsupported},
        {"empty type name", data + R"("ext": "", "type": 0})", kUnsupported},
        // A type is named by its extension, dot included, or by a file name that ends in one.
        {"type name without its dot", data + R"("ext": "jpg", "type": 0})", kUnsupported},
        {"not base64", R"({"command": "AppendPortrait", "data": "***", "ext": ".jpg", "type": 0})", kNoImage},
        {"empty data", R"({"command": "AppendPortrait", "data": "", "ext": ".jpg", "type": 0})", kNoImage},
        {"not an image", R"({"command": "AppendPortrait", "data": "aGVsbG8=", "ext": ".png", "type": 0})",
         kNoImage},
        {"portrait", data + R"("ext": ".jpg", "type": 0})", kOk},
        {"type name in capitals", data + R"("ext": ".JPEG", "type": 2})", kOk},
        {"grey portrait",
         R"({"command": "AppendPortrait", "data": ")" + grey.base64 +
             R"(", "ext": "face.png", "type": 4294967295})",
         kOk},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reply(c.request), c.reply);
    }
    EXPECT_EQ(callsStartingWith("ParavonOptical::AppendPortrait"),
              (Texts{"ParavonOptical::AppendPortrait(" + portrait.size + "x24, 0)",
                     "ParavonOptical::AppendPortrait(" + portrait.size + "x24, 2)",
                     "ParavonOptical::AppendPortrait(" + grey.size + "x8, -1)"}));
}

TEST_F(ProcessingCommandsTest, ParameterAndPortraitAnalysisRepliesCarryTheLibrarysCode) {
    setAnswer(R"(ParavonOptical::setProcessParameters({"a":[1,2.5,"x"]}))", 12);
    setAnswer(R"(ParavonOptical::portraitGraphicalAnalyze({"List":[]}))", -1);
    setAnswer("ParavonOptical::DoComparePortraits", 7);
    const struct {
        std::string request;
        std::string reply;
    } cases[] = {
        {R"({"command": "SetProcessParametersJson"})", kDataRequired},
        {R"({"command": "SetProcessParametersJson", "data": "x"})", kDataNotObject},
        {R"({"command": "SetProcessParametersJson", "data": null})", kDataNotObject},
        {R"({"command": "SetProcessParametersJson", "data": []})", kDataNotObject},
        {R"({"command": "SetProcessParametersJson", "data": {}})", R"({"result": "0"})"},
        {R"({"command": "SetProcessParametersJson", "data": { "a": [1, 2.5, "x"] }})",
         R"({"error code": "12"})"},
        {R"({"command": "PortraitGraphicalAnalyze"})", kDataRequired},
        {R"({"command": "PortraitGraphicalAnalyze", "data": 5})", kDataNotObject},
        {R"({"command": "PortraitGraphicalAnalyze", "data": {}})", R"({"result": "0"})"},
        {R"({"command": "PortraitGraphicalAnalyze", "data": {"List": []}})", R"({"error code": "-1"})"},
        // The comparison reports its code whatever it is.
        {R"({"command": "ComparePortraits"})", R"({"result": "7"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        EXPECT_EQ(reply(c.request), c.reply);
    }
    EXPECT_EQ(callsStartingWith("ParavonOptical::setProcessParameters"),
              (Texts{"ParavonOptical::setProcessParameters({})",
                     R"(ParavonOptical::setProcessParameters({"a":[1,2.5,"x"]}))"}));
    EXPECT_EQ(callsStartingWith("ParavonOptical::portraitGraphicalAnalyze"),
              (Texts{"ParavonOptical::portraitGraphicalAnalyze({})",
                     R"(ParavonOptical::portraitGraphicalAnalyze({"List":[]}))"}));
    setAnswer("ParavonOptical::DoComparePortraits", 0);
    EXPECT_EQ(reply(R"({"command": "ComparePortraits"})"), R"({"result": "0"})");
}

}  // namespace
