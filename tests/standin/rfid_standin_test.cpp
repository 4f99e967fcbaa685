// The stand-in RFID library, loaded and bound as the service loads the real one: its exported
// symbols, the reader it simulates, the widths it writes, a reading with its notifications and
// session status, cancelling and ending a running reading (also with a cancel the test holds), and
// its call log.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/container/records_device.h"
#include "common/container/result_container.h"
#include "dll_helper/dynamic_library.h"
#include "dll_helper/symbols_resolver.h"
#include "support/tools.h"

namespace {

using dll_helper::DynamicLibrary;
using dll_helper::SymbolsResolver;
using paravon_test::readFile;
using paravon_test::ScopedEnv;
using paravon_test::TempDir;
using paravon_test::writeFile;

using NotifyCb = void (*)(int32_t, intptr_t);

uint32_t (*LibraryVersion)() = nullptr;
void (*SetCallbackFunc)(NotifyCb) = nullptr;
uint32_t (*Initialize)(uint32_t) = nullptr;
uint32_t (*Free)() = nullptr;
// Takes the command number, an input and an output. Depending on the command the input is a
// pointer to text or to a structure, or a plain integer carried in the pointer itself (see
// number).
uint32_t (*ExecuteCommand)(int32_t, void*, void*) = nullptr;
// The answer is the address of a TResultContainer carried in an integer, and 0 when there is no
// such result.
intptr_t (*CheckResult)(uint32_t, uint32_t, void*) = nullptr;
int32_t (*CheckResultFromList)(TResultContainer*, uint32_t, TResultContainer*) = nullptr;

// What the callback saw, and on which threads.
struct Recorder {
    std::mutex mutex;
    std::vector<std::pair<int32_t, intptr_t>> notices;
    std::set<std::thread::id> threads;
    // Raised last in record, so whoever sees it change can rely on the notice being stored
    // already.
    std::atomic<int> count{0};
    // Answers of the library when called back from inside a callback.
    std::vector<intptr_t> reentrant;
};
// The callback has no context argument, so it finds the running test's Recorder here. It has to
// stay set for as long as a notice can still arrive.
Recorder* recorder = nullptr;

void record(int32_t code, intptr_t value) {
    // Notices can come from threads of the library while the test thread looks at the same lists.
    std::lock_guard<std::mutex> lock(recorder->mutex);
    recorder->notices.emplace_back(code, value);
    recorder->threads.insert(std::this_thread::get_id());
    // Calls back into the library from inside its own callback. If the library blocked here, the
    // callback would never return and the test would hang.
    recorder->reentrant.push_back(CheckResult(104, 5, nullptr));
    ++recorder->count;
}

// Carries an integer in a pointer parameter without pointing at anything; number(-1) has all bits
// set.
void* number(intptr_t value) {
    return reinterpret_cast<void*>(value);
}

// Groups the words nm prints into threes: address, kind and name. Undefined symbols have no
// address and would shift that grouping, which is why --defined-only is needed. The set makes the
// order of the output irrelevant.
std::set<std::string> exportedSymbols(const std::string& file) {
    const auto result = paravon_test::runTool("nm -D --defined-only '" + file + "'");
    std::set<std::string> names;
    std::istringstream lines(result.output);
    std::string address, kind, name;
    while (lines >> address >> kind >> name) {
        names.insert(name);
    }
    return names;
}

// Gives each test its own folder, fixture file, call log and Recorder, and a library bound before
// the test body starts. A test that needs other behaviour replaces the fixture file before it
// calls Initialize.
class RfidStandinTest : public ::testing::Test {
protected:
    void SetUp() override {
        recorder = &recorder_;
        // The default fixture. Its version is decimal: 131077 is 2 * 65536 + 5, which the version
        // test expects back as 0x00020005.
        writeFile(dir_.file("fixture.json"), std::string(R"({
            "version": 131077,
            "devices": ["Generic RFID", "Quorvex RFID Reader"],
            "scenarioDelayMs": 0,
            "results": {"104": {"xml": "<RFID_BINARY_DATA><RFID_Session_Data_Status><PA>1</PA></RFID_Session_Data_Status></RFID_BINARY_DATA>",
                                "json": "{\"PA\":1}"}}
        })"));
        library_.setLibraryPath(RFID_STANDIN_FILE);
        library_.setLoadHints(1);
        resolver_.addSymbol(LibraryVersion, "_RFID_LibraryVersion")
            .addSymbol(SetCallbackFunc, "_RFID_SetCallbackFunc")
            .addSymbol(Initialize, "_RFID_Initialize")
            .addSymbol(Free, "_RFID_Free")
            .addSymbol(ExecuteCommand, "_RFID_ExecuteCommand")
            .addSymbol(CheckResult, "_RFID_CheckResult")
            .addSymbol(CheckResultFromList, "_RFID_CheckResultFromList");
        // A failed assertion here skips the test body but still runs TearDown, which therefore has
        // to cope with pointers that were never bound.
        ASSERT_TRUE(resolver_.resolveAll(library_, true));
    }
    void TearDown() override {
        if (Free != nullptr) {
            // Ends the library before its symbols and its code go away, so no notice comes from it
            // during the steps below. Some tests have called Free themselves already, so this may
            // be a repeated call.
            Free();
        }
        resolver_.unresolveAll();
        library_.unload();
        // Cleared only after the library has ended and been let go, because record reads this
        // pointer for every notice.
        recorder = nullptr;
    }
    // Replaces the whole file: a key of the default fixture that the new text leaves out is gone,
    // not merged.
    void setFixture(const std::string& text) { writeFile(dir_.file("fixture.json"), text); }
    std::string log() const { return readFile(dir_.file("calls.log")); }
    // Waits until the reading under way has begun, that is until its first notice came.
    void waitForTheReadingsNotice() {
        EXPECT_TRUE(paravon_test::waitUntil([this] { return recorder_.count.load() != 0; }))
            << "the chip reading sent no notice within 20 s";
    }

