// Chip readings through the real service program on its fixed paths, in a private mount namespace,
// with both stand-in libraries and nanocat as the clients: readings of several seconds leave every
// other request answered at once, a second reading waits for its turn without holding up its client,
// a cancel reaches the reading under way, and a reading that cannot run says so while the document
// scanned afterwards still ends. Each reading taken has its own end, a cancelled reading of its own
// drops the results of the document scanned before it, and a scan whose chip reading finds no room
// ends with the reading under way.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/tools.h"

namespace {

using Texts = std::vector<std::string>;

// The index of the first line at or after `from` that begins with `prefix`; the size when none does.
std::size_t findLine(const Texts& all, const std::string& prefix, std::size_t from = 0) {
    for (std::size_t i = from; i < all.size(); ++i) {
        if (all[i].rfind(prefix, 0) == 0) {
            return i;
        }
    }
    return all.size();
}

// The same for a line that holds `text` anywhere (the service's log lines begin with a time stamp).
std::size_t findText(const Texts& all, const std::string& text, std::size_t from = 0) {
    for (std::size_t i = from; i < all.size(); ++i) {
        if (all[i].find(text) != std::string::npos) {
            return i;
        }
    }
    return all.size();
}

const std::string kScenario = "scenario ";
const std::string kReadingAnswer = "_RFID_ExecuteCommand 0x3000 ";
const std::string kCancel = "_RFID_ExecuteCommand 0x1a ";
const std::string kFinished = "OnProcessingFinished&";
// The last notice of each reading the stand-in runs, which the service forwards to the client.
const std::string kProgress = "OnNotificationRFID&65547&100";
// The bound on an answer while a reading runs.
constexpr long kAnswerMs = 1000;

class ChipReadingTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string missing = paravon_test::privateNamespaceMissing(); !missing.empty()) {
            GTEST_SKIP() << missing;
        }
        if (!paravon_test::haveTool("nanocat")) {
            GTEST_SKIP() << "nanocat (nanomsg-utils) is not installed";
        }
    }

    // Runs the program with "DoRFID" on, the RFID stand-in given `rfidFixture`, and sends the
    // requests (and steps) in order, each request from a client of its own.
    paravon_test::CommandResult run(const std::string& rfidFixture, const Texts& requests) {
        paravon_test::writeFile(dir_.file("rfid.json"), rfidFixture);
        paravon_test::writeFile(rfidCalls_, std::string());
        paravon_test::writeFile(times_, std::string());
        std::string command =
            "RFID_STANDIN_FIXTURE='" + dir_.file("rfid.json") + "' RFID_STANDIN_LOG='" + rfidCalls_ +
            "' PARAVON_SERVICE_LOG='" + serviceLog_ + "' PARAVON_NOTIFICATIONS='" + notifications_ +
            "' PARAVON_TIMES='" + times_ + "' PARAVON_CONFIG_EXTRA='\"DoRFID\": " + "true, \"LibRFID\": \"" +
            PARAVON_RFID_STANDIN + "\"' timeout 300 bash '" + PARAVON_SOURCE_DIR +
            "/scripts/run-in-namespace.sh' '" + PARAVON_APP + "' '" + PARAVON_ORLITH_STANDIN + "' '" +
            PARAVON_SOURCE_DIR + "/standin/orlith/sample/fixture.json'";
        for (const auto& request : requests) {
            command += " '" + request + "'";
        }
        return paravon_test::runTool(command);
    }

    Texts rfidCalls() const { return paravon_test::textLines(paravon_test::readFile(rfidCalls_)); }
    Texts serviceLog() const { return paravon_test::textLines(paravon_test::readFile(serviceLog_)); }
    std::vector<long> times() const {
        std::vector<long> all;
        for (const auto& line : paravon_test::textLines(paravon_test::readFile(times_))) {
            all.push_back(std::stol(line));
        }
        return all;
    }
    std::string failure(const paravon_test::CommandResult& result) const {
        return result.output + paravon_test::readFile(serviceLog_);
    }

    // Runs the requests as run() does and checks their replies; false when the run itself failed.
    bool replied(const std::string& rfidFixture, const Texts& requests, const Texts& replies) {
        const auto result = run(rfidFixture, requests);
        if (!result.ok) {
            ADD_FAILURE() << failure(result);
            return false;
        }
        EXPECT_EQ(paravon_test::textLines(result.output), replies);
        return true;
    }

    paravon_test::TempDir dir_;
    std::string serviceLog_ = dir_.file("service.log");
    std::string rfidCalls_ = dir_.file("rfid-calls.log");
    std::string notifications_ = dir_.file("notifications.txt");
    std::string times_ = dir_.file("times.txt");
};

