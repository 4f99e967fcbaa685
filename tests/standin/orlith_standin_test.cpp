// The stand-in recognition library, loaded and bound exactly as the service loads the real one:
// its exported symbols, the fixture-driven answers, the order and thread of its callbacks, calls back
// into it from inside a callback, result forms that tell what the records hold, a two-page document
// with its joined page, its call log and the end of its work.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <future>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <rapidjson/document.h>
#include <tiffio.h>
#include <tinyxml2.h>

#include "common/container/bitmap_info.h"
#include "common/container/records_candidates.h"
#include "common/container/records_device.h"
#include "common/container/records_graphics.h"
#include "common/container/records_text.h"
#include "common/container/records_text_result.h"
#include "common/container/result_container.h"
#include "dll_helper/dynamic_library.h"
#include "dll_helper/symbols_resolver.h"
#include "support/thread_waits.h"
#include "support/tools.h"

namespace {

// Members of the packed records may sit at 4-byte offsets: checks take them by value.
template <class T>
T value(T member) {
    // The test macros take their arguments by const reference, which cannot bind to a field of a
    // packed record. The returned copy is an ordinary aligned temporary, so it can.
    return member;
}

using dll_helper::DynamicLibrary;
using dll_helper::SymbolsResolver;
using paravon_test::readFile;
using paravon_test::TempDir;

using ResultCb = void (*)(TResultContainer*, uint32_t*, uint32_t*);
using NotifyCb = void (*)(intptr_t, intptr_t);

// The library's entry points, null until bindAll's resolver fills them. The partial-build test
// relies on that: it expects the last one to be still null when binding stops early.
uint32_t (*LibraryVersion)() = nullptr;
void (*SetCallbackFunc)(ResultCb, NotifyCb) = nullptr;
int64_t (*Initialize)(void*, void*) = nullptr;
int64_t (*Free)() = nullptr;
int64_t (*ExecuteCommand)(int64_t, void*, void*) = nullptr;
intptr_t (*CheckResult)(int64_t, int64_t, int64_t, void*) = nullptr;
int64_t (*CheckResultFromList)(TResultContainer*, int64_t, TResultContainer*) = nullptr;
uint32_t (*ResultTypeAvailable)(int64_t) = nullptr;

const std::string kSample = ORLITH_SAMPLE_DIR;
// Form selectors for the third argument of CheckResult and the second of CheckResultFromList. Zero
// in their place asks for the record itself. The call log prints them in decimal, so kJson shows
// up as 524288.
constexpr int64_t kJson = 0x80000;
constexpr int64_t kXml = 0x10000;
constexpr int64_t kFile = 0x20000;

// What the callbacks saw: one line per callback ("N code value" or "R type light page"), the
// threads they came on, and what calls back into the library from inside them answered.
struct Recorder {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> events;
    std::set<std::thread::id> threads;
    std::vector<std::string> reentrant;

    // The waiters are woken after the lock is released, so that a woken thread does not run
    // straight into a mutex still held here.
    void add(const std::string& line) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            events.push_back(line);
            threads.insert(std::this_thread::get_id());
        }
        changed.notify_all();
    }
    // Looks through everything recorded since the last clear, so a line that came before the call
    // counts as well. It matches whole lines and gives false after 30 seconds. To wait for a
    // second "N 16 1", the events would have to be cleared first.
    bool waitFor(const std::string& line) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), [&] {
            return std::find(events.begin(), events.end(), line) != events.end();
        });
    }
    // Returns a copy, because the library's thread may still be adding lines while the test
    // compares them.
    std::vector<std::string> snapshot() {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex);
        events.clear();
        threads.clear();
        reentrant.clear();
    }
};

// The callbacks are plain function pointers with no argument for user data, so what they write to
// has to be global. The test fixture clears it before each test.
Recorder recorder;

void onNotify(intptr_t code, intptr_t value) {
    recorder.add("N " + std::to_string(code) + " " + std::to_string(value));
}

void onResult(TResultContainer* container, uint32_t*, uint32_t*) {
    if (container == nullptr) {
        recorder.add("R null");
        return;
    }
    std::string line = "R " + std::to_string(container->result_type) + " " +
                       std::to_string(container->light) + " " + std::to_string(container->page_idx);
    // The suffix tells whether a record already carries a text form when it is announced. The page
    // images come without one, the other results of a scan with one.
    if (container->XML_buffer != nullptr && container->XML_length > 0) {
        line += " xml";
    }
    // Calls back into the library on its own thread while the caller waits in the command.
    std::ostringstream reentry;
    // The answers are gathered before the recorder's mutex is taken, so no lock of the test is
    // held during a call into the library.
    reentry << "type " << container->result_type << " available "
            << ResultTypeAvailable(container->result_type);
    reentry << " record " << (CheckResult(container->result_type, 0, 0, nullptr) != 0);
    if (container->result_type == 6) {
        // A graphics record also selects the field to fetch: list_idx 0 asks for its first field.
        // The call writes the field to out and answers 201, and the length tells which bytes came
        // back.
        auto* record = reinterpret_cast<TResultContainer*>(CheckResult(6, 0, 0, nullptr));
        TResultContainer out{};
        record->list_idx = 0;
        reentry << " field " << CheckResultFromList(record, kFile, &out) << " bytes " << out.buf_length;
    }
    {
        // This scope has to close before recorder.add, which locks the same non-recursive mutex.
        // Storing the answers first also means that a test woken by the event line finds them
        // already in place.
        std::lock_guard<std::mutex> lock(recorder.mutex);
        recorder.reentrant.push_back(reentry.str());
    }
    recorder.add(line);
}

// Lists the dynamic symbols the file defines itself, leaving out those it imports. The name is the
// last word of each line that nm prints, so the text after the last space is taken and the address
// and type letter are dropped.
std::set<std::string> exportedSymbols(const std::string& file) {
    const auto listed = paravon_test::runTool("nm -D --defined-only '" + file + "'");
    EXPECT_TRUE(listed.ok);
    std::set<std::string> names;
    std::istringstream in(listed.output);
    std::string line;
    while (std::getline(in, line)) {
        const auto space = line.find_last_of(' ');
        if (space != std::string::npos) {
            names.insert(line.substr(space + 1));
        }
    }
    return names;
}

// The order matters to the partial-build test: symbols are resolved in the order they are added,
// and _ResultTypeAvailable has to stay behind _CheckResultFromList to show that binding stops at
// the first missing one.
void bindAll(SymbolsResolver& resolver) {
    resolver.addSymbol(LibraryVersion, "_LibraryVersion")
        .addSymbol(SetCallbackFunc, "_SetCallbackFunc")
        .addSymbol(Initialize, "_Initialize")
        .addSymbol(Free, "_Free")
        .addSymbol(ExecuteCommand, "_ExecuteCommand")
        .addSymbol(CheckResult, "_CheckResult")
        .addSymbol(CheckResultFromList, "_CheckResultFromList")
        .addSymbol(ResultTypeAvailable, "_ResultTypeAvailable");
}

TEST(OrlithStandinSymbolsTest, ExportsExactlyTheEightEntryPointsAndTheTestHooks) {
    const std::set<std::string> exported = {"_LibraryVersion",
                                            "_SetCallbackFunc",
                                            "_Initialize",
                                            "_Free",
                                            "_ExecuteCommand",
                                            "_CheckResult",
                                            "_CheckResultFromList",
                                            "_ResultTypeAvailable",
                                            "standin_process_on_own",
                                            "standin_delay_next_check_result",
                                            "standin_result_sets_kept"};
    // The sets are compared as a whole, so an extra export fails as surely as a missing one, for
    // instance a codec symbol leaking out of the library. A new test hook has to be added to the
    // list above.
    EXPECT_EQ(exportedSymbols(ORLITH_STANDIN_FILE), exported);
    std::set<std::string> partial = exported;
    partial.erase("_CheckResultFromList");
    EXPECT_EQ(exportedSymbols(ORLITH_STANDIN_PARTIAL_FILE), partial);
}

