// A document whose results are as large as a reader gives them, through the addon against the real
// paravon_app with both stand-in libraries: the sample document with its portrait at 800 x 1000
// pixels (a 35 x 45 mm portrait scanned at 600 dpi), whose graphic-field XML, the portrait in it as
// a 24-bit bitmap in base64, is some 3.2 MB, three times nanomsg's default size limit.
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string>
#include <vector>

#include "paravon_app_fixture.h"
#include "support/tools.h"

namespace {

const std::string kSource = PARAVON_SOURCE_DIR;
constexpr char kGraphicsXml[] = "OnResultReadyXML&6&";
constexpr char kLost[] = "Can't confirm that PUSH notification was processed";

class LargeNotification : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string missing = paravon_app_test::addonClientMissing(); !missing.empty()) {
            GTEST_SKIP() << missing;
        }
        if (!paravon_test::haveTool("node") || !paravon_test::havePythonModule("PIL")) {
            GTEST_SKIP() << "a tool is missing (see the failure above)";
        }
    }

    // A copy of the sample document whose portrait is the sample's own, scaled by PIL to 800 x 1000
    // pixels; the path of its fixture, empty when it could not be made.
    std::string largePortraitSample() {
        const std::string sample = dir_.file("sample");
        const auto made = paravon_test::runTool(
            "cp -r '" + kSource + "/standin/orlith/sample' '" + sample +
            "' && /usr/bin/python3 -c 'import sys; from PIL import Image; "
            "Image.open(sys.argv[1]).convert(\"RGB\").resize((800, 1000), Image.BICUBIC)"
            ".save(sys.argv[1], quality=90)' '" +
            sample + "/portrait.jpg'");
        return made.ok ? sample + "/fixture.json" : std::string();
    }

    // Runs the addon's client over the steps (requests and "@await" steps) while the service runs
    // with the RFID side; the replies and the notifications the callback got go to `result`.
    paravon_test::CommandResult run(const std::string& fixture, const std::vector<std::string>& steps,
                                    rapidjson::Document& result) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        writer.StartObject();
        writer.Key("logConfig");
        writer.String("");
        writer.Key("steps");
        writer.StartArray();
        for (const auto& step : steps) {
            writer.String(step.c_str());
        }
        writer.EndArray();
        writer.EndObject();
        paravon_test::writeFile(dir_.file("steps.json"), std::string(buffer.GetString(), buffer.GetSize()));
        const std::string command =
            "PARAVON_ADDON='" + std::string(PARAVON_ADDON) + "' RFID_STANDIN_FIXTURE='" + kSource +
            "/standin/rfid/sample/fixture.json' PARAVON_SERVICE_LOG='" + serviceLog_ +
            "' PARAVON_CONFIG_EXTRA='\"DoRFID\": true, \"LibRFID\": \"" + PARAVON_RFID_STANDIN +
            "\"' PARAVON_CLIENT=\"node '" + kSource + "/tests/e2e/addon_client.js' '" +
            dir_.file("steps.json") + "' '" + dir_.file("result.json") + "'\" timeout 300 bash '" + kSource +
            "/scripts/run-in-namespace.sh' '" + PARAVON_APP + "' '" + PARAVON_ORLITH_STANDIN + "' '" +
            fixture + "' 2>&1";
        const auto ran = paravon_test::runTool(command);
        const std::string text = paravon_test::readFile(dir_.file("result.json"));
        result.Parse(text.data(), text.size());
        return ran;
    }

    paravon_test::TempDir dir_;
    std::string serviceLog_ = dir_.file("service.log");
};

// The callback gets the graphic fields' XML whole, the very text "CheckReaderResultXML" answers; the
// XML parses and its image is the 800 x 1000 portrait (read back by PIL from the bitmap header and
// pixels the XML carries, and compared with PIL's own decoding of the JPEG file); and the service
// lost no notification on the way.
TEST_F(LargeNotification, APortraitAsAReaderScansItReachesTheCallbackWhole) {
    const std::string fixture = largePortraitSample();
    ASSERT_FALSE(fixture.empty());
    rapidjson::Document result;
    const auto ran = run(
        fixture,
        {R"({"command":"Connect","name":""})", R"({"command":"GetImages"})", "@await 1 OnProcessingFinished&",
         R"({"command":"CheckReaderResultXML","type":6,"index":0})", R"({"command":"Disconnect"})"},
        result);
    const std::string log = paravon_test::readFile(serviceLog_);
    ASSERT_TRUE(ran.ok) << ran.output << log.substr(log.size() > 20000 ? log.size() - 20000 : 0);
    EXPECT_EQ(log.find(kLost), std::string::npos) << "the service lost a notification";
    ASSERT_FALSE(result.HasParseError());
    ASSERT_TRUE(result.IsObject() && result["replies"].IsArray() && result["notifications"].IsArray());

    const auto& replies = result["replies"];
    ASSERT_EQ(replies.Size(), 4u);
    EXPECT_STREQ(replies[1].GetString(), R"({"result":0,"result_rfid":1})");
    rapidjson::Document reply;
    reply.Parse(replies[2].GetString(), replies[2].GetStringLength());
    ASSERT_TRUE(reply.IsObject() && reply.HasMember("result") && reply["result"].IsString())
        << std::string(replies[2].GetString()).substr(0, 300);
    const std::string xml(reply["result"].GetString(), reply["result"].GetStringLength());
    // Over three times nanomsg's default limit of 1 MiB.
    EXPECT_GT(xml.size(), 3000000u);

    std::vector<std::string> graphics;
    for (const auto& text : result["notifications"].GetArray()) {
        const std::string notification(text.GetString(), text.GetStringLength());
        if (notification.rfind(kGraphicsXml, 0) == 0) {
            graphics.push_back(notification);
        }
    }
    ASSERT_EQ(graphics.size(), 1u);
    EXPECT_EQ(graphics[0].size(), sizeof kGraphicsXml - 1 + xml.size());
    EXPECT_TRUE(graphics[0] == kGraphicsXml + xml) << "the notification differs from the reply's XML";

    paravon_test::writeFile(dir_.file("graphics.xml"), graphics[0].substr(sizeof kGraphicsXml - 1));
    const auto image = paravon_test::runTool(
        "/usr/bin/python3 -c '\n"
        "import base64, io, struct, sys, xml.etree.ElementTree as tree\n"
        "from PIL import Image, ImageChops\n"
        "field = tree.parse(sys.argv[1]).getroot().find(\"Document_Image\")\n"
        "header = base64.b64decode(field.find(\"ImageHeader\").text)\n"
        "pixels = base64.b64decode(field.find(\"ImageData\").text)\n"
        "bmp = b\"BM\" + struct.pack(\"<IHHI\", 14 + len(header) + len(pixels), 0, 0, 14 + len(header))\n"
        "image = Image.open(io.BytesIO(bmp + header + pixels)).convert(\"RGB\")\n"
        "jpeg = Image.open(sys.argv[2]).convert(\"RGB\")\n"
        "print(field.find(\"FieldType\").text, image.size, max(top for _, top in "
        "ImageChops.difference(image, jpeg).getextrema()) <= 8)\n"
        "' '" +
        dir_.file("graphics.xml") + "' '" + dir_.file("sample/portrait.jpg") + "'");
    EXPECT_TRUE(image.ok);
    EXPECT_EQ(image.output, "201 (800, 1000) True\n");
}

}  // namespace
