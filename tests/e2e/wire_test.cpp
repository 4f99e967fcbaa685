// The real service program as a client in another language meets it, with no addon: nanomsg's and
// nng's own tools and a client over nanomsg's C interface on the fixed endpoints, in a private mount
// namespace over both stand-in libraries. The bytes of an exchange, the byte forms of text and image
// replies, the acknowledgement of notifications, the socket files' modes, requests that the client's
// socket sends again (after its resend interval, and to a restarted service, which is not connected),
// replies over nanomsg's default size limit, a client that may not open the request socket, and a second
// process that tries to bind the notification endpoint.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/tools.h"

namespace {

using Texts = std::vector<std::string>;

const std::string kSource = PARAVON_SOURCE_DIR;
const std::string kRequestEndpoint = "ipc:///run/quorvex_reqrep.ipc";
const std::string kNotificationEndpoint = "ipc:///run/quorvex_notification.ipc";
const std::string kSample = kSource + "/standin/orlith/sample";
const std::string kRequestLogged = "<IpcReplySocket> request <--- : ";

// The bytes a line of hexadecimal digits stands for.
std::string fromHexLine(const std::string& hex) {
    const std::vector<unsigned char> bytes = paravon_test::fromHex(hex);
    return std::string(bytes.begin(), bytes.end());
}

// The permission bits that a socket file gets from its binder when the binder leaves it to the
// process's file-creation mask (which the service's neighbours inherit from this process), in octal.
std::string modeUnderUmask() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Umask:", 0) == 0) {
            const unsigned umask = std::stoul(line.substr(6), nullptr, 8);
            char mode[8];
            std::snprintf(mode, sizeof mode, "%o", 0777 & ~umask);
            return mode;
        }
    }
    return "no umask";
}

// The number of times `part` occurs in `text`.
std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t found = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++found;
    }
    return found;
}

class WireTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string missing = paravon_test::privateNamespaceMissing(); !missing.empty()) {
            GTEST_SKIP() << missing;
        }
        if (!paravon_test::haveTool("nanocat") || !paravon_test::haveTool("nngcat")) {
            GTEST_SKIP() << "a tool is missing (see the failure above)";
        }
    }

    // Runs the program with the RFID side and the sample document (or the document `fixture`
    // describes); `prelude` runs first, inside the namespace, then the requests and steps are sent
    // with nanocat.
    paravon_test::CommandResult run(const std::string& prelude, const Texts& requests,
                                    const std::string& fixture = kSample + "/fixture.json") {
        const paravon_test::ScopedEnv preludeCommand("PARAVON_PRELUDE", prelude.c_str());
        // The recognition stand-in adds to its call log: each run starts it anew.
        paravon_test::writeFile(callLog_, std::string());
        std::string command = "PARAVON_SERVICE_LOG='" + serviceLog_ + "' ORLITH_STANDIN_LOG='" + callLog_ +
                              "' PARAVON_NOTIFICATIONS='" + notifications_ +
                              "' PARAVON_CONFIG_EXTRA='\"DoRFID\": true, \"LibRFID\": \"" + PARAVON_RFID_STANDIN +
                              "\"' timeout 300 bash '" + kSource + "/scripts/run-in-namespace.sh' '" + PARAVON_APP +
                              "' '" + PARAVON_ORLITH_STANDIN + "' '" + fixture + "'";
        for (const auto& request : requests) {
            command += " '" + request + "'";
        }
        return paravon_test::runTool(command);
    }

    std::string failure(const paravon_test::CommandResult& result) const {
        return result.output + paravon_test::readFile(serviceLog_);
    }

    // Writes a Node.js client over the addon, run as `node FILE ADDON ARGUMENT...`: it connects on the
    // service's endpoints (its log on standard output) and then runs `body`, which finds the
    // arguments after the addon in `args`. Returns the file.
    std::string addonClient(const std::string& body) {
        const std::string file = dir_.file("client.js");
        paravon_test::writeFile(file, "const [addon, ...args] = process.argv.slice(2);\n"
                                      "const paravon = require(addon);\n"
                                      "paravon.initialize('" + kRequestEndpoint + "', '" + kNotificationEndpoint +
                                      "', '');\n" + body);
        return file;
    }

    // How many of the service's log lines hold `text`.
    long loggedLines(const std::string& text) const {
        const Texts log = paravon_test::textLines(paravon_test::readFile(serviceLog_));
        return std::count_if(log.begin(), log.end(),
                             [&text](const std::string& line) { return line.find(text) != std::string::npos; });
    }

    paravon_test::TempDir dir_;
    std::string serviceLog_ = dir_.file("service.log");
    std::string callLog_ = dir_.file("calls.log");
    std::string notifications_ = dir_.file("notifications.txt");
};

