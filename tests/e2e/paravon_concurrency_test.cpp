// The real service program under events that meet: several clients at once send chip-reader commands
// and result queries while the RFID stand-in loses the reader again and again (after a delay, and in
// the middle of a certificate-store command) and sends notifications from a thread of its own, and
// the recognition stand-in starts processing on its own. Every request is answered and the service is
// still serving, and disconnects, when the clients are done.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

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

size_t count(const std::string& text, const std::string& part) {
    size_t found = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++found;
    }
    return found;
}

class ParavonConcurrencyTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0 || !paravon_test::runTool("unshare -m true >/dev/null 2>&1").ok) {
            GTEST_SKIP() << "private mount namespaces are not available here (needs root and unshare -m)";
        }
        for (const char* tool : {"nanocat", "/usr/bin/python3"}) {
            if (!paravon_test::haveTool(tool)) {
                GTEST_SKIP() << tool << " is not installed";
            }
        }
    }

    paravon_test::TempDir dir_;
};

TEST_F(ParavonConcurrencyTest, ClientsAtOnceWhileTheReaderIsLostAndTheLibraryProcessesOnItsOwn) {
    // The sample document, processed by the recognition stand-in on its own every 40 ms once connected.
    const std::string sample = dir_.file("sample");
    ASSERT_TRUE(paravon_test::runTool("cp -r '" + kSample + "' '" + sample + "'").ok);
    ASSERT_TRUE(paravon_test::runTool("/usr/bin/python3 -c 'import json,sys; p=sys.argv[1]; d=json.load(open(p)); "
                                      "d[\"selfProcessingEveryMs\"]=40; json.dump(d, open(p, \"w\"))' '" +
                                      sample + "/fixture.json'")
                    .ok);
    // A chip with data, a portrait and a session; the reader is lost 250 ms after each start and in
    // the middle of every certificate-store command 50, and the library's thread sends notifications.
    paravon_test::writeFile(dir_.file("dg1.bin"), std::string("P<UTOSAMPLE<<TEST<<<<<<<<<<<<<<<<<<<<<<<<<<<"));
    paravon_test::writeFile(dir_.file("session.bin"), std::string("session \x00\x01\xFE\xFF", 12));
    paravon_test::writeFile(dir_.file("portrait.jpg"), paravon_test::readFile(kSample + "/portrait.jpg"));
    paravon_test::writeFile(dir_.file("rfid.json"), std::string(R"({"devices": ["Quorvex RFID Reader"], "scenarioDelayMs": 20,
        "deviceLostAfterMs": 250, "deviceLostDuring": {"command": 50, "sleepMs": 30},
        "backgroundNotices": [[196609, 0], [589827, 1], [131074, 7], [65537, 1], [589829, 1]],
        "backgroundIntervalMs": 2,
        "session": "session.bin",
        "images": [{"fieldType": 201, "file": "portrait.jpg", "width": 12, "height": 15}],
        "dataFiles": [{"type": 1, "name": "DG1", "file": "dg1.bin"}],
        "results": {"104": {"xml": "<RFID_BINARY_DATA><RFID_Session_Data_Status><PA>1</PA></RFID_Session_Data_Status></RFID_BINARY_DATA>",
                            "json": "{\"PA\":1}"}}})"));
    const std::string serviceLog = dir_.file("service.log");
    const std::string orlithCalls = dir_.file("orlith-calls.log");
    const std::string exitStatus = dir_.file("exit-status");
    // Four clients of 550 requests each, after two set-up requests of the client program.
    const std::string prelude = "'" + std::string(PARAVON_CONCURRENT_CLIENTS) +
                                "' ipc:///run/quorvex_reqrep.ipc 4 550";
    const std::string command =
        "PARAVON_CONFIG_EXTRA='\"DoRFID\": true, \"LibRFID\": \"" + std::string(PARAVON_RFID_STANDIN) +
        "\"' RFID_STANDIN_FIXTURE='" + dir_.file("rfid.json") + "' ORLITH_STANDIN_LOG='" + orlithCalls +
        "' PARAVON_SERVICE_LOG='" + serviceLog + "' PARAVON_EXIT_STATUS='" + exitStatus + "' PARAVON_PRELUDE=\"" +
        prelude + "\" timeout 600 bash '" + PARAVON_SOURCE_DIR + "/scripts/run-in-namespace.sh' '" + PARAVON_APP +
        "' '" + PARAVON_ORLITH_STANDIN + "' '" + sample + "/fixture.json'" +
        " '{\"command\":\"Connect\",\"name\":\"\"}'" + " '{\"command\":\"Disconnect\"}'" + " '{\"command\":\"GetPropertyValue\",\"property\":\"Connected\"}'";
    const auto result = paravon_test::runTool(command);
    const std::string log = paravon_test::readFile(serviceLog);
    ASSERT_TRUE(result.ok) << result.output << log.substr(log.size() > 20000 ? log.size() - 20000 : 0);

    const Texts output = lines(result.output);
    ASSERT_EQ(output.size(), 4u) << result.output;
    // Every one of the 2,202 requests was answered with a JSON object, some of the chip commands by the
    // library and some, with the reader lost, as without one.
    const std::regex summary(
        "requests: 2202, answered: 2202, unanswered: 0, replies not JSON objects: 0, chip commands the "
        "library answered: ([0-9]+), chip commands that found it gone: ([0-9]+)");
    std::smatch counts;
    ASSERT_TRUE(std::regex_match(output[0], counts, summary)) << output[0];
    EXPECT_GT(std::stol(counts[1].str()), 0);
    EXPECT_GT(std::stol(counts[2].str()), 0);
    // Still serving afterwards: connecting again (the optical side is connected already) and
    // disconnecting both sides.
    EXPECT_EQ(output[1].rfind("{\"result\":1,\"result_rfid\":", 0), 0u) << output[1];
    EXPECT_EQ(output[2].rfind("{\"result\":0,\"result_rfid\":", 0), 0u) << output[2];
    EXPECT_EQ(output[3], "{\"result\":false}");

    // The reader was lost and the library went away and came back more than once, and the recognition
    // library processed on its own.
    EXPECT_GE(count(log, "RFID device lost: disconnected"), 2u);
    EXPECT_GE(count(paravon_test::readFile(orlithCalls), "processing started by the library"), 2u);
    EXPECT_EQ(log.find("Sanitizer"), std::string::npos) << "a sanitizer reported";
    // The service was still running when it was stopped, and the stop's signal ended it.
    EXPECT_EQ(paravon_test::readFile(exitStatus), "143\n");
}

}  // namespace