TEST(OrlithStandinSymbolsTest, PartialBuildFailsTheRequiredBinding) {
    DynamicLibrary library(ORLITH_STANDIN_PARTIAL_FILE);
    ASSERT_TRUE(library.load()) << library.errorString();
    std::vector<std::string> failed;
    SymbolsResolver resolver;
    resolver.onFailed.addListener([&failed](const std::string& name) { failed.push_back(name); }, 1, false);
    bindAll(resolver);
    // With the second argument true, one missing symbol makes the whole binding fail, and the
    // listener is told the name of that symbol alone.
    EXPECT_FALSE(resolver.resolveAll(library, true));
    EXPECT_EQ(failed, std::vector<std::string>{"_CheckResultFromList"});
    EXPECT_EQ(ResultTypeAvailable, nullptr) << "entries after the missing one are not visited";
    resolver.unresolveAll();
}

// The library carries its own copy of the image codecs, whose TIFF codec installs libtiff's
// process-wide message handlers when it is loaded. Once unloaded, as the service unloads it on
// disconnecting, no handler of libtiff's points into it: a TIFF message after that would jump into
// unmapped code.
TEST(OrlithStandinUnloadTest, LeavesLibtiffNoHandlerOfItsOwn) {
    // RTLD_NOLOAD loads nothing and just tells whether the library is already resident. If it is,
    // the dlclose below would drop one reference without unloading it, and the test could prove
    // nothing.
    if (dlopen(ORLITH_STANDIN_FILE, RTLD_NOW | RTLD_NOLOAD) != nullptr) {
        GTEST_SKIP() << "the stand-in is held loaded elsewhere in this process";
    }
    void* handle = dlopen(ORLITH_STANDIN_FILE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    // libtiff has no call that reads the current handler. Setting a new one returns the old, so
    // the handler is swapped out for null and put straight back.
    TIFFErrorHandler const installed = TIFFSetErrorHandler(nullptr);
    TIFFSetErrorHandler(installed);
    Dl_info where{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(installed), &where), 0);
    EXPECT_EQ(std::string(where.dli_fname), ORLITH_STANDIN_FILE)
        << "the loaded library's handler is in place";
    ASSERT_EQ(dlclose(handle), 0);
    // A zero from dlclose says only that a reference was dropped. That the library is no longer
    // resident is shown by this second lookup finding nothing.
    ASSERT_EQ(dlopen(ORLITH_STANDIN_FILE, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library is unloaded";

    // Each setter returns the handler it replaces, so a null answer means none was left installed.
    // All four are asked, as the plain and the extended handlers are kept separately.
    EXPECT_EQ(TIFFSetErrorHandler(nullptr), nullptr);
    EXPECT_EQ(TIFFSetErrorHandlerExt(nullptr), nullptr);
    EXPECT_EQ(TIFFSetWarningHandler(nullptr), nullptr);
    EXPECT_EQ(TIFFSetWarningHandlerExt(nullptr), nullptr);
    // A message now goes nowhere, as the codec wants.
    TIFFError("test", "after the library was unloaded");
    TIFFWarning("test", "after the library was unloaded");
}

// The library is loaded and bound once for the whole suite, while each test has its own session
// from Initialize to Free, with a new log file, recorder state and fixture setting. A test that
// needs another fixture has to choose it before its first call into the library, because the
// fixture is read when a session starts.
class OrlithStandinTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        library_ = new DynamicLibrary(ORLITH_STANDIN_FILE);
        library_->setLoadHints(DynamicLibrary::ResolveAllSymbolsHint);
        ASSERT_TRUE(library_->load()) << library_->errorString();
        resolver_ = new SymbolsResolver();
        bindAll(*resolver_);
        ASSERT_TRUE(resolver_->resolveAll(*library_, true));
    }
    static void TearDownTestSuite() {
        // The entry points are given up before the library is unloaded, since afterwards their
        // addresses would lead into unmapped code.
        resolver_->unresolveAll();
        delete resolver_;
        library_->unload();
        delete library_;
    }

    void SetUp() override {
        // The recorder is shared by the whole process, so what the previous test's callbacks wrote
        // has to go before this test connects.
        recorder.clear();
        log_ = dir_.file("calls.log");
        ::setenv("ORLITH_STANDIN_LOG", log_.c_str(), 1);
        useFixture(kSample + "/fixture.json");
    }
    void TearDown() override {
        // Ends the session while the log folder and the environment settings still exist. Some
        // tests have called Free already, so a second call has to be harmless.
        Free();
        ::unsetenv("ORLITH_STANDIN_LOG");
        ::unsetenv("ORLITH_STANDIN_FIXTURE");
    }

    static void useFixture(const std::string& file) { ::setenv("ORLITH_STANDIN_FIXTURE", file.c_str(), 1); }

    // The sample fixture with extra members set at its top level.
    std::string variant(const std::string& members) {
        std::string text = readFile(kSample + "/fixture.json");
        // The members go right behind the opening brace with a comma after them, so the sample
        // must not be an empty object. For example, "asyncFinish": true becomes the first entry,
        // followed by the sample's own.
        text.insert(text.find('{') + 1, members + ",");
        // Images stay in the sample folder.
        std::string::size_type at = 0;
        for (const char* name : {"page_white.jpg", "page_ir.jpg", "page_uv.jpg", "portrait.jpg"}) {
            // The quotes are part of the search, so only a complete JSON string equal to the file
            // name is replaced, not a longer path that ends in it.
            const std::string quoted = std::string("\"") + name + "\"";
            while ((at = text.find(quoted, at)) != std::string::npos) {
                const std::string replacement = "\"" + kSample + "/" + name + "\"";
                text.replace(at, quoted.size(), replacement);
                at += replacement.size();
            }
            // The last search left the position at npos. The next name may stand anywhere in the
            // text, so its search has to begin at the start again.
            at = 0;
        }
        const std::string file = dir_.file("fixture.json");
        paravon_test::writeFile(file, paravon_test::toBytes(text));
        return file;
    }

    // The callbacks are handed over before Initialize, so they are in place when the session
    // starts and no early notice is lost. The call-log test expects the two calls in this order.
    void connect() {
        SetCallbackFunc(&onResult, &onNotify);
        ASSERT_EQ(Initialize(nullptr, nullptr), 0);
    }

    // Reads the file anew on each call, so a test can poll it while other threads are still inside
    // the library.
    std::vector<std::string> logLines() {
        std::vector<std::string> lines;
        std::istringstream in(readFile(log_));
        std::string line;
        while (std::getline(in, line)) {
            lines.push_back(line);
        }
        return lines;
    }

    // Static because the suite's set-up and tear-down are static functions that run once, while a
    // new object of this class is made for each test.
    static DynamicLibrary* library_;
    static SymbolsResolver* resolver_;
    // Holds the call log and any fixture variant of one test, so tests cannot see each other's
    // files.
    TempDir dir_;
    std::string log_;
};

DynamicLibrary* OrlithStandinTest::library_ = nullptr;
SymbolsResolver* OrlithStandinTest::resolver_ = nullptr;

