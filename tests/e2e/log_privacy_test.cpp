// The logs of a whole session hold no document data and no secret: the real service program, in a
// private mount namespace with both stand-in libraries, driven through the addon with every
// command of the table. Sentinel texts stand in every member and reply that carries document data
// or a secret (a portrait and a page whose base64 holds one, the fixture's machine-readable zone,
// text fields and results, chip data groups and session, passwords, service credentials, a
// certificate resource); none of them may reach the service's log, the addon's log or their
// notification lines, while every request, reply and notification has its line there.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "support/command_names.h"
#include "support/tools.h"

namespace {

using Texts = std::vector<std::string>;

// Every sentinel starts with this; it occurs nowhere else in the session.
constexpr char kSentinel[] = "QZX";
constexpr char kForged[] = "2026-12-17 10:00:00,000 INFO [default] FORGED";

const std::string kSample = std::string(PARAVON_SOURCE_DIR) + "/standin/orlith/sample";

// The message part of the log lines that hold `marker`, in order.
Texts linesWith(const Texts& log, const std::string& marker) {
    Texts found;
    for (const auto& line : log) {
        const std::size_t at = line.find(marker);
        if (at != std::string::npos) {
            found.push_back(line.substr(at + marker.size()));
        }
    }
    return found;
}

unsigned modeOf(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 07777;
}

// The one file in `folder`, or empty.
std::string onlyFile(const std::string& folder) {
    std::string found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        found = found.empty() ? entry.path().string() : "more than one file in " + folder;
    }
    return found;
}

std::string jsonText(const std::string& text) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
    return std::string(buffer.GetString(), buffer.GetSize());
}

// One request of the session, and whether its reply carries a sentinel (the data went through).
struct Step {
    std::string request;
    bool sentinelInReply = false;
};

class LogPrivacyTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string missing = paravon_test::privateNamespaceMissing(); !missing.empty()) {
            GTEST_SKIP() << missing;
        }
        for (const char* tool : {"node", "/usr/bin/python3"}) {
            if (!paravon_test::haveTool(tool)) {
                GTEST_SKIP() << tool << " is not installed";
            }
        }
        if (std::string(PARAVON_ADDON).empty()) {
            GTEST_SKIP() << "the addon paravon.node is not built here";
        }
        // The documents: the sample with sentinels in its zone, texts, results, the library's
        // answer, a page image file (a JPEG comment) and a tiny page file; a portrait and a page
        // for the client to send whose base64 holds sentinels; the chip's data group and session,
        // whose base64 starts with sentinels, and its results.
        const auto made = paravon_test::runTool("/usr/bin/python3 - '" + kSample + "' '" + dir_.path() +
                                                "' <<'EOF'\n" + R"PY(
import base64, json, os, shutil, sys
sample, out = sys.argv[1], sys.argv[2]
def with_comment(jpeg, payload):
    assert jpeg[:2] == b'\xff\xd8'
    return jpeg[:2] + b'\xff\xfe' + (len(payload) + 2).to_bytes(2, 'big') + payload + jpeg[2:]
def read(name):
    return open(os.path.join(sample, name), 'rb').read()
os.mkdir(os.path.join(out, 'sample'))
for name in ('page_ir.jpg', 'portrait.jpg'):
    shutil.copy(os.path.join(sample, name), os.path.join(out, 'sample', name))
open(os.path.join(out, 'sample', 'page_white.jpg'), 'wb').write(with_comment(read('page_white.jpg'), b'QZXWHITEPAGE'))
open(os.path.join(out, 'sample', 'page_uv.jpg'), 'wb').write(b'QZXTINYPAGE' + bytes(range(32)))
open(os.path.join(out, 'sample', 'portrait.jpg'), 'wb').write(with_comment(read('portrait.jpg'), b'QZXGRAPHIC'))
fixture = open(os.path.join(sample, 'fixture.json')).read().replace('SAMPLE', 'QZXSURNAME')
data = json.loads(fixture)
data['customProcessAnswer'] = json.dumps({'status': 'done', 'mrz': 'QZXANSWER'})
json.dump(data, open(os.path.join(out, 'sample', 'fixture.json'), 'w'))
# A comment right after the start of image leaves the sentinel at a base64 group boundary.
portrait = with_comment(read('portrait.jpg'), base64.b64decode('QZXPORTRAIT0'))
open(os.path.join(out, 'portrait.b64'), 'w').write(base64.b64encode(portrait).decode())
page = with_comment(read('page_ir.jpg'), base64.b64decode('QZXPAGEIMAGE'))
open(os.path.join(out, 'page.b64'), 'w').write(base64.b64encode(page).decode())
open(os.path.join(out, 'dg1.bin'), 'wb').write(base64.b64decode('QZXDGONE') + b'P<UTOQZXCHIPMRZ<<TEST')
open(os.path.join(out, 'session.bin'), 'wb').write(base64.b64decode('QZXSESSION00') + b'session')
)PY" + "EOF");
        ASSERT_TRUE(made.ok) << made.output;
        paravon_test::writeFile(dir_.file("rfid.json"),
                                std::string(R"({"scenarioDelayMs": 0, "session": "session.bin",
            "images": [{"fieldType": 201, "file": "sample/portrait.jpg", "width": 120, "height": 150}],
            "dataFiles": [{"type": 1, "name": "DG1", "file": "dg1.bin"}],
            "results": {"104": {"xml": "<RFID><DG1>QZXCHIPXML</DG1></RFID>", "json": "{\"DG1\":\"QZXCHIPJSON\"}"}}})"));
        paravon_test::writeFile(
            dir_.file("service-log.conf"),
            "* GLOBAL:\n    FORMAT = \"%datetime{%Y-%M-%d %H:%m:%s,%g} %level [%logger] %msg\"\n"
            "    FILENAME = \"" +
                dir_.file("service-logs/paravon-%datetime{%Y%M%d}.log") +
                "\"\n    TO_FILE = true\n    TO_STANDARD_OUTPUT = false\n");
        paravon_test::writeFile(
            dir_.file("addon-log.conf"),
            "* GLOBAL:\n    FORMAT = \"%datetime{%Y-%M-%d %H:%m:%s,%g} %level [%logger] %msg\"\n"
            "    FILENAME = \"" +
                dir_.file("addon-logs/addon.log") +
                "\"\n    TO_FILE = true\n    TO_STANDARD_OUTPUT = false\n");
    }

    // Every command of the table, with sentinels in each member that carries document data or a
    // secret, in the order of a session: settings, a scan with the chip, results, images, chip
    // commands, the client's own portrait and page, and requests that try to forge log lines.
    std::vector<Step> session() {
        const std::string portrait = paravon_test::readFile(dir_.file("portrait.b64"));
        const std::string page = paravon_test::readFile(dir_.file("page.b64"));
        auto set = [](const std::string& property, const std::string& value) {
            return Step{R"({"command":"SetPropertyValue","property":")" + property + R"(","value":)" + value +
                        "}"};
        };
        auto get = [](const std::string& property, bool sentinel = false) {
            return Step{R"({"command":"GetPropertyValue","property":")" + property + R"("})", sentinel};
        };
        return {
            {R"({"command":"Connect","name":""})"},
            set("RFIDPassword", R"("QZXPASSWORD")"),
            set("CustomUpdateServerPassword", R"("QZXUPDATEPASSWORD")"),
            set("CustomUpdateServerUsername", R"("QZXUPDATEUSER")"),
            set("FeedbackUserName", R"("QZXOPERATOR")"),
            set("saveResultsPath", jsonText(dir_.file("results"))),
            set("RFIDSkipAA", "true"),
            get("RFIDPassword", true),
            get("CustomUpdateServerUsername", true),
            get("FeedbackUserName", true),
            get("DoRFID"),
            {R"({"command":"GetActiveLights"})"},
            {R"({"command":"SetActiveLights","lights":158})"},
            {R"({"command":"Get_AvailableDevices","index":0})"},
            {R"({"command":"Get_AvailableGraphicFormats","index":0})"},
            {R"({"command":"BatteryStatusByIdx","AIdx":0})"},
            {R"({"command":"GetLED","Idx":0})"},
            {R"({"command":"PlaySound","ATimes":1})"},
            {R"({"command":"CustomProcess","AParams":{"mrz":"QZXCUSTOMPARAMS"}})", true},
            {R"({"command":"SetProcessParametersJson","data":{"scenario":"Mrz","password":"QZXPARAMPASSWORD"}})"},
            {R"({"command":"GetImages"})"},
            {"@await 1 OnProcessingFinished&"},
            {R"({"command":"GetMRZLines"})", true},
            get("RFIDMRZ", true),
            set("RFIDMRZ", R"("QZXCHIPKEY")"),
            {R"({"command":"GetTextFieldByType","type":8})", true},
            {R"({"command":"GetTextFieldByTypeAndLCID","type":8,"LCID":0})", true},
            {R"({"command":"GetTextFieldByTypeAndSource","type":51,"source_type":3,"source_original":true,"LCID":0})",
             true},
            {R"({"command":"IsReaderResultTypeAvailable","type":3})"},
            {R"({"command":"CheckReaderResult","type":3,"index":0,"output":1,"file":"result.xml"})"},
            {R"({"command":"CheckReaderResultFromList","container":0,"output":1})"},
            {R"({"command":"CheckReaderImageLight","index":0})"},
            {R"({"command":"CheckReaderImagePageIndex","index":0})"},
            {R"({"command":"CheckReaderResultXML","type":3,"index":0})", true},
            {R"({"command":"CheckReaderResultJSON","type":17,"index":0})", true},
            {R"({"command":"CheckRFIDResultXML","type":104})", true},
            {R"({"command":"CheckRFIDResultJSON","type":104})", true},
            {R"({"command":"GetReaderFileImage","index":0})", true},
            {R"({"command":"GetReaderFileImageByLightIndex","light":6})", true},
            {R"({"command":"GetReaderFileImageByLightIndex","light":128})", true},
            {R"({"command":"GetReaderFileImageByLightIndexAndPageIndex","light":6,"page":0})", true},
            {R"({"command":"GetReaderBitmapImage","index":0})", true},
            {R"({"command":"GetReaderBitmapImageByLightIndex","light":6})", true},
            {R"({"command":"GetReaderBitmapImageByLightIndexAndPageIndex","light":6,"page":0})", true},
            {R"({"command":"GetReaderGraphicsBitmapByFieldType","type":201})"},
            {R"({"command":"GetReaderGraphicsFileImageByFieldType","type":201})", true},
            {R"({"command":"GetGraphicFieldByTypeAndSource","type":201,"source":6})"},
            {R"({"command":"GetBarcodeModuleCount"})"},
            {R"({"command":"GetBarcodeModuleDataByIdx","index":0})"},
            {R"({"command":"GetRFIDDGRawData","type":1})", true},
            {R"({"command":"GetRFIDDGRawData","type":701})", true},
            {R"({"command":"GetRFIDGraphicsBitmapByFieldType","AType":201})"},
            {R"({"command":"GetRFIDGraphicsFileImageByFieldType","AType":201})"},
            {R"({"command":"WaitAndReadRFID"})"},
            {"@await 2 OnProcessingFinished&"},
            {R"({"command":"SetRFIDTCCParams","tccParams":{"url":"https://ta.example","password":"QZXTCCSECRET","pfx":"QZXTCCPFX"}})"},
            {R"({"command":"RFIDCancelReading"})"},
            {R"({"command":"PKDClearPAStore"})"},
            {R"({"command":"PKDClearTAStore"})"},
            {R"({"command":"PKDRefreshPAStore"})"},
            {R"({"command":"PKDRefreshTAStore"})"},
            {R"({"command":"RefreshPACertStore"})"},
            {R"({"command":"PKDAddResource","AData":"QZXCERTRESOURCE0","AType":1,"AutoRefresh":true,"AName":"csca.der"})"},
            {R"({"command":"AppendRFIDData","AData":"QZXCHIPDATA0","AType":1})"},
            {R"({"command":"AppendPortrait","data":")" + portrait + R"(","ext":".jpg","type":1})"},
            {R"({"command":"ComparePortraits"})"},
            {R"({"command":"PortraitGraphicalAnalyze","data":{"List":[{"result_type":1,"image":"QZXFACEPAYLOAD"}]}})"},
            {R"({"command":"AppendImage","data":")" + page + R"(","light":24,"index":0})"},
            {R"({"command":"DoProcessImages"})"},
            {"@await 3 OnProcessingFinished&"},
            {R"({"command":"GetSnapshot","light":6,"mode":0})"},
            {R"({"command":"CancelOpticalOperation"})"},
            {R"({"command":"EjectDocument"})"},
            {R"({"command":"ClearResults"})"},
            {R"({"command":"SaveConfig"})"},
            // Raw line breaks and control bytes, outside JSON and inside a command name.
            {"not json\n" + std::string(kForged) + "\a\x1b[2J"},
            {R"({"command":"GetPropertyValue\n)" + std::string(kForged) + R"(\u001b[2J"})"},
            // Raw line breaks between the members, and a forged line with a control byte after
            // the zero byte that ends the request.
            {std::string("{\"command\":\r\n\"GetLED\",\n\"Idx\":0}\0\n", 33) + kForged + "\x1b[2J"},
            {R"({"command":"Disconnect"})"},
        };
    }

    paravon_test::TempDir dir_;
};

TEST_F(LogPrivacyTest, NoSentinelReachesAnyLogAndEveryExchangeHasItsLine) {
    const std::vector<Step> steps = session();
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("logConfig");
    writer.String(dir_.file("addon-log.conf").c_str());
    writer.Key("steps");
    writer.StartArray();
    for (const auto& step : steps) {
        writer.String(step.request.data(), static_cast<rapidjson::SizeType>(step.request.size()));
    }
    writer.EndArray();
    writer.EndObject();
    paravon_test::writeFile(dir_.file("steps.json"), std::string(buffer.GetString(), buffer.GetSize()));

    const std::string command =
        "PARAVON_ADDON='" + std::string(PARAVON_ADDON) + "' RFID_STANDIN_FIXTURE='" + dir_.file("rfid.json") +
        "' PARAVON_SERVICE_LOG='" + dir_.file("service-output.log") +
        "' PARAVON_CONFIG_EXTRA='\"DoRFID\": true, " + "\"LibRFID\": \"" + PARAVON_RFID_STANDIN +
        "\", \"LoggerDaemon\": \"" + dir_.file("service-log.conf") + "\"' PARAVON_CLIENT=\"node '" +
        PARAVON_SOURCE_DIR + "/tests/e2e/addon_client.js' '" + dir_.file("steps.json") + "' '" +
        dir_.file("result.json") + "'\" timeout 300 bash '" + PARAVON_SOURCE_DIR +
        "/scripts/run-in-namespace.sh' '" + PARAVON_APP + "' '" + PARAVON_ORLITH_STANDIN + "' '" +
        dir_.file("sample/fixture.json") + "' 2>&1";
    const auto run = paravon_test::runTool(command);
    ASSERT_TRUE(run.ok) << run.output << paravon_test::readFile(dir_.file("service-output.log"));

    // What the client got: every reply, and the document data in those that carry it.
    rapidjson::Document result;
    const std::string resultText = paravon_test::readFile(dir_.file("result.json"));
    result.Parse(resultText.data(), resultText.size());
    ASSERT_FALSE(result.HasParseError()) << resultText.substr(0, 2000);
    Texts requests;
    Texts replies;
    Texts notifications;
    for (const auto& reply : result["replies"].GetArray()) {
        replies.emplace_back(reply.GetString(), reply.GetStringLength());
    }
    for (const auto& text : result["notifications"].GetArray()) {
        notifications.emplace_back(text.GetString(), text.GetStringLength());
    }
    std::size_t r = 0;
    for (const auto& step : steps) {
        if (step.request.rfind("@await", 0) == 0) {
            continue;
        }
        requests.push_back(step.request);
        ASSERT_LT(r, replies.size());
        SCOPED_TRACE(step.request.substr(0, 200));
        EXPECT_EQ(replies[r].find(kSentinel) != std::string::npos, step.sentinelInReply)
            << replies[r].substr(0, 300);
        ++r;
    }
    ASSERT_EQ(replies.size(), requests.size());
    EXPECT_NE(std::find_if(notifications.begin(), notifications.end(),
                           [](const std::string& text) { return text.find(kSentinel) != std::string::npos; }),
              notifications.end());

    // The logs, in files the service and the addon made for their owner and group only.
    const std::string serviceLogFile = onlyFile(dir_.file("service-logs"));
    const std::string addonLogFile = dir_.file("addon-logs/addon.log");
    for (const std::string& file : {serviceLogFile, addonLogFile}) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(std::filesystem::is_regular_file(file));
        EXPECT_EQ(modeOf(file) & ~0640u, 0u) << std::oct << modeOf(file);
        EXPECT_EQ(modeOf(std::filesystem::path(file).parent_path().string()) & ~0750u, 0u);
    }
    const std::string serviceText = paravon_test::readFile(serviceLogFile);
    const std::string addonText = paravon_test::readFile(addonLogFile);
    const std::string outputText = paravon_test::readFile(dir_.file("service-output.log"));
    for (const std::string* text : {&serviceText, &addonText, &outputText}) {
        const std::size_t at = text->find(kSentinel);
        EXPECT_EQ(at, std::string::npos)
            << text->substr(at == std::string::npos ? 0 : at - std::min<std::size_t>(at, 300), 600);
    }
    const Texts serviceLog = paravon_test::textLines(serviceText);
    const Texts addonLog = paravon_test::textLines(addonText);
    for (const Texts* log : {&serviceLog, &addonLog}) {
        for (const auto& line : *log) {
            EXPECT_NE(line.rfind(kForged, 0), 0u) << "a forged line: " << line;
        }
    }

    // One request line and one reply line for every request, in order, in each log; each request
    // line shows its command.
    const Texts serviceRequests = linesWith(serviceLog, "<IpcReplySocket> request <--- : ");
    const Texts serviceReplies = linesWith(serviceLog, "<IpcReplySocket> reply ---> : ");
    const Texts addonRequests = linesWith(addonLog, "<IpcRequestSocket> request ---> : ");
    const Texts addonReplies = linesWith(addonLog, "<IpcRequestSocket> response <--- : ");
    ASSERT_EQ(serviceRequests.size(), requests.size()) << serviceText;
    ASSERT_EQ(addonRequests.size(), requests.size()) << addonText;
    EXPECT_EQ(serviceReplies.size(), requests.size());
    EXPECT_EQ(addonReplies.size(), requests.size());
    for (std::size_t i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE(requests[i].substr(0, 200));
        // A request counts up to its first zero byte.
        rapidjson::Document parsed;
        parsed.Parse(requests[i].c_str());
        if (parsed.HasParseError()) {
            const std::string byLength = "[" + std::to_string(requests[i].size()) + " bytes]";
            EXPECT_EQ(serviceRequests[i], byLength);
            EXPECT_EQ(addonRequests[i], byLength);
            continue;
        }
        const std::string named = "{\"command\":" + jsonText(parsed["command"].GetString());
        EXPECT_EQ(serviceRequests[i].rfind(named, 0), 0u) << serviceRequests[i];
        EXPECT_EQ(addonRequests[i], serviceRequests[i]);
    }
    // The name with line breaks and controls shows escaped, and so does the reply that repeats it;
    // the request with raw line breaks shows as one line of its members.
    EXPECT_EQ(serviceRequests[requests.size() - 2], R"({"command":"GetLED","Idx":0})");
    EXPECT_EQ(serviceRequests[requests.size() - 3],
              R"({"command":"GetPropertyValue\n)" + std::string(kForged) + R"(\u001B[2J"})");
    EXPECT_EQ(
        serviceReplies[requests.size() - 3],
        R"({"error": "Invalid command passed: GetPropertyValue\n)" + std::string(kForged) + R"(\u001B[2J"})");
    for (const char* name : paravon_test::kCommandNames) {
        const std::string named = "{\"command\":\"" + std::string(name) + "\"";
        EXPECT_NE(std::find_if(serviceRequests.begin(), serviceRequests.end(),
                               [&](const std::string& line) { return line.rfind(named, 0) == 0; }),
                  serviceRequests.end())
            << name;
    }
    // Settings and numbers stay readable, secrets are masked.
    const Texts readable = {
        R"({"command":"SetPropertyValue","property":"RFIDPassword","value":"***"})",
        R"({"command":"SetPropertyValue","property":"FeedbackUserName","value":"[11 bytes]"})",
        R"({"command":"SetPropertyValue","property":"RFIDSkipAA","value":true})",
        R"({"command":"SetRFIDTCCParams","tccParams":"***"})",
        R"({"command":"SetProcessParametersJson","data":{"scenario":"Mrz","password":"***"}})",
        R"({"command":"PKDAddResource","AData":"[16 bytes]","AType":1,"AutoRefresh":true,"AName":"csca.der"})",
        R"({"command":"GetRFIDDGRawData","type":701})",
    };
    for (const auto& line : readable) {
        EXPECT_NE(std::find(serviceRequests.begin(), serviceRequests.end(), line), serviceRequests.end())
            << line;
    }
    EXPECT_NE(std::find(serviceReplies.begin(), serviceReplies.end(), R"({"result":"***"})"),
              serviceReplies.end());

    // Every notification the client took has its line on both sides, XML results by length.
    Texts expectedNotifications;
    for (const auto& text : notifications) {
        const std::string xml = "OnResultReadyXML&";
        const std::size_t second = text.rfind(xml, 0) == 0 ? text.find('&', xml.size()) : std::string::npos;
        expectedNotifications.push_back(second == std::string::npos
                                            ? text
                                            : text.substr(0, second + 1) + "[" +
                                                  std::to_string(text.size() - second - 1) + " bytes]");
    }
    EXPECT_EQ(linesWith(addonLog, "<IpcPullSocket> notification <--- : "), expectedNotifications);
    EXPECT_EQ(linesWith(serviceLog, "<IpcPushSocket> notification ---> : "), expectedNotifications);
}

}  // namespace
