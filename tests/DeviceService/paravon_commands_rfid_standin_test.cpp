// The RFID commands through the dispatcher with the real RFID adapter over the stand-in library:
// the reading that replies before the chip is read and ends with a notification, a second reading
// that is answered at once and waits for its turn, a cancel that also drops every queued reading, the
// chip's data and images as independent tools read them, the certificate-store commands as the
// library receives them, and an adapter whose library is not loaded.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "DeviceService/paravon.h"
#include "DeviceService/paravon_config.h"
#include "common/resources/global_objects_store.h"
#include "log_capture.h"
#include "notification_sink.h"
#include "rfid_adapter_fixture.h"
#include "support/resource_tables.h"
#include "support/tools.h"

namespace {

using paravon_test::readFile;
using paravon_test::writeFile;
using Texts = std::vector<std::string>;

constexpr std::chrono::seconds kBound{20};
const std::string kFinished = "OnProcessingFinished&";

Texts lines(const std::string& text) {
    Texts result;
    std::string::size_type start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        result.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return result;
}

long countOf(const Texts& all, const std::string& text) {
    return std::count(all.begin(), all.end(), text);
}

// A started dispatcher whose RFID adapter runs the stand-in library, the recording optical adapter
// beside it, and the client's end of the notification channel.
class RfidCommandsOverStandinTest : public ::testing::Test {
protected:
    void SetUp() override {
        global::resetGlobalStore();
        writeFile(dir_.file("optical.so"), std::string("stand-in"));
        writeFile(dir_.file("portrait.jpg"), std::string("\xFF\xD8portrait\xFF\xD9"));
        writeFile(dir_.file("dg1.bin"), std::string("P<UTOERIKSSON<<ANNA<MARIA"));
        writeFile(dir_.file("dg2.bin"), std::string("\x75\x82\x01\x00"
                                                    "face",
                                                    8));
        writeFile(dir_.file("session.bin"), std::string("session \x00\x01\x02\xFE\xFF bytes", 19));
    }
    void TearDown() override {
        paravon_.reset();
        global::resetGlobalStore();
    }