// A whole scan whose notifications a client of its own acknowledges with a reply that is not "ACK",
// an empty one included, from nanomsg's nanocat and from nng's nngcat: every one counts, none waits
// out the service's ten seconds. Before the scan, the socket files' modes, one exchange byte for byte
// over nanomsg's C interface and one over nng; after it, a text with characters beyond ASCII comes
// back as its UTF-8 bytes, and an image reply carries its bytes above 0x7F as they are.
TEST_F(WireTest, ClientsOfTheirOwnMeetTheWireAsTheReferenceSays) {
    struct Case {
        const char* name;
        std::string notifier;
        std::string answerLogged;  // the service's log line for one acknowledgement
        std::string started;       // "OnProcessingStarted&" as the notifier writes it down
        std::string finished;      // the same for "OnProcessingFinished&"
    };
    const Case cases[] = {
        {"nanocat answering NAK",
         "nanocat --rep --bind " + kNotificationEndpoint + " --data NAK --ascii",
         "<IpcPushSocket> <--- NAK\n", "OnProcessingStarted&", "OnProcessingFinished&"},
        {"nngcat answering with nothing",
         "nngcat --rep --listen " + kNotificationEndpoint + " --data \"\" --quoted",
         "<IpcPushSocket> <--- \n", "\"OnProcessingStarted&\"", "\"OnProcessingFinished&\""},
    };
    const std::string prelude =
        "for _ in $(seq 1 1200); do [ -S /run/quorvex_notification.ipc ] && break; sleep 0.05; done; "
        "stat -c %a /run/quorvex_reqrep.ipc /run/quorvex_notification.ipc && '" +
        std::string(PARAVON_WIRE_CLIENT) + "' " + kRequestEndpoint +
        " '{\"command\":\"GetPropertyValue\",\"property\":\"DoRFID\"}' && nngcat --req --dial " + kRequestEndpoint +
        " --data '{\"command\":\"GetPropertyValue\",\"property\":\"Version\"}' --raw --recv-timeout 60 && echo";
    const std::string text = "Pàßport ✓";
    const Texts requests = {
        R"({"command":"Connect","name":""})",
        R"({"command":"GetImages"})",
        "",  // the wait for the end, in the notifier's form
        R"({"command":"SetPropertyValue","property":"CurrentDocumentType","value":")" + text + R"("})",
        R"({"command":"GetPropertyValue","property":"CurrentDocumentType"})",
        R"({"command":"GetReaderFileImageByLightIndex","light":6})",
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const paravon_test::ScopedEnv notifier("PARAVON_NOTIFIER", c.notifier.c_str());
        Texts steps = requests;
        steps[2] = "@await 1 " + c.finished;
        const auto result = run(prelude, steps);
        ASSERT_TRUE(result.ok) << failure(result);
        const Texts lines = paravon_test::textLines(result.output);
        ASSERT_EQ(lines.size(), 9u) << result.output;

        // The request socket as the service made it; the notification socket as its binder did.
        EXPECT_EQ(lines[0], "660");
        EXPECT_EQ(lines[1], modeUnderUmask());
        // The reply is these 15 bytes: no zero byte ends it. nng's REQ gets its reply as nanomsg's.
        EXPECT_EQ(fromHexLine(lines[2]), R"({"result":true})");
        EXPECT_EQ(lines[3], R"({"result":"4.3"})");
        EXPECT_EQ(lines[4], R"({"result":0,"result_rfid":1})");
        EXPECT_EQ(lines[5], R"({"result":0,"result_rfid":1})");
        EXPECT_EQ(lines[6], R"({"result": true})");
        // The text's UTF-8 bytes, unescaped.
        EXPECT_EQ(lines[7], R"({"result":")" + text + R"("})");
        // The page image's first bytes stand raw, its bytes below 0x20 escaped.
        const std::string imageStart = "{\"result\":\"\xFF\xD8\xFF\xE0\\u0000\\u0010JFIF\\u0000\\u0001\\u0001";
        EXPECT_EQ(lines[8].substr(0, imageStart.size()), imageStart);

        // Every notification of the scan arrived, each its text's bytes alone (the quoted form would
        // show a zero byte), and was taken with that reply.
        const Texts notifications = paravon_test::textLines(paravon_test::readFile(notifications_));
        ASSERT_EQ(notifications.size(), 27u) << paravon_test::readFile(notifications_);
        EXPECT_EQ(notifications[1], c.started);
        EXPECT_EQ(notifications.back(), c.finished);
        const std::string log = paravon_test::readFile(serviceLog_);
        EXPECT_EQ(occurrences(log, c.answerLogged), notifications.size());
        EXPECT_EQ(log.find("Can't confirm that PUSH notification was processed"), std::string::npos);
    }
}

