// A whole client session with the real service program on its fixed paths, in a private mount
// namespace, with both stand-in libraries and nanocat as the client's notification endpoint:
// connect, settings, a scan and its notifications in order, results as JSON and XML, images, a
// chip reading and its data, a document of the client's own images, saving the configuration, a
// restart and the saved values read back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <rapidjson/document.h>

#include "support/command_names.h"
#include "support/tools.h"

namespace {

using Texts = std::vector<std::string>;

const std::string kSample = std::string(PARAVON_SOURCE_DIR) + "/standin/orlith/sample";

Texts lines(const std::string& text) {
    Texts result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        result.push_back(line);
    }
    return result;
}

// The "result" string of a reply document, byte for byte.
std::string resultString(const std::string& reply) {
    rapidjson::Document parsed;
    parsed.Parse(reply.data(), reply.size());
    if (parsed.HasParseError() || !parsed.IsObject() || !parsed.HasMember("result") ||
        !parsed["result"].IsString()) {
        return "not a text result: " + reply;
    }
    return std::string(parsed["result"].GetString(), parsed["result"].GetStringLength());
}

// A notification as the recorded list shows it: bytes outside printable ASCII as ".".
std::string asRecorded(const std::string& text) {
    std::string shown = text;
    for (char& c : shown) {
        if (c < 0x20 || c > 0x7E) {
            c = '.';
        }
    }
    return shown;
}

// An XML notification with its text cut to "<?xml ...>": the texts are the library's XML forms of
// its results, written anew for each scan, and are compared on their own.
std::string withXmlCut(const std::string& text) {
    const std::string prefix = "OnResultReadyXML&";
    const std::size_t second = text.rfind(prefix, 0) == 0 ? text.find('&', prefix.size()) : std::string::npos;
    if (second == std::string::npos || text.compare(second + 1, 5, "<?xml") != 0) {
        return text;
    }
    return text.substr(0, second + 1) + "<?xml ...>";
}

class ParavonSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string missing = paravon_test::privateNamespaceMissing(); !missing.empty()) {
            GTEST_SKIP() << missing;
        }
        for (const char* tool : {"nanocat", "base64", "/usr/bin/python3"}) {
            if (!paravon_test::haveTool(tool)) {
                GTEST_SKIP() << tool << " is not installed";
            }
        }
        // The chip: its first data group, a portrait and the session the reading leaves.
        writeFile("dg1.bin",
                  "P<UTOSAMPLE<<TEST<<<<<<<<<<<<<<<<<<<<<<<<<<<PV00000178UTO9001011F3012316<<<<<<<<<<<<<<02");
        writeFile("session.bin", std::string("session \x00\x01\xFE\xFF", 12));
        writeFile("portrait.jpg", paravon_test::readFile(kSample + "/portrait.jpg"));
        writeFile("rfid.json", R"({"scenarioDelayMs": 0, "session": "session.bin",
            "images": [{"fieldType": 201, "file": "portrait.jpg", "width": 12, "height": 15}],
            "dataFiles": [{"type": 1, "name": "DG1", "file": "dg1.bin"}],
            "results": {"104": {"xml": "<RFID_BINARY_DATA><PA>1</PA></RFID_BINARY_DATA>", "json": "{\"PA\":1}"}}})");
    }

    void writeFile(const std::string& name, const std::string& bytes) {
        paravon_test::writeFile(dir_.file(name), bytes);
    }

    // The configuration members that start the RFID side with the stand-in library.
    static std::string withRfid() {
        return "\"DoRFID\": true, \"LibRFID\": \"" + std::string(PARAVON_RFID_STANDIN) + "\"";
    }

    // Runs the program (by default with the RFID side on) and sends the requests and steps in order.
    paravon_test::CommandResult run(const Texts& requests, const std::string& configExtra = withRfid()) {
        std::string command = "PARAVON_CONFIG_EXTRA='" + configExtra + "' timeout 300 bash '" +
                              PARAVON_SOURCE_DIR + "/scripts/run-in-namespace.sh' '" + PARAVON_APP + "' '" +
                              PARAVON_ORLITH_STANDIN + "' '" + kSample + "/fixture.json'";
        for (const auto& request : requests) {
            command += " '" + request + "'";
        }
        return paravon_test::runTool(command);
    }

    // What PIL makes of base64 image bytes: format, width and height.
    std::string imageByPil(const std::string& base64) {
        writeFile("image.b64", base64);
        const auto decoded = paravon_test::runTool(
            "/usr/bin/python3 -c \"import base64, io, sys; from PIL import Image; "
            "im = Image.open(io.BytesIO(base64.b64decode(open(sys.argv[1]).read(), validate=True))); "
            "print(im.format, im.size[0], im.size[1])\" " +
            dir_.file("image.b64"));
        return decoded.ok ? decoded.output : "PIL could not read it";
    }

    paravon_test::TempDir dir_;
    std::string results_ = dir_.file("results");
    paravon_test::ScopedEnv serviceLog_{"PARAVON_SERVICE_LOG", dir_.file("service.log").c_str()};
    paravon_test::ScopedEnv notifications_{"PARAVON_NOTIFICATIONS", dir_.file("notifications.txt").c_str()};
    paravon_test::ScopedEnv configOut_{"PARAVON_CONFIG_OUT", dir_.file("paravon.conf").c_str()};
    paravon_test::ScopedEnv rfidFixture_{"RFID_STANDIN_FIXTURE", dir_.file("rfid.json").c_str()};
    paravon_test::ScopedEnv rfidLog_{"RFID_STANDIN_LOG", dir_.file("rfid-calls.log").c_str()};
};