    // Has to stay ahead of the two environment entries: members are initialised in the order of
    // their declaration, and both entries build their paths from this folder.
    TempDir dir_;
    ScopedEnv fixtureEnv_{"RFID_STANDIN_FIXTURE", dir_.file("fixture.json").c_str()};
    ScopedEnv logEnv_{"RFID_STANDIN_LOG", dir_.file("calls.log").c_str()};
    Recorder recorder_;
    DynamicLibrary library_;
    SymbolsResolver resolver_;
};

// A test hook of the loaded stand-in, null when it has none of that name.
template <typename Hook>
Hook testHook(const char* name) {
    // RTLD_NOLOAD yields a handle only if the library is loaded already, so the hook acts on the
    // same instance the fixture has bound. It also takes a reference, which the dlclose below
    // gives back.
    void* handle = dlopen(RFID_STANDIN_FILE, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) {
        return nullptr;
    }
    const auto hook = reinterpret_cast<Hook>(dlsym(handle, name));
    // The library stays loaded: the test holds it open.
    dlclose(handle);
    return hook;
}

TEST(RfidStandinSymbols, ExportsTheSevenEntryPointsAndTheTestHooksOnly) {
    if (!paravon_test::haveTool("nm")) {
        GTEST_SKIP() << "nm is not installed";
    }
    // Compares the complete set, so an additional exported symbol fails the test just as a missing
    // one does.
    EXPECT_EQ(exportedSymbols(RFID_STANDIN_FILE),
              (std::set<std::string>{"_RFID_CheckResult", "_RFID_CheckResultFromList", "_RFID_ExecuteCommand",
                                     "_RFID_Free", "_RFID_Initialize", "_RFID_LibraryVersion",
                                     "_RFID_SetCallbackFunc", "standin_notify", "standin_hold_cancels",
                                     "standin_cancels_held", "standin_finish_reading"}));
}

TEST_F(RfidStandinTest, SimulatedReaderWithItsOutWidths) {
    EXPECT_EQ(LibraryVersion(), 0x00020005u);
    EXPECT_EQ(Initialize(0), 1u);
    EXPECT_EQ(Initialize(0), 1u) << "starting again keeps working";

    // The count is written as 32 bits: the guard word after it stays.
    uint32_t count[2] = {0, 0xDEADBEEF};
    EXPECT_EQ(ExecuteCommand(1, nullptr, count), 1u);
    EXPECT_EQ(count[0], 2u);
    EXPECT_EQ(count[1], 0xDEADBEEF);

    const char* name = nullptr;
    // The device index counts from 0: with the two devices of the default fixture, 1 is the second
    // name and 2 is already out of range.
    EXPECT_EQ(ExecuteCommand(22, number(1), &name), 1u);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "Quorvex RFID Reader");
    // Reset first, so that the null check below shows the failed call left the output alone and
    // does not see the earlier name.
    name = nullptr;
    EXPECT_NE(ExecuteCommand(22, number(2), &name), 1u);
    EXPECT_EQ(name, nullptr);

    EXPECT_EQ(ExecuteCommand(3, number(1), nullptr), 1u);
    EXPECT_EQ(ExecuteCommand(3, number(-1), nullptr), 0x80010001u);
    EXPECT_EQ(ExecuteCommand(107, number(1), nullptr), 1u);
    EXPECT_EQ(ExecuteCommand(0x81, number(0), nullptr), 1u);
    EXPECT_EQ(ExecuteCommand(50, const_cast<char*>("/tmp/pkd"), nullptr), 1u);
}