TEST_F(OrlithStandinTest, ReportsTheFixturesVersionDeviceAndOptions) {
    connect();
    EXPECT_EQ(LibraryVersion(), 0x00040003u);
    int64_t count = 0;
    EXPECT_EQ(ExecuteCommand(1, nullptr, &count), 0);
    EXPECT_EQ(count, 1);
    TQuorvexDeviceProperties* device = nullptr;
    EXPECT_EQ(ExecuteCommand(2, reinterpret_cast<void*>(0), &device), 0);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->SerialNumber, 305419896u);
    EXPECT_EQ(device->Features & 1u, 1u);
    EXPECT_STREQ(value(device->LabelSerialNumberStr), "SR20260001");
    // The count was 1, so index 1 is just past the last device. The command has to fail and leave
    // the caller's pointer as it was.
    TQuorvexDeviceProperties* none = nullptr;
    EXPECT_NE(ExecuteCommand(2, reinterpret_cast<void*>(1), &none), 0);
    EXPECT_EQ(none, nullptr);

    int64_t lights = 0;
    // Lists are read in two steps: one command gives the count, the next gives the entry at an
    // index. The lights come in the same order in which a scan announces its page images.
    ASSERT_EQ(ExecuteCommand(23, nullptr, &lights), 0);
    std::vector<int64_t> items;
    for (int64_t i = 0; i < lights; ++i) {
        int64_t light = 0;
        ExecuteCommand(24, reinterpret_cast<void*>(i), &light);
        items.push_back(light);
    }
    EXPECT_EQ(items, (std::vector<int64_t>{6, 24, 128}));

    // Narrow answers are written at their own width and no wider.
    struct Narrow {
        // The guard sits right behind the value and catches a write that is too wide. If the
        // library stored a 64-bit 3 here, its upper half would turn the guard from 0x5a5a5a5a into
        // 0.
        int32_t value;
        int32_t guard;
    };
    Narrow formats{0, 0x5a5a5a5a};
    EXPECT_EQ(ExecuteCommand(26, nullptr, &formats), 0);
    EXPECT_EQ(formats.value, 3);
    EXPECT_EQ(formats.guard, 0x5a5a5a5a);
    const char* name = nullptr;
    ExecuteCommand(27, reinterpret_cast<void*>(1), &name);
    EXPECT_STREQ(name, "BMP");
    Narrow calibrated{1, 0x5a5a5a5a};
    ExecuteCommand(45, nullptr, &calibrated);
    EXPECT_EQ(calibrated.value, 1);
    EXPECT_EQ(calibrated.guard, 0x5a5a5a5a);
    Narrow battery{0, 0x5a5a5a5a};
    EXPECT_EQ(ExecuteCommand(52, nullptr, &battery), 0);
    EXPECT_EQ(battery.value, 87);
    EXPECT_EQ(battery.guard, 0x5a5a5a5a);

    int64_t capabilities = 0;
    ExecuteCommand(30, nullptr, &capabilities);
    EXPECT_NE(capabilities, 0);
    const char* database = nullptr;
    ExecuteCommand(118, nullptr, &database);
    ASSERT_NE(database, nullptr);
    EXPECT_NE(std::string(database).find("\"version\":\"1.0.0\""), std::string::npos);

    // This command takes JSON text and checks it: an object that parses gives 0, a broken one an
    // error. The casts are there because the argument is a plain void pointer.
    EXPECT_EQ(ExecuteCommand(114, const_cast<char*>("{\"a\":1}"), nullptr), 0);
    EXPECT_NE(ExecuteCommand(114, const_cast<char*>("{not json"), nullptr), 0);
    EXPECT_NE(ExecuteCommand(9999, nullptr, nullptr), 0) << "unknown commands fail";
}

TEST_F(OrlithStandinTest, ScanCallsBackFromItsOwnThreadInOrderAndAllowsCallsFromInside) {
    connect();
    ASSERT_EQ(ExecuteCommand(5, nullptr, nullptr), 0);
    ASSERT_EQ(ExecuteCommand(25, reinterpret_cast<void*>(0x10), nullptr), 0);
    // One start notice, eleven results and one finish notice. The images come first, light by
    // light, and "N 16 1" has to be last because it tells the service that the results are
    // complete.
    const std::vector<std::string> expected = {
        "N 16 0",       "R 1 6 0",        "R 1 24 0",    "R 1 128 0",   "R 3 24 0 xml",
        "R 17 6 0 xml", "R 5 6 0 xml",    "R 6 6 0 xml", "R 7 0 0 xml", "R 9 0 0 xml",
        "R 20 0 0 xml", "R 15 0 255 xml", "N 16 1",
    };
    EXPECT_EQ(recorder.snapshot(), expected) << "the command returns only after the finish";
    {
        std::lock_guard<std::mutex> lock(recorder.mutex);
        // All callbacks share a single thread, and it is not the one that gave the command. A
        // callback that waits for the commanding thread would therefore hang the scan.
        ASSERT_EQ(recorder.threads.size(), 1u);
        EXPECT_NE(*recorder.threads.begin(), std::this_thread::get_id());
        // Eleven answers for thirteen events, as the two notices do not call back in. At the first
        // image the library already counts 3 of them, so the results are complete before the first
        // is announced. Entry 6 is the graphics result, whose file form is as long as the portrait
        // file.
        ASSERT_EQ(recorder.reentrant.size(), 11u);
        EXPECT_EQ(recorder.reentrant[0], "type 1 available 3 record 1");
        EXPECT_EQ(recorder.reentrant[6], "type 6 available 1 record 1 field 201 bytes " +
                                             std::to_string(readFile(kSample + "/portrait.jpg").size()));
    }

    TResultContainerPointersList* images = nullptr;
    TResultContainerPointersList* results = nullptr;
    // One list holds the three page images. The other holds all eleven results, the same three
    // images included, so adding the two counts would count the images twice.
    ExecuteCommand(0x2000000F, nullptr, &images);
    ExecuteCommand(0x20000010, nullptr, &results);
    ASSERT_NE(images, nullptr);
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(images->Count, 3u);
    EXPECT_EQ(results->Count, 11u);
    EXPECT_EQ(ResultTypeAvailable(1), 3u);
    // Type 2 answers 3 as well, although no callback named it: the page images can be asked for
    // under either type.
    EXPECT_EQ(ResultTypeAvailable(2), 3u);
    EXPECT_EQ(ResultTypeAvailable(3), 1u);
    EXPECT_EQ(ResultTypeAvailable(44), 0u);
}

// The text of a form container, which must end in the terminating zero.
std::string formText(const TResultContainer* form) {
    // A failed EXPECT does not leave the function, so the null test after it is still needed to
    // keep the reads below from crashing.
    EXPECT_NE(form, nullptr);
    if (form == nullptr || form->XML_buffer == nullptr) {
        return {};
    }
    // The length does not include the closing zero, so the buffer has to be one byte longer than
    // XML_length says. JSON forms are handed over in this same field.
    EXPECT_EQ(form->XML_buffer[form->XML_length], '\0');
    return std::string(form->XML_buffer, form->XML_length);
}

// Every text of the elements named `element` in the XML text, in document order.
std::vector<std::string> xmlTexts(const std::string& xml, const char* element) {
    tinyxml2::XMLDocument document;
    EXPECT_EQ(document.Parse(xml.data(), xml.size()), tinyxml2::XML_SUCCESS) << xml.substr(0, 200);
    std::vector<std::string> texts;
    // Walks the tree depth first with its own stack. After a failed parse there is no root
    // element, and the null check in the loop then lets the walk end with no texts.
    std::vector<const tinyxml2::XMLElement*> open = {document.RootElement()};
    while (!open.empty()) {
        const tinyxml2::XMLElement* e = open.back();
        open.pop_back();
        if (e == nullptr) {
            continue;
        }
        if (std::strcmp(e->Name(), element) == 0) {
            // GetText gives null for an element that does not begin with text. An empty string is
            // stored instead, so the number of entries still matches the number of elements.
            texts.push_back(e->GetText() != nullptr ? e->GetText() : "");
        }
        std::vector<const tinyxml2::XMLElement*> children;
        for (const auto* c = e->FirstChildElement(); c != nullptr; c = c->NextSiblingElement()) {
            children.push_back(c);
        }
        // The children go on the stack in reverse, so the first one is taken off next. With
        // children A and B the stack gets B, then A, and A with everything below it is visited
        // before B, which keeps document order.
        open.insert(open.end(), children.rbegin(), children.rend());
    }
    return texts;
}

