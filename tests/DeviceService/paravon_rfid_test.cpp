// The RFID adapter against the stand-in chip-reading library and the real dispatcher: loading and
// the certificate folders, choosing and selecting the reader, the task thread across connects and
// disconnects, every notification the adapter handles, the chip-check statuses as the dispatcher's
// properties show them, the chip's results and files, the reading scenario, and commands that meet a
// lost reader. Its readings are in paravon_rfid_readings_test.cpp.
#include "DeviceService/paravon_rfid.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "DeviceService/paravon.h"
#include "DeviceService/paravon_config.h"
#include "DeviceService/paravon_fileio.h"
#include "common/resources/global_objects_store.h"
#include "fake_adapters.h"
#include "imaging/imaging_types.h"
#include "log_capture.h"
#include "notification_sink.h"
#include "rfid_adapter_fixture.h"
#include "support/resource_tables.h"
#include "support/tools.h"

namespace {

using namespace paravon_rfid_test;

TEST_F(RfidAdapterTest, InitializeLogsTheVersionAndLoadsOnlyCertificateFoldersWithEntries) {
    // 196617 is 0x30009: the upper sixteen bits hold 3 and the lower sixteen hold 9, which the log
    // line joins as 3.9.
    setFixture(R"({"version": 196617})");  // 3.9
    const std::string pa = dir_.file("pa");
    const std::string ta = dir_.file("ta");
    std::filesystem::create_directory(pa);
    std::filesystem::create_directory(ta);
    struct Case {
        const char* name;
        bool trust;
        bool paFile;
        bool taFile;
        std::vector<std::string> commands;
    };
    // Command 0x6b carries the trust flag as its first argument and comes first, before either
    // folder command. Then 0x32 loads the passive authentication folder and 0x34 the other one,
    // each only when its folder holds an entry. With both folders empty, only the 0x6b line is
    // left.
    const Case cases[] = {
        {"both empty", false, false, false, {"_RFID_ExecuteCommand 0x6b 0 0 -> 0x1"}},
        {"trusted, certificates for passive authentication",
         true,
         true,
         false,
         {"_RFID_ExecuteCommand 0x6b 1 0 -> 0x1", "_RFID_ExecuteCommand 0x32 \"" + pa + "\" 0 -> 0x1"}},
        {"both folders",
         false,
         true,
         true,
         {"_RFID_ExecuteCommand 0x6b 0 0 -> 0x1", "_RFID_ExecuteCommand 0x32 \"" + pa + "\" 0 -> 0x1",
          "_RFID_ExecuteCommand 0x34 \"" + ta + "\" 0 -> 0x1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Files of the round before are removed, so the case's own flags alone decide what the
        // folders hold. remove_all does not fail when the file is not there, as in the first
        // round.
        std::filesystem::remove_all(pa + "/a.cer");
        std::filesystem::remove_all(ta + "/b.cvcert");
        if (c.paFile) {
            writeFile(pa + "/a.cer", std::string("x"));
        }
        if (c.taFile) {
            writeFile(ta + "/b.cvcert", std::string("y"));
        }
        paravon_->StoreValue<std::string>("RFIDPKDFolder", pa);
        paravon_->StoreValue<std::string>("RFIDEACPKDFolder", ta);
        paravon_->StoreValue<bool>("RFIDTrustPKD", c.trust);
        // The log is emptied just before the adapter is made, so that the exact comparison below
        // covers this round's commands only.
        clearCalls();
        LogCapture log;
        ParavonRFID adapter(paravon_.get());
        ASSERT_TRUE(adapter.Initialize());
        EXPECT_TRUE(logged(log, "Initializing RFID SDK library"));
        EXPECT_TRUE(logged(log, "RFID library version: 3.9"));
        EXPECT_TRUE(logged(log, "<RFID> Resolved symbol: '_RFID_CheckResultFromList'"));
        std::vector<std::string> commands;
        for (const auto& line : calls()) {
            // rfind with start position 0 can match only at the beginning, so this is a
            // starts-with test. It drops the start, callback and other calls, which are checked by
            // containment instead because their place among the commands does not matter here.
            if (line.rfind("_RFID_ExecuteCommand", 0) == 0) {
                commands.push_back(line);
            }
        }
        EXPECT_EQ(commands, c.commands);
        EXPECT_TRUE(contains(calls(), "_RFID_Initialize 0 -> 1"));
        EXPECT_TRUE(contains(calls(), "_RFID_SetCallbackFunc *"));
        // The library's callback has no object of its own to call, so it finds the adapter through
        // this static pointer. It must name the adapter of the current round, and the check after
        // the loop shows that the last destructor cleared it.
        EXPECT_EQ(ParavonRFID::RFID_reader_.load(), &adapter);
    }
    EXPECT_EQ(ParavonRFID::RFID_reader_.load(), nullptr) << "a gone adapter is no longer reached";
}

// Initialisation is stopped at three successive points: no path, a path without a file, and a
// library that loads but refuses to start. Each block has its own log and adapter, so nothing from
// one failure carries over to the next.
TEST_F(RfidAdapterTest, InitializeFailures) {
    {
        SCOPED_TRACE("no path");
        writeConfig("{}");
        LogCapture log;
        ParavonRFID adapter(paravon_.get());
        EXPECT_FALSE(adapter.Initialize());
        EXPECT_TRUE(logged(log, "[CRITICAL] RFID SDK path is not set"));
        EXPECT_FALSE(libraryIsLoaded());
    }
    {
        SCOPED_TRACE("no library file");
        writeConfig(R"({"LibRFID": ")" + dir_.file("missing.so") + R"("})");
        LogCapture log;
        ParavonRFID adapter(paravon_.get());
        EXPECT_FALSE(adapter.Initialize());
        // Only the beginning of the message is compared, because the text after it depends on the
        // path and on the system's loader.
        bool reported = false;
        for (const auto& text : log.texts()) {
            reported = reported || text.rfind("<RFID> Failed to load library: ", 0) == 0;
        }
        EXPECT_TRUE(reported);
        EXPECT_EQ(adapter.Connect(""), 0x80010002) << "nothing bound, nothing called";
    }
    {
        SCOPED_TRACE("library refuses to start");
        writeConfig(R"({"LibRFID": ")" + std::string(RFID_STANDIN_FILE) + R"("})");
        setFixture(R"({"initializeResult": 0})");
        LogCapture log;
        ParavonRFID adapter(paravon_.get());
        EXPECT_FALSE(adapter.Initialize());
        EXPECT_TRUE(logged(log, "RFID initialization failed with 0"));
        // The callback must not be registered with a library that did not start. The call log does
        // hold the failed start itself, so the missing line is meaningful.
        EXPECT_FALSE(contains(calls(), "_RFID_SetCallbackFunc *"));
        EXPECT_EQ(adapter.Connect(""), 0) << "the answer of the library's start";
    }
}

// A reader is chosen when its name holds both words, compared with their case. If none fits, the
// index stays -1 and is still sent to the library, whose refusal becomes Connect's answer.
TEST_F(RfidAdapterTest, ConnectChoosesTheReaderByName) {
    struct Case {
        const char* name;
        const char* devices;
        long answer;
        int index;
        const char* select;
    };
    const Case cases[] = {
        {"second name has both words", R"(["x RFID", "Quorvex RFID 2"])", 1, 1,
         "_RFID_ExecuteCommand 0x3 1 0 -> 0x1"},
        {"no name has both words", R"(["x RFID", "Quorvex reader"])", kNoDevice, -1,
         "_RFID_ExecuteCommand 0x3 -1 0 -> 0x80010001"},
        {"case matters", R"(["quorvex rfid"])", kNoDevice, -1, "_RFID_ExecuteCommand 0x3 -1 0 -> 0x80010001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setFixture(std::string(R"({"devices": )") + c.devices + "}");
        // -1 means that no reader has been chosen yet. The first case leaves 1 in the shared
        // dispatcher, and a stored index is kept without asking for names, so without this reset
        // the later cases would not search at all.
        paravon_->StoreValue<int>("ActiveRfidDeviceIdx", -1);
        clearCalls();
        LogCapture log;
        ParavonRFID adapter(paravon_.get());
        EXPECT_EQ(adapter.Connect("ignored"), c.answer);
        EXPECT_EQ(paravon_->GetStoredValue<int>("ActiveRfidDeviceIdx"), c.index);
        EXPECT_TRUE(contains(calls(), c.select));
        EXPECT_TRUE(logged(log, "RFID device index: " + std::to_string(c.index)));
        // Comparing two booleans checks both directions: the line must be there when index 1 was
        // chosen and must be missing otherwise. The two checks after it work the same way for the
        // thread's start.
        EXPECT_EQ(logged(log, "Set RFID device index to 1"), c.index == 1);
        EXPECT_EQ(logged(log, "Starting RFID thread"), c.answer == 1);
        EXPECT_EQ(Inspector::hasTaskThread(adapter), c.answer == 1);
        if (c.answer != 1) {
            EXPECT_TRUE(
                logged(log, "[RFID_Command_Set_CurrentDevice] failed with " + std::to_string(c.answer)));
        }
    }
}

// Index 0 is a real choice and must not be taken for "not chosen"; only the stored -1 of the test
// above leads to a search by name.
TEST_F(RfidAdapterTest, ConnectKeepsAChosenIndex) {
    paravon_->StoreValue<int>("ActiveRfidDeviceIdx", 0);
    ParavonRFID adapter(paravon_.get());
    EXPECT_EQ(adapter.Connect(""), 1);
    EXPECT_TRUE(contains(calls(), "_RFID_ExecuteCommand 0x3 0 0 -> 0x1"));
    for (const auto& line : calls()) {
        // Command 0x16 is the one that asks for a device's name. With a stored index the adapter
        // goes straight to selecting it with 0x3.
        EXPECT_EQ(line.rfind("_RFID_ExecuteCommand 0x16", 0), std::string::npos) << "no name asked: " << line;
    }
}

TEST_F(RfidAdapterTest, NoReaderAnswersNoDeviceWithoutStartingOrSelecting) {
    setFixture(R"({"devices": []})");
    LogCapture log;
    ParavonRFID adapter(paravon_.get());
    ASSERT_TRUE(adapter.Initialize());
    // Loading and starting have already left their lines in the log. Once they are cleared, the
    // whole log can be compared, which shows that Connect asks for the device count and stops
    // there.
    clearCalls();
    EXPECT_EQ(adapter.Connect(""), kNoDevice);
    EXPECT_TRUE(logged(log, "[RFID_Command_Get_DeviceCount] = 0"));
    EXPECT_EQ(calls(), (std::vector<std::string>{"_RFID_ExecuteCommand 0x1 0 * -> 0x1"}));
    EXPECT_FALSE(Inspector::hasTaskThread(adapter));
}

TEST_F(RfidAdapterTest, TwoConnectsLeaveOneTaskThreadAndDisconnectEndsIt) {
    ParavonRFID adapter(paravon_.get());
    // Threads are counted relative to this moment, after the adapter was built and before it
    // connects, because the process may already run threads that have nothing to do with the
    // adapter.
    const int before = threadCount();
    LogCapture log;
    ASSERT_EQ(adapter.Connect(""), 1);
    EXPECT_EQ(threadCount(), before + 1);
    ASSERT_EQ(adapter.Connect(""), 1);
    // Connecting again keeps the task thread, so it never waits for a reading under way.
    EXPECT_EQ(threadCount(), before + 1);
    // The count of threads alone would not notice an old task thread being stopped and a new one
    // started, since the total would still be one more than before. Counting the start lines
    // closes that gap.
    int starts = 0;
    for (const auto& text : log.texts()) {
        starts += text == "Starting RFID thread" ? 1 : 0;
    }
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(libraryIsLoaded());

    // The thread waits for a task; disconnecting wakes it and waits for its end.
    EXPECT_EQ(adapter.Disconnect(), 1u) << "what the library's end answered";
    // The count is read right after Disconnect with no waiting, so the thread must have ended by
    // the time Disconnect returns; a mere request to stop would not be enough.
    EXPECT_EQ(threadCount(), before);
    EXPECT_FALSE(libraryIsLoaded());
    EXPECT_FALSE(Inspector::hasTaskThread(adapter));
    // The first Disconnect passed on the library's answer of 1. Now nothing is loaded, no end call
    // can be made, and the answer is 0, so a repeated Disconnect does no harm.
    EXPECT_EQ(adapter.Disconnect(), 0u);
    EXPECT_TRUE(sink_->received().empty()) << "a stop wake-up reports no end of processing";

    // Connecting again loads the library again.
    EXPECT_EQ(adapter.Connect(""), 1);
    EXPECT_TRUE(libraryIsLoaded());
    EXPECT_EQ(threadCount(), before + 1);
}

TEST_F(RfidAdapterTest, NotificationsSetTheAdapterFields) {
    ParavonRFID adapter(paravon_.get());
    ASSERT_EQ(adapter.Connect(""), 1);

    // The first error value raises only flag A; flag B is raised by one of the three that follow.
    // Both notification codes, 0x10000 and 0x11000, feed one list in order of arrival, and the
    // values stay positive in 64 bits although their top bit of 32 is set.
    standinNotify(0x11000, 0x86000100);
    EXPECT_TRUE(Inspector::errorFlagA(adapter));
    EXPECT_FALSE(Inspector::errorFlagB(adapter));
    standinNotify(0x10000, 0x8600030A);
    standinNotify(0x10000, 0x8001000C);
    standinNotify(0x11000, 0x80020006);
    EXPECT_TRUE(Inspector::errorFlagB(adapter));
    EXPECT_EQ(Inspector::errorCodes(adapter),
              (std::vector<int64_t>{0x86000100, 0x8600030A, 0x8001000C, 0x80020006}));

    // The codes 0x20002 to 0x20005 fill device slots 0 to 3 in that order. Each value is ten times
    // its own code, for example 1310740 for 0x20002, so a value that lands in the wrong slot is
    // noticed.
    for (int code = 0x20002; code <= 0x20005; ++code) {
        standinNotify(code, code * 10);
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Inspector::deviceValue(adapter, i), (0x20002 + i) * 10);
    }

    standinNotify(0x10001, 1);
    // The public query comes first and the field is read after it, which shows that asking does
    // not use up the detection. Only the notification with value 0 clears it.
    EXPECT_TRUE(adapter.IsChipDetected());
    EXPECT_TRUE(Inspector::chipDetectedValue(adapter));
    standinNotify(0x10001, 0);
    EXPECT_FALSE(Inspector::chipDetectedValue(adapter));

    struct Step {
        int code;
        intptr_t value;
        int32_t last;
        int32_t lastZero;
    };
    // The last step is the low sixteen bits of the code: 0x30004 gives 4. In the 0x3 group a zero
    // value also records the step as the last zero step, and the 7 of 0x30005 sets that back to 0.
    // In the 0x8 group a zero value leaves it alone, hence 9 and 0. The rows depend on this order.
    const Step steps[] = {{0x30004, 0, 4, 4}, {0x30005, 7, 5, 0}, {0x80009, 0, 9, 0}, {0x90001, 1, 1, 0}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.code);
        standinNotify(step.code, step.value);
        EXPECT_EQ(Inspector::lastStep(adapter), step.last);
        EXPECT_EQ(Inspector::lastZeroStep(adapter), step.lastZero);
    }
    // The value is wider than 32 bits, and only its low 32 bits are kept: 0x1234567890 becomes
    // 0x34567890.
    standinNotify(0x70003, static_cast<intptr_t>(0x1234567890LL));
    EXPECT_EQ(Inspector::lastValue7(adapter), 0x34567890);

    standinNotify(0x1000B, 42);
    // The client gets the code in decimal: 0x1000B is 65536 + 11, which is 65547. The value
    // follows after the second separator.
    EXPECT_TRUE(contains(sink_->received(), "OnNotificationRFID&65547&42"));
    standinNotify(0x12345, 1);  // nothing to do
    EXPECT_EQ(Inspector::errorCodes(adapter).size(), 4u);

    // One failed check is enough to make the overall result 0. This gives ClearScanResults
    // something to undo, so the 2 below cannot be a value that was there from the start.
    standinNotify(0x90003, 0);
    EXPECT_EQ(adapter.Get_StatusRFIDCA(), TriBool_False);
    EXPECT_EQ(adapter.OverallResult(), 0);
    clearCalls();
    adapter.ClearScanResults();
    EXPECT_EQ(adapter.OverallResult(), 2) << "cleared checks are not done";
    EXPECT_EQ(adapter.Get_StatusRFIDBAC(), TriBool_Unknown);
    // Clearing concerns the library too: 0x1006 goes out first and 0x1b second. The same pair
    // opens every reading that the scenario test further down checks.
    EXPECT_EQ(calls(), (std::vector<std::string>{"_RFID_ExecuteCommand 0x1006 0 0 -> 0x1",
                                                 "_RFID_ExecuteCommand 0x1b 0 0 -> 0x1"}));
}

// Error notices come for the whole life of the service: the adapter keeps the latest ones only, in
// their order.
TEST_F(RfidAdapterTest, OnlyTheLatestErrorCodesAreKept) {
    ParavonRFID adapter(paravon_.get());
    ASSERT_EQ(adapter.Connect(""), 1);
    // Forty more values are sent than the list holds. With room for N codes, the values 1 to 40
    // must have dropped out and 41 to N + 40 must remain, oldest first.
    const int64_t sent = static_cast<int64_t>(Inspector::kErrorCodesKept) + 40;
    std::vector<int64_t> latest;
    for (int64_t value = 1; value <= sent; ++value) {
        // The static callback is called directly here. The value travels in the pointer argument
        // itself and is never used as an address. Alternating the two error codes shows that they
        // share one limit and one order.
        ParavonRFID::NotifyCallback(value % 2 == 0 ? 0x10000 : 0x11000, reinterpret_cast<void*>(value));
        if (value > 40) {
            latest.push_back(value);
        }
    }
    EXPECT_EQ(Inspector::errorCodes(adapter), latest);
}

// The dispatcher starts the RFID side itself; its status properties read the adapter it holds.
TEST_F(RfidAdapterTest, StartUpWithDoRfidAndStatusesThroughTheDispatcher) {
    writeFile(dir_.file("optical.so"), std::string("x"));
    writeConfig(R"({"LibOrlith40": ")" + dir_.file("optical.so") + R"(", "DoRFID": true, "LibRFID": ")" +
                std::string(RFID_STANDIN_FILE) + R"("})");
    LogCapture log;
    ASSERT_TRUE(paravon_->Initialize());
    EXPECT_TRUE(logged(log, "RFID initialized"));
    EXPECT_TRUE(contains(calls(), "_RFID_Initialize 0 -> 1"));
    ASSERT_TRUE(libraryIsLoaded());