TEST_F(RfidStandinTest, AReadingSendsItsNotificationsAndLeavesTheSessionStatus) {
    ASSERT_EQ(Initialize(0), 1u);
    SetCallbackFunc(&record);
    ASSERT_EQ(ExecuteCommand(3, number(1), nullptr), 1u);
    // The default fixture already holds texts for result 104, yet they are handed out only after a
    // reading.
    EXPECT_EQ(CheckResult(104, 5, nullptr), 0) << "nothing before a reading";

    // The key Password stands in this text twice, first empty and then with six characters. The
    // log has to name both, as Password(0) and Password(6), so a parser that keeps one value per
    // key would not be enough.
    const std::string scenario =
        R"({"RFIDTEST_OPTIONS":{"Password":"","DefaultCAN":"","PACEPasswordType":2,"Password":"408917"}})";
    uint64_t out[2] = {0xFFFF, 0xDEADBEEF};
    EXPECT_EQ(ExecuteCommand(0x3000, const_cast<char*>(scenario.c_str()), out), 1u);
    EXPECT_EQ(out[1], 0xDEADBEEFu) << "an 8-byte slot";
    std::vector<int32_t> codes;
    // Read without the mutex: with this fixture the notices arrive on the calling thread, inside
    // ExecuteCommand, as the thread check below confirms.
    for (const auto& notice : recorder_.notices) {
        codes.push_back(notice.first);
    }
    EXPECT_EQ(codes, (std::vector<int32_t>{0x10001, 0x30001, 0x30002, 0x30003, 0x90001, 0x80001, 0x80002,
                                           0x90003, 0x90004, 0x90005, 0x70001, 0x1000B}));
    EXPECT_EQ(recorder_.threads, (std::set<std::thread::id>{std::this_thread::get_id()}));
    // Results read from inside the callbacks answer without blocking, once they exist.
    EXPECT_EQ(recorder_.reentrant.size(), codes.size());

    const auto* xml = reinterpret_cast<const TResultContainer*>(CheckResult(104, 5, nullptr));
    ASSERT_NE(xml, nullptr);
    // Built from the pointer and the length, so the comparison does not depend on a terminating
    // zero.
    EXPECT_EQ(std::string(xml->XML_buffer, xml->XML_length),
              "<RFID_BINARY_DATA><RFID_Session_Data_Status><PA>1</PA></RFID_Session_Data_Status></"
              "RFID_BINARY_DATA>");
    EXPECT_EQ(xml->result_type, 104);
    // The second argument picks the form: 5 gives the XML text and 8 the JSON text, both through
    // XML_buffer, while 0 asks for the binary record, which this fixture does not provide.
    const auto* json = reinterpret_cast<const TResultContainer*>(CheckResult(104, 8, nullptr));
    ASSERT_NE(json, nullptr);
    EXPECT_EQ(std::string(json->XML_buffer, json->XML_length), R"({"PA":1})");
    EXPECT_EQ(CheckResult(104, 5, nullptr), reinterpret_cast<intptr_t>(xml)) << "stays until cleared";
    EXPECT_EQ(CheckResult(104, 0, nullptr), 0) << "no record form";
    EXPECT_EQ(ExecuteCommand(0x1006, nullptr, nullptr), 1u);
    // Command 27 is the one that drops the results; the chip data test sends it alone and sees the
    // same effect.
    EXPECT_EQ(ExecuteCommand(27, nullptr, nullptr), 1u);
    EXPECT_EQ(CheckResult(104, 5, nullptr), 0) << "cleared";
    TResultContainer listOut{};
    EXPECT_EQ(CheckResultFromList(const_cast<TResultContainer*>(xml), 0x20000, &listOut), 0);
    const void* listBuffer = listOut.buffer;
    EXPECT_EQ(listBuffer, nullptr);

    // Both passwords reach the log, by length only.
    EXPECT_NE(log().find("scenario Password(0),DefaultCAN,PACEPasswordType,Password(6)"), std::string::npos)
        << log();
    EXPECT_EQ(log().find("408917"), std::string::npos);
}