// A request that stays unanswered longer than the client's resend interval is sent again by its REQ
// socket, and the service runs every copy: with the interval cut to 200 ms, "PlaySound" of ten sounds
// (a second at least) plays more than ten; with nanomsg's default of a minute it plays ten. The
// client still gets the reply of its own next request.
TEST_F(WireTest, ARequestTheClientsSocketSendsAgainRunsAgain) {
    struct Case {
        const char* name;
        std::string option;
        bool copies;
    };
    const Case cases[] = {
        {"resent every 200 ms", "--resend-ms 200", true},
        {"nanomsg's default interval", "", false},
    };
    constexpr long kSounds = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string prelude =
            "nanocat --req --connect " + kRequestEndpoint +
            " --data '{\"command\":\"Connect\",\"name\":\"\"}' --raw --recv-timeout 60 && echo && '" +
            std::string(PARAVON_WIRE_CLIENT) + "' " + kRequestEndpoint + " " + c.option +
            " '{\"command\":\"PlaySound\",\"ATimes\":" + std::to_string(kSounds) +
            "}' '{\"command\":\"GetPropertyValue\",\"property\":\"Connected\"}'";
        const auto result = run(prelude, {});
        ASSERT_TRUE(result.ok) << failure(result);
        const Texts lines = paravon_test::textLines(result.output);
        ASSERT_EQ(lines.size(), 3u) << result.output;
        EXPECT_EQ(lines[0], R"({"result":0,"result_rfid":1})");
        EXPECT_EQ(fromHexLine(lines[1]), R"({"result": "OK"})");
        EXPECT_EQ(fromHexLine(lines[2]), R"({"result":true})");

        // The library's sound command, ten times for each copy the service ran.
        const Texts calls = paravon_test::textLines(paravon_test::readFile(callLog_));
        const long sounds = std::count_if(calls.begin(), calls.end(), [](const std::string& line) {
            return line.rfind("_ExecuteCommand 15 ", 0) == 0;
        });
        if (c.copies) {
            EXPECT_GT(sounds, kSounds);
            EXPECT_EQ(sounds % kSounds, 0);
        } else {
            EXPECT_EQ(sounds, kSounds);
        }
    }
}

// A reply line of wire_client --times: the reply's bytes and the milliseconds it took.
struct TimedReply {
    std::string bytes;
    long ms = -1;
};

TimedReply timedReply(const std::string& line) {
    const std::size_t blank = line.find(' ');
    if (blank == std::string::npos) {
        return {line, -1};
    }
    return {fromHexLine(line.substr(0, blank)), std::stol(line.substr(blank + 1))};
}

