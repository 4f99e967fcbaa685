// The Node.js clients the project ships, run as their users run them: the client reference's
// minimal client (docs/minimal_client.js) and the demo's client (scripts/demo_scan.js), through the
// addon against the real paravon_app with both stand-in libraries, on the service's fixed
// endpoints inside a private mount namespace.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "paravon_app_fixture.h"
#include "support/tools.h"

namespace {

const std::string kSource = PARAVON_SOURCE_DIR;

// The text as a regular expression that matches it alone.
std::string literal(const std::string& text) {
    return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

// The permission bits of a file; nothing for a file that is not there.
unsigned modeOf(const std::string& file) {
    struct stat info {};
    EXPECT_EQ(::stat(file.c_str(), &info), 0) << file;
    return info.st_mode & 0777;
}

class ClientProgram : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string missing = paravon_app_test::addonClientMissing(); !missing.empty()) {
            GTEST_SKIP() << missing;
        }
        if (!paravon_test::haveTool("nanocat") || !paravon_test::haveTool("node")) {
            GTEST_SKIP() << "a tool is missing (see the failure above)";
        }
    }

    // Runs the Node.js program with the addon and the output folder as its arguments, while the
    // service runs with the RFID side and the sample document.
    paravon_test::CommandResult run(const std::string& program) {
        const std::string command = "PARAVON_SERVICE_LOG='" + serviceLog_ +
                                    "' PARAVON_CONFIG_EXTRA='\"DoRFID\": true, \"LibRFID\": \"" +
                                    PARAVON_RFID_STANDIN + "\"' RFID_STANDIN_FIXTURE='" + kSource +
                                    "/standin/rfid/sample/fixture.json' PARAVON_CLIENT=\"node '" + kSource +
                                    "/" + program + "' '" + PARAVON_ADDON + "' '" + output_ +
                                    "'\" timeout 300 bash '" + kSource + "/scripts/run-in-namespace.sh' '" +
                                    PARAVON_APP + "' '" + PARAVON_ORLITH_STANDIN + "' '" + kSource +
                                    "/standin/orlith/sample/fixture.json'";
        return paravon_test::runTool(command);
    }

    paravon_test::TempDir dir_;
    std::string output_ = dir_.file("out");
    std::string serviceLog_ = dir_.file("service.log");
};

TEST_F(ClientProgram, MinimalClientOfTheReferenceRuns) {
    const std::string output = output_;
    const auto result = run("docs/minimal_client.js");
    ASSERT_TRUE(result.ok) << result.output << paravon_test::readFile(serviceLog_);

    const std::string sample = paravon_test::readFile(kSource + "/standin/orlith/sample/page_white.jpg");
    ASSERT_FALSE(sample.empty());
    // What it prints, line by line: the replies, every notification of the scan in order (XML
    // results by their length), the zone, the surname and the saved page image.
    const std::string zone = "P<UTOSAMPLE<<TEST<<<<<<<<<<<<<<<<<<<<<<<<<<<";
    const std::string zone2 = "PV00000178UTO9001011F3012316<<<<<<<<<<<<<<02";
    std::vector<std::string> expected = {
        R"(initialize: \{"result": true\})",
        R"(setNotificationCallback: \{"result": "Ok"\})",
        R"(Connect: \{"result":0,"result_rfid":1\})",
        R"(SetPropertyValue: \{"result":true\})",
        R"(GetImages: \{"result":0,"result_rfid":1\})",
        "notification: OnNotificationOptical&16&0",
        "notification: OnProcessingStarted&",
    };
    for (const int light : {6, 24, 128}) {
        expected.push_back("notification: OnResultReady&1");
        expected.push_back("notification: OnImageReady&" + std::to_string(light) + "&0");
    }
    for (const int type : {3, 17, 5, 6, 7, 9, 20, 15}) {
        expected.push_back("notification: OnResultReady&" + std::to_string(type));
        expected.push_back("notification: OnResultReadyXML&" + std::to_string(type) +
                           R"( \([0-9]+ characters of XML\))");
    }
    const std::vector<std::string> rest = {
        "notification: OnNotificationOptical&16&1",
        "notification: OnNotificationRFID&65547&100",
        "notification: OnProcessingFinished&",
        R"(MRZ lines: \[")" + zone + R"(",")" + zone2 + R"("\])",
        R"(MRZ field 51 \(MRZ Strings\): )" + zone + R"(\^)" + zone2,
        "surname: SAMPLE",
        literal("page image: " + std::to_string(sample.size()) + " bytes saved as " + output +
                "/page_white.jpg"),
        R"(Disconnect: \{"result":0,"result_rfid":1\})",
        R"(close: \{"result": true\})",
    };
    expected.insert(expected.end(), rest.begin(), rest.end());
    const auto lines = paravon_test::textLines(result.output);
    ASSERT_EQ(lines.size(), expected.size()) << result.output;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(std::regex_match(lines[i], std::regex(expected[i])))
            << lines[i] << "\n  !~ " << expected[i];
    }

    // The page image is the sample's file byte for byte; the zone's result is its JSON form.
    EXPECT_EQ(paravon_test::readFile(output + "/page_white.jpg"), sample);
    const auto json = paravon_test::runTool(
        "/usr/bin/python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); "
        "print(d[\"result_type\"], d[\"DocVisualExtendedInfo\"][\"pArrayFields\"][0][\"FieldType\"])' '" +
        output + "/mrz.json'");
    EXPECT_TRUE(json.ok);
    EXPECT_EQ(json.output, "3 51\n");
    // Files with personal data are readable by their owner and group only.
    for (const char* name : {"page_white.jpg", "mrz.json", "addon.log"}) {
        EXPECT_EQ(modeOf(output + "/" + name) & 0007, 0u) << name;
    }
}

// The demo saves what it reads as the service saves its result files, also over files a former
// run left readable by everyone, and prints each XML result by its type and length: the XML holds
// the document's data, the portrait among it.
TEST_F(ClientProgram, DemoSavesPrivatelyAndShortensResults) {
    ASSERT_TRUE(paravon_test::runTool("mkdir -p '" + output_ + "' && echo old > '" + output_ +
                                      "/result.json' && chmod 0644 '" + output_ + "/result.json'")
                    .ok);
    const auto result = run("scripts/demo_scan.js");
    ASSERT_TRUE(result.ok) << result.output << paravon_test::readFile(serviceLog_);

    for (const char* name : {"page0_white.jpg", "page0_infrared.jpg", "page0_ultraviolet.jpg", "result.json",
                             "addon-log.conf", "addon.log"}) {
        EXPECT_EQ(modeOf(output_ + "/" + name) & 0027, 0u) << name;
    }
    EXPECT_NE(paravon_test::readFile(output_ + "/result.json"), "old\n");

    const std::regex shortened(R"(notification: OnResultReadyXML&([0-9]+) \(([0-9]+) bytes of XML\))");
    std::vector<std::string> types;
    for (const auto& line : paravon_test::textLines(result.output)) {
        EXPECT_EQ(line.find("<?xml"), std::string::npos) << line;
        std::smatch match;
        if (std::regex_match(line, match, shortened)) {
            types.push_back(match[1]);
            // The graphic fields' XML carries the portrait: tens of kilobytes.
            if (match[1] == "6") {
                EXPECT_GT(std::stoul(match[2]), 10000u) << line;
            }
        }
    }
    EXPECT_EQ(types, (std::vector<std::string>{"3", "17", "5", "6", "7", "9", "20", "15"})) << result.output;
}

}  // namespace