TEST_F(RfidStandinTest, FixtureScriptsTheNotificationsAndTheAnswer) {
    // JSON has no hexadecimal numbers, so the codes are decimal: 2147549185 is 0x80010001, 589826
    // is 0x90002 and 2248146944 is 0x86000000.
    setFixture(R"({"scenarioDelayMs": 0, "scenarioResult": 2147549185,
                   "scenarioNotices": [[589826, 2248146944], [65536, 2248147201]]})");
    ASSERT_EQ(Initialize(0), 1u);
    SetCallbackFunc(&record);
    EXPECT_EQ(ExecuteCommand(0x3000, const_cast<char*>("{}"), nullptr), 0x80010001u);
    // Both values lie above the largest int32_t, so they match only if they travel as positive
    // pointer-sized integers and are not narrowed and sign-extended on the way.
    EXPECT_EQ(recorder_.notices,
              (std::vector<std::pair<int32_t, intptr_t>>{{0x90002, 0x86000000}, {0x10000, 0x86000101}}));
}

TEST_F(RfidStandinTest, CancelAndFreeEndARunningReading) {
    // The delay is ten minutes, far longer than the test waits for anything, so the reading can
    // end in time only through the cancel or through Free.
    setFixture(R"({"scenarioDelayMs": 600000, "scenarioNotices": [[65537, 1]]})");
    ASSERT_EQ(Initialize(0), 1u);
    SetCallbackFunc(&record);
    struct Case {
        const char* name;
        bool byFree;
    };
    for (const Case c : {Case{"cancel", false}, Case{"free", true}}) {
        SCOPED_TRACE(c.name);
        // Set back before the reading starts; otherwise the wait below would be satisfied by the
        // notice of the previous round. The list of notices keeps growing, but only the count is
        // used here.
        recorder_.count = 0;
        ASSERT_EQ(Initialize(0), 1u);
        SetCallbackFunc(&record);
        std::atomic<uint32_t> answer{0};
        // ExecuteCommand blocks until the reading ends, so it needs a thread of its own while this
        // one ends it.
        std::thread reading([&] { answer = ExecuteCommand(0x3000, const_cast<char*>("{}"), nullptr); });
        waitForTheReadingsNotice();
        if (c.byFree) {
            EXPECT_EQ(Free(), 1u);
            // Taken directly after Free has returned and before the join, so a notice sent late by
            // the ending reading would show up as a difference.
            const int seen = recorder_.count;
            reading.join();
            EXPECT_EQ(recorder_.count.load(), seen) << "no notice after the end";
        } else {
            EXPECT_EQ(ExecuteCommand(26, nullptr, nullptr), 1u);
        }
        // The Free branch has joined already, and joining a thread twice throws.
        if (reading.joinable()) {
            reading.join();
        }
        // Both ways of ending a reading give its caller the same answer.
        EXPECT_EQ(answer.load(), 0x8300001Au);
    }
    // Nothing is delivered once the library has ended.
    void* handle = dlopen(RFID_STANDIN_FILE, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    auto notify = reinterpret_cast<void (*)(int32_t, intptr_t)>(dlsym(handle, "standin_notify"));
    ASSERT_NE(notify, nullptr);
    // The callback was never taken back in this test, so an unchanged count shows that Free itself
    // stops the delivery.
    const int seen = recorder_.count;
    notify(0x10001, 1);
    EXPECT_EQ(recorder_.count.load(), seen);
    dlclose(handle);
}

// A cancel held by the test waits inside the library, the reading it is for still running and the
// other entry points answering, and takes effect once let go.
TEST_F(RfidStandinTest, AHeldCancelTakesEffectOnceLetGo) {
    // One notice to show that the reading has begun, then a ten-minute wait that only the cancel
    // can cut short.
    setFixture(R"({"scenarioDelayMs": 600000, "scenarioNotices": [[65537, 1]]})");
    ASSERT_EQ(Initialize(0), 1u);
    SetCallbackFunc(&record);
    const auto hold = testHook<void (*)(int32_t)>("standin_hold_cancels");
    const auto held = testHook<int32_t (*)()>("standin_cancels_held");
    ASSERT_NE(hold, nullptr);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held(), 0);

    std::atomic<uint32_t> answer{0};
    std::thread reading([&] { answer = ExecuteCommand(0x3000, const_cast<char*>("{}"), nullptr); });
    waitForTheReadingsNotice();
    // Switched on before the cancelling thread starts, so the cancel cannot slip through.
    hold(1);
    std::atomic<uint32_t> cancelled{0};
    std::thread cancel([&] { cancelled = ExecuteCommand(26, nullptr, nullptr); });
    // Waits until the cancel is really inside the library. Without this the checks below could
    // pass merely because the other thread had not got that far.
    ASSERT_TRUE(paravon_test::waitUntil([&] { return held() == 1; }));
    uint32_t count = 0;
    EXPECT_EQ(ExecuteCommand(1, nullptr, &count), 1u) << "the other entry points answer meanwhile";
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(answer.load(), 0u) << "the reading still runs";
    EXPECT_EQ(cancelled.load(), 0u);
    EXPECT_EQ(log().find("_RFID_ExecuteCommand 0x1a"), std::string::npos) << "not taken effect yet";
    // Has to come before the joins: the cancel returns only once it is let go, and the reading
    // ends only through that cancel.
    hold(0);
    cancel.join();
    reading.join();
    EXPECT_EQ(cancelled.load(), 1u);
    EXPECT_EQ(answer.load(), 0x8300001Au);
    EXPECT_EQ(held(), 0);
    // The cancel took effect inside the reading: its line stands before the reading's answer.
    const std::string calls = log();
    const auto cancelLine = calls.find("_RFID_ExecuteCommand 0x1a 0 0 -> 0x1");
    const auto answerLine = calls.find("_RFID_ExecuteCommand 0x3000 0 -> 0x8300001a");
    ASSERT_NE(cancelLine, std::string::npos);
    // npos is the largest size_t, so without this check a missing answer line would pass the
    // comparison below.
    ASSERT_NE(answerLine, std::string::npos);
    EXPECT_LT(cancelLine, answerLine);
}