// A request whose reply takes longer than the client's resend interval is sent once for each interval
// begun, and the service runs every copy, each as long as the first, while the client keeps its
// socket open: a scan whose notifications are each acknowledged 100 ms late, with the interval cut to
// one second. The client's next request on the socket waits behind the copies, and is sent again
// meanwhile too.
TEST_F(WireTest, ARequestAnsweredLateRunsOnceForEachResendIntervalBegun) {
    constexpr long kIntervalMs = 1000;
    constexpr long kAckDelayMs = 100;
    // The notifications each run of the scan waits for before its reply, at the least: one for each
    // page image and each result.
    constexpr long kLateAcknowledgements = 20;
    const std::string listener = "'" + std::string(PARAVON_FINISH_LISTENER) + "' " + kNotificationEndpoint + " '" +
                                 dir_.file("results") + "' " + std::to_string(kAckDelayMs);
    const paravon_test::ScopedEnv notifier("PARAVON_NOTIFIER", listener.c_str());
    const std::string scan = R"({"command":"GetImages"})";
    const std::string next = R"({"command":"GetPropertyValue","property":"Connected"})";
    const std::string prelude = "nanocat --req --connect " + kRequestEndpoint +
                                " --data '{\"command\":\"Connect\",\"name\":\"\"}' --raw --recv-timeout 60 && echo && '" +
                                PARAVON_WIRE_CLIENT + "' " + kRequestEndpoint + " --resend-ms " +
                                std::to_string(kIntervalMs) + " --times '" + scan + "' '" + next + "'";
    const auto result = run(prelude, {});
    ASSERT_TRUE(result.ok) << failure(result);
    const Texts lines = paravon_test::textLines(result.output);
    ASSERT_EQ(lines.size(), 3u) << result.output;
    EXPECT_EQ(lines[0], R"({"result":0,"result_rfid":1})");
    const TimedReply scanned = timedReply(lines[1]);
    const TimedReply answered = timedReply(lines[2]);
    EXPECT_EQ(scanned.bytes, R"({"result":0,"result_rfid":1})");
    EXPECT_EQ(answered.bytes, R"({"result":true})");

    // The scan waited for its late acknowledgements, more than two intervals, and ran once for each
    // interval begun before its reply: never more; one less at most, when the copy of an interval
    // that had only just begun was sent late on a busy machine.
    const long scans = loggedLines(kRequestLogged + scan);
    EXPECT_GE(scanned.ms, kLateAcknowledgements * kAckDelayMs);
    EXPECT_LE(scans, 1 + scanned.ms / kIntervalMs);
    EXPECT_GE(scans, scanned.ms / kIntervalMs);
    EXPECT_GE(scans, 2);
    // Every copy ran the whole scan: a page image for each, with its late acknowledgement.
    const Texts notifications = paravon_test::textLines(paravon_test::readFile(notifications_));
    EXPECT_GE(std::count(notifications.begin(), notifications.end(), "OnImageReady&6&0"), scans);
    // The next request waited behind the copies, each as long as their acknowledgements, and the
    // copies of it that the service took before the client ended ran too.
    EXPECT_GE(answered.ms, (scans - 1) * kLateAcknowledgements * kAckDelayMs);
    const long nexts = loggedLines(kRequestLogged + next);
    EXPECT_GE(nexts, 1);
    EXPECT_LE(nexts, 1 + answered.ms / kIntervalMs);
    std::printf("scan answered after %ld ms, run %ld times; next request answered after %ld ms, run %ld times\n",
                scanned.ms, scans, answered.ms, nexts);
}

// A client that gives up on a request and ends while the service is busy with another client's
// request takes its request back: the service never runs it, nor any of its copies. The service is
// held inside a scan by the notification listener, which answers the scan's first notification only
// once that client has ended.
TEST_F(WireTest, ARequestWhoseClientEndedBeforeTheServiceTookItNeverRuns) {
    const std::string held = dir_.file("release");
    const std::string listener = "'" + std::string(PARAVON_FINISH_LISTENER) + "' " + kNotificationEndpoint + " '" +
                                 dir_.file("results") + "' 0 0 '" + held + "'";
    const paravon_test::ScopedEnv notifier("PARAVON_NOTIFIER", listener.c_str());
    const std::string given = R"({"command":"GetPropertyValue","property":"Version"})";
    const std::string scan = R"({"command":"GetImages"})";
    const std::string scanned = dir_.file("scanned.txt");
    const std::string wire = "'" + std::string(PARAVON_WIRE_CLIENT) + "' " + kRequestEndpoint;
    const std::string prelude =
        wire + " '{\"command\":\"Connect\",\"name\":\"\"}' >/dev/null && (" + wire + " '" + scan + "' >'" + scanned +
        "' 2>&1 &); for _ in $(seq 1 1200); do [ -e '" + held + ".held' ] && break; sleep 0.05; done; " + wire +
        " --timeout-ms 500 --resend-ms 100 '" + given + "' 2>&1; echo \"given up: $?\"; touch '" + held + "'";
    const auto result = run(prelude, {"@file " + scanned, R"({"command":"GetPropertyValue","property":"DoRFID"})"});
    ASSERT_TRUE(result.ok) << failure(result);
    EXPECT_EQ(paravon_test::textLines(result.output),
              (Texts{"wire_client: no reply to " + given + ": Connection timed out", "given up: 1",
                     R"({"result":true})"}));
    EXPECT_EQ(fromHexLine(paravon_test::textLines(paravon_test::readFile(scanned)).at(0)),
              R"({"result":0,"result_rfid":1})");
    EXPECT_EQ(loggedLines(kRequestLogged + scan), 1);
    EXPECT_EQ(loggedLines(kRequestLogged + given), 0) << paravon_test::readFile(serviceLog_);
    // The scan's first notification was held, not lost.
    EXPECT_EQ(loggedLines("Can't confirm that PUSH notification was processed"), 0);
}