    // Starts the dispatcher with the chip fixture plus `more` fixture members, "DoRFID" as given.
    void start(const std::string& more, bool doRfid = true) {
        writeFile(dir_.file("fixture.json"),
                  R"({"images": [{"fieldType": 201, "file": "portrait.jpg", "width": 6, "height": 4}],
                      "dataFiles": [{"type": 1, "name": "DG1", "file": "dg1.bin"}, {"type": 2, "name": "DG2", "file": "dg2.bin"}],
                      "session": "session.bin")" +
                      more + "}");
        writeFile(dir_.file("paravon.conf"), R"({"LibOrlith40": ")" + dir_.file("optical.so") +
                                                 R"(", "DoRFID": )" + (doRfid ? "true" : "false") +
                                                 R"(, "LibRFID": ")" + RFID_STANDIN_FILE + R"("})");
        ASSERT_TRUE(ParavonConfig::get().Init(dir_.file("paravon.conf")));
        paravon_ = std::make_unique<Paravon>("ipc://" + dir_.file("notification.ipc"));
        ASSERT_TRUE(paravon_->Initialize());
        ASSERT_EQ(reply(R"({"command": "Connect", "name": ""})"),
                  doRfid ? R"({"result":0,"result_rfid":1})" : R"({"result":0})");
        sink_.clear();
    }

    std::string reply(const std::string& request) {
        std::string text;
        EXPECT_TRUE(paravon_->ProcessMsg(request, text)) << request;
        return text;
    }
    // The reply to a request sent while a reading runs. One held up by the reading fails the test once
    // the bound has passed, and the reading is then cancelled in the library to let it go.
    std::string replyWhileAReadingRuns(const std::string& request) {
        auto answer = std::async(std::launch::async, [&] { return reply(request); });
        if (answer.wait_for(kBound) != std::future_status::ready) {
            ADD_FAILURE() << "held up by the reading under way: " << request;
            paravon_rfid_test::cancelInTheLibrary();
        }
        return answer.get();
    }
    Texts calls() const { return lines(readFile(dir_.file("calls.log"))); }
    void clearCalls() { writeFile(dir_.file("calls.log"), std::string()); }

    bool waitForFinished(long count) const {
        const auto deadline = std::chrono::steady_clock::now() + kBound;
        while (countOf(sink_.received(), kFinished) < count) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::yield();
        }
        return true;
    }

    // The library has begun `count` readings.
    bool waitForReadingStarts(long count) const {
        const auto deadline = std::chrono::steady_clock::now() + kBound;
        const auto started = [this] {
            const Texts all = calls();
            return std::count_if(all.begin(), all.end(),
                                 [](const std::string& line) { return line.rfind("scenario ", 0) == 0; });
        };
        while (started() < count) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::yield();
        }
        return true;
    }

    // The library has sent the last notice of a reading it is running.
    bool waitForReadingUnderWay() const { return waitForReadingsUnderWay(1); }
    // ... of `count` readings since the log was cleared.
    bool waitForReadingsUnderWay(long count) const {
        return log_.waitFor(
            [count](const std::vector<paravon_test::LogLine>& lines) {
                return std::count_if(lines.begin(), lines.end(), [](const paravon_test::LogLine& line) {
                           return line.text == "<RFID> NotifyCb: code = 0x1000b value = 0x64";
                       }) >= count;
            },
            kBound);
    }

    // What PIL makes of a base64 reply: format, width and height.
    std::string imageByPil(const std::string& answer) {
        const std::string prefix = R"({"result": ")";
        if (answer.rfind(prefix, 0) != 0 || answer.size() < prefix.size() + 2) {
            return "not an image reply: " + answer;
        }
        writeFile(dir_.file("image.b64"), answer.substr(prefix.size(), answer.size() - prefix.size() - 2));
        const auto decoded = paravon_test::runTool(
            "/usr/bin/python3 -c \"import base64, io, sys; from PIL import Image; "
            "im = Image.open(io.BytesIO(base64.b64decode(open(sys.argv[1]).read(), validate=True))); "
            "print(im.format, im.size[0], im.size[1])\" " +
            dir_.file("image.b64"));
        return decoded.ok ? decoded.output : "PIL could not read it";
    }

    // coreutils' base64 of a file, as the reply carries it.
    std::string base64Of(const std::string& file) {
        const auto encoded = paravon_test::runTool("base64 -w0 '" + file + "'");
        EXPECT_TRUE(encoded.ok);
        return encoded.output;
    }

    paravon_test::TempDir dir_;
    paravon_test::ScopedEnv fixtureEnv_{"RFID_STANDIN_FIXTURE", dir_.file("fixture.json").c_str()};
    paravon_test::ScopedEnv logEnv_{"RFID_STANDIN_LOG", dir_.file("calls.log").c_str()};
    paravon_test::ServedTables tables_{
        {{"TextFieldName.json",
          paravon_test::readFile(std::string(PARAVON_SOURCE_DIR) +
                                 "/tests/common/container/data/resources/TextFieldName.json")}}};
    // Outlives the dispatcher, whose adapter logs until it is gone.
    paravon_test::LogCapture log_;
    paravon_test::NotificationSink sink_{"ipc://" + dir_.file("notification.ipc")};
    std::unique_ptr<Paravon> paravon_;
};

TEST_F(RfidCommandsOverStandinTest, ReadingRepliesAtOnceAndItsEndIsNotified) {
    // The reading lasts until it is cancelled.
    start(R"(, "scenarioDelayMs": 600000)");
    EXPECT_EQ(reply(R"({"command": "WaitAndReadRFID"})"), R"({"result":1})");
    // Replied while the chip is still being read.
    for (const auto& line : calls()) {
        EXPECT_NE(line.rfind("_RFID_ExecuteCommand 0x3000", 0), 0u) << line;
    }
    EXPECT_EQ(countOf(sink_.received(), kFinished), 0);

    // A cancel ends a reading the library is running, so it waits until the chip is being read.
    ASSERT_TRUE(waitForReadingUnderWay());
    EXPECT_EQ(reply(R"({"command": "RFIDCancelReading"})"), R"({"result": "1"})");
    ASSERT_TRUE(waitForFinished(1));
    EXPECT_EQ(sink_.received().back(), kFinished);
    EXPECT_TRUE(log_.waitFor(
        [](const std::vector<paravon_test::LogLine>& lines) {
            return std::any_of(lines.begin(), lines.end(), [](const paravon_test::LogLine& line) {
                return line.text == "[RFID_Command_Scenario_Process] failed with 0x8300001a";
            });
        },
        kBound));
}