TEST_F(OrlithStandinTest, ResultFormsTellWhatTheRecordsHoldAndFilesAreThePageImages) {
    connect();
    ASSERT_EQ(ExecuteCommand(25, nullptr, nullptr), 0);

    const auto* mrz = reinterpret_cast<TResultContainer*>(CheckResult(3, 0, 0, nullptr));
    ASSERT_NE(mrz, nullptr);
    const auto* text = static_cast<const TDocVisualExtendedInfo*>(mrz->buffer);
    ASSERT_EQ(text->nFields, 1u);
    EXPECT_EQ(text->pArrayFields[0].FieldType, 51);
    // The two lines of the zone are held as one text with '^' between them. Both text forms have
    // to give back the same string, although its '<' signs need escaping in XML.
    const std::string lines =
        "P<UTOSAMPLE<<TEST<<<<<<<<<<<<<<<<<<<<<<<<<<<^PV00000178UTO9001011F3012316<<<<<<<<<<<<<<02";
    EXPECT_STREQ(value(text->pArrayFields[0].Buf_Text), lines.c_str());

    // The JSON form holds the container and its text fields, as a JSON parser reads them.
    const std::string json = formText(reinterpret_cast<TResultContainer*>(CheckResult(3, 0, kJson, nullptr)));
    rapidjson::Document parsed;
    parsed.Parse(json.data(), json.size());
    ASSERT_FALSE(parsed.HasParseError()) << json;
    EXPECT_EQ(parsed["result_type"].GetUint(), 3u);
    EXPECT_EQ(parsed["light"].GetUint(), 24u);
    const auto& fields = parsed["DocVisualExtendedInfo"]["pArrayFields"];
    ASSERT_EQ(fields.Size(), 1u);
    EXPECT_EQ(fields[0]["FieldType"].GetInt(), 51);
    EXPECT_EQ(fields[0]["Buf_Text"].GetString(), lines);
    // So does the XML form, the two texts of the visual result included.
    EXPECT_EQ(
        xmlTexts(formText(reinterpret_cast<TResultContainer*>(CheckResult(3, 0, kXml, nullptr))), "Buf_Text"),
        std::vector<std::string>{lines});
    EXPECT_EQ(xmlTexts(formText(reinterpret_cast<TResultContainer*>(CheckResult(17, 0, kXml, nullptr))),
                       "Buf_Text"),
              (std::vector<std::string>{"SAMPLE", "TEST"}));
    // The ampersand in this name is the point: written unescaped, it would make the XML fail to
    // parse.
    EXPECT_EQ(xmlTexts(formText(reinterpret_cast<TResultContainer*>(CheckResult(9, 0, kXml, nullptr))),
                       "DocumentName"),
              std::vector<std::string>{"Utopia - Identity & residence card"});
    // Every result has both forms, and a form keeps the record's header.
    for (const int type : {3, 17, 5, 6, 7, 9, 20, 15}) {
        SCOPED_TRACE(type);
        for (const int64_t form : {kXml, kJson}) {
            const auto* container = reinterpret_cast<TResultContainer*>(CheckResult(type, 0, form, nullptr));
            ASSERT_NE(container, nullptr);
            EXPECT_EQ(container->result_type, type);
            EXPECT_FALSE(formText(container).empty());
        }
    }
    // A page image's forms hold its image, written when asked for.
    const std::string image =
        formText(reinterpret_cast<TResultContainer*>(CheckResult(1, 0, kJson, nullptr)));
    rapidjson::Document imageJson;
    imageJson.Parse(image.data(), image.size());
    ASSERT_FALSE(imageJson.HasParseError());
    EXPECT_EQ(imageJson["result_type"].GetUint(), 1u);
    EXPECT_EQ(imageJson["light"].GetUint(), 6u);
    // The image's form is made on the first request, so the second request checks that asking
    // again gives the same text.
    EXPECT_EQ(formText(reinterpret_cast<TResultContainer*>(CheckResult(1, 0, kJson, nullptr))), image)
        << "written once";

    // The index counts the images in the order they were announced: 0 is light 6, 1 is light 24
    // and 2 is light 128. The bytes have to equal the source file exactly, so the image is passed
    // through and not encoded again.
    const std::vector<std::pair<int, std::string>> pages = {
        {0, "page_white.jpg"}, {1, "page_ir.jpg"}, {2, "page_uv.jpg"}};
    for (const auto& [index, name] : pages) {
        SCOPED_TRACE(name);
        for (int type : {1, 2}) {
            const auto* file = reinterpret_cast<TResultContainer*>(CheckResult(type, index, kFile, nullptr));
            ASSERT_NE(file, nullptr);
            EXPECT_EQ(file->result_type, type);
            EXPECT_EQ(std::string(static_cast<const char*>(file->buffer), file->buf_length),
                      readFile(kSample + "/" + name));
        }
    }
    // Index 3 is just past the three images and type 44 has no results. With the sample fixture
    // both answer zero, which callers read as a null pointer.
    EXPECT_EQ(CheckResult(1, 3, kFile, nullptr), 0);
    EXPECT_EQ(CheckResult(44, 0, 0, nullptr), 0);
}

