// Several clients at once over the real service program while the stand-ins lose the reader, process
// on their own, lock around their callbacks and run long chip readings: every request is answered,
// and every file an end of processing wrote is there when its end is announced.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "paravon_app_fixture.h"
#include "support/tools.h"

namespace {

// The number of times `part` occurs in `text`.
size_t occurrences(const std::string& text, const std::string& part) {
    size_t found = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++found;
    }
    return found;
}

}  // namespace

namespace paravon_app_test {

void ParavonAppTest::writeChip() {
    paravon_test::writeFile(dir_.file("dg1.bin"),
                            std::string("P<UTOSAMPLE<<TEST<<<<<<<<<<<<<<<<<<<<<<<<<<<"));
    paravon_test::writeFile(dir_.file("session.bin"), std::string("session \x00\x01\xFE\xFF", 12));
    paravon_test::writeFile(
        dir_.file("portrait.jpg"),
        paravon_test::readFile(std::string(PARAVON_SOURCE_DIR) + "/standin/orlith/sample/portrait.jpg"));
}

std::string ParavonAppTest::sampleWith(const Texts& members) {
    const std::string sample = dir_.file("sample");
    std::string command = "cp -r '" + std::string(PARAVON_SOURCE_DIR) + "/standin/orlith/sample' '" + sample +
                          "' && /usr/bin/python3 -c 'import json,sys; p=sys.argv[1]; d=json.load(open(p)); "
                          "[d.update(json.loads(m)) for m in sys.argv[2:]]; json.dump(d, open(p, \"w\"))' '" +
                          sample + "/fixture.json'";
    for (const auto& member : members) {
        command += " '" + member + "'";
    }
    return paravon_test::runTool(command).ok ? sample + "/fixture.json" : std::string();
}

void ParavonAppTest::runClients(const std::string& clientArguments, const std::string& fixture, int requests,
                                std::string& log, long& answered, long& gone) {
    const paravon_test::ScopedEnv clients(
        "PARAVON_PRELUDE",
        ("'" + std::string(PARAVON_CONCURRENT_CLIENTS) + "' ipc:///run/quorvex_reqrep.ipc " + clientArguments)
            .c_str());
    // A generous bound: a ThreadSanitizer build runs this too.
    timeoutSeconds_ = 1200;
    const auto result =
        run({"{\"command\":\"Connect\",\"name\":\"\"}", "{\"command\":\"Disconnect\"}",
             "{\"command\":\"GetPropertyValue\",\"property\":\"Connected\"}"},
            "\"DoRFID\": true, \"LibRFID\": \"" + std::string(PARAVON_RFID_STANDIN) + "\"", fixture);
    log = paravon_test::readFile(serviceLog_);
    ASSERT_TRUE(result.ok) << result.output << log.substr(log.size() > 20000 ? log.size() - 20000 : 0);
    EXPECT_EQ(log.find("Sanitizer"), std::string::npos) << "a sanitizer reported";

    const Texts output = lines(result.output);
    ASSERT_EQ(output.size(), 4u) << result.output;
    const std::string total = std::to_string(requests);
    const std::regex summary("requests: " + total + ", answered: " + total +
                             ", unanswered: 0, replies not JSON objects: 0, chip commands the library "
                             "answered: ([0-9]+), chip commands that found it gone: ([0-9]+)");
    std::smatch counts;
    ASSERT_TRUE(std::regex_match(output[0], counts, summary)) << output[0];
    answered = std::stol(counts[1].str());
    gone = std::stol(counts[2].str());
    // Still serving afterwards: connecting again (the optical side is connected already) and
    // disconnecting both sides.
    EXPECT_EQ(output[1].rfind("{\"result\":1,\"result_rfid\":", 0), 0u) << output[1];
    EXPECT_EQ(output[2].rfind("{\"result\":0,\"result_rfid\":", 0), 0u) << output[2];
    EXPECT_EQ(output[3], "{\"result\":false}");
}

// Events that meet: four clients at once send chip-reader commands and result queries while the RFID
// stand-in loses the reader again and again (250 ms after each start of its library, and in the middle
// of every certificate-store command 50) and sends notifications from a thread of its own, and the
// recognition stand-in processes on its own every 40 ms. Every request is answered, and the service
// still serves, and disconnects, when the clients are done.
void ParavonAppTest::clientsAtOnce(const std::string& recognitionMembers) {
    if (!paravon_test::haveTool("/usr/bin/python3")) {
        GTEST_SKIP() << "/usr/bin/python3 is not installed";
    }
    const std::string fixture = sampleWith({R"({"selfProcessingEveryMs": 40})", recognitionMembers});
    ASSERT_FALSE(fixture.empty());
    writeChip();
    paravon_test::writeFile(dir_.file("rfid.json"), std::string(R"({"devices": ["Quorvex RFID Reader"],
        "scenarioDelayMs": 20, "deviceLostAfterMs": 250, "deviceLostDuring": {"command": 50, "sleepMs": 30},
        "backgroundNotices": [[196609, 0], [589827, 1], [131074, 7], [65537, 1], [589829, 1]],
        "backgroundIntervalMs": 2, "session": "session.bin",
        "images": [{"fieldType": 201, "file": "portrait.jpg", "width": 12, "height": 15}],
        "dataFiles": [{"type": 1, "name": "DG1", "file": "dg1.bin"}],
        "results": {"104": {"xml": "<RFID_BINARY_DATA><RFID_Session_Data_Status><PA>1</PA></RFID_Session_Data_Status></RFID_BINARY_DATA>",
                            "json": "{\"PA\":1}"}}})"));
    const std::string exitStatus = dir_.file("exit-status");
    const paravon_test::ScopedEnv rfidFixture("RFID_STANDIN_FIXTURE", dir_.file("rfid.json").c_str());
    const paravon_test::ScopedEnv status("PARAVON_EXIT_STATUS", exitStatus.c_str());
    // Four clients of 550 requests each, after the clients program's two set-up requests: 2,202 in
    // all, some of the chip commands answered by the library and some, with the reader lost, as
    // without one.
    std::string log;
    long answered = 0;
    long gone = 0;
    runClients("4 550", fixture, 2202, log, answered, gone);
    if (HasFatalFailure()) {
        return;
    }
    EXPECT_GT(answered, 0);
    EXPECT_GT(gone, 0);

    // The reader was lost, and its library closed and loaded again, more than once, and the
    // recognition library processed on its own.
    EXPECT_GE(occurrences(log, "RFID device lost: disconnected"), 2u);
    EXPECT_GE(occurrences(paravon_test::readFile(callLog_), "processing started by the library"), 2u);
    // The service was still running when it was stopped, and the stop's signal ended it.
    EXPECT_EQ(paravon_test::readFile(exitStatus), "143\n");
}

}  // namespace paravon_app_test