// A second reading asked for while one runs is answered at once, not when the first has ended, and
// starts once it has.
TEST_F(RfidCommandsOverStandinTest, SecondReadingIsAnsweredAtOnceAndRunsAfterTheFirst) {
    start(R"(, "scenarioDelayMs": 600000)");
    ASSERT_EQ(reply(R"({"command": "WaitAndReadRFID"})"), R"({"result":1})");
    ASSERT_TRUE(waitForReadingUnderWay());
    EXPECT_EQ(replyWhileAReadingRuns(R"({"command": "WaitAndReadRFID"})"), R"({"result":1})");
    EXPECT_EQ(countOf(sink_.received(), kFinished), 0) << "answered while the first reading runs";
    paravon_rfid_test::cancelInTheLibrary();
    ASSERT_TRUE(waitForFinished(1));
    ASSERT_TRUE(waitForReadingStarts(2));
    // The second reading runs until the dispatcher goes: disconnecting ends it.
    const Texts all = calls();
    const auto firstEnd = std::find_if(all.begin(), all.end(), [](const std::string& line) {
        return line.rfind("_RFID_ExecuteCommand 0x3000 ", 0) == 0;
    });
    const auto secondStart = std::find_if(
        firstEnd, all.end(), [](const std::string& line) { return line.rfind("scenario ", 0) == 0; });
    EXPECT_NE(secondStart, all.end()) << "the second reading began after the first had ended";
}