    const std::string yes = R"({"result":true})";
    const std::string no = R"({"result":false})";
    const std::string unknown = R"({"result":null})";
    // The three states reach the client as true, false and null. Null means that no check has
    // reported yet, which is different from a failed check.
    EXPECT_EQ(property("CheckStatusRFID"), unknown) << "nothing checked yet";
    standinNotify(0x90005, 1);
    EXPECT_EQ(property("CheckStatusRFIDAA"), yes);
    EXPECT_EQ(property("CheckStatusRFID"), yes);

    paravon_->StoreValue<std::string>("RFIDMRZ", "P<UTOERIKSSON<<ANNA");
    paravon_->StoreValue<std::string>("RFIDPassword", "123456");
    // 0x90002 reports the password access check, and any value but 1 counts as failed. The
    // dispatcher's stored zone and password are wiped along with it, so they do not stay behind
    // after the access step.
    standinNotify(0x90002, 0x86000000);
    EXPECT_EQ(property("CheckStatusRFIDPACE"), no);
    EXPECT_EQ(paravon_->GetStoredValue<std::string>("RFIDMRZ"), "");
    EXPECT_EQ(paravon_->GetStoredValue<std::string>("RFIDPassword"), "");
    EXPECT_EQ(property("CheckStatusRFID"), no) << "one failed check fails the chip";