// Readings of four seconds. While the first runs, a property read and a second reading are answered
// at once, each by a client of its own; the second reading starts once the first has ended, and a
// cancel sent while it runs reaches the library inside it and ends it.
TEST_F(ChipReadingTest, LongReadingsLeaveEveryRequestAnsweredAtOnce) {
    const auto result = run(R"({"devices": ["Quorvex RFID Reader"], "scenarioDelayMs": 4000})",
                            {
                                R"({"command":"Connect","name":""})",
                                R"({"command":"WaitAndReadRFID"})",
                                "@await 1 " + kProgress,
                                R"({"command":"GetPropertyValue","property":"DoRFID"})",
                                R"({"command":"WaitAndReadRFID"})",
                                "@await 1 " + kFinished,
                                "@await 2 " + kProgress,
                                R"({"command":"RFIDCancelReading"})",
                                "@await 2 " + kFinished,
                            });
    ASSERT_TRUE(result.ok) << failure(result);
    EXPECT_EQ(paravon_test::textLines(result.output),
              (Texts{R"({"result":0,"result_rfid":1})", R"({"result":1})", R"({"result":true})",
                     R"({"result":1})", R"({"result": "1"})"}));
    const std::vector<long> ms = times();
    ASSERT_EQ(ms.size(), 5u);
    EXPECT_LT(ms[2], kAnswerMs) << "the property read while the first reading ran";
    EXPECT_LT(ms[3], kAnswerMs) << "the second reading asked for while the first ran";
    EXPECT_LT(ms[4], kAnswerMs) << "the cancel while the second reading ran";

    // The property read and the second reading were answered before the first reading ended.
    const Texts log = serviceLog();
    const std::size_t firstEnd = findText(log, "Processing finished");
    const std::string request = "<IpcReplySocket> request <--- : ";
    const std::size_t read = findText(log, request + R"({"command":"GetPropertyValue")");
    const std::size_t second = findText(log, request + R"({"command":"WaitAndReadRFID"})", read);
    ASSERT_LT(second, log.size()) << paravon_test::readFile(serviceLog_);
    EXPECT_LT(read, firstEnd);
    EXPECT_LT(findText(log, "<IpcReplySocket> reply ---> : ", second), firstEnd);

    // In the library: the first reading ran to its end, then the second began, and the cancel came
    // inside it and ended it.
    const Texts calls = rfidCalls();
    const std::size_t firstStart = findLine(calls, kScenario);
    const std::size_t firstAnswer = findLine(calls, kReadingAnswer, firstStart);
    const std::size_t secondStart = findLine(calls, kScenario, firstStart + 1);
    const std::size_t cancel = findLine(calls, kCancel);
    const std::size_t secondAnswer = findLine(calls, kReadingAnswer, firstAnswer + 1);
    ASSERT_LT(secondAnswer, calls.size()) << paravon_test::readFile(rfidCalls_);
    EXPECT_EQ(calls[firstAnswer], kReadingAnswer + "* -> 0x1");
    EXPECT_LT(firstAnswer, secondStart);
    EXPECT_LT(secondStart, cancel);
    EXPECT_LT(cancel, secondAnswer);
    EXPECT_EQ(calls[secondAnswer], kReadingAnswer + "* -> 0x8300001a") << "ended by the cancel";
    EXPECT_EQ(findLine(calls, kScenario, secondStart + 1), calls.size()) << "two readings in all";
}

