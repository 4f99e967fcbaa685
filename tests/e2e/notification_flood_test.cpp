// A library that floods the service with notifications while a slow client holds each end of
// processing for a second, over the real service program: the backlog of notifications waiting behind
// an end stays within its bound, "Disconnect" answers within seconds, and every notice the library
// handed over reaches the client, in order. The same with both libraries calling back under locks of
// their own ends too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "paravon_app_fixture.h"
#include "support/tools.h"

namespace paravon_app_test {
namespace {

constexpr char kFinished[] = "OnProcessingFinished&";
// The notice the RFID stand-in floods with, numbered by the stand-in.
constexpr char kNotice[] = "OnNotificationRFID&65547&";

// The numbers `pattern`'s first group reads in `text`, in order (in base `base`).
std::vector<uint64_t> numbersOf(const std::string& text, const std::regex& pattern, int base) {
    std::vector<uint64_t> numbers;
    for (auto match = std::sregex_iterator(text.begin(), text.end(), pattern);
         match != std::sregex_iterator(); ++match) {
        numbers.push_back(std::stoull((*match)[1].str(), nullptr, base));
    }
    return numbers;
}

class NotificationFloodTest : public ParavonAppTest {
protected:
    // The RFID stand-in sends a numbered notice every millisecond from a thread of its own and the
    // recognition stand-in processes on its own every 100 ms, each with its members given besides
    // (JSON members, or empty), the service with the configuration members `settings` besides; the
    // client acknowledges each notification after 1 ms and each
    // "OnProcessingFinished&" after a second. Once ten ends were announced (ten seconds of flooding),
    // the client disconnects, and disconnects again, which answers once everything queued before it
    // has reached the client. Checks that every notice reached the client in order, and gives the
    // milliseconds the first "Disconnect" took and the service's log.
    void flood(const std::string& recognitionMembers, const std::string& rfidMembers,
               const std::string& settings, long& disconnectMs, std::string& log) {
        if (!paravon_test::haveTool("/usr/bin/python3")) {
            GTEST_SKIP() << "/usr/bin/python3 is not installed";
        }
        const std::string fixture = sampleWith(
            {R"({"selfProcessingEveryMs": 100})", recognitionMembers.empty() ? "{}" : recognitionMembers});
        ASSERT_FALSE(fixture.empty());
        paravon_test::writeFile(
            dir_.file("rfid.json"),
            R"({"devices": ["Quorvex RFID Reader"], "backgroundNotices": [[65547, 1], [65547, 2]],
                                    "backgroundIntervalMs": 1, "backgroundNumbered": true)" +
                (rfidMembers.empty() ? std::string() : ", " + rfidMembers) + "}");
        const std::string results = dir_.file("results");
        const std::string times = dir_.file("times");
        const paravon_test::ScopedEnv rfidFixture("RFID_STANDIN_FIXTURE", dir_.file("rfid.json").c_str());
        const paravon_test::ScopedEnv timesFile("PARAVON_TIMES", times.c_str());
        const paravon_test::ScopedEnv notifier(
            "PARAVON_NOTIFIER", ("'" + std::string(PARAVON_FINISH_LISTENER) +
                                 "' ipc:///run/quorvex_notification.ipc '" + results + "' 1 1000")
                                    .c_str());
        const auto result = run({R"({"command":"Connect","name":""})", std::string("@await 10 ") + kFinished,
                                 R"({"command":"Disconnect"})", R"({"command":"Disconnect"})"},
                                "\"DoRFID\": true, \"LibRFID\": \"" + std::string(PARAVON_RFID_STANDIN) +
                                    "\"" + (settings.empty() ? std::string() : ", " + settings),
                                fixture);
        log = paravon_test::readFile(serviceLog_);
        ASSERT_TRUE(result.ok) << result.output << log.substr(log.size() > 20000 ? log.size() - 20000 : 0);
        EXPECT_EQ(log.find("Sanitizer"), std::string::npos) << "a sanitizer reported";
        const Texts replies = lines(result.output);
        ASSERT_EQ(replies.size(), 3u) << result.output;
        EXPECT_EQ(replies[0].rfind("{\"result\":0,\"result_rfid\":1", 0), 0u) << replies[0];
        EXPECT_EQ(replies[1].rfind("{\"result\":0,\"result_rfid\":", 0), 0u) << replies[1];
        const Texts took = lines(paravon_test::readFile(times));
        ASSERT_EQ(took.size(), 3u);
        disconnectMs = std::stol(took[1]);

        // Every notice the library handed over reached the client, each once and in order: the
        // numbers the client heard are 1, 2, 3, ... up to the last one the service was called with.
        const std::string heard = paravon_test::readFile(notifications_);
        const std::vector<uint64_t> delivered =
            numbersOf(heard, std::regex(std::string(kNotice) + "([0-9]+)"), 10);
        const std::vector<uint64_t> handed =
            numbersOf(log, std::regex("<RFID> NotifyCb: code = 0x1000b value = 0x([0-9a-f]+)"), 16);
        ASSERT_FALSE(handed.empty());
        EXPECT_EQ(delivered.size(), handed.back());
        for (std::size_t i = 0; i < delivered.size(); ++i) {
            ASSERT_EQ(delivered[i], i + 1) << "notice " << i + 1 << " of " << delivered.size();
        }
        const Texts all = lines(heard);
        EXPECT_GE(std::count(all.begin(), all.end(), std::string(kFinished)), 10);
    }
};

// The flood the slow client meets: the backlog reaches its bound of 128 steps and stays within it, at
// most two ends of processing are queued or under way, and "Disconnect" answers within seconds.
TEST_F(NotificationFloodTest, AFloodBehindSlowEndsStaysWithinTheBacklogsBound) {
    long disconnectMs = 0;
    std::string log;
    flood("", "", "", disconnectMs, log);
    if (HasFatalFailure() || IsSkipped()) {
        return;
    }
    EXPECT_LE(disconnectMs, 15000);
    const std::vector<uint64_t> steps =
        numbersOf(log, std::regex("The notifications' backlog reached ([0-9]+) steps waiting"), 10);
    const std::vector<uint64_t> ends =
        numbersOf(log, std::regex("The notifications' backlog reached ([0-9]+) ends of processing"), 10);
    ASSERT_FALSE(steps.empty()) << "the backlog never filled";
    EXPECT_EQ(*std::max_element(steps.begin(), steps.end()), 128u);
    // The ends' bound is logged only once reached (the notifications' bound may slow the recognition
    // library before two of its ends ever wait).
    for (const uint64_t most : ends) {
        EXPECT_LE(most, 2u);
    }
    EXPECT_EQ(log.find("queued past the bound"), std::string::npos);
}

// The same flood while the recognition library holds a lock of its own around its callbacks and its
// answers, and the RFID library runs every callback and entry point under one, and each end calls into
// both libraries (the images saved, the texts compared): a library's thread waiting for room never
// keeps an end that calls into that library from ending, so the run ends and "Disconnect" still
// answers within seconds.
TEST_F(NotificationFloodTest, AFloodFromLibrariesLockingAroundTheirCallbacksEnds) {
    long disconnectMs = 0;
    std::string log;
    flood(R"({"lockAroundCallbacks": true})", R"("callbacksUnderLock": true)",
          R"("SaveImages": true, "DoOCRAnalize": true, "saveResultsPath": ")" + dir_.file("results") + "\"",
          disconnectMs, log);
    if (HasFatalFailure() || IsSkipped()) {
        return;
    }
    EXPECT_LE(disconnectMs, 15000);
}

}  // namespace
}  // namespace paravon_app_test