namespace {

using namespace paravon_app_test;

TEST_F(ParavonAppTest, ClientsAtOnceWhileTheReaderIsLostAndTheLibraryProcessesOnItsOwn) {
    clientsAtOnce("{}");
}

// The same with a recognition library that holds a lock of its own while it calls back and while it
// answers, as closed libraries may: the service's callbacks and its end-of-processing work on the
// library's thread must never wait for a request thread that waits for the library.
TEST_F(ParavonAppTest, ClientsAtOnceWhileTheRecognitionLibraryLocksAroundItsCallbacks) {
    clientsAtOnce(R"({"lockAroundCallbacks": true})");
}

// Long readings (a second and a half each) asked for by one client and cancelled by another now and
// then, while four clients send the mixed requests (text and graphic fields read among them), the
// images of every finished document are saved into a results folder as image files and as XML, and
// both stand-ins behave as closed libraries may: the recognition library holds a lock of its own
// while it calls back and answers, and processes on its own now and then; the RFID library's notices
// of a reading come from a thread of its own, every callback runs under a lock of its own, notices
// come in between, and the reader is lost three seconds after each start. Every request is answered,
// the service still serves when the clients are done, and every file an end of processing wrote is in
// the results folder when its "OnProcessingFinished&" arrives.
TEST_F(ParavonAppTest, ClientsAtOnceWithLongReadingsCancelledAndImagesSaved) {
    if (!paravon_test::haveTool("/usr/bin/python3")) {
        GTEST_SKIP() << "/usr/bin/python3 is not installed";
    }
    const std::string fixture =
        sampleWith({R"({"lockAroundCallbacks": true, "selfProcessingEveryMs": 250})"});
    ASSERT_FALSE(fixture.empty());
    writeChip();
    paravon_test::writeFile(dir_.file("rfid.json"), std::string(R"({"devices": ["Quorvex RFID Reader"],
        "scenarioDelayMs": 1500, "scenarioNoticesFromOwnThread": true, "callbacksUnderLock": true,
        "deviceLostAfterMs": 3000, "backgroundNotices": [[196609, 0], [589827, 1], [65547, 50]],
        "backgroundIntervalMs": 20, "session": "session.bin",
        "images": [{"fieldType": 201, "file": "portrait.jpg", "width": 12, "height": 15}],
        "dataFiles": [{"type": 1, "name": "DG1", "file": "dg1.bin"}],
        "results": {"104": {"xml": "<RFID_BINARY_DATA><RFID_Session_Data_Status><PA>1</PA></RFID_Session_Data_Status></RFID_BINARY_DATA>",
                            "json": "{\"PA\":1}"}}})"));
    const std::string results = dir_.file("results");
    const paravon_test::ScopedEnv rfidFixture("RFID_STANDIN_FIXTURE", dir_.file("rfid.json").c_str());
    const paravon_test::ScopedEnv notifier("PARAVON_NOTIFIER",
                                           ("'" + std::string(PARAVON_FINISH_LISTENER) +
                                            "' ipc:///run/quorvex_notification.ipc '" + results + "'")
                                               .c_str());
    // Four clients of 300 requests each, beside the reader and the canceller: the set-up's five
    // requests, the clients' 1,200 and the reader's and canceller's 60.
    std::string log;
    long answered = 0;
    long gone = 0;
    runClients("4 300 11 --long-readings '" + results + "'", fixture, 1265, log, answered, gone);
    if (HasFatalFailure()) {
        return;
    }

    // Readings were queued and cancelled, documents finished, and the results folder was the service's.
    EXPECT_GE(occurrences(log, "[RFID_Command_Scenario_Process] failed with 0x8300001a"), 1u);
    EXPECT_GE(occurrences(log, "Processing finished"), 1u);
    EXPECT_TRUE(std::filesystem::exists(results + "/.paravon-results"));

    // Each end's files, as the service logged them, and the folder at each end's notification, in
    // their order. The service may have been stopped between an end's log line and its notification.
    const std::string written = "Result files written: ";
    std::vector<Texts> saved;
    for (const auto& line : lines(log)) {
        const auto at = line.find(written);
        if (at == std::string::npos) {
            continue;
        }
        Texts names;
        std::istringstream list(line.substr(at + written.size()));
        for (std::string name; std::getline(list >> std::ws, name, ',');) {
            if (name != "none") {
                names.push_back(name);
            }
        }
        saved.push_back(names);
    }
    std::vector<Texts> atEnds;
    const Texts notified = lines(paravon_test::readFile(notifications_));
    for (size_t i = 0; i + 1 < notified.size(); ++i) {
        if (notified[i] == "OnProcessingFinished&" && notified[i + 1].rfind("files:", 0) == 0) {
            std::istringstream list(notified[i + 1].substr(6));
            Texts names;
            for (std::string name; list >> name;) {
                names.push_back(name);
            }
            atEnds.push_back(names);
        }
    }
    ASSERT_GE(atEnds.size(), 1u);
    ASSERT_TRUE(saved.size() == atEnds.size() || saved.size() == atEnds.size() + 1)
        << saved.size() << " ends logged, " << atEnds.size() << " announced";
    size_t withFiles = 0;
    for (size_t end = 0; end < atEnds.size(); ++end) {
        withFiles += saved[end].empty() ? 0 : 1;
        for (const auto& name : saved[end]) {
            EXPECT_NE(std::find(atEnds[end].begin(), atEnds[end].end(), name), atEnds[end].end())
                << name << " missing at end " << end;
        }
    }
    EXPECT_GE(withFiles, 1u);
}

}  // namespace