// A request under way when the service ends is sent again by the client's socket once the service
// is back, within the client's wait, and the restarted service runs it from the start: all of its
// sounds again, over nanomsg's C interface and through the addon.
TEST_F(WireTest, ARequestUnderWayWhenTheServiceRestartsRunsAgainOnTheNewOne) {
    constexpr long kSounds = 20;
    const std::string sounds = R"({"command":"PlaySound","ATimes":)" + std::to_string(kSounds) + "}";
    const std::string answered = dir_.file("answered.txt");
    const std::string client = addonClient("const [request, answered] = args;\n"
                                           "const reply = paravon.sendDataRequest(request);\n"
                                           "paravon.close();\n"
                                           "require('node:fs').writeFileSync(answered, reply + '\\n');\n");
    struct Case {
        const char* name;
        std::string client;
        std::string reply;  // the line the client writes
    };
    std::vector<Case> cases = {
        {"a client over nanomsg", "'" + std::string(PARAVON_WIRE_CLIENT) + "' " + kRequestEndpoint + " '" + sounds +
                                      "' >'" + answered + "' 2>&1",
         "7b22726573756c74223a20224f4b227d"},
    };
    if (!std::string(PARAVON_ADDON).empty() && paravon_test::haveTool("node")) {
        cases.push_back({"the addon", "node '" + client + "' '" + std::string(PARAVON_ADDON) + "' '" + sounds + "' '" +
                                          answered + "' >/dev/null 2>&1",
                         R"({"result": "OK"})"});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(answered);
        const auto result = run("(" + c.client + " &)",
                                {"@log 1 " + kRequestLogged + sounds, "@restart", "@file " + answered});
        ASSERT_TRUE(result.ok) << failure(result);
        EXPECT_EQ(paravon_test::readFile(answered), c.reply + "\n");
        // The request reached both runs of the service; the second played every sound.
        EXPECT_EQ(loggedLines("paravon_app starting"), 2);
        EXPECT_EQ(loggedLines(kRequestLogged + sounds), 2);
        const Texts calls = paravon_test::textLines(paravon_test::readFile(callLog_));
        const auto secondStart = std::find(calls.rbegin(), calls.rend(), "_LibraryVersion");
        ASSERT_NE(secondStart, calls.rbegin());
        EXPECT_EQ(std::count_if(calls.rbegin(), secondStart,
                                [](const std::string& line) { return line.rfind("_ExecuteCommand 15 ", 0) == 0; }),
                  kSounds);
    }
}