TEST_F(OrlithStandinTest, PageImageRecordsHoldTheDecodedPixels) {
    if (!paravon_test::haveTool("/usr/bin/python3")) {
        GTEST_SKIP() << "no /usr/bin/python3";
    }
    connect();
    ASSERT_EQ(ExecuteCommand(25, nullptr, nullptr), 0);
    struct Case {
        int index;
        const char* file;
        int bitCount;
    };
    // The white page has three bytes per pixel and the infrared page is grey with one. Both
    // layouts are needed to cover the channel order and the row length below.
    const Case cases[] = {{0, "page_white.jpg", 24}, {1, "page_ir.jpg", 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto* record = reinterpret_cast<TResultContainer*>(CheckResult(1, c.index, 0, nullptr));
        ASSERT_NE(record, nullptr);
        // The length is that of the small structure with the two pointers, not of the pixels.
        // Those are measured by biSizeImage in the header.
        EXPECT_EQ(record->buf_length, sizeof(TRawImageContainer));
        const auto* raw = static_cast<const TRawImageContainer*>(record->buffer);
        ASSERT_NE(value(raw->bmi), nullptr);
        const auto& h = raw->bmi->bmiHeader;
        EXPECT_EQ(h.biWidth, 480);
        EXPECT_EQ(h.biHeight, 300);
        EXPECT_EQ(h.biBitCount, c.bitCount);
        const int channels = c.bitCount / 8;
        // Each row is padded up to a multiple of four bytes. Here 480 * 3 = 1440 and 480 * 1 = 480
        // already fit, so nothing is added, but a row of 2 pixels at 24 bits would grow from 6 to
        // 8 bytes.
        const int stride = (480 * channels + 3) & ~3;
        EXPECT_EQ(h.biSizeImage, static_cast<uint32_t>(stride * 300));
        // Pixels decoded independently, top row first, as red-green-blue (or grey).
        const auto decoded = paravon_test::runTool(
            "/usr/bin/python3 -c \"import sys; from PIL import Image; im=Image.open(sys.argv[1]); "
            "print(' '.join(str(v) for p in [im.getpixel((x,y)) for x,y in "
            "[(5,5),(100,20),(84,115),(300,290)]] "
            "for v in (p if isinstance(p, tuple) else (p,))))\" '" +
            kSample + "/" + c.file + "'");
        ASSERT_TRUE(decoded.ok);
        std::istringstream in(decoded.output);
        const int points[4][2] = {{5, 5}, {100, 20}, {84, 115}, {300, 290}};
        for (const auto& p : points) {
            // Rows are stored bottom first, so line y of the picture is row 299 - y of the 300.
            // The point (5, 5), for example, is read from row 294.
            const uint8_t* row = raw->bits + static_cast<size_t>(299 - p[1]) * stride;
            // The reference prints the channels of one point after another, red first. For x = 5
            // in the colour page the pixel starts at byte 15, so red is read from byte 17, green
            // from 16 and blue from 15.
            for (int ch = 0; ch < channels; ++ch) {
                int expected = 0;
                in >> expected;
                // Ours is blue-green-red; the reference red-green-blue.
                const int ours = row[p[0] * channels + (channels == 3 ? 2 - ch : 0)];
                // JPEG decoders may round differently, so two steps of difference are allowed per
                // channel.
                EXPECT_NEAR(ours, expected, 2) << "x " << p[0] << " y " << p[1] << " channel " << ch;
            }
        }
    }
}

TEST_F(OrlithStandinTest, GraphicFieldsStopCleanlyPastTheLastFieldInEveryForm) {
    connect();
    ASSERT_EQ(ExecuteCommand(25, nullptr, nullptr), 0);
    // Not const, because the caller writes list_idx into the library's own record to say which
    // field it wants.
    auto* graphics = reinterpret_cast<TResultContainer*>(CheckResult(6, 0, 0, nullptr));
    ASSERT_NE(graphics, nullptr);
    const auto* info = static_cast<const TDocGraphicsInfo*>(graphics->buffer);
    ASSERT_EQ(info->nFields, 1u);
    EXPECT_STREQ(info->pArrayFields[0].FieldName, "Portrait");
    // The field record is packed: take the header pointer out by value.
    const tagBITMAPINFO* portrait = info->pArrayFields[0].image.bmi;
    ASSERT_NE(portrait, nullptr);
    EXPECT_EQ(portrait->bmiHeader.biWidth, 120);

    struct Case {
        int64_t form;
        std::string payload;
    };
    // The field's XML and JSON forms are those of a graphics result holding that field alone.
    const Case cases[] = {
        {kFile, readFile(kSample + "/portrait.jpg")},
        {kXml, "FieldName Portrait"},
        {kJson, "FieldName Portrait"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        // The previous round left the index at 1, and it would stay there since the record is the
        // same one each time.
        graphics->list_idx = 0;
        TResultContainer out{};
        EXPECT_EQ(CheckResultFromList(graphics, c.form, &out), 201);
        ASSERT_NE(value(out.buffer), nullptr);
        const std::string payload(static_cast<const char*>(out.buffer), out.buf_length);
        EXPECT_EQ(out.result_type, 6);
        if (c.form == kFile) {
            EXPECT_EQ(payload, c.payload);
        } else {
            // Text forms are handed over twice, as buffer with buf_length and as XML_buffer with
            // XML_length. Both have to hold the same text.
            EXPECT_EQ(std::string(out.XML_buffer, out.XML_length), payload);
            std::string name;
            if (c.form == kXml) {
                const auto names = xmlTexts(payload, "FieldName");
                // Exactly one name is required. With none or several the name stays empty and the
                // comparison below fails, so a form that lists more fields than the one asked for
                // is caught.
                name = names.size() == 1 ? names[0] : "";
            } else {
                rapidjson::Document parsed;
                parsed.Parse(payload.data(), payload.size());
                const auto& field = parsed["DocGraphicsInfo"]["pArrayFields"];
                name = field.Size() == 1 ? field[0]["FieldName"].GetString() : "";
            }
            EXPECT_EQ("FieldName " + name, c.payload);
        }
        // The record has one field, so index 1 is the first past the end. The answer 0 with no
        // buffers is what ends a loop over the fields, and it has to stay distinct from the -1 for
        // a foreign record below.
        graphics->list_idx = 1;
        TResultContainer past{};
        EXPECT_EQ(CheckResultFromList(graphics, c.form, &past), 0);
        EXPECT_EQ(value(past.buffer), nullptr);
        EXPECT_EQ(value(past.XML_buffer), nullptr);
    }
    // It has the right type but was built by the test. The library has to know its records by
    // identity, not by what they contain, because this one has no payload to look into.
    TResultContainer stranger{};
    stranger.result_type = 6;
    TResultContainer out{};
    EXPECT_EQ(CheckResultFromList(&stranger, kFile, &out), -1) << "a container it never handed out";
    EXPECT_EQ(value(out.buffer), nullptr);
}

TEST_F(OrlithStandinTest, AsynchronousFinishArrivesAfterTheCommandReturns) {
    useFixture(variant("\"asyncFinish\": true"));
    connect();
    ASSERT_EQ(ExecuteCommand(25, nullptr, nullptr), 0);
    const auto early = recorder.snapshot();
    // The start notice and eleven results make twelve. At least twelve, not exactly, because the
    // finish comes on another thread and may already be there when the snapshot is taken.
    ASSERT_GE(early.size(), 12u) << "every result is announced before the command returns";
    EXPECT_EQ(early[11], "R 15 0 255 xml");
    ASSERT_TRUE(recorder.waitFor("N 16 1"));
    EXPECT_EQ(recorder.snapshot().back(), "N 16 1");
}

TEST_F(OrlithStandinTest, ProcessingSuppliedImagesEchoesThemAndKeepsNoReferenceToThem) {
    connect();
    // A 2x2 24-bit image in the caller's memory, freed right after the call.
    auto header = std::make_unique<tagBITMAPINFO>();
    header->bmiHeader.biSize = 40;
    header->bmiHeader.biWidth = 2;
    header->bmiHeader.biHeight = 2;
    header->bmiHeader.biPlanes = 1;
    header->bmiHeader.biBitCount = 24;
    // Two rows of 2 * 3 = 6 bytes, each padded to 8, give 16. The pixel bytes are multiples of 7,
    // so the last one is 15 * 7 = 105, which is checked in the copy further down.
    header->bmiHeader.biSizeImage = 16;
    auto pixels = std::make_unique<unsigned char[]>(16);
    for (int i = 0; i < 16; ++i) {
        pixels[i] = static_cast<unsigned char>(i * 7);
    }
    TRawImageContainer raw{header.get(), pixels.get()};
    TResultContainer input{};
    input.result_type = 1;
    input.light = 24;
    input.page_idx = 1;
    input.buffer = &raw;
    input.buf_length = 8;
    TResultContainerList list{1, &input};
    ASSERT_EQ(ExecuteCommand(36, &list, reinterpret_cast<void*>(0x4)), 0);
    // Spoils the caller's image once the command has returned. Had the library kept the pointers,
    // the echo would show 255 in its first byte or read the freed header.
    pixels[0] = 255;
    header.reset();

    const auto events = recorder.snapshot();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "N 16 0") << "no scanning notice for supplied images";
    // The echoed record keeps the light and the page index that the caller set, here 24 and 1.
    EXPECT_EQ(events[1], "R 1 24 1");
    EXPECT_EQ(events.back(), "N 16 1");
    // Just the supplied image counts. The fixture's own three page images are not added to it.
    ASSERT_EQ(ResultTypeAvailable(1), 1u);
    const auto* echo = reinterpret_cast<TResultContainer*>(CheckResult(1, 0, 0, nullptr));
    ASSERT_NE(echo, nullptr);
    const auto* copy = static_cast<const TRawImageContainer*>(echo->buffer);
    EXPECT_EQ(copy->bmi->bmiHeader.biWidth, 2);
    EXPECT_EQ(copy->bits[0], 0) << "the library kept its own copy";
    EXPECT_EQ(copy->bits[15], 105);

    // The supplied image also has a file form: a JPEG of the same pixels.
    const auto* file = reinterpret_cast<TResultContainer*>(CheckResult(1, 0, kFile, nullptr));
    ASSERT_NE(file, nullptr);
    const std::string jpeg(static_cast<const char*>(value(file->buffer)), file->buf_length);
    const std::string saved = dir_.file("echo.jpg");
    paravon_test::writeFile(saved, paravon_test::toBytes(jpeg));
    // The JPEG is decoded only where Python is installed. The other checks of this test run either
    // way.
    if (paravon_test::haveTool("/usr/bin/python3")) {
        const auto described = paravon_test::runTool(
            "/usr/bin/python3 -c \"import sys; from PIL import Image; im=Image.open(sys.argv[1]); "
            "print(im.format, im.size[0], im.size[1], im.mode)\" '" +
            saved + "'");
        ASSERT_TRUE(described.ok);
        EXPECT_EQ(described.output, "JPEG 2 2 RGB\n");
    }

    const auto lines = logLines();
    const bool logged = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        // The log shows a pointer as '*' and a small argument as its number. For supplied images
        // it adds the count and, for each one, its type, light, page and size with bit depth.
        return line == "_ExecuteCommand 36 * 4 -> 0 count=1 [type=1 light=24 page=1 2x2x24]";
    });
    EXPECT_TRUE(logged);
}