// No reading can run before "Connect", after a connection that found no reader, or after the reader
// was lost (here while it was being selected): "WaitAndReadRFID" and the chip part of "GetImages"
// answer 0x80010002, nothing reaches the library, and each document scanned afterwards still ends.
// The refusals start nothing: no notification comes after them (within a quiet spell of two
// seconds), the first one of the run is the next scan's start, and a document scanned before a
// refusal keeps its results.
TEST_F(ChipReadingTest, AReadingThatCannotRunSaysSoAndTheDocumentsStillEnd) {
    const std::string notAvailable = R"({"result":2147549186})";
    const std::string connect = R"({"command":"Connect","name":""})";
    const std::string read = R"({"command":"WaitAndReadRFID"})";
    const std::string scan = R"({"command":"GetImages"})";
    const std::string quiet = "@quiet 2";
    const std::string mrz = R"({"command":"GetMRZLines"})";
    const std::string mrzLines =
        R"({"result":"P<UTOSAMPLE<<TEST<<<<<<<<<<<<<<<<<<<<<<<<<<<^PV00000178UTO9001011F3012316<<<<<<<<<<<<<<02"})";
    struct Case {
        const char* name;
        std::string fixture;
        Texts requests;
        Texts replies;
        long readings;
        long documents;
    };
    const Case cases[] = {
        {"before Connect",
         R"({"devices": ["Quorvex RFID Reader"], "scenarioDelayMs": 0})",
         {read, scan, quiet, connect, scan, "@await 1 " + kFinished},
         {notAvailable, R"({"result":0,"result_rfid":2147549186})", R"({"result":0,"result_rfid":1})",
          R"({"result":0,"result_rfid":1})"},
         1,
         1},
        // A refusal after a document leaves that document's results in place.
        {"no reader",
         R"({"devices": []})",
         {connect, read, quiet, scan, "@await 1 " + kFinished, read, quiet, mrz, scan, "@await 2 " + kFinished},
         {R"({"result":0,"result_rfid":2147549185})", notAvailable, R"({"result":0,"result_rfid":2147549186})",
          notAvailable, mrzLines, R"({"result":0,"result_rfid":2147549186})"},
         0,
         2},
        {"reader lost",
         R"({"devices": ["Quorvex RFID Reader"], "deviceLostDuring": {"command": 3, "sleepMs": 100}})",
         {connect, read, quiet, scan, "@await 1 " + kFinished, scan, "@await 2 " + kFinished},
         {R"({"result":0,"result_rfid":1})", notAvailable, R"({"result":0,"result_rfid":2147549186})",
          R"({"result":0,"result_rfid":2147549186})"},
         0,
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(replied(c.fixture, c.requests, c.replies));
        const Texts calls = rfidCalls();
        EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                                [](const std::string& line) { return line.rfind(kScenario, 0) == 0; }),
                  c.readings)
            << "only a reading that was answered 1 reaches the library";
        const Texts notifications = paravon_test::textLines(paravon_test::readFile(notifications_));
        ASSERT_FALSE(notifications.empty());
        EXPECT_EQ(notifications.front(), "OnNotificationOptical&16&0") << "the first scan's start comes first";
        EXPECT_EQ(std::count(notifications.begin(), notifications.end(), kFinished), c.documents);
    }
}