// A restarted service is not connected, and a setting set but not saved is back at its saved value:
// the scan under way when the service ended, which the client's socket sends the new one, is
// answered as a scan before "Connect" is (its chip reading refused too), scans nothing and sends no
// notification. The client connects again, and then scans.
// The listener holds the scan's first notification, so that the service is inside the scan when it
// ends.
TEST_F(WireTest, AScanResentToARestartedServiceRunsAsOnAFreshOne) {
    const std::string held = dir_.file("release");
    const std::string listener = "'" + std::string(PARAVON_FINISH_LISTENER) + "' " + kNotificationEndpoint +
                                 " '" + dir_.file("results") + "' 0 0 '" + held + "'";
    const paravon_test::ScopedEnv notifier("PARAVON_NOTIFIER", listener.c_str());
    const std::string connect = R"({"command":"Connect","name":""})";
    const std::string scan = R"({"command":"GetImages"})";
    const std::string scanned = dir_.file("scanned.txt");
    const std::string wire = "'" + std::string(PARAVON_WIRE_CLIENT) + "' " + kRequestEndpoint;
    const std::string autoScan = R"({"command":"GetPropertyValue","property":"AutoScan"})";
    const std::string prelude =
        wire + " '" + connect +
        "' '{\"command\":\"SetPropertyValue\",\"property\":\"AutoScan\",\"value\":true}' '" + autoScan +
        "' >'" + dir_.file("set.txt") + "' && (" + wire + " '" + scan + "' >'" + scanned +
        "' 2>&1 &); for _ in $(seq 1 1200); do [ -e '" + held + ".held' ] && break; sleep 0.05; done";
    const auto result = run(
        prelude, {"@restart", "@file " + scanned, autoScan, connect, scan, "@await 1 OnProcessingFinished&"});
    ASSERT_TRUE(result.ok) << failure(result);
    EXPECT_EQ(fromHexLine(paravon_test::textLines(paravon_test::readFile(dir_.file("set.txt"))).at(2)),
              R"({"result":true})");
    EXPECT_EQ(fromHexLine(paravon_test::textLines(paravon_test::readFile(scanned)).at(0)),
              R"({"result":0,"result_rfid":2147549186})");
    EXPECT_EQ(
        paravon_test::textLines(result.output),
        (Texts{R"({"result":false})", R"({"result":0,"result_rfid":1})", R"({"result":0,"result_rfid":1})"}));
    // The resent scan reached the new run, before its "Connect", and the library scanned nothing for it.
    const Texts log = paravon_test::textLines(paravon_test::readFile(serviceLog_));
    const auto secondRun =
        std::find_if(log.begin(), log.end(), [first = true](const std::string& line) mutable {
            return line.find("paravon_app starting") != std::string::npos && !std::exchange(first, false);
        });
    ASSERT_NE(secondRun, log.end()) << paravon_test::readFile(serviceLog_);
    const auto inSecondRun = [&](const std::string& text) {
        return std::find_if(secondRun, log.end(), [&text](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
    };
    const auto resent = inSecondRun(kRequestLogged + scan);
    const auto connected = inSecondRun(kRequestLogged + connect);
    ASSERT_NE(resent, log.end());
    EXPECT_LT(resent, connected);
    EXPECT_EQ(std::find_if(resent, connected,
                           [](const std::string& line) {
                               return line.find("<IpcPushSocket> notification") != std::string::npos;
                           }),
              connected)
        << "a notification came from the resent scan";
    // In the new run the library, not started yet, refused the resent scan and called nothing back;
    // the scan after "Connect" ran.
    const Texts calls = paravon_test::textLines(paravon_test::readFile(callLog_));
    const auto secondStart = std::find(calls.rbegin(), calls.rend(), "_LibraryVersion").base();
    Texts scansAndStarts;
    std::copy_if(secondStart, calls.end(), std::back_inserter(scansAndStarts), [](const std::string& line) {
        return line.rfind("_ExecuteCommand 25 ", 0) == 0 || line.rfind("_Initialize", 0) == 0;
    });
    EXPECT_EQ(scansAndStarts,
              (Texts{"_ExecuteCommand 25 0 0 -> 1", "_Initialize 0 0", "_ExecuteCommand 25 0 0 -> 0"}))
        << paravon_test::readFile(callLog_);
}

// An image reply is the image's bytes with those below 0x20 written as six-byte escapes, in 13 bytes
// of JSON: an image of 180,000 zero bytes gives a reply of 1,080,013 bytes, over 1 MiB. A client over
// nanomsg that lifts its size limit (NN_RCVMAXSIZE -1) gets it; one that keeps nanomsg's default of
// 1 MiB never does, though the service sent it, and its socket is of no use afterwards: its next
// request never reaches the service. A new socket's does (nng's here). nng's default takes the
// reply, and so does the addon.
TEST_F(WireTest, RepliesOverOneMebibyteReachOnlyClientsThatTakeThem) {
    constexpr std::size_t kImageBytes = 180000;
    const std::string sample = dir_.file("sample");
    std::filesystem::copy(kSample, sample, std::filesystem::copy_options::recursive);
    paravon_test::writeFile(sample + "/page_uv.jpg", std::string(kImageBytes, '\0'));
    const std::string image = R"({"command":"GetReaderFileImageByLightIndex","light":128})";
    const std::string property = R"({"command":"GetPropertyValue","property":"DoRFID"})";
    const std::string wire = "'" + std::string(PARAVON_WIRE_CLIENT) + "' " + kRequestEndpoint;
    std::string prelude =
        wire + " '{\"command\":\"Connect\",\"name\":\"\"}' '{\"command\":\"GetImages\"}' >/dev/null && " +
        wire + " --max-size -1 '" + image + "' && " + wire + " --timeout-ms 2000 --go-on '" + image + "' '" +
        property + "' 2>&1; echo \"default: $?\"; nngcat --req --dial " + kRequestEndpoint + " --data '" +
        image + "' --raw --recv-timeout 60 && echo";
    const bool withAddon = !std::string(PARAVON_ADDON).empty() && paravon_test::haveTool("node");
    if (withAddon) {
        const std::string client = addonClient(
            "const reply = paravon.sendImgRequest(args[0]);\n"
            "paravon.close();\n"
            "console.log('addon: ' + reply.length + ' ' + (reply === JSON.stringify({ result: '\\0'.repeat(" +
            std::to_string(kImageBytes) + ") })));\n");
        prelude += " && node '" + client + "' '" + std::string(PARAVON_ADDON) + "' '" + image + "' | grep -o 'addon: .*'";
    }
    const auto result = run(prelude, {}, sample + "/fixture.json");
    ASSERT_TRUE(result.ok) << failure(result);
    const Texts lines = paravon_test::textLines(result.output);
    ASSERT_EQ(lines.size(), withAddon ? 6u : 5u) << result.output.substr(0, 1000);
    std::string expected = "{\"result\":\"";
    for (std::size_t i = 0; i < kImageBytes; ++i) {
        expected += "\\u0000";
    }
    expected += "\"}";
    ASSERT_EQ(expected.size(), 6 * kImageBytes + 13);
    EXPECT_GT(expected.size(), std::size_t{1} << 20);
    EXPECT_TRUE(fromHexLine(lines[0]) == expected) << "nanomsg without a limit: " << lines[0].size() / 2 << " bytes";
    EXPECT_EQ(lines[1], "wire_client: no reply to " + image + ": Connection timed out");
    EXPECT_EQ(lines[2], "wire_client: no reply to " + property + ": Connection timed out");
    EXPECT_EQ(lines[3], "default: 1");
    EXPECT_EQ(loggedLines(kRequestLogged + property), 0)
        << "the request after the large reply reached the service";
    EXPECT_TRUE(lines[4] == expected) << "nng's default: " << lines[4].size() << " bytes";
    if (withAddon) {
        // The reply, one character per byte, is the JSON text the service wrote.
        EXPECT_EQ(lines[5], "addon: " + std::to_string(expected.size()) + " true");
    }
    // The service sent it each time.
    EXPECT_EQ(loggedLines("<IpcReplySocket> reply ---> : [" + std::to_string(expected.size()) + " bytes]"),
              withAddon ? 4 : 3);
}

// The request socket is the service's user's and group's: a process of another user outside the group
// gets no error from nanomsg, whose connection is refused out of sight: its request waits for its
// receive time-out, through the addon too. nng's dial, made at once, fails "Permission denied";
// dialled in the background, the request is never sent and the send times out.
TEST_F(WireTest, AClientThatMayNotOpenTheRequestSocketGetsNoErrorOverNanomsg) {
    const std::string asNobody = "setpriv --reuid=nobody --regid=nogroup --clear-groups ";
    if (!paravon_test::haveTool("setpriv") ||
        !paravon_test::runTool(asNobody + "test -x '" + std::string(PARAVON_WIRE_CLIENT) + "'").ok) {
        GTEST_SKIP() << "the user nobody cannot run the test client from this build folder";
    }
    const std::string request = R"({"command":"GetPropertyValue","property":"DoRFID"})";
    const std::string wire = "'" + std::string(PARAVON_WIRE_CLIENT) + "' " + kRequestEndpoint;
    std::string prelude =
        "stat -c '%U %G %a' /run/quorvex_reqrep.ipc; "
        "setpriv --reuid=nobody --regid=nogroup --groups=0 " + wire + " --timeout-ms 20000 '" + request + "'; " +
        asNobody + wire + " --timeout-ms 1000 '" + request + "' 2>&1; echo \"nanomsg: $?\"; " + asNobody +
        "nngcat --req --dial " + kRequestEndpoint + " --data '" + request + "' --raw --recv-timeout 1 2>&1; echo \"nng: $?\"; " +
        asNobody + "nngcat --req --dial " + kRequestEndpoint + " --async --data '" + request +
        "' --raw --send-timeout 1 --recv-timeout 1 2>&1; echo \"nng in the background: $?\"";
    Texts expected = {"root root 660", "7b22726573756c74223a747275657d",
                      "wire_client: no reply to " + request + ": Connection timed out", "nanomsg: 1",
                      "Unable to dial on " + kRequestEndpoint + ": Permission denied", "nng: 1",
                      "Send error: Timed out", "nng in the background: 1"};
    // The addon's request is still waiting, with no reply, when the client closes the connection.
    if (!std::string(PARAVON_ADDON).empty() && paravon_test::haveTool("node") &&
        paravon_test::runTool(asNobody + "test -r '" + std::string(PARAVON_ADDON) + "'").ok) {
        const std::string client =
            addonClient("let reply;\n"
                        "paravon.sendDataRequestAsync(args[0], (text) => { reply = text; });\n"
                        "setTimeout(() => {\n"
                        "  const waiting = reply === undefined;\n"
                        "  paravon.close();\n"
                        "  setImmediate(() => console.log('addon: ' + JSON.stringify({ waiting, reply })));\n"
                        "}, 1000);\n");
        std::filesystem::permissions(dir_.path(), std::filesystem::perms::others_read | std::filesystem::perms::others_exec,
                                     std::filesystem::perm_options::add);
        std::filesystem::permissions(client, std::filesystem::perms::others_read, std::filesystem::perm_options::add);
        prelude += "; " + asNobody + "node '" + client + "' '" + std::string(PARAVON_ADDON) + "' '" + request +
                   "' | grep -o 'addon: .*'";
        expected.push_back(R"(addon: {"waiting":true,"reply":"{\"error\":\"Connection closed while waiting for the reply\"}"})");
    }
    const auto result = run(prelude, {});
    ASSERT_TRUE(result.ok) << failure(result);
    EXPECT_EQ(paravon_test::textLines(result.output), expected);
    // Only the request of the group's member reached the service.
    EXPECT_EQ(loggedLines(kRequestLogged + request), 1);
}

// Only one process can bind the notification endpoint, and a second that tries fails. A client that
// bound it with nanomsg goes on receiving; one that bound it with nng may receive nothing more after
// such an attempt (most often after the first; here the attempts go on until a probe of the client's
// own gets no answer), and then the service's notification waits its ten seconds and is lost
// ("DoProcessImages" with nothing appended sends one, "OnProcessingStarted&", and answers after it).
TEST_F(WireTest, ANotificationSocketBoundWithNngMayStopReceivingWhenAnotherProcessTriesToBind) {
    struct Case {
        const char* name;
        std::string binder;
        std::string second;
        std::string failed;   // what the second binder says
        int attempts;         // at most
        std::string outcome;  // after the attempts
        Texts notifications;  // as the first binder writes them down, without the probes
    };
    const std::string nanomsgBinder = "nanocat --rep --bind " + kNotificationEndpoint + " --data ACK --ascii";
    const std::string nngBinder = "nngcat --rep --listen " + kNotificationEndpoint + " --data ACK --quoted";
    const std::string nanomsgSecond = "nanocat --rep --bind " + kNotificationEndpoint + " --data NAK --ascii";
    const std::string nngSecond = "nngcat --rep --listen " + kNotificationEndpoint + " --data NAK --ascii";
    const std::string nanomsgRefused = "Can't bind: Address already in use";
    const std::string nngRefused = "Unable to listen on " + kNotificationEndpoint + ": Address in use";
    const std::string receiving = "still receiving";
    const std::string stopped = "receives nothing more";
    const Case cases[] = {
        {"bound with nanomsg, nanomsg tries", nanomsgBinder, nanomsgSecond, nanomsgRefused, 3, receiving,
         {"OnProcessingStarted&"}},
        {"bound with nanomsg, nng tries", nanomsgBinder, nngSecond, nngRefused, 3, receiving, {"OnProcessingStarted&"}},
        {"bound with nng, nanomsg tries", nngBinder, nanomsgSecond, nanomsgRefused, 10, stopped, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const paravon_test::ScopedEnv notifier("PARAVON_NOTIFIER", c.binder.c_str());
        const std::string prelude =
            "for _ in $(seq 1 1200); do [ -S /run/quorvex_notification.ipc ] && break; sleep 0.05; done; "
            "for attempt in $(seq 1 " + std::to_string(c.attempts) + "); do "
            "said=$(timeout 10 " + c.second + " 2>&1); [ $attempt = 1 ] && echo \"$said\"; "
            "answer=$(timeout 10 nanocat --req --connect " + kNotificationEndpoint +
            " --data probe --raw --recv-timeout 3 2>/dev/null); "
            "[ -z \"$answer\" ] && { echo '" + stopped + "'; break; }; "
            "[ $attempt = " + std::to_string(c.attempts) + " ] && echo '" + receiving + "'; done; true";
        const auto result = run(prelude, {R"({"command":"DoProcessImages"})"});
        ASSERT_TRUE(result.ok) << failure(result);
        EXPECT_EQ(paravon_test::textLines(result.output),
                  (Texts{c.failed, c.outcome, R"({"error": "empty images list"})"}));
        Texts notifications;
        for (auto text : paravon_test::textLines(paravon_test::readFile(notifications_))) {
            // nngcat quotes what it writes down.
            if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
                text = text.substr(1, text.size() - 2);
            }
            if (text != "probe") {
                notifications.push_back(text);
            }
        }
        EXPECT_EQ(notifications, c.notifications);
        EXPECT_EQ(loggedLines("Can't confirm that PUSH notification was processed"), c.notifications.empty() ? 1 : 0);
    }
}
}  // namespace