TEST_F(OrlithStandinTest, LexicalAnalysisUpdatesTheResultListInPlace) {
    connect();
    ASSERT_EQ(ExecuteCommand(25, nullptr, nullptr), 0);
    TResultContainerPointersList* before = nullptr;
    ExecuteCommand(0x20000010, nullptr, &before);
    ASSERT_NE(before, nullptr);
    const uint32_t count = before->Count;
    ASSERT_EQ(ExecuteCommand(44, nullptr, reinterpret_cast<void*>(1)), 0);
    TResultContainerPointersList* after = nullptr;
    ExecuteCommand(0x20000010, nullptr, &after);
    // Same address and same count: a caller that fetched the list before the analysis can go on
    // using it, and sees the updated entry through it.
    EXPECT_EQ(after, before);
    EXPECT_EQ(after->Count, count);
    // The list mixes all result types and may have empty slots, so the entry is looked up by its
    // type. The count of 1 at the end shows that the analysis replaced it and did not add a
    // second.
    const TResultContainer* verified = nullptr;
    for (uint32_t i = 0; i < after->Count; ++i) {
        if (after->List[i] != nullptr && after->List[i]->result_type == 15) {
            verified = after->List[i];
        }
    }
    ASSERT_NE(verified, nullptr);
    EXPECT_EQ(static_cast<const TListVerifiedFields*>(verified->buffer)->Count, 2u);
    EXPECT_EQ(ResultTypeAvailable(15), 1u);
}

TEST_F(OrlithStandinTest, ClearingAndEndingDropTheResultsAndLaterCallsAnswerNothing) {
    connect();
    ASSERT_EQ(ExecuteCommand(25, nullptr, nullptr), 0);
    ASSERT_EQ(ResultTypeAvailable(1), 3u);
    ASSERT_EQ(Initialize(nullptr, nullptr), 0);
    EXPECT_EQ(ResultTypeAvailable(1), 3u) << "initialising again keeps the results";
    EXPECT_EQ(ExecuteCommand(71, nullptr, nullptr), 0);
    EXPECT_EQ(ResultTypeAvailable(1), 0u);
    TResultContainerPointersList* list = nullptr;
    ExecuteCommand(0x20000010, nullptr, &list);
    // After clearing, the command gives no list at all instead of an empty one, so callers have to
    // check the pointer before they read Count.
    EXPECT_EQ(list, nullptr);

    ASSERT_EQ(ExecuteCommand(25, nullptr, nullptr), 0);
    EXPECT_EQ(Free(), 0);
    // Taken after Free, so any line added later could only come from a callback made when the
    // session was over.
    const auto seen = recorder.snapshot().size();
    EXPECT_EQ(ResultTypeAvailable(1), 0u);
    EXPECT_EQ(CheckResult(1, 0, 0, nullptr), 0);
    EXPECT_NE(ExecuteCommand(25, nullptr, nullptr), 0);
    EXPECT_EQ(recorder.snapshot().size(), seen) << "no callback after the end of work";
}

TEST_F(OrlithStandinTest, MissingResultsCanAnswerAnErrorStatus) {
    // The number is 0xFFFFFFFC in decimal. With this setting a missing result no longer answers
    // zero, so a caller that tests only for null would take the status for a record's address.
    useFixture(variant("\"missingStatus\": 4294967292"));
    connect();
    ASSERT_EQ(ExecuteCommand(25, nullptr, nullptr), 0);
    // Index 5 does not exist for type 3. The value comes back without sign extension, as
    // 0x00000000FFFFFFFC on a 64-bit system, which is why it is compared as an unsigned 64-bit
    // number.
    EXPECT_EQ(static_cast<uint64_t>(CheckResult(3, 5, 0, nullptr)), 0xFFFFFFFCu);
    EXPECT_NE(CheckResult(3, 0, 0, nullptr), static_cast<intptr_t>(0xFFFFFFFCu));
}

TEST_F(OrlithStandinTest, DocumentPlacementAndRemovalAreNotified) {
    useFixture(variant("\"documentOnConnect\": true, \"connectNotices\": true"));
    connect();
    int64_t count = 0;
    ExecuteCommand(1, nullptr, &count);
    ASSERT_EQ(ExecuteCommand(5, nullptr, nullptr), 0);
    // These notices come on the library's thread and may arrive after the command has returned, so
    // each is waited for before the next command is given. That also fixes the order compared
    // below.
    ASSERT_TRUE(recorder.waitFor("N 2 1"));
    ASSERT_EQ(ExecuteCommand(100, nullptr, nullptr), 0);
    ASSERT_TRUE(recorder.waitFor("N 2 0"));
    const auto events = recorder.snapshot();
    EXPECT_EQ(events, (std::vector<std::string>{"N 12 0", "N 13 0", "N 2 1", "N 2 0"}));
}

TEST_F(OrlithStandinTest, FixtureCanScriptExtraNotificationsAndANullResult) {
    // Each pair is a code and a value. They are sent right after the start notice, and the null
    // result comes before the first real one, so a service has to cope with both while a scan is
    // under way.
    useFixture(variant("\"processingNotices\": [[19, 50], [0, -1], [22, 0]], \"nullResult\": true"));
    connect();
    ASSERT_EQ(ExecuteCommand(25, nullptr, nullptr), 0);
    const auto events = recorder.snapshot();
    ASSERT_GE(events.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 6),
              (std::vector<std::string>{"N 16 0", "N 19 50", "N 0 -1", "N 22 0", "R null", "R 1 6 0"}));
    EXPECT_EQ(events.back(), "N 16 1");
}

TEST_F(OrlithStandinTest, VersionComesFromTheFixtureBeforeInitialisation) {
    useFixture(variant("\"version\": 65538"));
    // 65538 is 0x00010002. The version can be asked before Initialize, and connecting afterwards
    // must not change the answer.
    EXPECT_EQ(LibraryVersion(), 0x00010002u);
    connect();
    EXPECT_EQ(LibraryVersion(), 0x00010002u);
    // Free ends the session, so the next version query reads the environment setting again and
    // finds the plain sample.
    Free();
    useFixture(kSample + "/fixture.json");
    EXPECT_EQ(LibraryVersion(), 0x00040003u) << "a new start reads the fixture again";
}

TEST_F(OrlithStandinTest, BrokenFixtureFailsInitialisation) {
    const std::string file = dir_.file("broken.json");
    paravon_test::writeFile(file, paravon_test::toBytes("{\"devices\": ["));
    useFixture(file);
    SetCallbackFunc(&onResult, &onNotify);
    EXPECT_NE(Initialize(nullptr, nullptr), 0);
    const auto lines = logLines();
    // The first two lines are the calls made above, so the error text is the third. The size check
    // keeps the index valid, and searching backwards from position 0 tests just whether the line
    // begins with the prefix.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[2].rfind("fixture error: ", 0), 0u);
}

TEST_F(OrlithStandinTest, CallLogRecordsEveryCallWithItsArguments) {
    connect();
    int64_t count = 0;
    ExecuteCommand(1, nullptr, &count);
    ExecuteCommand(91, reinterpret_cast<void*>(1), reinterpret_cast<void*>(0));
    const unsigned char led[4] = {2, 1, 0, 0};
    ExecuteCommand(11, const_cast<unsigned char*>(led), nullptr);
    const char* answer = nullptr;
    ExecuteCommand(0x2000001A, const_cast<char*>("{\"x\":1}"), &answer);
    EXPECT_STREQ(answer, "{\"status\":\"done\"}");
    ResultTypeAvailable(3);
    CheckResult(3, 0, kJson, nullptr);
    // The log is compared as a whole, so a call missing from it or logged twice fails. Null and
    // small arguments appear as numbers, other pointers as '*'. Two commands add what their
    // argument points to: the four bytes of the led setting and the JSON text.
    const std::vector<std::string> expected = {
        "_SetCallbackFunc",
        "_Initialize 0 0",
        "_ExecuteCommand 1 0 * -> 0",
        "_ExecuteCommand 91 1 0 -> 0",
        "_ExecuteCommand 11 * 0 -> 0 led=2,1,0,0",
        "_ExecuteCommand 536870938 * * -> 0 {\"x\":1}",
        "_ResultTypeAvailable 3",
        "_CheckResult 3 0 524288",
    };
    EXPECT_EQ(logLines(), expected);
}