// The finishing hook ends a reading that waits for the chip as a read one: it answers the fixture's
// result and leaves its results. With no reading waiting it does nothing and says so.
TEST_F(RfidStandinTest, TheFinishingHookEndsAWaitingReadingAsARead) {
    setFixture(R"({"scenarioDelayMs": 600000, "scenarioNotices": [[65537, 1]]})");
    ASSERT_EQ(Initialize(0), 1u);
    SetCallbackFunc(&record);
    const auto finish = testHook<int32_t (*)()>("standin_finish_reading");
    ASSERT_NE(finish, nullptr);
    // Asked before any reading, the hook has to return 0 straight away and must not wait for one.
    EXPECT_EQ(finish(), 0) << "no reading waits";

    std::atomic<uint32_t> answer{0};
    std::thread reading([&] { answer = ExecuteCommand(0x3000, const_cast<char*>("{}"), nullptr); });
    waitForTheReadingsNotice();
    EXPECT_EQ(finish(), 1);
    reading.join();
    // The fixture sets no scenarioResult, so a finished reading answers with the plain success
    // value 1.
    EXPECT_EQ(answer.load(), 1u);
    EXPECT_EQ(finish(), 0) << "the reading has ended";
    EXPECT_NE(log().find("_RFID_ExecuteCommand 0x3000 0 -> 0x1"), std::string::npos) << log();
}