    struct Case {
        int code;
        const char* property;
    };
    const Case statuses[] = {{0x90001, "CheckStatusRFIDBAC"}, {0x90002, "CheckStatusRFIDPACE"},
                             {0x90003, "CheckStatusRFIDCA"},  {0x90004, "CheckStatusRFIDTA"},
                             {0x90005, "CheckStatusRFIDAA"},  {0x90006, "CheckStatusRFIDRI"}};
    // Each code is passed, failed and passed again. The latest notification decides, so a failure
    // does not stick. The last pass is needed for the check after the loop: without it every
    // status would stay at failed and the overall result would be false.
    for (const auto& c : statuses) {
        SCOPED_TRACE(c.property);
        standinNotify(c.code, 1);
        EXPECT_EQ(property(c.property), yes);
        standinNotify(c.code, 5);
        EXPECT_EQ(property(c.property), no) << "any value but 1 fails";
        standinNotify(c.code, 1);
    }
    // None of the six notification codes sets this status; in a reading it comes from the session
    // status text instead. The overall result leaves an unknown check out and does not count it as
    // a failure.
    EXPECT_EQ(property("CheckStatusRFIDPA"), unknown);
    EXPECT_EQ(property("CheckStatusRFID"), yes) << "six passed, passive authentication not done";
}

// A chip with two images and some data files, read once through the task thread; the adapter
// writes its result files through its own writer.
class RfidChipResultsTest : public RfidAdapterTest {
protected:
    void SetUp() override {
        RfidAdapterTest::SetUp();
        global::resetGlobalStore();
        writeFile(dir_.file("portrait.jpg"), std::string("\xFF\xD8portrait\xFF\xD9"));
        writeFile(dir_.file("signature.jpg"), std::string("\xFF\xD8signature\xFF\xD9"));
        writeFile(dir_.file("dg1.bin"), std::string("P<UTOERIKSSON<<ANNA<MARIA"));
        // The text holds a zero byte, so its length of 8 is given by hand: four header bytes and
        // four letters. The literal is split because the letters of "face" are hexadecimal digits
        // and would otherwise be read as part of the last escape.
        writeFile(dir_.file("dg2.bin"), std::string("\x75\x82\x01\x00"
                                                    "face",
                                                    8));
        // The length is needed again because of the zero byte: 8 characters, 5 raw bytes and 6
        // characters make 19. Bytes such as 0xFE and 0xFF show that the session is handled as
        // binary data and not as text.
        writeFile(dir_.file("session.bin"), std::string("session \x00\x01\x02\xFE\xFF bytes", 19));
        setFixture(chipFixture(""));
        adapterOwner_ = std::make_unique<ParavonRFID>(paravon_.get());
        adapterOwner_->fileIo_ = fileIo_;
        std::filesystem::create_directory(results_);
    }
    void TearDown() override {
        // The adapter is destroyed by hand before the global store is emptied, so it does not
        // outlive the tables it was set up with.
        adapterOwner_.reset();
        global::resetGlobalStore();
    }

    // The extra members are placed just before the closing brace, so the argument must be empty or
    // begin with a comma, as in ", \"lookupDelayMs\": 500".
    static std::string chipFixture(const std::string& more) {
        return R"({"scenarioDelayMs": 0, "images": [{"fieldType": 201, "file": "portrait.jpg", "width": 6, "height": 4},
                   {"fieldType": 204, "file": "signature.jpg"}],
                   "dataFiles": [{"type": 1, "name": "DG1", "file": "dg1.bin"}, {"type": 2, "name": "DG2", "file": "dg2.bin"}],
                   "session": "session.bin",
                   "results": {"104": {"xml": "<RFID_BINARY_DATA><RFID_Session_Data_Status><PA>1</PA></RFID_Session_Data_Status></RFID_BINARY_DATA>",
                                       "json": "{\"PA\":1}"}})" +
               more + "}";
    }
    // Connects and reads the chip once.
    void readChip() {
        ASSERT_EQ(adapter().Connect(""), 1);
        Inspector::queueScenario(adapter(), R"({"RFIDTEST_OPTIONS":{}})");
        ASSERT_TRUE(waitForPass(adapter()));
        fileIo_->Drain();
    }
    // The match is by beginning only, so "_RFID_CheckResult" also finds the
    // "_RFID_CheckResultFromList" lines. A caller that wants the plain calls alone adds the space
    // that follows the name.
    std::vector<std::string> listCalls(const char* prefix) const {
        std::vector<std::string> found;
        for (const auto& line : calls()) {
            if (line.rfind(prefix, 0) == 0) {
                found.push_back(line);
            }
        }
        return found;
    }

    paravon_test::ServedTables tables_{
        {{"TextFieldName.json",
          paravon_test::readFile(std::string(PARAVON_SOURCE_DIR) +
                                 "/tests/common/container/data/resources/TextFieldName.json")}}};
    // The writer is declared before the adapter, so it is destroyed after it, and the adapter
    // holds a share of its own as well.
    std::shared_ptr<ParavonFileIo> fileIo_ = std::make_shared<ParavonFileIo>();
    std::unique_ptr<ParavonRFID> adapterOwner_;
    ParavonRFID& adapter() { return *adapterOwner_; }
    // This only forms the path; the folder itself is made in SetUp. The temporary directory
    // belongs to the base class and therefore exists before this member is initialised.
    std::string results_ = dir_.file("results");
};