// A processing the library starts on its own, as on a document found by video detection: the
// callbacks of a scan on the library's thread, and no command that asked for it.
TEST_F(OrlithStandinTest, ProcessesOnItsOwnWhileInitialised) {
    useFixture(variant(R"("selfProcessingEveryMs": 5)"));
    connect();
    ASSERT_TRUE(recorder.waitFor("N 16 1"));
    // A new processing may start every few milliseconds. Ending the session first keeps the events
    // and the log from growing while they are checked.
    Free();
    const auto events = recorder.snapshot();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "N 16 0");
    EXPECT_TRUE(std::find(events.begin(), events.end(), "R 1 6 0") != events.end());
    {
        std::lock_guard<std::mutex> lock(recorder.mutex);
        EXPECT_EQ(recorder.threads.count(std::this_thread::get_id()), 0u);
    }
    const auto lines = logLines();
    EXPECT_TRUE(std::find(lines.begin(), lines.end(), "processing started by the library") != lines.end());
    EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [](const std::string& line) {
        // The space after the number keeps the prefix from matching commands such as 250.
        return line.rfind("_ExecuteCommand 25 ", 0) == 0;
    }));
}

// A notification callback that, at the start of a processing, calls back into the library on its own
// thread and then stays inside until the test lets it go.
struct HeldCallback {
    // Guards the three fields below. The callback sets inside on the library's thread and the test
    // sets released on its own, and both signal through the same condition variable.
    std::mutex mutex;
    std::condition_variable changed;
    bool inside = false;
    bool released = false;
    uint32_t answeredInside = 0;
};
// The way for a plain function pointer to reach the test's object. It is set before the callback
// is registered and reset after Free, while the object still exists.
HeldCallback* heldCallback = nullptr;

void onNotifyHeld(intptr_t code, intptr_t value) {
    // Holds up the start notice alone. The finish notice has to pass, or the scan would block a
    // second time.
    if (code != 16 || value != 0) {
        return;
    }
    HeldCallback& held = *heldCallback;
    // Asked before the mutex is taken, so the callback holds no lock of the test while it is
    // inside the library.
    const uint32_t answered = ResultTypeAvailable(3);
    std::unique_lock<std::mutex> lock(held.mutex);
    held.answeredInside = answered;
    held.inside = true;
    held.changed.notify_all();
    // Waiting gives the mutex back, which is what lets the test see inside and later set released.
    held.changed.wait(lock, [&] { return held.released; });
}

// With "lockAroundCallbacks" the library holds one lock of its own while it calls back and while it
// answers, as a closed library may: a query from another thread waits for the callback under way,
// while the callback itself calls back in on the library's thread. Without it, nothing waits.
TEST_F(OrlithStandinTest, TheLockKnobHoldsOneLockAroundCallbacksAndAnswers) {
    for (const bool knob : {false, true}) {
        SCOPED_TRACE(knob ? "with the lock" : "without the lock");
        useFixture(variant(std::string(R"("lockAroundCallbacks": )") + (knob ? "true" : "false")));
        HeldCallback held;
        heldCallback = &held;
        SetCallbackFunc(nullptr, &onNotifyHeld);
        ASSERT_EQ(Initialize(nullptr, nullptr), 0);
        // The scan runs on a thread of its own because its command does not return before the held
        // callback does.
        std::thread scan([] { ExecuteCommand(25, reinterpret_cast<void*>(0x10), nullptr); });
        {
            std::unique_lock<std::mutex> lock(held.mutex);
            // A failed EXPECT lets the test go on, and it has to: leaving here would destroy a
            // thread that was never joined, which ends the process, and the callback would never
            // be released.
            EXPECT_TRUE(held.changed.wait_for(lock, std::chrono::seconds(20), [&] { return held.inside; }))
                << "the scan's start did not reach the callback within 20 s";
        }
        // Answered on the library's own thread, inside its lock: the scan's results are in place.
        EXPECT_EQ(held.answeredInside, 1u);
        auto query = std::async(std::launch::async, [] { return ResultTypeAvailable(1); });
        // The call is logged on entry, before the library waits for its lock. Seeing the line
        // therefore proves that the query has arrived, even when it cannot be answered yet.
        const auto asked = [&] {
            const auto lines = logLines();
            return std::find(lines.begin(), lines.end(), "_ResultTypeAvailable 1") != lines.end();
        };
        EXPECT_TRUE(paravon_test::waitUntil(asked))
            << "the query from another thread did not reach the library within 20 s";
        if (knob) {
            // Asked, and held by the library's lock until the callback returns.
            EXPECT_EQ(query.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
        } else {
            EXPECT_EQ(query.get(), 3u) << "answered while the callback is still under way";
        }
        {
            std::lock_guard<std::mutex> lock(held.mutex);
            // Set under the mutex, so the change cannot fall between the callback's check of the
            // flag and its going to sleep.
            held.released = true;
        }
        held.changed.notify_all();
        scan.join();
        if (knob) {
            EXPECT_EQ(query.get(), 3u);
        }
        // Ends the session before the held object goes out of scope, so no callback can reach it
        // any more. It also makes the next round read its own fixture.
        Free();
        heldCallback = nullptr;
    }
}

// What a reader on another thread took out of results that a later processing replaced stays
// readable until the results are cleared.
TEST_F(OrlithStandinTest, ReplacedResultsStayReadableUntilCleared) {
    connect();
    ASSERT_EQ(ExecuteCommand(25, reinterpret_cast<void*>(0x10), nullptr), 0);
    const auto* before = reinterpret_cast<const TResultContainer*>(CheckResult(1, 0, kFile, nullptr));
    ASSERT_NE(before, nullptr);
    // A copy of the bytes, to compare with what the old pointer still shows once the results have
    // been replaced.
    const std::string bytes(static_cast<const char*>(before->buffer), before->buf_length);
    EXPECT_EQ(bytes, readFile(kSample + "/page_white.jpg"));

    // This test hook is not among the symbols that bindAll binds, so it is looked up by name. It
    // makes the library run a processing as if it had started one itself, and the new results are
    // in place when it returns.
    const auto processOnOwn = reinterpret_cast<int64_t (*)()>(library_->resolve("standin_process_on_own"));
    ASSERT_NE(processOnOwn, nullptr);
    ASSERT_EQ(processOnOwn(), 0);
    const auto* after = reinterpret_cast<const TResultContainer*>(CheckResult(1, 0, kFile, nullptr));
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after, before) << "the processing made new results";
    EXPECT_EQ(std::string(static_cast<const char*>(before->buffer), before->buf_length), bytes);
    TResultContainer out{};
    auto* graphics = reinterpret_cast<TResultContainer*>(CheckResult(6, 0, 0, nullptr));
    ASSERT_NE(graphics, nullptr);
    EXPECT_EQ(CheckResultFromList(graphics, kFile, &out), 201) << "the current record is the library's";

    // Clearing drops the replaced results together with the current ones, so none of the pointers
    // taken above may be read after this line.
    ASSERT_EQ(ExecuteCommand(71, nullptr, nullptr), 0);
    EXPECT_EQ(ResultTypeAvailable(1), 0u);
}

// A library that processes on its own for hours keeps only the latest replaced results readable,
// so what it holds stays bounded; those it keeps still read as they did.
TEST_F(OrlithStandinTest, OnlyTheLatestReplacedResultsAreKept) {
    connect();
    const auto processOnOwn = reinterpret_cast<int64_t (*)()>(library_->resolve("standin_process_on_own"));
    const auto kept = reinterpret_cast<int64_t (*)()>(library_->resolve("standin_result_sets_kept"));
    ASSERT_NE(processOnOwn, nullptr);
    ASSERT_NE(kept, nullptr);
    // Has to agree with the library's own limit. Eight more processings than that are run, so the
    // oldest results must have been dropped.
    constexpr int kLatestKept = 32;
    std::vector<const TResultContainer*> pages;
    for (int i = 0; i < kLatestKept + 8; ++i) {
        ASSERT_EQ(processOnOwn(), 0);
        pages.push_back(reinterpret_cast<const TResultContainer*>(CheckResult(1, 0, kFile, nullptr)));
        ASSERT_NE(pages.back(), nullptr);
    }
    // 40 processings leave 33 sets: the current one and the 32 before it.
    EXPECT_EQ(kept(), kLatestKept + 1) << "the current results and the latest replaced ones";
    const std::string bytes = readFile(kSample + "/page_white.jpg");
    // The oldest of the replaced results still kept.
    const TResultContainer* oldest = pages[pages.size() - 1 - kLatestKept];
    EXPECT_EQ(std::string(static_cast<const char*>(oldest->buffer), oldest->buf_length), bytes);
    ASSERT_EQ(ExecuteCommand(71, nullptr, nullptr), 0);
    EXPECT_EQ(kept(), 0);
}