TEST_F(RfidStandinTest, TestHookNotifiesFromALibraryThread) {
    ASSERT_EQ(Initialize(0), 1u);
    SetCallbackFunc(&record);
    void* handle = dlopen(RFID_STANDIN_FILE, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    auto notify = reinterpret_cast<void (*)(int32_t, intptr_t)>(dlsym(handle, "standin_notify"));
    ASSERT_NE(notify, nullptr);
    notify(0x20000, 0);
    dlclose(handle);
    // Checked without waiting: the hook returns only after the callback has handled the notice,
    // although that callback ran on another thread.
    ASSERT_EQ(recorder_.notices.size(), 1u);
    EXPECT_EQ(recorder_.notices[0], (std::pair<int32_t, intptr_t>{0x20000, 0}));
    EXPECT_EQ(recorder_.threads.count(std::this_thread::get_id()), 0u);
}

// The buffer of the session export: the data pointer, then the length.
#pragma pack(push, 4)
struct SessionBuffer {
    // Left null in the first export call, which then reports only the length. With packing to 4
    // bytes and 8-byte pointers the structure takes 12 bytes instead of the usual 16.
    unsigned char* data;
    uint32_t length;
};
struct PkdResource {
    uint32_t one;
    const char* name;
    uint32_t type;
    uint32_t zero;
    uint32_t length;
    const unsigned char* data;
};
#pragma pack(pop)

TEST_F(RfidStandinTest, ChipDataFilesAndTheSessionExport) {
    const std::string dg1 = "P<UTOERIKSSON<<ANNA<MARIA";
    std::string session(300, '\0');
    for (size_t i = 0; i < session.size(); ++i) {
        // Multiplying by 7 modulo 256 reaches every byte value within 256 steps, for example index
        // 37 gives 259 - 256 = 3. The 300 bytes thus include zeros, at 0 and 256, at which a copy
        // that treats them as text would stop.
        session[i] = static_cast<char>(i * 7);
    }
    writeFile(dir_.file("dg1.bin"), dg1);
    writeFile(dir_.file("session.bin"), session);
    // The fixture names the two files without a folder; they were written beside fixture.json.
    setFixture(R"({"scenarioDelayMs": 0, "scenarioNotices": [],
                   "dataFiles": [{"type": 1, "name": "DG1", "file": "dg1.bin"}], "session": "session.bin"})");
    ASSERT_EQ(Initialize(0), 1u);
    EXPECT_EQ(CheckResult(101, 0, nullptr), 0) << "nothing before a reading";
    ASSERT_EQ(ExecuteCommand(0x3000, const_cast<char*>("{}"), nullptr), 1u);

    const auto* raw = reinterpret_cast<const TResultContainer*>(CheckResult(101, 0, nullptr));
    ASSERT_NE(raw, nullptr);
    const int32_t rawType = raw->result_type;
    EXPECT_EQ(rawType, 101);
    const auto* files = static_cast<const TDocBinaryInfo*>(raw->buffer);
    const int32_t count = files->nFields;
    // Fatal on a mismatch, because the lines below read the first entry.
    ASSERT_EQ(count, 1);
    const TBinaryData* entries = files->pArrayFields;
    const int32_t type = entries[0].FieldType;
    const int32_t length = entries[0].Buf_Length;
    EXPECT_EQ(type, 1);
    EXPECT_STREQ(entries[0].FieldName, "DG1");
    ASSERT_EQ(length, static_cast<int32_t>(dg1.size()));
    const unsigned char* bytes = entries[0].Buffer;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), length), dg1);

    const auto* binary = reinterpret_cast<const TResultContainer*>(CheckResult(104, 0, nullptr));
    ASSERT_NE(binary, nullptr);
    const auto* sessionInfo = static_cast<const TDocBinaryInfo*>(binary->buffer);
    const TBinaryData* sessionEntry = sessionInfo->pArrayFields;
    const int32_t sessionType = sessionEntry->FieldType;
    EXPECT_EQ(sessionType, 701);
    // This pointer serves as the handle of the session: it is handed back to command 0x1031 as it
    // is, and a different address is refused.
    void* sessionPointer = sessionEntry->Buffer;

    SessionBuffer buffer{nullptr, 0};
    // The export takes two calls: with a null data pointer it fills in the length, and once the
    // caller has provided a buffer of that size it copies the bytes.
    ASSERT_EQ(ExecuteCommand(0x1031, &buffer, sessionPointer), 1u);
    const uint32_t exportedLength = buffer.length;
    ASSERT_EQ(exportedLength, session.size());
    std::vector<unsigned char> exported(exportedLength);
    buffer.data = exported.data();
    ASSERT_EQ(ExecuteCommand(0x1031, &buffer, sessionPointer), 1u);
    EXPECT_EQ(std::string(exported.begin(), exported.end()), session);
    EXPECT_NE(ExecuteCommand(0x1031, &buffer, exported.data()), 1u) << "an unknown session";

    EXPECT_EQ(ExecuteCommand(27, nullptr, nullptr), 1u);
    EXPECT_EQ(CheckResult(104, 0, nullptr), 0) << "cleared";
}

TEST_F(RfidStandinTest, CertificateResourceAndTerminalParameters) {
    ASSERT_EQ(Initialize(0), 1u);
    const unsigned char certificate[] = {0x30, 0x82, 0x01, 0x0a};
    PkdResource resource{1, "csca.cer", 0, 0, sizeof certificate, certificate};
    EXPECT_EQ(ExecuteCommand(0x2001, &resource, nullptr), 1u);
    // A certificate without any bytes is refused, even though its name is given.
    PkdResource empty{1, "empty.cer", 0, 0, 0, nullptr};
    EXPECT_NE(ExecuteCommand(0x2001, &empty, nullptr), 1u);
    // The log line carries the name and the length 4, but not the bytes of the certificate.
    EXPECT_NE(log().find("_RFID_ExecuteCommand 0x2001 {\"csca.cer\" 0 4} 0 -> 0x1"), std::string::npos)
        << log();

    EXPECT_EQ(ExecuteCommand(0x5000, const_cast<char*>(R"({"command":"SetRFIDTCCParams","tccParams":{}})"),
                             nullptr),
              1u);
    // Refused although it is valid JSON: it names no command, and its tccParams is an array where
    // the accepted text has an object.
    EXPECT_NE(ExecuteCommand(0x5000, const_cast<char*>(R"({"tccParams":[]})"), nullptr), 1u);
    EXPECT_NE(ExecuteCommand(0x5000, const_cast<char*>("not json"), nullptr), 1u);
}