TEST_F(RfidChipResultsTest, SaveRfidImagesWritesOneFilePerChipImageNamedAfterItsField) {
    readChip();
    struct Case {
        eZAVO_OutputFormat format;
        const char* extension;
        const char* form;  // as the library is asked
        std::string portrait;
        std::string signature;
    };
    // The form codes 0, 5 and 8 are the library's, written out here apart from the dispatcher's
    // format names, so a format passed on without translation would be noticed. For images the
    // file holds the chip's own bytes; for XML and JSON it holds the description of the field.
    const Case cases[] = {
        {ZAVO_OutputFormat_ImageFile, ".jpg", "0", "\xFF\xD8portrait\xFF\xD9", "\xFF\xD8signature\xFF\xD9"},
        {ZAVO_OutputFormat_XML, ".xml", "5", "<GraphicField><FieldType>201</FieldType></GraphicField>",
         "<GraphicField><FieldType>204</FieldType></GraphicField>"},
        {ZAVO_OutputFormat_JSON, ".json", "8", R"({"FieldType":201})", R"({"FieldType":204})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extension);
        // The folder is made anew for each format, so the listing below can be compared as a whole
        // and would reveal a stray file or one with a wrong extension.
        std::filesystem::remove_all(results_);
        std::filesystem::create_directory(results_);
        clearCalls();
        adapter().SaveRfidImages(results_, c.format);
        fileIo_->Drain();
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(results_)) {
            names.push_back(entry.path().filename().string());
        }
        // A directory iterator gives no fixed order, so the names are sorted before they are
        // compared.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{std::string("Portrait_RFID") + c.extension,
                                                   std::string("Signature_RFID") + c.extension}));
        EXPECT_EQ(readFile(results_ + "/Portrait_RFID" + c.extension), c.portrait);
        EXPECT_EQ(readFile(results_ + "/Signature_RFID" + c.extension), c.signature);
        const std::string form = c.form;
        EXPECT_EQ(listCalls("_RFID_CheckResultFromList"),
                  (std::vector<std::string>{"_RFID_CheckResultFromList * " + form + " 0 -> 201",
                                            "_RFID_CheckResultFromList * " + form + " 1 -> 204",
                                            "_RFID_CheckResultFromList * " + form + " 2 -> 0"}))
            << "the library's own form codes, one lookup past the last image";
    }
}

// Two ends of processing may save the chip's images at once (the task thread's and the recognition
// library's): each walk over the images' record sees every image once, in order, and writes them all.
TEST_F(RfidChipResultsTest, SavingTheChipImagesOnSeveralThreadsAtOnce) {
    readChip();
    clearCalls();
    constexpr int kThreads = 4;
    constexpr int kRounds = 25;
    std::vector<std::thread> savers;
    for (int t = 0; t < kThreads; ++t) {
        // Each thread writes to its own folder, so two threads never replace each other's files,
        // and the lookups in the library are the only thing they compete for. The lambda copies
        // the path because this variable ends with the loop round.
        const std::string folder = results_ + "/" + std::to_string(t);
        std::filesystem::create_directory(folder);
        savers.emplace_back([this, folder] {
            for (int round = 0; round < kRounds; ++round) {
                adapter().SaveRfidImages(folder, ZAVO_OutputFormat_ImageFile);
            }
        });
    }
    for (auto& saver : savers) {
        saver.join();
    }
    fileIo_->Drain();
    // Four threads with 25 rounds make 100 walks. Each walk looks up indices 0, 1 and 2, so every
    // line must appear 100 times and the total must be 300. If two walks shared one index, some
    // images would be skipped or found twice and these counts would shift.
    const auto lookups = listCalls("_RFID_CheckResultFromList");
    for (const char* lookup :
         {"_RFID_CheckResultFromList * 0 0 -> 201", "_RFID_CheckResultFromList * 0 1 -> 204",
          "_RFID_CheckResultFromList * 0 2 -> 0"}) {
        EXPECT_EQ(std::count(lookups.begin(), lookups.end(), lookup), kThreads * kRounds) << lookup;
    }
    EXPECT_EQ(lookups.size(), 3u * kThreads * kRounds);
    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE(t);
        const std::string folder = results_ + "/" + std::to_string(t);
        EXPECT_EQ(readFile(folder + "/Portrait_RFID.jpg"), "\xFF\xD8portrait\xFF\xD9");
        EXPECT_EQ(readFile(folder + "/Signature_RFID.jpg"), "\xFF\xD8signature\xFF\xD9");
    }
}

// A library that reads the images record's list index only when it uses it, a while after it was
// asked: a walk over the record that starts while another is under way must not move the other's
// index. Each walk writes every image, named after its own field.
TEST_F(RfidChipResultsTest, AWalkOverTheChipImagesStartedDuringAnotherLeavesItsIndexAlone) {
    // The delay of half a second holds each lookup open long enough for the second walk to start
    // inside it, so the overlap does not depend on luck. It must be set before readChip loads the
    // library.
    setFixture(chipFixture(R"(, "lookupDelayMs": 500)"));
    readChip();
    clearCalls();
    const std::string first = results_ + "/first";
    const std::string second = results_ + "/second";
    std::filesystem::create_directory(first);
    std::filesystem::create_directory(second);
    std::thread firstWalk([&] { adapter().SaveRfidImages(first, ZAVO_OutputFormat_ImageFile); });
    // The second walk begins as the first asks for its second image.
    const bool firstImageFound = waitUntil([&] { return !listCalls("_RFID_CheckResultFromList").empty(); });
    std::thread secondWalk([&] { adapter().SaveRfidImages(second, ZAVO_OutputFormat_ImageFile); });
    firstWalk.join();
    secondWalk.join();
    // The outcome of the wait is checked only after both joins. An ASSERT that left the test
    // earlier would destroy threads that can still be joined, and that ends the whole process.
    ASSERT_TRUE(firstImageFound);
    fileIo_->Drain();
    for (const std::string& folder : {first, second}) {
        SCOPED_TRACE(folder);
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"Portrait_RFID.jpg", "Signature_RFID.jpg"}));
        EXPECT_EQ(readFile(folder + "/Portrait_RFID.jpg"), "\xFF\xD8portrait\xFF\xD9");
        EXPECT_EQ(readFile(folder + "/Signature_RFID.jpg"), "\xFF\xD8signature\xFF\xD9");
    }
    EXPECT_EQ(listCalls("_RFID_CheckResultFromList").size(), 6u) << "three lookups a walk";
}