// Callbacks wait on the library's thread in a bounded queue: while the service holds a callback up,
// a command that hands over one more than the queue holds waits for room, and every callback still
// comes, in order, once the held one returns.
TEST_F(OrlithStandinTest, ACommandWaitsForRoomWhileTheCallbacksAreHeldUp) {
    useFixture(variant(R"("connectNotices": true, "documentOnConnect": false)"));
    // Static, because the callback has to convert to a plain function pointer and so cannot
    // capture anything. Statics outlive one run of the test, which is why they are reset below.
    static std::mutex heldMutex;
    static std::condition_variable heldChanged;
    static bool entered = false;
    static bool released = false;
    static int notices = 0;
    entered = released = false;
    notices = 0;
    auto held = [](intptr_t code, intptr_t) {
        // Each connect command sends one notice of this code, so counting them counts the commands
        // whose callbacks have been delivered.
        if (code != 13) {
            return;
        }
        std::unique_lock<std::mutex> lock(heldMutex);
        ++notices;
        entered = true;
        heldChanged.notify_all();
        heldChanged.wait(lock, [] { return released; });
    };
    SetCallbackFunc(&onResult, held);
    ASSERT_EQ(Initialize(nullptr, nullptr), 0);

    // Has to agree with the library's queue length. One notice is held in the callback and 64 wait
    // behind it, so 65 commands return and the 66th of the 70 has to wait.
    constexpr int kQueued = 64;
    constexpr int kConnects = kQueued + 6;
    std::atomic<int> returned{0};
    std::atomic<pid_t> poster{0};
    std::thread commands([&] {
        // The thread's system id, so the test can ask from outside whether this thread is asleep.
        poster = static_cast<pid_t>(::syscall(SYS_gettid));
        for (int i = 0; i < kConnects; ++i) {
            EXPECT_EQ(ExecuteCommand(5, nullptr, nullptr), 0);
            ++returned;
            if (i == 0) {
                // The first notice is on the library's thread, held there, before the next is handed over.
                std::unique_lock<std::mutex> lock(heldMutex);
                EXPECT_TRUE(heldChanged.wait_for(lock, std::chrono::seconds(20), [] { return entered; }))
                    << "the first connection's notice did not reach the callback within 20 s";
            }
        }
    });
    // The held notice and a full queue behind it: the next command waits for room.
    EXPECT_TRUE(paravon_test::waitUntil([&] {
        // Ends in either of two ways: all commands returned, which means the queue has no bound,
        // or 65 did and the next one is seen waiting. The count alone would not do, as the thread
        // might just be on its way to the next command.
        const int now = returned.load();
        return now == kConnects ||
               (now == 1 + kQueued && paravon_test::waitsInside(poster, {nullptr, SIZE_MAX}));
    })) << "within 20 s the commands neither all returned nor came to wait for room behind the held notice";
    EXPECT_EQ(returned.load(), 1 + kQueued) << "a command handed over more callbacks than the queue holds";
    {
        std::lock_guard<std::mutex> lock(heldMutex);
        released = true;
    }
    heldChanged.notify_all();
    commands.join();
    EXPECT_EQ(returned.load(), kConnects);
    // The commands return once their notices are queued, not once they are delivered, so the last
    // ones may still be under way. The loop checks every 10 ms for up to 30 seconds, and sleeps
    // without the lock so that the callbacks can go on counting.
    for (int i = 0; i < 3000; ++i) {
        {
            std::lock_guard<std::mutex> lock(heldMutex);
            if (notices == kConnects) {
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::lock_guard<std::mutex> lock(heldMutex);
    EXPECT_EQ(notices, kConnects) << "every notice came once the held one returned";
}

// The two-page booklet: each page under its three lights, two chosen candidates of the booklet's
// format, and the joined image of the two white pages, announced last as page 2.
TEST_F(OrlithStandinTest, TwoPageDocumentGetsItsJoinedWhitePages) {
    useFixture(kSample + "/two_pages.json");
    connect();
    ASSERT_EQ(ExecuteCommand(25, nullptr, nullptr), 0);
    // Six page images, three lights for each page, then the other results, where the second number
    // is the light and the third the page. The joined image comes after everything else, just
    // before the finish notice.
    const std::vector<std::string> expected = {
        "N 16 0",      "R 1 6 0",      "R 1 24 0",     "R 1 128 0",      "R 1 6 1",     "R 1 24 1",
        "R 1 128 1",   "R 3 24 0 xml", "R 17 6 0 xml", "R 17 6 1 xml",   "R 6 6 0 xml", "R 7 0 0 xml",
        "R 9 0 0 xml", "R 9 0 1 xml",  "R 20 0 0 xml", "R 15 0 255 xml", "R 1 6 2",     "N 16 1",
    };
    EXPECT_EQ(recorder.snapshot(), expected);
    EXPECT_EQ(ResultTypeAvailable(1), 7u);
    EXPECT_EQ(ResultTypeAvailable(2), 7u);
    // Index 1 is the second of the two candidates, the one announced for page 1.
    const auto* candidate = reinterpret_cast<TResultContainer*>(CheckResult(9, 1, 0, nullptr));
    ASSERT_NE(candidate, nullptr);
    const TFDSIDList* ids = static_cast<const TOneCandidate*>(candidate->buffer)->FDSIDList;
    ASSERT_NE(ids, nullptr);
    EXPECT_EQ(ids->dFormat, 2u);

    // The joined image: the first page's rows, then the second's, as stored (bottom-up), so the
    // second page shows above the first.
    const auto raw = [](int index) {
        const auto* record = reinterpret_cast<TResultContainer*>(CheckResult(1, index, 0, nullptr));
        // A missing image gives null here, and the test stops on that before the pixels are read.
        return record != nullptr ? static_cast<const TRawImageContainer*>(record->buffer) : nullptr;
    };
    const TRawImageContainer* first = raw(0);
    // Images are counted across both pages, so 0 to 2 are the first page's lights and 3 is the
    // second page's white image. The joined one comes last, at 6.
    const TRawImageContainer* second = raw(3);
    const TRawImageContainer* joined = raw(6);
    ASSERT_TRUE(first != nullptr && second != nullptr && joined != nullptr);
    const auto& h = joined->bmi->bmiHeader;
    EXPECT_EQ(h.biWidth, 500);
    EXPECT_EQ(h.biHeight, 704);
    EXPECT_EQ(h.biBitCount, 24);
    // A row of 500 * 3 = 1500 bytes is a multiple of four and needs no padding, so a page of 352
    // rows takes 528000 bytes. Two of them give the joined height of 704.
    const std::size_t half = static_cast<std::size_t>(500 * 3) * 352;
    EXPECT_EQ(first->bmi->bmiHeader.biSizeImage, half);
    // The two halves are compared byte for byte with the pages, so the pixels have to be copied as
    // they are stored, without scaling or encoding them again.
    EXPECT_EQ(std::memcmp(joined->bits, value(first->bits), half), 0);
    EXPECT_EQ(std::memcmp(joined->bits + half, value(second->bits), half), 0);
    const auto* record = reinterpret_cast<TResultContainer*>(CheckResult(1, 6, 0, nullptr));
    EXPECT_EQ(record->light, 6u);
    EXPECT_EQ(record->page_idx, 2);
    // Its file form is a JPEG of those pixels.
    const auto* file = reinterpret_cast<TResultContainer*>(CheckResult(1, 6, kFile, nullptr));
    ASSERT_NE(file, nullptr);
    // Makes sure that the two bytes read next exist. FF D8 is the marker a JPEG file starts with.
    ASSERT_GT(file->buf_length, 2u);
    EXPECT_EQ(std::string(static_cast<const char*>(file->buffer), 2), "\xFF\xD8");
}

}  // namespace