TEST_F(RfidStandinTest, CallLogLines) {
    ASSERT_EQ(Initialize(0), 1u);
    uint32_t count = 0;
    ExecuteCommand(1, nullptr, &count);
    ExecuteCommand(52, const_cast<char*>("/tmp/ta"), nullptr);
    ExecuteCommand(0x1006, nullptr, nullptr);
    Free();
    // The whole log is compared, so an extra line or a different order fails as well. Commands
    // appear in hexadecimal (52 is 0x34), a null pointer as 0, an output pointer as * and a text
    // input in quotes.
    EXPECT_EQ(log(),
              "_RFID_Initialize 0 -> 1\n"
              "_RFID_ExecuteCommand 0x1 0 * -> 0x1\n"
              "_RFID_ExecuteCommand 0x34 \"/tmp/ta\" 0 -> 0x1\n"
              "_RFID_ExecuteCommand 0x1006 0 0 -> 0x1\n"
              "_RFID_Free -> 1\n");
}

// Notices in turn and a timed "device lost" from a thread of the library, from the callback's
// registration until the library's end.
TEST_F(RfidStandinTest, BackgroundNoticesAndATimedDeviceLossComeFromALibraryThread) {
    setFixture(R"({"backgroundNotices": [[196609, 0], [589827, 1]], "backgroundIntervalMs": 1,
                   "deviceLostAfterMs": 30})");
    ASSERT_EQ(Initialize(0), 1u);
    SetCallbackFunc(&record);
    const std::pair<int32_t, intptr_t> lost{0x20000, 0};
    // Locks for each look, since the library's thread keeps adding notices while the test polls.
    const auto seen = [&] {
        std::lock_guard<std::mutex> lock(recorder_.mutex);
        return std::find(recorder_.notices.begin(), recorder_.notices.end(), lost) != recorder_.notices.end();
    };
    ASSERT_TRUE(paravon_test::waitUntil(seen)) << "the lost reader's notice did not come within 20 s";
    EXPECT_EQ(Free(), 1u);
    // Taken only after Free has returned, so that a callback still under way during Free could get
    // the mutex and finish.
    std::lock_guard<std::mutex> lock(recorder_.mutex);
    EXPECT_EQ(std::count(recorder_.notices.begin(), recorder_.notices.end(), lost), 1);
    // The fixture's background notices in hexadecimal: 196609 is 0x30001 and 589827 is 0x90003.
    const std::pair<int32_t, intptr_t> turns[] = {{0x30001, 0}, {0x90003, 1}};
    size_t next = 0;
    for (const auto& notice : recorder_.notices) {
        if (notice != lost) {
            // Only background notices advance next, so the loss in between does not disturb the
            // turns: 0 expects 0x30001, 1 expects 0x90003, 2 expects 0x30001 again.
            EXPECT_EQ(notice, turns[next % 2]) << next;
            ++next;
        }
    }
    // Makes sure that each of the two was seen at least once; with an empty list the loop above
    // would check nothing.
    EXPECT_GE(next, 2u);
    EXPECT_EQ(recorder_.threads.count(std::this_thread::get_id()), 0u);
}

// A named command reports "device lost" from a thread of the library while it runs, and answers only
// after that notice was handled; without a callback it reports nothing.
TEST_F(RfidStandinTest, ACommandLosesTheReaderWhileItRuns) {
    setFixture(R"({"deviceLostDuring": {"command": 50, "sleepMs": 50}})");
    ASSERT_EQ(Initialize(0), 1u);
    SetCallbackFunc(&record);
    // Starts at a value other than 0, so the check below proves that the command has written its
    // output.
    uint32_t loaded = 7;
    EXPECT_EQ(ExecuteCommand(50, const_cast<char*>(""), &loaded), 1u);
    EXPECT_EQ(loaded, 0u);
    {
        // Held for this block only, so that no later library call is made while the test owns the
        // mutex the callback needs.
        std::lock_guard<std::mutex> lock(recorder_.mutex);
        EXPECT_EQ(recorder_.notices, (std::vector<std::pair<int32_t, intptr_t>>{{0x20000, 0}}));
        EXPECT_EQ(recorder_.threads.count(std::this_thread::get_id()), 0u);
    }
    // A cancel with no reading under way succeeds too.
    EXPECT_EQ(ExecuteCommand(26, nullptr, nullptr), 1u);
    SetCallbackFunc(nullptr);
    EXPECT_EQ(ExecuteCommand(50, const_cast<char*>(""), nullptr), 1u);
    EXPECT_EQ(recorder_.count.load(), 1);
    const std::string calls = log();
    // Equal first and last positions mean at most one such line; the next check rules out that
    // there is none, as both searches would then give npos.
    EXPECT_EQ(calls.find("device lost during 0x32\n"), calls.rfind("device lost during 0x32\n"));
    EXPECT_NE(calls.find("device lost during 0x32\n"), std::string::npos);
}