// A cancel ends the reading under way and drops every one queued behind it, however many: one end is
// announced, none for the dropped readings, the chip side is idle again, and the next reading asked
// for is the next to run, reads the chip and ends as usual, with its own end. "Disconnect" and a lost
// reader drop the queued readings so too (the next reading then follows a new "Connect").
TEST_F(RfidCommandsOverStandinTest, CancelEndsTheReadingAndDropsTheQueuedOnes) {
    struct Case {
        const char* name;
        int queued;
        std::function<void()> drop;
        bool cancels;
    };
    const auto cancel = [this] {
        EXPECT_EQ(reply(R"({"command": "RFIDCancelReading"})"), R"({"result": "1"})");
    };
    const Case cases[] = {
        {"a cancel", 1, cancel, true},
        {"a cancel", 2, cancel, true},
        {"a cancel", 16, cancel, true},
        {"Disconnect", 16, [this] { reply(R"({"command": "Disconnect"})"); }, false},
        {"a lost reader", 16,
         [this] {
             paravon_rfid_test::standinNotify(0x20000, 0);
             EXPECT_TRUE(paravon_rfid_test::waitForLine(log_, "RFID device lost: disconnected"));
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(c.queued) + " queued");
        paravon_.reset();
        clearCalls();
        log_.clear();
        start(R"(, "scenarioDelayMs": 600000)");
        ASSERT_EQ(reply(R"({"command": "WaitAndReadRFID"})"), R"({"result":1})");
        ASSERT_TRUE(waitForReadingsUnderWay(1));
        for (int i = 0; i < c.queued; ++i) {
            ASSERT_EQ(replyWhileAReadingRuns(R"({"command": "WaitAndReadRFID"})"), R"({"result":1})");
        }
        c.drop();
        ASSERT_TRUE(waitForFinished(1));
        EXPECT_EQ(paravon_->ProcessingStates().second, Paravon::STATE_IDLE);
        if (!c.cancels) {
            ASSERT_EQ(reply(R"({"command": "Connect", "name": ""})"), R"({"result":0,"result_rfid":1})");
        }
        // A reading told apart by its options: the password type 2 sends an empty "Password" first.
        ASSERT_EQ(reply(R"({"command": "SetPropertyValue", "property": "RFIDPACEPasswordType", "value": 2})"),
                  R"({"result": true})");
        ASSERT_EQ(reply(R"({"command": "WaitAndReadRFID"})"), R"({"result":1})");
        ASSERT_TRUE(waitForReadingsUnderWay(2));
        ASSERT_TRUE(paravon_rfid_test::finishReadingInTheLibrary());
        ASSERT_TRUE(waitForFinished(2));
        paravon_->WaitForQueuedEvents();
        EXPECT_EQ(countOf(sink_.received(), kFinished), 2)
            << "one end for the reading under way, one for the next";
        Texts starts;
        Texts answers;
        for (const auto& line : calls()) {
            if (line.rfind("scenario ", 0) == 0) {
                starts.push_back(line.substr(0, line.find(',')));
            } else if (line.rfind("_RFID_ExecuteCommand 0x3000 ", 0) == 0) {
                answers.push_back(line.substr(line.find("->")));
            }
        }
        EXPECT_EQ(starts, (Texts{"scenario DefaultCAN", "scenario Password(0)"}))
            << "the queued readings never ran";
        EXPECT_EQ(answers, (Texts{"-> 0x8300001a", "-> 0x1"}));
        if (c.cancels) {
            EXPECT_EQ(countOf(calls(), "_RFID_ExecuteCommand 0x1a 0 0 -> 0x1"), 1);
        }
        // The next reading's chip data is there.
        EXPECT_EQ(reply(R"({"command": "GetRFIDDGRawData", "type": 701})"),
                  R"({"result": ")" + base64Of(dir_.file("session.bin")) + R"("})");
        EXPECT_EQ(paravon_->ProcessingStates(), std::make_pair(Paravon::STATE_IDLE, Paravon::STATE_IDLE));
    }
}

TEST_F(RfidCommandsOverStandinTest, ChipDataAndImagesAfterAReading) {
    if (!paravon_test::haveTool("base64") || !paravon_test::haveTool("/usr/bin/python3")) {
        GTEST_SKIP() << "coreutils base64 and /usr/bin/python3 with PIL are needed";
    }
    // A data group whose base64 passes 1 MiB, as a chip's facial image may: the reply holds it whole.
    std::string large(800 * 1024, '\0');
    for (std::size_t i = 0; i < large.size(); ++i) {
        large[i] = static_cast<char>((i * 7919 + i / 251) & 0xFF);
    }
    writeFile(dir_.file("dg2.bin"), large);
    start(R"(, "scenarioDelayMs": 0)");
    ASSERT_EQ(reply(R"({"command": "WaitAndReadRFID"})"), R"({"result":1})");
    ASSERT_TRUE(waitForFinished(1));

    EXPECT_EQ(reply(R"({"command": "GetRFIDDGRawData", "type": 1})"),
              R"({"result": ")" + base64Of(dir_.file("dg1.bin")) + R"("})");
    const std::string group = reply(R"({"command": "GetRFIDDGRawData", "type": 2})");
    EXPECT_GT(group.size(), std::size_t{1} << 20);
    EXPECT_TRUE(group == R"({"result": ")" + base64Of(dir_.file("dg2.bin")) + R"("})")
        << group.size() << " bytes";
    EXPECT_EQ(reply(R"({"command": "GetRFIDDGRawData", "type": 701})"),
              R"({"result": ")" + base64Of(dir_.file("session.bin")) + R"("})");
    EXPECT_EQ(reply(R"({"command": "GetRFIDDGRawData", "type": 3})"), R"({"error code": "2147549186"})");

    struct Case {
        const char* setting;
        const char* request;
        const char* image;
    };
    const Case cases[] = {
        {"", R"({"command": "GetRFIDGraphicsBitmapByFieldType", "AType": 201})", "BMP 6 4\n"},
        {".png", R"({"command": "GetRFIDGraphicsFileImageByFieldType", "AType": 201})", "PNG 6 4\n"},
        {"", R"({"command": "GetRFIDGraphicsFileImageByFieldType", "AType": 201})", "JPEG 6 4\n"},
        {"photo.TIFF", R"({"command": "GetRFIDGraphicsFileImageByFieldType", "AType": 201})", "TIFF 6 4\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.request) + " with " + c.setting);
        ASSERT_EQ(reply(R"({"command": "SetPropertyValue", "property": "SavingFormatExtension", "value": ")" +
                        std::string(c.setting) + R"("})"),
                  R"({"result": true})");
        EXPECT_EQ(imageByPil(reply(c.request)), c.image);
    }
    EXPECT_EQ(reply(R"({"command": "GetRFIDGraphicsBitmapByFieldType", "AType": 204})"),
              R"({"error code": "2147549186"})");
}

