// The real service program as a client in another language meets it, with no addon: nanomsg's and
// nng's own tools and a client over nanomsg's C interface on the fixed endpoints, in a private mount
// namespace over both stand-in libraries. The bytes of an exchange, the byte forms of text and image
// replies, the acknowledgement of notifications, the socket files' modes, and a request that the
// client's socket sends again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support/tools.h"

namespace {

using Texts = std::vector<std::string>;

const std::string kSource = PARAVON_SOURCE_DIR;
const std::string kRequestEndpoint = "ipc:///run/quorvex_reqrep.ipc";
const std::string kNotificationEndpoint = "ipc:///run/quorvex_notification.ipc";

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

    // Runs the program with the RFID side and the sample document; `prelude` runs first, inside the
    // namespace, then the requests and steps are sent with nanocat.
    paravon_test::CommandResult run(const std::string& prelude, const Texts& requests) {
        const paravon_test::ScopedEnv preludeCommand("PARAVON_PRELUDE", prelude.c_str());
        // The recognition stand-in adds to its call log: each run starts it anew.
        paravon_test::writeFile(callLog_, std::string());
        std::string command = "PARAVON_SERVICE_LOG='" + serviceLog_ + "' ORLITH_STANDIN_LOG='" + callLog_ +
                              "' PARAVON_NOTIFICATIONS='" + notifications_ +
                              "' PARAVON_CONFIG_EXTRA='\"DoRFID\": true, \"LibRFID\": \"" + PARAVON_RFID_STANDIN +
                              "\"' timeout 300 bash '" + kSource + "/scripts/run-in-namespace.sh' '" + PARAVON_APP +
                              "' '" + PARAVON_ORLITH_STANDIN + "' '" + kSource + "/standin/orlith/sample/fixture.json'";
        for (const auto& request : requests) {
            command += " '" + request + "'";
        }
        return paravon_test::runTool(command);
    }

    std::string failure(const paravon_test::CommandResult& result) const {
        return result.output + paravon_test::readFile(serviceLog_);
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

}  // namespace