TEST_F(ParavonSessionTest, WholeSessionAcrossARestart) {
    if (!paravon_test::haveTool("/usr/bin/convert")) {
        GTEST_SKIP() << "ImageMagick (/usr/bin/convert) is not installed";
    }
    ASSERT_TRUE(paravon_test::runTool("/usr/bin/convert -size 40x30 gradient:red-blue '" +
                                      dir_.file("page.png") + "'")
                    .ok);
    const auto encoded = paravon_test::runTool("base64 -w0 '" + dir_.file("page.png") + "'");
    ASSERT_TRUE(encoded.ok);
    const std::string page = encoded.output;
    const Texts requests = {
        // Connect and settings.
        R"({"command":"Connect","name":""})",
        R"({"command":"SetPropertyValue","property":"RFIDSkipAA","value":true})",
        R"({"command":"SetPropertyValue","property":"RFIDBaudrate","value":424})",
        R"({"command":"SetPropertyValue","property":"saveResultsPath","value":")" + results_ + R"("})",
        R"({"command":"SetPropertyValue","property":"JSONResults","value":true})",
        R"({"command":"SetPropertyValue","property":"SavingFormatExtension","value":".png"})",
        R"({"command":"GetPropertyValue","property":"RFIDBaudrate"})",
        // The scan, with the chip read beside it; its end is announced once both sides are done.
        R"({"command":"GetImages"})",
        "@await 1 OnProcessingFinished&",
        // Results as JSON and XML, and images.
        R"({"command":"CheckReaderResultJSON","type":3,"index":0})",
        R"({"command":"CheckReaderResultXML","type":17,"index":0})",
        R"({"command":"GetReaderFileImageByLightIndex","light":6})",
        R"({"command":"GetReaderGraphicsFileImageByFieldType","type":201})",
        // A chip reading of its own, its results, data and image.
        R"({"command":"WaitAndReadRFID"})",
        "@await 2 OnProcessingFinished&",
        R"({"command":"CheckRFIDResultJSON","type":104})",
        R"({"command":"CheckRFIDResultXML","type":104})",
        R"({"command":"GetRFIDDGRawData","type":1})",
        R"({"command":"GetRFIDDGRawData","type":701})",
        R"({"command":"GetRFIDGraphicsFileImageByFieldType","AType":201})",
        R"({"command":"PKDClearPAStore"})",
        // A document of the client's own: an image file in, processed, its page back.
        R"({"command":"AppendImage","data":")" + page + R"(","light":6,"index":0})",
        R"({"command":"DoProcessImages"})",
        "@await 3 OnProcessingFinished&",
        R"({"command":"GetReaderFileImageByLightIndex","light":6})",
        // Saved, restarted, read back.
        R"({"command":"SaveConfig"})",
        "@restart",
        R"({"command":"GetPropertyValue","property":"RFIDSkipAA"})",
        R"({"command":"GetPropertyValue","property":"RFIDBaudrate"})",
        R"({"command":"GetPropertyValue","property":"saveResultsPath"})",
        R"({"command":"GetPropertyValue","property":"JSONResults"})",
        R"({"command":"GetPropertyValue","property":"SavingFormatExtension"})",
        R"({"command":"Connect","name":""})",
        R"({"command":"Disconnect"})",
    };
    const auto result = run(requests);
    ASSERT_TRUE(result.ok) << result.output << paravon_test::readFile(dir_.file("service.log"));
    const Texts replies = lines(result.output);
    ASSERT_EQ(replies.size(), 30u) << result.output;

    const std::string set = R"({"result": true})";
    const Texts beforeScan = {R"({"result":0,"result_rfid":1})", set, set, set, set, set, R"({"result":424})",
                              R"({"result":0,"result_rfid":1})"};
    EXPECT_EQ(Texts(replies.begin(), replies.begin() + 8), beforeScan);

    // The library's JSON and XML forms of its results, as independent parsers read them.
    writeFile("mrz.json", resultString(replies[8]));
    writeFile("text.xml", resultString(replies[9]));
    const auto forms = paravon_test::runTool(
        "/usr/bin/python3 -c \"import json, sys, xml.etree.ElementTree as ET\n"
        "c = json.load(open(sys.argv[1])); print(c['result_type'], c['DocVisualExtendedInfo']['nFields'])\n"
        "print([f.findtext('Buf_Text') for f in ET.parse(sys.argv[2]).iter('Document_Text_Data_Field')])\" "
        "'" +
        dir_.file("mrz.json") + "' '" + dir_.file("text.xml") + "'");
    EXPECT_EQ(forms.output, "3 1\n['SAMPLE', 'TEST']\n") << replies[8] << replies[9];
    EXPECT_EQ(resultString(replies[10]), paravon_test::readFile(kSample + "/page_white.jpg"));
    // The portrait field as an image file, as PIL reads it.
    writeFile("portrait.out", resultString(replies[11]));
    const auto portrait = paravon_test::runTool(
        "/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
        "print(im.format, im.size[0], im.size[1])\" '" +
        dir_.file("portrait.out") + "'");
    EXPECT_EQ(portrait.output, "JPEG 120 150\n");

    EXPECT_EQ(replies[12], R"({"result":1})");
    EXPECT_EQ(replies[13], R"({"result":"{\"PA\":1}"})");
    EXPECT_EQ(replies[14], R"({"result":"<RFID_BINARY_DATA><PA>1</PA></RFID_BINARY_DATA>"})");
    const auto dg1 = paravon_test::runTool("base64 -w0 '" + dir_.file("dg1.bin") + "'");
    const auto session = paravon_test::runTool("base64 -w0 '" + dir_.file("session.bin") + "'");
    EXPECT_EQ(replies[15], R"({"result": ")" + dg1.output + R"("})");
    EXPECT_EQ(replies[16], R"({"result": ")" + session.output + R"("})");
    // The chip's portrait in the form the saving setting names.
    const std::string prefix = R"({"result": ")";
    ASSERT_EQ(replies[17].rfind(prefix, 0), 0u) << replies[17];
    EXPECT_EQ(imageByPil(replies[17].substr(prefix.size(), replies[17].size() - prefix.size() - 2)),
              "PNG 12 15\n");
    EXPECT_EQ(replies[18], R"({"result": "1"})");
    // The client's page went through the library, which hands back a JPEG file of its pixels.
    EXPECT_EQ(replies[19], R"({"result": true})");
    EXPECT_EQ(replies[20], R"({"result": true})");
    writeFile("page.out", resultString(replies[21]));
    const auto processed = paravon_test::runTool(
        "/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
        "print(im.format, im.size[0], im.size[1])\" '" +
        dir_.file("page.out") + "'");
    EXPECT_EQ(processed.output, "JPEG 40 30\n");
    EXPECT_EQ(replies[22], R"({"result":true})");

    // After the restart: the saved settings are back, the one that is not saved has its default.
    const Texts afterRestart = {R"({"result":true})",
                                R"({"result":424})",
                                R"({"result":")" + results_ + R"("})",
                                R"({"result":true})",
                                R"({"result":""})",
                                R"({"result":0,"result_rfid":1})",
                                R"({"result":0,"result_rfid":1})"};
    EXPECT_EQ(Texts(replies.begin() + 23, replies.end()), afterRestart);

    // The configuration file as saved, read by an independent parser.
    const auto saved = paravon_test::runTool(
        "/usr/bin/python3 -c \"import json, sys; c = json.load(open(sys.argv[1])); "
        "print(c['RFIDSkipAA'], c['RFIDBaudrate'], c['saveResultsPath'], c['JSONResults'], "
        "'SavingFormatExtension' in c, c['DoRFID'])\" '" +
        dir_.file("paravon.conf") + "'");
    ASSERT_TRUE(saved.ok) << paravon_test::readFile(dir_.file("paravon.conf"));
    EXPECT_EQ(saved.output, "True 424 " + results_ + " True False True\n");

    // The notifications in order. The chip side's notices come from its own thread and may fall
    // anywhere in the scan, so they are checked apart; the end is announced last, once per reading.
    const Texts notifications = lines(paravon_test::readFile(dir_.file("notifications.txt")));

    Texts optical;
    Texts chip;
    for (const auto& text : notifications) {
        (text.rfind("OnNotificationRFID&", 0) == 0 ? chip : optical).push_back(text);
    }
    // The first scan's visual text result was announced with the XML form the client read later.
    EXPECT_NE(std::find(optical.begin(), optical.end(),
                        asRecorded("OnResultReadyXML&17&" + resultString(replies[9]))),
              optical.end());
    std::transform(optical.begin(), optical.end(), optical.begin(), withXmlCut);
    // Each result is announced with its type and its XML form; page images with their light and page.
    Texts expectedOptical = {
        "OnNotificationOptical&16&0",
        "OnProcessingStarted&",
        "OnResultReady&1",
        "OnImageReady&6&0",
        "OnResultReady&1",
        "OnImageReady&24&0",
        "OnResultReady&1",
        "OnImageReady&128&0",
    };
    const auto addResults = [&expectedOptical] {
        for (const int type : {3, 17, 5, 6, 7, 9, 20, 15}) {
            expectedOptical.push_back("OnResultReady&" + std::to_string(type));
            expectedOptical.push_back("OnResultReadyXML&" + std::to_string(type) + "&<?xml ...>");
        }
    };
    addResults();
    // The scan's end, then the chip reading's.
    expectedOptical.insert(expectedOptical.end(),
                           {"OnNotificationOptical&16&1", "OnProcessingFinished&", "OnProcessingFinished&"});
    // The client's document: announced by the command and by the library, its page back, the results.
    expectedOptical.insert(expectedOptical.end(),
                           {"OnProcessingStarted&", "OnNotificationOptical&16&0", "OnProcessingStarted&",
                            "OnResultReady&1", "OnImageReady&6&0"});
    addResults();
    expectedOptical.insert(expectedOptical.end(), {"OnNotificationOptical&16&1", "OnProcessingFinished&"});
    EXPECT_EQ(optical, expectedOptical) << paravon_test::readFile(dir_.file("notifications.txt"));
    EXPECT_EQ(chip, (Texts{"OnNotificationRFID&65547&100", "OnNotificationRFID&65547&100"}));
    ASSERT_FALSE(notifications.empty());
    EXPECT_EQ(notifications.back(), "OnProcessingFinished&");
    const auto firstEnd = std::find(notifications.begin(), notifications.end(), "OnProcessingFinished&");
    EXPECT_LT(std::find(notifications.begin(), notifications.end(), "OnNotificationOptical&16&1"), firstEnd);
    EXPECT_LT(std::find(notifications.begin(), notifications.end(), "OnNotificationRFID&65547&100"),
              firstEnd);

    // The results folder was made by the service, which marks the folders it may empty.
    EXPECT_TRUE(std::filesystem::exists(results_ + "/.paravon-results"));
}