// A slow command leaves room for what the library's own threads send meanwhile: here the reader is
// lost as soon as the callback is registered, while the slow trust command of a start-up still runs.
TEST_F(RfidStandinTest, ASlowCommandAnswersAfterTheLibrarysOwnNotices) {
    // The loss is due at 0 ms and the command takes 2000 ms, which leaves the library's thread
    // ample time to deliver its notice first.
    setFixture(R"({"deviceLostAfterMs": 0, "commandDelays": {"107": 2000}})");
    ASSERT_EQ(Initialize(0), 1u);
    SetCallbackFunc(&record);
    EXPECT_EQ(ExecuteCommand(107, number(1), nullptr), 1u);
    std::lock_guard<std::mutex> lock(recorder_.mutex);
    EXPECT_EQ(recorder_.notices, (std::vector<std::pair<int32_t, intptr_t>>{{0x20000, 0}}))
        << "the loss came before the slow command answered";
}

// A reading's notices from a thread of the library: all of them, in order, before the command answers.
TEST_F(RfidStandinTest, AReadingsNoticesFromAThreadOfTheLibrary) {
    // In hexadecimal the three codes are 0x10001, 0x90001 and 0x1000B, the last with the value
    // 100.
    setFixture(R"({"scenarioDelayMs": 0, "scenarioNoticesFromOwnThread": true,
                   "scenarioNotices": [[65537, 1], [589825, 1], [65547, 100]]})");
    ASSERT_EQ(Initialize(0), 1u);
    SetCallbackFunc(&record);
    EXPECT_EQ(ExecuteCommand(0x3000, const_cast<char*>("{}"), nullptr), 1u);
    std::lock_guard<std::mutex> lock(recorder_.mutex);
    EXPECT_EQ(recorder_.notices,
              (std::vector<std::pair<int32_t, intptr_t>>{{0x10001, 1}, {0x90001, 1}, {0x1000B, 100}}));
    EXPECT_EQ(recorder_.threads.count(std::this_thread::get_id()), 0u);
}

// What a callback that waits sees of a call made by another thread meanwhile: with the library's own
// lock held across callbacks, the call answers only after the callback has returned; without it, at
// once. Either way the callback may call into the library itself.
TEST_F(RfidStandinTest, CallbacksUnderTheLibrarysOwnLock) {
    struct Case {
        const char* fixture;
        bool answeredInsideTheCallback;
        // How long the callback waits for the other call: the bound of a call that is not held up; a
        // while for one that is held up and cannot answer before the callback returns.
        std::chrono::milliseconds wait;
    };
    // The 20 s are only an upper bound, since the wait ends with the other call's answer. The 300
    // ms are spent in full, because under the lock no answer can come before the callback returns.
    const Case cases[] = {{R"({"callbacksUnderLock": false})", true, std::chrono::seconds(20)},
                          {R"({"callbacksUnderLock": true})", false, std::chrono::milliseconds(300)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        setFixture(c.fixture);
        ASSERT_EQ(Initialize(0), 1u);
        // The callback must convert to a plain function pointer, so its lambda cannot capture;
        // what it shares with the test is static. Statics outlive a round, hence the resets below.
        static std::atomic<bool> answered;
        static std::atomic<bool> answeredInside;
        static std::atomic<bool> reentered;
        static std::chrono::milliseconds wait;
        answered = false;
        answeredInside = false;
        reentered = false;
        wait = c.wait;
        std::thread other;
        static std::thread* otherThread;
        otherThread = &other;
        // Must run only once per round: assigning to a std::thread that is still joinable ends the
        // program.
        SetCallbackFunc([](int32_t, intptr_t) {
            *otherThread = std::thread([] {
                ExecuteCommand(107, number(1), nullptr);
                answered = true;
            });
            const auto deadline = std::chrono::steady_clock::now() + wait;
            while (!answered && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::yield();
            }
            // Sampled before the callback returns, as the other call may well complete right
            // afterwards.
            answeredInside = answered.load();
            reentered = CheckResult(104, 5, nullptr) == 0;
        });
        void* handle = dlopen(RFID_STANDIN_FILE, RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(handle, nullptr);
        reinterpret_cast<void (*)(int32_t, intptr_t)>(dlsym(handle, "standin_notify"))(0x10001, 1);
        dlclose(handle);
        // Relies on the hook having returned after the callback, which started this thread.
        // Joining lets a call that was held up finish before its answer is checked.
        other.join();
        EXPECT_TRUE(answered.load());
        EXPECT_EQ(answeredInside.load(), c.answeredInsideTheCallback);
        EXPECT_TRUE(reentered.load()) << "no chip read, so nothing to hand out, and no deadlock";
        // Taken back before the round ends, because the callback reaches the local thread object
        // through otherThread.
        SetCallbackFunc(nullptr);
        EXPECT_EQ(Free(), 1u);
    }
}

}  // namespace