// Readings in a queue: each one taken gives its own "OnProcessingFinished&". A second
// "WaitAndReadRFID" while the first reading runs ends after it. A scan asked for while a reading runs
// answers that its own chip reading was taken, and two ends follow the end of its optical part: the
// first before its own chip reading has ended, the second after it. The reading under way ends with
// the first of them, or, when it ends just as the scan begins, with an end of its own before the
// scan's start. (The readings take two seconds, the scan a fraction of one.)
TEST_F(ChipReadingTest, EachReadingInTheQueueGivesItsOwnEnd) {
    const std::string connect = R"({"command":"Connect","name":""})";
    const std::string read = R"({"command":"WaitAndReadRFID"})";
    const std::string fixture = R"({"devices": ["Quorvex RFID Reader"], "scenarioDelayMs": 2000})";
    const auto notifications = [this] { return paravon_test::textLines(paravon_test::readFile(notifications_)); };
    {
        SCOPED_TRACE("a second reading");
        ASSERT_TRUE(replied(fixture, {connect, read, "@await 1 " + kProgress, read, "@await 2 " + kFinished, "@quiet 1"},
                            {R"({"result":0,"result_rfid":1})", R"({"result":1})", R"({"result":1})"}));
        EXPECT_EQ(notifications(), (Texts{kProgress, kFinished, kProgress, kFinished}));
    }
    SCOPED_TRACE("a scan");
    ASSERT_TRUE(replied(fixture,
                        {connect, read, "@await 1 " + kProgress, R"({"command":"GetImages"})",
                         "@await 2 " + kProgress, "@settle 4"},
                        {R"({"result":0,"result_rfid":1})", R"({"result":1})", R"({"result":0,"result_rfid":1})"}));
    const Texts all = notifications();
    const auto scanStart = std::find(all.begin(), all.end(), "OnNotificationOptical&16&0");
    const auto scanEnd = std::find(all.begin(), all.end(), "OnNotificationOptical&16&1");
    const auto scanReading = std::find(all.rbegin(), all.rend(), kProgress).base() - 1;
    ASSERT_LT(scanEnd, all.end()) << paravon_test::readFile(notifications_);
    ASSERT_LT(scanEnd, scanReading) << paravon_test::readFile(notifications_);
    EXPECT_LE(std::count(all.begin(), scanStart, kFinished), 1);
    // Two ends after the optical part: one before the scan's own reading ended, one after it, last.
    EXPECT_EQ(std::count(scanEnd, all.end(), kFinished), 2) << paravon_test::readFile(notifications_);
    EXPECT_EQ(all.back(), kFinished);
    const Texts calls = rfidCalls();
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& line) { return line.rfind(kScenario, 0) == 0; }),
              2);
}