TEST_F(RfidCommandsOverStandinTest, CertificateStoreCommandsAsTheLibraryReceivesThem) {
    start("");
    const std::string folder = dir_.file("pkd");
    std::filesystem::create_directory(folder);
    for (const char* name : {"a.cer", "b.ml", "c.crl"}) {
        writeFile(folder + "/" + name, std::string("x"));
    }
    ASSERT_EQ(reply(R"({"command": "SetPropertyValue", "property": "RFIDPKDFolder", "value": ")" + folder +
                    R"("})"),
              R"({"result": true})");
    ASSERT_EQ(reply(R"({"command": "SetPropertyValue", "property": "RFIDTrustPKD", "value": false})"),
              R"({"result": true})");
    struct Case {
        const char* request;
        std::string reply;
        Texts commands;
    };
    const Case cases[] = {
        {R"({"command": "PKDClearPAStore"})",
         R"({"result": "1"})",
         {"_RFID_ExecuteCommand 0x2003 0 0 -> 0x1"}},
        {R"({"command": "PKDClearTAStore"})",
         R"({"result": "1"})",
         {"_RFID_ExecuteCommand 0x2003 1 0 -> 0x1"}},
        {R"({"command": "PKDRefreshPAStore"})",
         R"({"result": "1"})",
         {"_RFID_ExecuteCommand 0x2002 0 0 -> 0x1"}},
        {R"({"command": "PKDRefreshTAStore"})",
         R"({"result": "1"})",
         {"_RFID_ExecuteCommand 0x2002 1 0 -> 0x1"}},
        {R"({"command": "RFIDCancelReading"})",
         R"({"result": "1"})",
         {"_RFID_ExecuteCommand 0x1a 0 0 -> 0x1"}},
        {R"({"command": "SetRFIDTCCParams", "tccParams": {}})",
         R"({"result": "1"})",
         {R"(_RFID_ExecuteCommand 0x5000 "{"command":"SetRFIDTCCParams","tccParams":{}}" 0 -> 0x1)"}},
        {R"({"command": "RefreshPACertStore"})",
         R"({"result": "3"})",
         {R"(_RFID_ExecuteCommand 0x32 "" 0 -> 0x1)",
          "_RFID_ExecuteCommand 0x32 \"" + folder + "\" * -> 0x1"}},
        {R"({"command": "PKDAddResource", "AData": "YWJjZGU=", "AType": 3, "AutoRefresh": false, "AName": "cert.ml"})",
         R"({"result": "1"})",
         {"_RFID_ExecuteCommand 0x6b 1 0 -> 0x1", R"(_RFID_ExecuteCommand 0x2001 {"cert.ml" 3 5} 0 -> 0x1)",
          "_RFID_ExecuteCommand 0x6b 0 0 -> 0x1"}},
        // The adapter does not support appending chip data: nothing reaches the library.
        {R"({"command": "AppendRFIDData", "AData": "YWJjZGU=", "AType": 1})",
         R"({"result": "2147549186"})",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        clearCalls();
        EXPECT_EQ(reply(c.request), c.reply);
        EXPECT_EQ(calls(), c.commands);
    }
}

// "DoRFID" off: the adapter is in place but its library was never loaded. The reading's start is
// taken back at once, so nothing is announced, and every other command streams "not available".
TEST_F(RfidCommandsOverStandinTest, AdapterWithoutItsLibraryAnswersNotAvailable) {
    start("", false);
    const std::string notAvailable = R"({"result": "2147549186"})";
    struct Case {
        const char* request;
        std::string reply;
    };
    const Case cases[] = {
        {R"({"command": "WaitAndReadRFID"})", R"({"result":2147549186})"},
        {R"({"command": "RFIDCancelReading"})", notAvailable},
        {R"({"command": "PKDClearPAStore"})", notAvailable},
        {R"({"command": "PKDClearTAStore"})", notAvailable},
        {R"({"command": "PKDRefreshPAStore"})", notAvailable},
        {R"({"command": "PKDRefreshTAStore"})", notAvailable},
        {R"({"command": "SetRFIDTCCParams", "tccParams": {"a": 1}})", notAvailable},
        {R"({"command": "RefreshPACertStore"})", R"({"result": "-2147418110"})"},
        {R"({"command": "PKDAddResource", "AData": "YWJj", "AType": 3, "AutoRefresh": true})", notAvailable},
        {R"({"command": "AppendRFIDData", "AData": "YWJj", "AType": 3})", notAvailable},
        {R"({"command": "GetRFIDGraphicsBitmapByFieldType", "AType": 201})",
         R"({"error code": "2147549186"})"},
        {R"({"command": "GetRFIDGraphicsFileImageByFieldType", "AType": 201})",
         R"({"error code": "2147549186"})"},
        {R"({"command": "GetRFIDDGRawData", "type": 1})", R"({"error code": "2147549186"})"},
        {R"({"command": "GetRFIDDGRawData", "type": 701})", R"({"error code": "2147549186"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        EXPECT_EQ(reply(c.request), c.reply);
        EXPECT_EQ(paravon_->ProcessingStates().second, Paravon::STATE_IDLE);
    }
    EXPECT_TRUE(sink_.received().empty());
}

}  // namespace