// The chip side as the service started it: with its library, with the adapter left unloaded
// ("DoRFID" off), and without an adapter (its library could not be loaded, or the configuration
// names none). Only a reading that really starts is announced; but a refused one, like a reading,
// empties the results folder as the start of a document does.
TEST_F(ParavonSessionTest, RfidCommandsAnswerFromTheStateTheChipSideStartedIn) {
    const Texts requests = {
        R"({"command":"Connect","name":""})",
        R"({"command":"WaitAndReadRFID"})",
        R"({"command":"RefreshPACertStore"})",
        R"({"command":"AppendRFIDData","AData":"YWJj","AType":1})",
        R"({"command":"GetRFIDDGRawData","type":1001})",
        R"({"command":"PKDAddResource","AData":"YWJj","AType":8,"AutoRefresh":true})",
    };
    const std::string notInitialized = R"({"error": "RFID was not initialized"})";
    struct Case {
        const char* name;
        std::string configExtra;
        Texts replies;
        Texts notifications;
        // Whether "WaitAndReadRFID" emptied the results folder.
        bool emptied;
        // A line the service's log holds; none for nothing to look for.
        const char* logged = nullptr;
    };
    const Case cases[] = {
        {"with the library",
         withRfid(),
         {R"({"result":0,"result_rfid":1})", R"({"result":1})", R"({"result": "0"})",
          R"({"result": "2147549186"})", R"({"error": "field 'type' has invalid value"})",
          R"({"error": "wrong type"})"},
         {"OnNotificationRFID&65547&100", "OnProcessingFinished&"},
         true},
        {"adapter left unloaded",
         "\"DoRFID\": false",
         {R"({"result":0})", R"({"result":2147549186})", R"({"result": "-2147418110"})",
          R"({"result": "2147549186"})", R"({"error": "field 'type' has invalid value"})",
          R"({"error": "wrong type"})"},
         {},
         true},
        {"no adapter",
         "\"DoRFID\": true, \"LibRFID\": \"" + dir_.file("missing.so") + "\"",
         {R"({"result":0})", notInitialized, notInitialized, notInitialized, notInitialized, notInitialized},
         {},
         false,
         "RFID module can't be initialized"},
        {"no adapter: \"DoRFID\" without \"LibRFID\"",
         "\"DoRFID\": true",
         {R"({"result":0})", notInitialized, notInitialized, notInitialized, notInitialized, notInitialized},
         {},
         false,
         "[CRITICAL] RFID SDK path is not set"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Texts steps = requests;
        if (!c.notifications.empty()) {
            steps.insert(steps.begin() + 2, "@await 1 OnProcessingFinished&");
        }
        // A results folder of the service's, with a file of an earlier document in it.
        std::filesystem::remove_all(results_);
        std::filesystem::create_directory(results_);
        writeFile("results/.paravon-results", "");
        writeFile("results/data_3.xml", "<earlier/>");
        const auto result = run(steps, c.configExtra + ", \"saveResultsPath\": \"" + results_ + "\"");
        ASSERT_TRUE(result.ok) << result.output << paravon_test::readFile(dir_.file("service.log"));
        EXPECT_EQ(lines(result.output), c.replies);
        EXPECT_EQ(lines(paravon_test::readFile(dir_.file("notifications.txt"))), c.notifications);
        EXPECT_EQ(std::filesystem::exists(results_ + "/data_3.xml"), !c.emptied);
        if (c.logged != nullptr) {
            EXPECT_NE(paravon_test::readFile(dir_.file("service.log")).find(c.logged), std::string::npos)
                << c.logged;
        }
    }
}

// The corners of a document's results, as a client meets them: the chip reading writes its session
// result into the results folder with no client fetching it; the result counts ask the recognition
// library only, so the chip's types count 0 while their texts are there; past the end a lookup
// answers 0 and a barcode false; and a processing of nothing announces a start, empties the
// folder and drops the chip's results, while the previous document's optical results stay and no
// end follows.
TEST_F(ParavonSessionTest, ResultCornersAnswerAsTheClientReferenceSays) {
    const std::string chipFolder = results_ + "/chip";
    const std::string scanFolder = results_ + "/scan";
    const auto set = [](const std::string& property, const std::string& value) {
        return R"({"command":"SetPropertyValue","property":")" + property + R"(","value":)" + value + "}";
    };
    const auto count = [](int type) {
        return R"({"command":"IsReaderResultTypeAvailable","type":)" + std::to_string(type) + "}";
    };
    const std::string chipSession = R"({"command":"CheckRFIDResultJSON","type":104})";
    const std::string bacStatus = R"({"command":"GetPropertyValue","property":"CheckStatusRFIDBAC"})";
    const std::string done = R"({"result": true})";
    const struct {
        std::string request;
        std::string reply;  // empty for a step
    } exchanges[] = {
        {R"({"command":"Connect","name":""})", R"({"result":0,"result_rfid":1})"},
        {set("saveResultsPath", "\"" + chipFolder + "\""), done},
        {set("XMLResults", "true"), done},
        {set("JSONResults", "true"), done},
        {R"({"command":"WaitAndReadRFID"})", R"({"result":1})"},
        {"@await 1 OnProcessingFinished&", ""},
        {"@file " + chipFolder + "/data_104.xml", ""},
        {"@file " + chipFolder + "/data_104.json", ""},
        {set("saveResultsPath", "\"" + scanFolder + "\""), done},
        {R"({"command":"GetImages"})", R"({"result":0,"result_rfid":1})"},
        {"@await 2 OnProcessingFinished&", ""},
        {count(101), R"({"result":0})"},
        {count(104), R"({"result":0})"},
        {chipSession, R"({"result":"{\"PA\":1}"})"},
        {count(3), R"({"result":1})"},
        {R"({"command":"CheckReaderResult","type":3,"index":99,"output":0})", R"({"result":0})"},
        {R"({"command":"GetBarcodeModuleCount"})", R"({"result":1})"},
        {R"({"command":"GetBarcodeModuleDataByIdx","index":1})", R"({"result": false})"},
        {R"({"command":"GetBarcodeModuleDataByIdx","index":-1})", R"({"result": false})"},
        {bacStatus, R"({"result":true})"},
        {R"({"command":"DoProcessImages"})", R"({"error": "empty images list"})"},
        {"@quiet 2", ""},
        {R"({"command":"GetMRZLines"})",
         R"({"result":"P<UTOSAMPLE<<TEST<<<<<<<<<<<<<<<<<<<<<<<<<<<^PV00000178UTO9001011F3012316<<<<<<<<<<<<<<02"})"},
        {count(3), R"({"result":1})"},
        {chipSession, R"({"result":""})"},
        {bacStatus, R"({"result":null})"},
    };
    Texts requests;
    Texts expected;
    for (const auto& exchange : exchanges) {
        requests.push_back(exchange.request);
        if (!exchange.reply.empty()) {
            expected.push_back(exchange.reply);
        }
    }
    const auto result = run(requests);
    ASSERT_TRUE(result.ok) << result.output << paravon_test::readFile(dir_.file("service.log"));
    EXPECT_EQ(lines(result.output), expected);

    // The reading's session result, in both forms, as the RFID library gave it; nothing else.
    const auto listing = [](const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    };
    EXPECT_EQ(listing(chipFolder), (Texts{".paravon-results", "data_104.json", "data_104.xml"}));
    EXPECT_EQ(paravon_test::readFile(chipFolder + "/data_104.xml"), "<RFID_BINARY_DATA><PA>1</PA></RFID_BINARY_DATA>");
    EXPECT_EQ(paravon_test::readFile(chipFolder + "/data_104.json"), R"({"PA":1})");
    // The processing of nothing emptied the scan's folder.
    EXPECT_EQ(listing(scanFolder), Texts{".paravon-results"});

    // After the scan's end the processing of nothing sent its start, and nothing after it.
    const Texts notifications = lines(paravon_test::readFile(dir_.file("notifications.txt")));
    const auto lastEnd = std::find(notifications.rbegin(), notifications.rend(), "OnProcessingFinished&");
    ASSERT_NE(lastEnd, notifications.rend());
    EXPECT_EQ(Texts(notifications.rbegin(), lastEnd), Texts{"OnProcessingStarted&"});
}

// Corners of requests as a client meets them. The lights: after "Disconnect" the selection last made
// is answered, a new one is still taken among the last reader's lights, and the next "Connect" selects
// all of its lights again. "tccParams": an empty object is passed on to the RFID library with the
// whole request, anything but an object is refused. A request that is not UTF-8: the error that
// names its command, and a text setting read back, carry its bytes as they came.
TEST_F(ParavonSessionTest, RequestCornersAnswerAsTheClientReferenceSays) {
    const auto tcc = [](const std::string& value) {
        return R"({"command":"SetRFIDTCCParams","tccParams":)" + value + "}";
    };
    const std::string lights = R"({"command":"GetActiveLights"})";
    const std::string connected = R"({"result":0,"result_rfid":1})";
    const std::string refused = R"({"error": "tccParams node is missing or does not contain parameters"})";
    // Latin-1 bytes, and a byte no UTF-8 text holds.
    const std::string notUtf8 = "P\xE0\xDF\xFF";
    const struct {
        std::string request;
        std::string reply;
    } exchanges[] = {
        {R"({"command":"Connect","name":""})", connected},
        {tcc("{}"), R"({"result": "1"})"},
        {tcc("\"x\""), refused},
        {tcc("[]"), refused},
        {tcc("[1]"), refused},
        {tcc("5"), refused},
        {tcc("true"), refused},
        {tcc("null"), refused},
        {lights, R"({"result":158})"},
        {R"({"command":"Disconnect"})", connected},
        {lights, R"({"result":158})"},
        {R"({"command":"SetActiveLights","lights":30})", R"({"result": true})"},
        {lights, R"({"result":30})"},
        {R"({"command":"Connect","name":""})", connected},
        {lights, R"({"result":158})"},
        {R"({"command":")" + notUtf8 + R"("})", R"({"error": "Invalid command passed: )" + notUtf8 + R"("})"},
        {R"({"command":"SetPropertyValue","property":"CurrentDocumentType","value":")" + notUtf8 + R"("})",
         R"({"result": true})"},
        {R"({"command":"GetPropertyValue","property":"CurrentDocumentType"})", R"({"result":")" + notUtf8 + R"("})"},
    };
    Texts requests;
    Texts expected;
    for (const auto& exchange : exchanges) {
        requests.push_back(exchange.request);
        expected.push_back(exchange.reply);
    }
    const auto result = run(requests);
    ASSERT_TRUE(result.ok) << result.output << paravon_test::readFile(dir_.file("service.log"));
    EXPECT_EQ(lines(result.output), expected);
    // The empty parameters reached the RFID library inside the whole request, once.
    const std::string passed = R"(_RFID_ExecuteCommand 0x5000 "{"command":"SetRFIDTCCParams","tccParams":{}}" 0 -> 0x1)";
    const Texts calls = lines(paravon_test::readFile(dir_.file("rfid-calls.log")));
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& line) { return line.rfind("_RFID_ExecuteCommand 0x5000 ", 0) == 0; }),
              1);
    EXPECT_NE(std::find(calls.begin(), calls.end(), passed), calls.end()) << paravon_test::readFile(dir_.file("rfid-calls.log"));
}