TEST_F(RfidChipResultsTest, SaveRfidImagesWithoutImagesWritesNothing) {
    struct Case {
        const char* name;
        bool read;
        std::string fixture;
    };
    const Case cases[] = {
        {"no chip read", false, chipFixture("")},
        {"chip without images", true, R"({"scenarioDelayMs": 0})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setFixture(c.fixture);
        // A local adapter is used for each case, so the first one is connected but has never read
        // a chip. It shares the fixture's writer, which makes the drain below count for it too.
        ParavonRFID adapter(paravon_.get());
        adapter.fileIo_ = fileIo_;
        ASSERT_EQ(adapter.Connect(""), 1);
        if (c.read) {
            Inspector::queueScenario(adapter, R"({"RFIDTEST_OPTIONS":{}})");
            ASSERT_TRUE(waitForPass(adapter));
        }
        clearCalls();
        adapter.SaveRfidImages(results_, ZAVO_OutputFormat_ImageFile);
        fileIo_->Drain();
        EXPECT_TRUE(std::filesystem::is_empty(results_));
        // The prefix covers the list lookups as well, so this one line proves two things: the
        // images record, type 103, was asked for once, and no index was looked up after it came
        // back as missing.
        EXPECT_EQ(listCalls("_RFID_CheckResult"),
                  (std::vector<std::string>{"_RFID_CheckResult 103 0 0 -> 0"}));
    }
    ParavonRFID unbound(paravon_.get());
    unbound.fileIo_ = fileIo_;
    unbound.SaveRfidImages(results_, ZAVO_OutputFormat_ImageFile);  // nothing bound: nothing called
    fileIo_->Drain();
    EXPECT_TRUE(std::filesystem::is_empty(results_));
}

TEST_F(RfidChipResultsTest, RawDataAndSessionAsBase64) {
    // The marker text shows that a failed request leaves the caller's string as it was. It is set
    // again for each case, since a successful one overwrites it.
    std::string out = "untouched";
    EXPECT_EQ(adapter().GetRFIDDGRawData(static_cast<eRFID_DataFile_Type>(701), out), 0x80010002)
        << "no chip read yet";
    EXPECT_EQ(adapter().GetRFIDDGRawData(static_cast<eRFID_DataFile_Type>(1), out), 0x80010002);
    EXPECT_EQ(out, "untouched");
    readChip();
    struct Case {
        unsigned type;
        const char* file;  // null: not on the chip
    };
    // Type 701 gives the session data, and small numbers name data files of the chip. Types 3 and
    // 702 have nothing in the fixture and answer like an adapter that has no chip data.
    const Case cases[] = {{701, "session.bin"}, {1, "dg1.bin"}, {2, "dg2.bin"}, {3, nullptr}, {702, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        out = "untouched";
        const int result = adapter().GetRFIDDGRawData(static_cast<eRFID_DataFile_Type>(c.type), out);
        if (c.file == nullptr) {
            EXPECT_EQ(result, 0x80010002);
            EXPECT_EQ(out, "untouched");
            continue;
        }
        EXPECT_EQ(result, 1);
        // The expected text comes from the system's own encoder, so the test does not check the
        // adapter against itself. The -w0 option turns off line breaks, which the adapter's text
        // does not contain either.
        const auto expected = paravon_test::runTool("base64 -w0 " + dir_.file(c.file));
        ASSERT_TRUE(expected.ok);
        EXPECT_EQ(out, expected.output);
    }
    EXPECT_NE(adapter().GetSession(), nullptr);
    // The export asks the length first, then the bytes.
    std::vector<std::string> exports;
    // The log is not cleared in this test, so the two lines are all the export calls since its
    // start. The request made before the chip was read and the one for type 702 added none.
    for (const auto& line : calls()) {
        if (line.rfind("_RFID_ExecuteCommand 0x1031 ", 0) == 0) {
            exports.push_back(line);
        }
    }
    EXPECT_EQ(exports.size(), 2u);
}

TEST_F(RfidChipResultsTest, SessionResultFilesAreQueuedWhenEnabled) {
    paravon_->StoreValue<std::string>("saveResultsPath", results_);
    paravon_->StoreValue<bool>("XMLResults", true);
    paravon_->StoreValue<bool>("JSONResults", true);
    readChip();  // the task thread reads the session status this way too
    const std::string xml =
        "<RFID_BINARY_DATA><RFID_Session_Data_Status><PA>1</PA></RFID_Session_Data_Status></"
        "RFID_BINARY_DATA>";
    EXPECT_EQ(readFile(results_ + "/data_104.xml"), xml);
    EXPECT_EQ(readFile(results_ + "/data_104.json"), R"({"PA":1})");
    // The files written during the reading are removed first. When they appear again, it is the
    // direct call below that queued them.
    std::filesystem::remove(results_ + "/data_104.xml");
    std::filesystem::remove(results_ + "/data_104.json");
    // The caller asks for the XML form, 5, and gets its text. Which files are written depends on
    // the two stored switches and not on that form, so the JSON file appears as well.
    EXPECT_EQ(adapter().CheckRFIDResultInternal(104, static_cast<eOutputFormat>(5)), xml);
    fileIo_->Drain();
    EXPECT_TRUE(std::filesystem::exists(results_ + "/data_104.xml"));
    EXPECT_TRUE(std::filesystem::exists(results_ + "/data_104.json"));
    EXPECT_EQ(adapter().CheckRFIDResultInternal(101, static_cast<eOutputFormat>(5)), "")
        << "no text of that type";
}

TEST_F(RfidChipResultsTest, SessionResultFilesGoOnlyIntoAUsableFolder) {
    paravon_->StoreValue<bool>("XMLResults", true);
    paravon_->StoreValue<bool>("JSONResults", true);
    // With an empty path the reading itself writes no result files. Otherwise files from readChip
    // could lie in the results folder and spoil the two checks at the end.
    paravon_->StoreValue<std::string>("saveResultsPath", "");
    readChip();
    const std::string link = dir_.file("link");
    // The link leads to a real folder that can be written to, so a file would appear there if
    // links were followed. That is why the final checks look into the results folder.
    std::filesystem::create_directory_symlink(results_, link);
    // The same rule as the optical side's: absolute, not "/", not a symbolic link.
    for (const std::string& folder : {link, std::string("/"), std::string("."), std::string("results")}) {
        SCOPED_TRACE(folder);
        paravon_->StoreValue<std::string>("saveResultsPath", folder);
        clearCalls();
        EXPECT_FALSE(adapter().CheckRFIDResultInternal(104, static_cast<eOutputFormat>(5)).empty());
        fileIo_->Drain();
        // Only the text itself was asked for: no file form was fetched to be written.
        EXPECT_EQ(listCalls("_RFID_CheckResult ").size(), 1u);
    }
    EXPECT_FALSE(std::filesystem::exists(results_ + "/data_104.xml"));
    EXPECT_FALSE(std::filesystem::exists(results_ + "/data_104.json"));
}

TEST_F(RfidChipResultsTest, GraphicsByFieldTypeReencodesTheChipImage) {
    std::string out = "untouched";
    EXPECT_EQ(adapter().GetRFIDGraphicsByFieldType(static_cast<eGraphicFieldType>(201),
                                                   imaging::QI_Format_Jpeg, 90, out),
              0x80010002u)
        << "no chip read yet";
    readChip();
    // Now a chip has been read, but it has no image of this type. The answer is the same as
    // without a chip, and the marker text is still in place.
    EXPECT_EQ(adapter().GetRFIDGraphicsByFieldType(static_cast<eGraphicFieldType>(999),
                                                   imaging::QI_Format_Jpeg, 90, out),
              0x80010002u);
    EXPECT_EQ(out, "untouched");
    // The portrait file made in SetUp is only a word between two JPEG markers and could not be
    // decoded. A picture that opens must therefore have been encoded from the pixels the library
    // gave.
    ASSERT_EQ(adapter().GetRFIDGraphicsByFieldType(static_cast<eGraphicFieldType>(201),
                                                   imaging::QI_Format_Jpeg, 90, out),
              1u);
    // An independent decoder reads the portrait the stand-in holds: a 6 x 4 grey gradient.
    writeFile(dir_.file("portrait.b64"), out);
    // validate=True refuses characters outside the base64 alphabet, which would otherwise be
    // skipped. JPEG loses detail, so the corners are checked against limits and not exact values:
    // the top left pixel must be darker than 40 and the bottom right one, at 5, 3, brighter than
    // 215.
    const auto decoded = paravon_test::runTool(
        "/usr/bin/python3 -c \"import base64, io, sys; from PIL import Image; "
        "im = Image.open(io.BytesIO(base64.b64decode(open(sys.argv[1]).read(), validate=True))); "
        "px = im.convert('L').load(); print(im.format, im.size[0], im.size[1], px[0, 0] < 40, px[5, 3] > "
        "215)\" " +
        dir_.file("portrait.b64"));
    ASSERT_TRUE(decoded.ok) << out;
    EXPECT_EQ(decoded.output, "JPEG 6 4 True True\n");
}

TEST_F(RfidChipResultsTest, CertificateStoreCommands) {
    ASSERT_EQ(adapter().Connect(""), 1);
    struct Case {
        const char* name;
        std::function<uint32_t()> call;
        std::string command;
    };
    // 0x2003 clears a store and 0x2002 refreshes it; the first argument chooses which, 0 for PA
    // and 1 for TA. The calls are kept as functions so that they run inside the loop, after the
    // log has been cleared, and each log holds exactly one command.
    const Case cases[] = {
        {"clear PA", [&] { return adapter().PKDClearPAStore(); }, "_RFID_ExecuteCommand 0x2003 0 0 -> 0x1"},
        {"clear TA", [&] { return adapter().PKDClearTAStore(); }, "_RFID_ExecuteCommand 0x2003 1 0 -> 0x1"},
        {"refresh PA", [&] { return adapter().PKDRefreshPAStore(); },
         "_RFID_ExecuteCommand 0x2002 0 0 -> 0x1"},
        {"refresh TA", [&] { return adapter().PKDRefreshTAStore(); },
         "_RFID_ExecuteCommand 0x2002 1 0 -> 0x1"},
        {"cancel", [&] { return adapter().RFIDCancelReading(); }, "_RFID_ExecuteCommand 0x1a 0 0 -> 0x1"},
        {"terminal parameters", [&] { return adapter().SetRFIDTCCParams(R"({"tccParams":{}})"); },
         R"(_RFID_ExecuteCommand 0x5000 "{"tccParams":{}}" 0 -> 0x1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearCalls();
        EXPECT_EQ(c.call(), 1u);
        EXPECT_EQ(calls(), std::vector<std::string>{c.command});
    }
    clearCalls();
    // A text that the library refuses is sent, and its answer is passed on unchanged. An empty
    // text is stopped in the adapter with a code of its own, so one call is logged for the two
    // requests.
    EXPECT_EQ(adapter().SetRFIDTCCParams("[]"), 0xFFFFFFFFu) << "the library's answer as it is";
    EXPECT_EQ(adapter().SetRFIDTCCParams(""), 0x80010004u);
    EXPECT_EQ(calls().size(), 1u) << "an empty text is not sent";
    EXPECT_EQ(adapter().AppendRFIDData("abc", static_cast<eRFID_DataFile_Type>(1)), 0x80010002u);

    // The folder's certificates as the library counts them, after emptying the store with an empty path.
    const std::string folder = dir_.file("pkd");
    std::filesystem::create_directory(folder);
    for (const char* name : {"a.cer", "b.ml", "c.crl"}) {
        writeFile(folder + "/" + name, std::string("x"));
    }
    paravon_->StoreValue<std::string>("RFIDPKDFolder", folder);
    clearCalls();
    // On success the answer is a number of certificates and not a status: three files give 3. The
    // caller must therefore not take 1 to mean success here.
    EXPECT_EQ(adapter().RefreshPACertStore(), 3u);
    EXPECT_EQ(calls(), (std::vector<std::string>{"_RFID_ExecuteCommand 0x32 \"\" 0 -> 0x1",
                                                 "_RFID_ExecuteCommand 0x32 \"" + folder + "\" * -> 0x1"}));
}

TEST_F(RfidChipResultsTest, AddResourceTrustsTheStoresOnlyMeanwhile) {
    ASSERT_EQ(adapter().Connect(""), 1);
    struct Case {
        const char* name;
        std::string data;
        unsigned type;
        bool refresh;
        bool trust;
        uint32_t result;
        std::vector<std::string> commands;
    };
    const std::string add = R"(_RFID_ExecuteCommand 0x2001 {"cert.ml" 3 5} 0)";
    // Trust is switched on with 0x6b 1 before the resource is added, and the stored setting is
    // sent again at the end: 0 in the first case and 1 in the second. It is put back after a
    // refusal too. The two refreshes happen only after a successful add, and while trust is still
    // on.
    const Case cases[] = {
        {"no refresh",
         "abcde",
         3,
         false,
         false,
         1,
         {"_RFID_ExecuteCommand 0x6b 1 0 -> 0x1", add + " -> 0x1", "_RFID_ExecuteCommand 0x6b 0 0 -> 0x1"}},
        {"refresh, trusted",
         "abcde",
         3,
         true,
         true,
         1,
         {"_RFID_ExecuteCommand 0x6b 1 0 -> 0x1", add + " -> 0x1", "_RFID_ExecuteCommand 0x2002 0 0 -> 0x1",
          "_RFID_ExecuteCommand 0x2002 1 0 -> 0x1", "_RFID_ExecuteCommand 0x6b 1 0 -> 0x1"}},
        {"refused: no refresh",
         "",
         3,
         true,
         false,
         0xFFFFFFFF,
         {"_RFID_ExecuteCommand 0x6b 1 0 -> 0x1",
          R"(_RFID_ExecuteCommand 0x2001 {"cert.ml" 3 0} 0 -> 0xffffffff)",
          "_RFID_ExecuteCommand 0x6b 0 0 -> 0x1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        paravon_->StoreValue<bool>("RFIDTrustPKD", c.trust);
        clearCalls();
        EXPECT_EQ(adapter().PKDAddResource(c.data, "cert.ml", static_cast<eRFID_PKD_ResourceType>(c.type),
                                           c.refresh),
                  c.result);
        EXPECT_EQ(calls(), c.commands);
    }
}

// The adapter is never initialised or connected, so no function of the library is bound. Each
// request must answer 0x80010002 by itself, and GetSession must give null, without following an
// empty function pointer.
TEST(RfidAdapterUnbound, OperationsAnswerWithoutALibrary) {
    // The directory is declared first and so is removed last, after the dispatcher whose address
    // lies in it is gone.
    TempDir dir;
    Paravon paravon("ipc://" + dir.file("n.ipc"), 100);
    ParavonRFID adapter(&paravon);
    std::string out = "untouched";
    EXPECT_EQ(adapter.ProcessByScenario(), 0x80010002);
    EXPECT_EQ(adapter.RFIDCancelReading(), 0x80010002u);
    EXPECT_EQ(adapter.PKDClearPAStore(), 0x80010002u);
    EXPECT_EQ(adapter.PKDRefreshTAStore(), 0x80010002u);
    EXPECT_EQ(adapter.RefreshPACertStore(), 0x80010002u);
    EXPECT_EQ(adapter.SetRFIDTCCParams("{}"), 0x80010002u);
    EXPECT_EQ(adapter.PKDAddResource("x", "y", static_cast<eRFID_PKD_ResourceType>(1), true), 0x80010002u);
    EXPECT_EQ(adapter.GetRFIDGraphicsByFieldType(static_cast<eGraphicFieldType>(201), imaging::QI_Format_Jpeg,
                                                 90, out),
              0x80010002u);
    EXPECT_EQ(adapter.GetRFIDDGRawData(static_cast<eRFID_DataFile_Type>(701), out), 0x80010002);
    EXPECT_EQ(adapter.GetRFIDDGRawData(static_cast<eRFID_DataFile_Type>(1), out), 0x80010002);
    EXPECT_EQ(adapter.GetSession(), nullptr);
    EXPECT_EQ(out, "untouched");
}

// The scenario's members as Python's json module reads them, in order and with repeated names kept:
// "name=value" per member, nested objects as "DG1:true,DG2:false,...".
std::vector<std::string> scenarioMembersByPython(const TempDir& dir, const std::string& scenario) {
    // Python's ordinary dictionaries would keep only the last of two members with the same name,
    // and a scenario may hold "Password" twice. The hook keeps each object as a list of pairs,
    // which is also how the script tells a nested object from a plain value. A failed assert in
    // the script makes the tool's result not ok.
    writeFile(dir.file("scenario.json"), scenario);
    writeFile(dir.file("members.py"), std::string(R"(import json, sys
doc = json.load(open(sys.argv[1]), object_pairs_hook=lambda pairs: pairs)
assert len(doc) == 1 and doc[0][0] == "RFIDTEST_OPTIONS", doc
for name, value in doc[0][1]:
    if isinstance(value, list):
        print(name + "=" + ",".join(n + ":" + json.dumps(v) for n, v in value))
    else:
        print(name + "=" + json.dumps(value))
)"));
    const auto result =
        paravon_test::runTool("/usr/bin/python3 " + dir.file("members.py") + " " + dir.file("scenario.json"));
    EXPECT_TRUE(result.ok) << scenario;
    return textLines(result.output);
}

std::string groupList(int count, unsigned mask) {
    std::string text;
    // Bit n - 1 of the mask stands for DGn. Mask 5 is binary 101, so a count of 3 gives
    // "DG1:true,DG2:false,DG3:true". A mask of ~0u turns every group on for any count up to 32.
    for (int n = 1; n <= count; ++n) {
        text += (n > 1 ? ",DG" : "DG") + std::to_string(n) + ":" +
                ((mask >> (n - 1) & 1u) != 0 ? "true" : "false");
    }
    return text;
}

class RfidScenarioTest : public RfidAdapterTest {
protected:
    void SetUp() override {
        RfidAdapterTest::SetUp();
        paravon_test::clearAnswers();
        // The numbers differ from one setting to the next, so that a value written under the wrong
        // member name shows up in the comparison.
        paravon_->StoreValue<int>("RFIDAuthProcType", 1);
        paravon_->StoreValue<int>("RFIDBaseSMProcedure", 2);
        paravon_->StoreValue<int>("RFIDTerminalType", 3);
        paravon_->StoreValue<bool>("RFIDUseOnlyExternalCSCAForML", true);
        paravon_->StoreValue<bool>("RFIDTrustPKD", false);
        paravon_->StoreValue<bool>("RFIDPassiveAuth", true);
        paravon_->StoreValue<int>("RFIDBaudrate", 424);
        paravon_->StoreValue<int>("RFIDBufferSize", 231);
        paravon_->StoreValue<int>("RFIDDatagroups", 5);
        paravon_->StoreValue<bool>("RFIDSkipAA", true);
        // The zone in the scenario must come from the optical side's answer. The stored one is a
        // different text, so a scenario that used it would fail the comparison.
        paravon_test::setTextAnswer("ParavonOptical::Get_RFIDMRZ", kZone);
        paravon_->StoreValue<std::string>("RFIDMRZ", "stored zone, never sent");
    }
    void TearDown() override { paravon_test::clearAnswers(); }

    // The members every scenario holds after the access member(s), for password type `type`.
    static std::vector<std::string> commonMembers(int type, const std::string& password) {
        return {"DefaultCAN=\"\"",
                "DefaultPIN=\"\"",
                "DefaultPUK=\"\"",
                "DefaultSAI=\"\"",
                "AuthProcType=1",
                "BaseSMProcedure=2",
                "Read_ePassport=true",
                "Read_eID=false",
                "PACEPasswordType=" + std::to_string(type),
                "TerminalType=3",
                "PKD_DSCert_Priority=false",
                "PKD_UseExternalCSCA=true",
                "TrustedPKD=false",
                "PassiveAuth=true",
                "OperationalBaudRate=424",
                "TransferBufferSize=231",
                "UniversalAccessRights=false",
                "PACE_StaticBinding=false",
                "OnlineTA=false",
                "ePassport=" + groupList(16, 5),
                "eID=" + groupList(21, ~0u),
                "Perform_RestrictedIdentification=false",
                "AuxVerification_DateOfBirth=false",
                "AuxVerification_CommunityID=false",
                "SkipAA=true",
                "AskACOption=false",
                "OnlineTAToSignDataType=0",
                "Password=\"" + password + "\"",
                "ProfilerType=1",
                "Read_eDL=false",
                "ReadingBuffer=0",
                "SignManagementAction=0",
                "StrictProcessing=false",
                "Use_SFI=false",
                "eDL=" + groupList(14, ~0u)};
    }

    static constexpr const char* kZone = "P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<";
};

TEST_F(RfidScenarioTest, ScenarioMembersForEachPasswordType) {
    struct Case {
        int type;
        std::vector<std::string> access;  // the members before "DefaultCAN"
    };
    // Type 1 sends the zone and its matching flag. Types 2, 3, 4 and 6 put an empty password in
    // front, in addition to the filled one further down. Types 0, 5 and 7 add nothing.
    const Case cases[] = {
        {0, {}},
        {1, {"MRZ=\"" + std::string(kZone) + "\"", "FullMRZMatching=false"}},
        {2, {"Password=\"\""}},
        {3, {"Password=\"\""}},
        {4, {"Password=\"\""}},
        {5, {}},
        {6, {"Password=\"\""}},
        {7, {}},
    };
    ParavonRFID adapter(paravon_.get());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        paravon_->StoreValue<int>("RFIDPACEPasswordType", c.type);
        const std::string scenario = adapter.CreateScenario();
        // No value that belongs in the scenario contains white space, so the whole text can be
        // searched. The stored zone does contain spaces and would be caught here as well.
        EXPECT_EQ(scenario.find_first_of(" \n\t"), std::string::npos) << "compact: " << scenario;
        std::vector<std::string> expected = c.access;
        const auto rest = commonMembers(c.type, "408917");
        expected.insert(expected.end(), rest.begin(), rest.end());
        EXPECT_EQ(scenarioMembersByPython(dir_, scenario), expected);
    }
}

TEST_F(RfidScenarioTest, DataGroupsAndTheConfiguredPassword) {
    writeConfig(R"({"LibRFID": ")" + dir_.file("missing.so") + R"(", "scenarioPassword": "a\"b"})");
    ParavonRFID adapter(paravon_.get());
    // The password is read from the configuration before the library is loaded; no library is
    // needed to write a scenario.
    EXPECT_FALSE(adapter.Initialize());
    // Type 0 adds no access members, so the common ones start at index 0. The fixed positions and
    // the total of 35 below hold only for such a type.
    paravon_->StoreValue<int>("RFIDPACEPasswordType", 0);
    struct Case {
        int groups;
        unsigned expected;
    };
    // Only the low sixteen bits count. -1 turns all sixteen groups on, and 0x18000 loses its bit
    // 16 and leaves just DG16, the group of bit 15.
    const Case cases[] = {{5, 5u}, {0, 0u}, {0xFFFF, 0xFFFFu}, {-1, 0xFFFFu}, {0x10000 | 0x8000, 0x8000u}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.groups);
        paravon_->StoreValue<int>("RFIDDatagroups", c.groups);
        const auto members = scenarioMembersByPython(dir_, adapter.CreateScenario());
        ASSERT_EQ(members.size(), 35u);
        EXPECT_EQ(members[19], "ePassport=" + groupList(16, c.expected));
        EXPECT_EQ(members[27], "Password=\"a\\\"b\"") << "the configured password, escaped";
    }
}

TEST_F(RfidScenarioTest, ProcessByScenarioQueuesTheReadingAndLogsItMasked) {
    paravon_->StoreValue<int>("RFIDPACEPasswordType", 1);
    setFixture(
        R"({"scenarioDelayMs": 0, "results": {"104": {"xml": "<RFID_BINARY_DATA><RFID_Session_Data_Status><PA>1</PA></RFID_Session_Data_Status></RFID_BINARY_DATA>"}}})");
    {
        ParavonRFID adapter(paravon_.get());
        // Without a library the request is refused before anything is queued, so no task is left
        // waiting for a later connection to pick up.
        EXPECT_EQ(adapter.ProcessByScenario(), 0x80010002) << "not initialised";
        EXPECT_FALSE(adapter.IsNewTaskArrived());
    }
    // Outlives the adapter, whose task thread logs until it ends.
    LogCapture log;
    ParavonRFID adapter(paravon_.get());
    ASSERT_EQ(adapter.Connect(""), 1);
    // The status is made to fail beforehand. When it is true at the end, that can only come from
    // the new reading, not from a value that was there before.
    standinNotify(0x90005, 0);
    ASSERT_EQ(adapter.Get_StatusRFIDAA(), TriBool_False);
    clearCalls();
    sink_->clear();
    log.clear();
    ASSERT_EQ(adapter.ProcessByScenario(), 1);
    ASSERT_TRUE(waitForFinished(*sink_));

    // The log shows the scenario with its secrets hidden and nothing else changed.
    std::string shown;
    for (const auto& text : log.texts()) {
        if (text.rfind("[RFID SCENARIO]: ", 0) == 0) {
            // The prefix is 17 characters long including its last space, so what remains is the
            // scenario alone.
            shown = text.substr(17);
        }
    }
    std::string expected = adapter.CreateScenario();
    for (const std::string& secret : {std::string(kZone), std::string("408917")}) {
        // The quotation marks are part of the search, so only a whole value can match, and the
        // added 2 replaces them along with it. For password type 1 the zone and the password
        // appear once each, so one replacement per secret is enough.
        const auto at = expected.find("\"" + secret + "\"");
        ASSERT_NE(at, std::string::npos);
        expected.replace(at, secret.size() + 2, "\"***\"");
    }
    EXPECT_EQ(shown, expected);
    // Every captured line is searched, not only the scenario's, because another message could
    // reveal the same values.
    for (const auto& text : log.texts()) {
        EXPECT_EQ(text.find("408917"), std::string::npos) << text;
        EXPECT_EQ(text.find("ERIKSSON"), std::string::npos) << text;
    }
    // Both records are copied before the second reading, which clears the sink and adds its own
    // calls to the log. The checks at the end of the test are about the first reading.
    const auto all = calls();
    const auto received = sink_->received();
    // Type 2 writes two password members, the first of them empty. The empty one is masked as
    // well, so the log does not tell whether a password was set.
    paravon_->StoreValue<int>("RFIDPACEPasswordType", 2);
    log.clear();
    sink_->clear();
    ASSERT_EQ(adapter.ProcessByScenario(), 1);
    ASSERT_TRUE(waitForFinished(*sink_));
    std::string typeTwo;
    for (const auto& text : log.texts()) {
        if (text.rfind("[RFID SCENARIO]: ", 0) == 0) {
            typeTwo = text;
        }
    }
    EXPECT_EQ(typeTwo.rfind(R"([RFID SCENARIO]: {"RFIDTEST_OPTIONS":{"Password":"***","DefaultCAN":"",)", 0),
              0u)
        << typeTwo;
    EXPECT_NE(typeTwo.find(R"("OnlineTAToSignDataType":0,"Password":"***","ProfilerType":1,)"),
              std::string::npos)
        << "both passwords masked: " << typeTwo;

    // The clear commands come first, then the stand-in's reading drives the statuses.
    ASSERT_GE(all.size(), 3u);
    EXPECT_EQ(all[0], "_RFID_ExecuteCommand 0x1006 0 0 -> 0x1");
    EXPECT_EQ(all[1], "_RFID_ExecuteCommand 0x1b 0 0 -> 0x1");
    EXPECT_EQ(all[2].rfind("scenario MRZ(44),FullMRZMatching,DefaultCAN,", 0), 0u) << all[2];
    EXPECT_NE(all[2].find(",Password(6),"), std::string::npos) << "the real password reached the library";
    EXPECT_EQ(adapter.Get_StatusRFIDAA(), TriBool_True) << "the reading's own notification";
    EXPECT_EQ(adapter.Get_StatusRFIDBAC(), TriBool_True);
    EXPECT_EQ(adapter.Get_StatusRFIDCA(), TriBool_True);
    EXPECT_EQ(adapter.Get_StatusRFIDTA(), TriBool_True);
    EXPECT_EQ(adapter.Get_StatusRFIDPA(), TriBool_True) << "from the session status";
    // This reading sends no notification for that check, so it stays unknown after the clearing at
    // the start. The overall result is still true.
    EXPECT_EQ(adapter.Get_StatusRFIDPACE(), TriBool_Unknown);
    EXPECT_EQ(adapter.Get_StatusRFID(), TriBool_True);
    EXPECT_TRUE(contains(received, "OnNotificationRFID&65547&100"))
        << "the reading's progress reached the client";
}

// A failed reading reports the failure (which, with the optical side idle, makes the dispatcher
// clear the results) only for the codes that end a reading for good; the end is reported always.
TEST_F(RfidScenarioTest, FailedReadingReportsItsState) {
    struct Case {
        uint32_t code;
        bool failureReported;
    };
    // Not every code other than 1 is reported: 7 is no success, and yet the results are kept. Only
    // the three high codes count as the end of the reading for good.
    const Case cases[] = {{0x8300001A, true}, {0x80010001, true}, {0xFFFFFFFF, true}, {7, false}, {1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // The code is written in decimal, 4294967295 for 0xFFFFFFFF, because JSON has no
        // hexadecimal numbers.
        setFixture(R"({"scenarioDelayMs": 0, "scenarioResult": )" + std::to_string(c.code) + "}");
        LogCapture log;
        ParavonRFID adapter(paravon_.get());
        ASSERT_EQ(adapter.Connect(""), 1);
        sink_->clear();
        paravon_test::clearAdapterCalls();
        ASSERT_EQ(adapter.ProcessByScenario(), 1);
        // The end is awaited for every code. Only then does a missing call to clear the results
        // mean that the failure was not reported, and not merely that it has yet to come.
        ASSERT_TRUE(waitForFinished(*sink_));
        EXPECT_EQ(contains(paravon_test::adapterCalls(), "ParavonOptical::ClearResults"), c.failureReported);
    }
}

TEST(RfidAdapterStatus, NothingIsCheckedBeforeAChipIsRead) {
    TempDir dir;
    Paravon paravon("ipc://" + dir.file("n.ipc"), 100);
    ParavonRFID adapter(&paravon);
    // 2 stands for "not done" and is what the tri-state query turns into unknown. A new adapter
    // has to start like this, since 0 would show a failed chip before any was read.
    EXPECT_EQ(adapter.OverallResult(), 2);
    EXPECT_EQ(adapter.Get_StatusRFID(), TriBool_Unknown);
    EXPECT_FALSE(adapter.IsChipDetected());
    EXPECT_EQ(adapter.SetManualDetectionMode(true), 0x80010002) << "no library bound";
}

// The reader is lost while a command of the request thread runs inside the library: the library is
// freed and closed only once that command has returned, and the next command finds it gone.
TEST_F(RfidAdapterTest, ADeviceLostInTheMiddleOfACommandWaitsForItsReturn) {
    setFixture(R"({"devices": ["Quorvex RFID"], "scenarioDelayMs": 0,
                   "deviceLostDuring": {"command": 50, "sleepMs": 300}})");
    LogCapture log;
    ParavonRFID adapter(paravon_.get());
    ASSERT_EQ(adapter.Connect(""), 1);
    // Both of its certificate commands meet the loss; the folder is empty, so nothing was loaded.
    EXPECT_EQ(adapter.RefreshPACertStore(), 0u);
    // The disconnecting goes on beside the request thread, so its end has to be awaited. Only
    // after this line must the same command answer that there is no library.
    ASSERT_TRUE(waitForLine(log, "RFID device lost: disconnected"));
    EXPECT_EQ(adapter.RefreshPACertStore(), 0x80010002u);
    EXPECT_EQ(adapter.RFIDCancelReading(), 0x80010002u);
    EXPECT_FALSE(libraryIsLoaded());
    // The library was freed after the command's last answer, not under it.
    const auto all = calls();
    // The log is copied once, so the positions found in it stay valid. The order of the lines is
    // the order of events, and each answer of 0x32 must stand before the release.
    const auto freed = std::find(all.begin(), all.end(), "_RFID_Free -> 1");
    ASSERT_NE(freed, all.end());
    size_t answers = 0;
    for (auto line = all.begin(); line != all.end(); ++line) {
        if (line->rfind("_RFID_ExecuteCommand 0x32 ", 0) == 0) {
            ++answers;
            EXPECT_LT(line, freed) << *line;
        }
    }
    EXPECT_EQ(answers, 2u);
    // Connecting again loads it again.
    EXPECT_EQ(adapter.Connect(""), 1);
    EXPECT_TRUE(libraryIsLoaded());
}

// Commands of the request thread one after another while the reader is lost again and again shortly
// after each connection, with the library's own thread sending notifications meanwhile: each answers
// as the library does or as without one, and nothing is called once the library is closed.
TEST_F(RfidAdapterTest, CommandsMeetRepeatedDeviceLossAndNotificationsFromTheLibrarysThread) {
    // The notices are given in decimal: 196609 is 0x30001, 589827 is 0x90003, 131074 is 0x20002
    // and 65537 is 0x10001. They reach the step, status, device and chip detection fields while
    // the request thread is busy with its commands.
    setFixture(R"({"devices": ["Quorvex RFID"], "scenarioDelayMs": 0, "deviceLostAfterMs": 3,
                   "backgroundNotices": [[196609, 0], [589827, 1], [131074, 7], [65537, 1]],
                   "backgroundIntervalMs": 1})");
    // No call log of the thousands of calls; unset before the library's threads run.
    ScopedEnv noLog{"RFID_STANDIN_LOG", nullptr};
    LogCapture log;
    ParavonRFID adapter(paravon_.get());
    constexpr int kConnections = 25;
    int lost = 0;
    for (int round = 0; round < kConnections; ++round) {
        const long connected = adapter.Connect("");
        // The reader can be lost again 3 milliseconds after the connection, possibly before
        // Connect has returned, so the answer for a missing library is accepted here too.
        ASSERT_TRUE(connected == 1 || connected == 0x80010002) << connected;
        const auto end = std::chrono::steady_clock::now() + kBound;
        std::string out;
        // The time limit applies to each connection separately. A round that reaches it does not
        // add to the count of losses, and the comparison after the loop then fails instead of the
        // test hanging.
        while (std::chrono::steady_clock::now() < end) {
            const uint32_t cancel = adapter.RFIDCancelReading();
            ASSERT_TRUE(cancel == 1u || cancel == 0x80010002u) << cancel;
            const uint32_t store = adapter.PKDClearPAStore();
            ASSERT_TRUE(store == 1u || store == 0x80010002u) << store;
            const uint32_t refresh = adapter.RefreshPACertStore();
            ASSERT_TRUE(refresh == 0u || refresh == 0x80010002u) << refresh;
            const uint32_t tcc = adapter.SetRFIDTCCParams(R"({"tccParams": {}})");
            ASSERT_TRUE(tcc == 1u || tcc == 0x80010002u) << tcc;
            // No chip was read: the chip's data and images answer as missing either way.
            EXPECT_EQ(adapter.GetRFIDDGRawData(static_cast<eRFID_DataFile_Type>(1), out), 0x80010002);
            EXPECT_EQ(adapter.GetRFIDGraphicsByFieldType(static_cast<eGraphicFieldType>(201),
                                                         imaging::QI_Format_Jpeg, 90, out),
                      0x80010002u);
            // The first answer of the pass is looked at last, so the other commands still run once
            // against the adapter after the loss has been seen. Each of them must cope with a
            // library that is already gone.
            if (cancel == 0x80010002u) {
                ++lost;
                break;
            }
        }
    }
    EXPECT_EQ(lost, kConnections) << "each connection ended with the reader lost";
    // The last loss has already closed the library, so there is no end call left whose answer
    // could be passed on, and the result is 0.
    EXPECT_EQ(adapter.Disconnect(), 0u);
    EXPECT_FALSE(libraryIsLoaded());
}

// A start whose initialisation failed leaves the library open; connecting loads it again, and when
// that fails no entry point may still lead into the library the reload closed.
TEST_F(RfidAdapterTest, AFailedReloadLeavesNoEntryPointIntoTheClosedLibrary) {
    const std::string copy = dir_.file("copy/libRFID.so");
    std::filesystem::create_directories(dir_.file("copy"));
    std::filesystem::copy_file(RFID_STANDIN_FILE, copy);
    writeConfig(R"({"LibRFID": ")" + copy + R"("})");
    setFixture(R"({"initializeResult": 0})");
    LogCapture log;
    ParavonRFID adapter(paravon_.get());
    ASSERT_FALSE(adapter.Initialize());
    // A library that is already loaded keeps working after its file is deleted. Only the new load
    // in Connect fails, and this happens after the earlier handle has been closed.
    std::filesystem::remove(copy);
    EXPECT_EQ(adapter.Connect(""), 0x80010002);
    const auto texts = log.texts();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& text) {
        return text.rfind("<RFID> Failed to load library: ", 0) == 0;
    }));
    // Function pointers kept from the first load would now lead into memory that is no longer
    // mapped. Answering 0x80010002 shows that they were reset when the reload failed, and
    // Disconnect finds nothing to end.
    EXPECT_EQ(adapter.RFIDCancelReading(), 0x80010002u);
    EXPECT_EQ(adapter.SetManualDetectionMode(true), 0x80010002);
    EXPECT_EQ(adapter.Disconnect(), 0u);
}
}  // namespace