// A chip reading of its own, cancelled while it runs, ends as a failed reading; with the optical side
// idle that drops the results of the document scanned before it, the optical ones too, whether the
// library answered the reading with its cancel code or (the cancel coming too late for it) with
// success. A cancel during a scan's own reading keeps the scan's optical results.
TEST_F(ChipReadingTest, ACancelledReadingOfItsOwnDropsThePreviousScansResults) {
    const std::string connect = R"({"command":"Connect","name":""})";
    const std::string cancel = R"({"command":"RFIDCancelReading"})";
    const std::string mrz = R"({"command":"GetMRZLines"})";
    const std::string pages = R"({"command":"IsReaderResultTypeAvailable","type":1})";
    const std::string noRfid = R"({"command":"SetPropertyValue","property":"DoRFID","value":false})";
    const std::string withRfid = R"({"command":"SetPropertyValue","property":"DoRFID","value":true})";
    const std::string set = R"({"result": true})";
    const std::string zone =
        R"({"result":"P<UTOSAMPLE<<TEST<<<<<<<<<<<<<<<<<<<<<<<<<<<^PV00000178UTO9001011F3012316<<<<<<<<<<<<<<02"})";
    // The scan without a chip reading, then a reading of its own, cancelled while it runs.
    const Texts readingOfItsOwn = {connect, noRfid, R"({"command":"GetImages"})", "@await 1 " + kFinished,
                                   withRfid, R"({"command":"WaitAndReadRFID"})", "@await 1 " + kProgress,
                                   cancel, "@await 2 " + kFinished, mrz, pages};
    const Texts droppedReplies = {R"({"result":0,"result_rfid":1})", set, R"({"result":0})", set,
                                  R"({"result":1})", R"({"result": "1"})", R"({"result": false})",
                                  R"({"result":0})"};
    struct Case {
        const char* name;
        std::string fixture;
        Texts requests;
        Texts replies;
        // How the library answered the cancelled reading.
        std::string answer;
    };
    const Case cases[] = {
        {"a reading of its own, answered with the cancel's code",
         R"({"devices": ["Quorvex RFID Reader"], "scenarioDelayMs": 20000})", readingOfItsOwn, droppedReplies,
         "0x8300001a"},
        {"a reading of its own, answered with success",
         R"({"devices": ["Quorvex RFID Reader"], "scenarioDelayMs": 20000, "cancelResult": 1})", readingOfItsOwn,
         droppedReplies, "0x1"},
        {"the scan's own reading",
         R"({"devices": ["Quorvex RFID Reader"], "scenarioDelayMs": 20000})",
         {connect, R"({"command":"GetImages"})", "@await 1 " + kProgress, "@await 1 OnNotificationOptical&16&1",
          cancel, "@await 1 " + kFinished, mrz, pages},
         {R"({"result":0,"result_rfid":1})", R"({"result":0,"result_rfid":1})", R"({"result": "1"})", zone,
          R"({"result":3})"},
         "0x8300001a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(replied(c.fixture, c.requests, c.replies));
        // The cancel reached the reading under way, which answered as the case says.
        const Texts calls = rfidCalls();
        const std::size_t cancelled = findLine(calls, kCancel);
        ASSERT_LT(cancelled, calls.size()) << paravon_test::readFile(rfidCalls_);
        EXPECT_EQ(findLine(calls, kReadingAnswer, cancelled), findLine(calls, kReadingAnswer + "* -> " + c.answer));
    }
}

// A scan whose chip reading finds no room (16 readings wait behind the one under way, and none is
// taken within 10 s) is scanned at once, and its reply says the chip reading was refused once the
// 10 s have passed. It has no end of its own: its document stays open with the reading under way and
// ends with that reading's end, here made by a cancel, which also drops the 16 waiting readings: one
// end in all, the queued readings never reach the library, and nothing comes afterwards.
TEST_F(ChipReadingTest, AScanWhoseChipReadingFindsNoRoomEndsWithTheReadingUnderWay) {
    const std::string read = R"({"command":"WaitAndReadRFID"})";
    Texts requests = {R"({"command":"Connect","name":""})", read, "@await 1 " + kProgress};
    Texts replies = {R"({"result":0,"result_rfid":1})", R"({"result":1})"};
    for (int i = 0; i < 16; ++i) {
        requests.push_back(read);
        replies.push_back(R"({"result":1})");
    }
    requests.insert(requests.end(),
                    {R"({"command":"GetImages"})", "@quiet 1", R"({"command":"RFIDCancelReading"})",
                     "@await 1 " + kFinished, "@quiet 2"});
    replies.insert(replies.end(), {R"({"result":0,"result_rfid":2147549186})", R"({"result": "1"})"});
    ASSERT_TRUE(
        replied(R"({"devices": ["Quorvex RFID Reader"], "scenarioDelayMs": 600000})", requests, replies));
    const std::vector<long> ms = times();
    ASSERT_EQ(ms.size(), 20u);
    EXPECT_GE(ms[18], 10000) << "the scan's reply waited for room for its chip reading";
    const Texts all = paravon_test::textLines(paravon_test::readFile(notifications_));
    const auto scanEnd = std::find(all.begin(), all.end(), "OnNotificationOptical&16&1");
    ASSERT_NE(scanEnd, all.end()) << paravon_test::readFile(notifications_);
    EXPECT_EQ(std::count(all.begin(), all.end(), kFinished), 1) << paravon_test::readFile(notifications_);
    EXPECT_EQ(std::find(all.begin(), all.end(), kFinished), all.end() - 1)
        << "the end came last, after the scan";
    const Texts calls = rfidCalls();
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& line) { return line.rfind(kScenario, 0) == 0; }),
              1)
        << "only the reading under way reached the library";
}

}  // namespace