// Every command of the table, bare of keys, gets the answer its own handler gives from the real
// program before any connection (the RFID stand-in without a chip answers 0x80010002, "not
// available"), and the service still serves after all of them.
TEST_F(ParavonSessionTest, EveryCommandAnswersABareRequestAsItsHandlerDoes) {
    const auto missing = [](const std::string& fields, const char* verb) {
        return R"({"error": "Can't find )" + fields + " " + verb + R"( mandatory for this command"})";
    };
    const std::string notAvailable = R"({"result": "2147549186"})";
    const std::string wrongArgument = R"({"error": "wrong argument"})";
    const std::string dataRequired = R"({"error": "field 'data' is required!"})";
    const std::pair<const char*, std::string> expected[] = {
        {"Connect", missing("'name'", "field which is")},
        {"Disconnect", R"({"result":0,"result_rfid":1})"},
        {"GetPropertyValue", missing("'property'", "field which is")},
        {"SetPropertyValue", missing("'property'/'value'", "field which is")},
        {"GetActiveLights", R"({"result":0})"},
        {"SetActiveLights", missing("'lights'", "field which is")},
        {"CancelOpticalOperation", R"({"result": true})"},
        {"GetSnapshot", missing("'light' or 'mode'", "fields which are")},
        {"GetMRZLines", R"({"result": false})"},
        {"Get_AvailableDevices", missing("'index'", "field which is")},
        {"Get_AvailableGraphicFormats", missing("'index'", "field which is")},
        {"GetTextFieldByType", missing("'type'", "field which is")},
        {"GetTextFieldByTypeAndLCID", missing("'type' or 'LCID'", "fields which are")},
        {"GetTextFieldByTypeAndSource", missing("'type'/'source_type'/'source_original'/'LCID'", "fields which are")},
        {"GetImages", R"({"result":0,"result_rfid":2147549186})"},
        {"IsReaderResultTypeAvailable", missing("'type'", "field which is")},
        {"CheckReaderResult", missing("'type'/'index'/'output'", "fields which are")},
        {"CheckReaderImageLight", missing("'index'", "field which is")},
        {"CheckReaderImagePageIndex", missing("'index'", "field which is")},
        {"ClearResults", R"({"result": true})"},
        {"CheckReaderResultFromList", missing("'container'/'output'", "fields which are")},
        {"CheckReaderResultXML", missing("'type' or 'index'", "fields which are")},
        {"CheckReaderResultJSON", missing("'type' or 'index'", "fields which are")},
        {"CheckRFIDResultXML", missing("'type'", "field which is")},
        {"CheckRFIDResultJSON", missing("'type'", "field which is")},
        {"GetReaderBitmapImage", missing("'index'", "field which is")},
        {"GetReaderBitmapImageByLightIndex", missing("'light'", "field which is")},
        {"GetReaderBitmapImageByLightIndexAndPageIndex", missing("'light'/'page'", "fields which are")},
        {"GetReaderGraphicsBitmapByFieldType", missing("'type'", "field which is")},
        {"GetReaderGraphicsFileImageByFieldType", missing("'type'", "field which is")},
        {"GetGraphicFieldByTypeAndSource", missing("'type'/'source'", "fields which are")},
        {"GetReaderFileImage", missing("'index'", "field which is")},
        {"GetReaderFileImageByLightIndex", missing("'light'", "field which is")},
        {"GetReaderFileImageByLightIndexAndPageIndex", missing("'light'/'page'", "fields which are")},
        {"GetBarcodeModuleCount", R"({"result":0})"},
        {"GetBarcodeModuleDataByIdx", missing("'index'", "field which is")},
        {"SaveConfig", R"({"result":true})"},
        {"WaitAndReadRFID", R"({"result":2147549186})"},
        {"AppendImage", wrongArgument},
        {"DoProcessImages", R"({"error": "empty images list"})"},
        {"BatteryStatusByIdx", R"({"error": "wrong battery index"})"},
        {"PlaySound", wrongArgument},
        {"SetRFIDTCCParams", R"({"error": "tccParams node is missing or does not contain parameters"})"},
        {"RFIDCancelReading", notAvailable},
        {"CustomProcess", wrongArgument},
        {"GetLED", wrongArgument},
        {"PKDClearPAStore", notAvailable},
        {"PKDClearTAStore", notAvailable},
        {"PKDRefreshPAStore", notAvailable},
        {"PKDRefreshTAStore", notAvailable},
        {"GetRFIDGraphicsBitmapByFieldType", wrongArgument},
        {"GetRFIDGraphicsFileImageByFieldType", wrongArgument},
        // The one code written signed.
        {"RefreshPACertStore", R"({"result": "-2147418110"})"},
        {"AppendPortrait", wrongArgument},
        {"EjectDocument", R"({"result": "OK"})"},
        {"PKDAddResource", wrongArgument},
        {"AppendRFIDData", wrongArgument},
        {"GetRFIDDGRawData", R"({"error": "field 'type' is required"})"},
        {"SetProcessParametersJson", dataRequired},
        {"PortraitGraphicalAnalyze", dataRequired},
        {"ComparePortraits", R"({"result": "1"})"},
    };
    const auto& commands = paravon_test::kCommandNames;
    ASSERT_EQ(std::size(expected), std::size(commands));
    Texts requests;
    for (const auto& [command, reply] : expected) {
        requests.push_back(R"({"command":")" + std::string(command) + R"("})");
    }
    requests.push_back(R"({"command":"GetPropertyValue","property":"DoRFID"})");
    const auto result = run(requests);
    ASSERT_TRUE(result.ok) << result.output << paravon_test::readFile(dir_.file("service.log"));
    const Texts replies = lines(result.output);
    ASSERT_EQ(replies.size(), requests.size()) << result.output;
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].first);
        EXPECT_STREQ(expected[i].first, commands[i]);
        EXPECT_EQ(replies[i], expected[i].second);
    }
    EXPECT_EQ(replies.back(), R"({"result":true})");
}

}  // namespace
