// Tests of the result-query and image-reply handlers over the recording adapters: every key error
// text byte for byte, the text, count and lookup replies, the scan with and without the chip side and
// its reply after the end the library's thread handed over, and the image bytes carried inside the
// JSON string.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "DeviceService/paravon.h"
#include "DeviceService/paravon_library_use.h"
#include "fake_adapters.h"
#include "log_capture.h"
#include "notification_sink.h"
#include "support/thread_waits.h"
#include "support/tools.h"

namespace {

using paravon_test::setAnswer;
using paravon_test::setTextAnswer;

// The reply of the text and image queries when the adapter has nothing to give, for example a
// field type with no answer set. The XML and JSON queries differ: they answer with an empty
// string.
const std::string kFalse = R"({"result": false})";
const std::string kType = R"({"error": "Can't find 'type' field which is mandatory for this command"})";
const std::string kTypeLcid = R"({"error": "Can't find 'type' or 'LCID' fields which are mandatory for this command"})";
const std::string kTypeSource =
    R"({"error": "Can't find 'type'/'source_type'/'source_original'/'LCID' fields which are mandatory for this command"})";
const std::string kTypeIndexOutput =
    R"({"error": "Can't find 'type'/'index'/'output' fields which are mandatory for this command"})";
const std::string kContainerOutput =
    R"({"error": "Can't find 'container'/'output' fields which are mandatory for this command"})";
const std::string kIndex = R"({"error": "Can't find 'index' field which is mandatory for this command"})";
const std::string kTypeOrIndex = R"({"error": "Can't find 'type' or 'index' fields which are mandatory for this command"})";
const std::string kLight = R"({"error": "Can't find 'light' field which is mandatory for this command"})";
const std::string kLightPage = R"({"error": "Can't find 'light'/'page' fields which are mandatory for this command"})";
const std::string kTypeSourceImage =
    R"({"error": "Can't find 'type'/'source' fields which are mandatory for this command"})";
// Not a key error: the source is present and is an integer, but its value is not one the command
// accepts, as with 3 in the image cases below.
const std::string kInvalidSource = R"({"error": "Value of 'source' field is invalid"})";

// Each test gets its own dispatcher on an endpoint inside its own directory. Answers and recorded
// calls are shared by the whole test program, so they are cleared around each test.
class ResultCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        paravon_test::clearAnswers();
        paravon_test::clearAdapterCalls();
    }
    void TearDown() override { paravon_test::clearAnswers(); }

    // Key errors are replies too, so ProcessMsg is expected to return true for them as well; the
    // request is printed if it does not.
    std::string reply(const std::string& request) {
        std::string text;
        EXPECT_TRUE(paravon_.ProcessMsg(request, text)) << request;
        return text;
    }

    // Counts calls whose whole text is equal, arguments included, unlike a prefix search. The list
    // is fetched anew on each use, so a count taken midway through a test covers the calls made up
    // to then.
    size_t callCount(const std::string& call) {
        const auto calls = paravon_test::adapterCalls();
        return static_cast<size_t>(std::count(calls.begin(), calls.end(), call));
    }

    // paravon_ is declared last because its endpoint lies in dir_; it is therefore also destroyed
    // first, while the directory and the log capture still exist.
    paravon_test::TempDir dir_;
    paravon_test::LogCapture log_;
    Paravon paravon_{"ipc://" + dir_.file("notification.ipc")};
};

struct Case {
    const char* request;
    std::string reply;
};

// The answers are keyed by the exact call text, so a reply with the expected value also proves
// that the handler passed the right arguments in the right order.
TEST_F(ResultCommandsTest, KeyErrorsAndRepliesOfTheQueries) {
    setTextAnswer("ParavonOptical::GetTextFieldByType(5)", "SMITH");
    setTextAnswer("ParavonOptical::GetTextFieldByTypeAndLCID(5, 1033)", "Smith");
    // The third argument is "source_original", recorded as 1 for true and 0 for false. The request
    // has to carry a JSON boolean: the number 1 is a key error.
    setTextAnswer("ParavonOptical::GetTextFieldByTypeAndSource(5, 3, 1, 0)", "from MRZ");
    setTextAnswer("ParavonOptical::GetTextFieldByTypeAndSource(5, 3, 0, 0)", "visual");
    setAnswer("ParavonOptical::IsReaderResultTypeAvailable(1)", 12);
    // 0x7f001234 is 2130711092 in decimal, the number expected in the reply. The empty file name
    // in the key stands both for a request without "file" and for one whose "file" is not a
    // string.
    setAnswer("ParavonOptical::CheckReaderResult(3, 0, 0, '')", 0x7f001234);
    setAnswer("ParavonOptical::CheckReaderResult(3, 0, 0, 'out.xml')", 42);
    // A small handle and a large one are both looked up. Cut to 32 bits, 105827994722512 would
    // become 549072, which matches no answer set here, so the reply 201 shows that the handle kept
    // its full width.
    setAnswer("ParavonOptical::CheckReaderResultFromList(42, 65536, '')", 77);
    // Handles are addresses, above 32 bits on this platform.
    setAnswer("ParavonOptical::CheckReaderResultFromList(105827994722512, 65536, '')", 201);
    setAnswer("ParavonOptical::CheckReaderImageLight(0)", 6);
    setAnswer("ParavonOptical::CheckReaderImagePageIndex(1)", 1);
    // The XML and JSON commands share one adapter call and differ in its last argument: 65536 for
    // XML and 524288 for JSON here, 5 and 8 on the chip side.
    setTextAnswer("ParavonOptical::CheckReaderResultInternal(3, 0, 65536)", "<a x=\"1\"/>");
    // The text holds a single backslash and is not parsed or embedded as an object: it travels as
    // a JSON string, so its quotes and its backslash are each escaped once more in the reply.
    setTextAnswer("ParavonOptical::CheckReaderResultInternal(3, 0, 524288)", R"({"a":"b\c"})");
    setTextAnswer("ParavonRFID::CheckRFIDResultInternal(102, 8)", R"({"dg":1})");
    setTextAnswer("ParavonRFID::CheckRFIDResultInternal(102, 5)", "<dg/>");
    // Integers are told by how they are written as well as by their value: 5.0 and 4.2e13 are
    // refused although they are whole numbers. 3000000000 is refused as a type because it exceeds
    // 2147483647, while "container" takes larger values. A wrong "file" is not an error; the
    // request then runs as if it had none.
    const Case cases[] = {
        {R"({"command": "GetMRZLines"})", kFalse},
        {R"({"command": "GetTextFieldByType", "type": "5"})", kType},
        {R"({"command": "GetTextFieldByType", "type": 5.5})", kType},
        {R"({"command": "GetTextFieldByType", "type": 5.0})", kType},
        {R"({"command": "GetTextFieldByType", "type": 3000000000})", kType},
        {R"({"command": "GetTextFieldByType"})", kType},
        {R"({"command": "GetTextFieldByType", "type": 6})", kFalse},
        {R"({"command": "GetTextFieldByType", "type": 5})", R"({"result":"SMITH"})"},
        {R"({"command": "GetTextFieldByTypeAndLCID", "type": 5})", kTypeLcid},
        {R"({"command": "GetTextFieldByTypeAndLCID", "LCID": 1033})", kTypeLcid},
        {R"({"command": "GetTextFieldByTypeAndLCID", "type": 5, "LCID": 1033})", R"({"result":"Smith"})"},
        {R"({"command": "GetTextFieldByTypeAndSource", "type": 5, "source_type": 3, "LCID": 0})", kTypeSource},
        {R"({"command": "GetTextFieldByTypeAndSource", "type": 5, "source_type": 3, "source_original": 1, "LCID": 0})",
         kTypeSource},
        {R"({"command": "GetTextFieldByTypeAndSource", "type": 5, "source_type": 3, "source_original": true})",
         kTypeSource},
        {R"({"command": "GetTextFieldByTypeAndSource", "type": 5, "source_type": 3, "source_original": true, "LCID": 0})",
         R"({"result":"from MRZ"})"},
        {R"({"command": "GetTextFieldByTypeAndSource", "type": 5, "source_type": 3, "source_original": false, "LCID": 0})",
         R"({"result":"visual"})"},
        {R"({"command": "IsReaderResultTypeAvailable"})", kType},
        {R"({"command": "IsReaderResultTypeAvailable", "type": 1})", R"({"result":12})"},
        {R"({"command": "IsReaderResultTypeAvailable", "type": 9})", R"({"result":0})"},
        {R"({"command": "CheckReaderResult", "type": 3, "index": 0})", kTypeIndexOutput},
        {R"({"command": "CheckReaderResult", "type": 3, "index": "0", "output": 0})", kTypeIndexOutput},
        {R"({"command": "CheckReaderResult", "type": 3, "index": 0, "output": 0})", R"({"result":2130711092})"},
        {R"({"command": "CheckReaderResult", "type": 3, "index": 0, "output": 0, "file": 7})", R"({"result":2130711092})"},
        {R"({"command": "CheckReaderResult", "type": 3, "index": 0, "output": 0, "file": "out.xml"})", R"({"result":42})"},
        {R"({"command": "CheckReaderResultFromList", "output": 65536})", kContainerOutput},
        {R"({"command": "CheckReaderResultFromList", "container": 42})", kContainerOutput},
        {R"({"command": "CheckReaderResultFromList", "container": 42, "output": 65536})", R"({"result":77})"},
        {R"({"command": "CheckReaderResultFromList", "container": 105827994722512, "output": 65536})",
         R"({"result":201})"},
        {R"({"command": "CheckReaderResultFromList", "container": 4.2e13, "output": 65536})", kContainerOutput},
        {R"({"command": "CheckReaderResultFromList", "container": "42", "output": 65536})", kContainerOutput},
        {R"({"command": "CheckReaderImageLight"})", kIndex},
        {R"({"command": "CheckReaderImageLight", "index": 0})", R"({"result":6})"},
        {R"({"command": "CheckReaderImagePageIndex", "index": true})", kIndex},
        {R"({"command": "CheckReaderImagePageIndex", "index": 1})", R"({"result":1})"},
        {R"({"command": "CheckReaderResultXML", "type": 3})", kTypeOrIndex},
        {R"({"command": "CheckReaderResultJSON", "index": 0})", kTypeOrIndex},
        {R"({"command": "CheckReaderResultXML", "type": 3, "index": 0})", R"({"result":"<a x=\"1\"/>"})"},
        {R"({"command": "CheckReaderResultJSON", "type": 3, "index": 0})", R"({"result":"{\"a\":\"b\\c\"}"})"},
        {R"({"command": "CheckReaderResultXML", "type": 3, "index": 1})", R"({"result":""})"},
        {R"({"command": "CheckRFIDResultJSON"})", kType},
        {R"({"command": "CheckRFIDResultXML", "type": "102"})", kType},
        {R"({"command": "CheckRFIDResultJSON", "type": 102})", R"({"result":"{\"dg\":1}"})"},
        {R"({"command": "CheckRFIDResultXML", "type": 102})", R"({"result":"<dg/>"})"},
        {R"({"command": "CheckRFIDResultXML", "type": 103})", R"({"result":""})"},
        {R"({"command": "ClearResults"})", R"({"result": true})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        EXPECT_EQ(reply(c.request), c.reply);
    }
    // A key error never reaches the adapter: only the two well-formed requests asked for a field.
    const auto calls = paravon_test::adapterCalls();
    // The open parenthesis ends the name, so GetTextFieldByTypeAndLCID and
    // GetTextFieldByTypeAndSource are not counted. The two calls are those for types 6 and 5.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& call) {
                                return call.rfind("ParavonOptical::GetTextFieldByType(", 0) == 0;
                            }),
              2);
    EXPECT_EQ(callCount("ParavonOptical::GetTextFieldByType(5)"), 1u);
    // Two requests end in this call: the one without "file" and the one where "file" is the number
    // 7.
    EXPECT_EQ(callCount("ParavonOptical::CheckReaderResult(3, 0, 0, '')"), 2u);
    // One "ClearResults" request has to clear both sides, the optical results here and the chip
    // results in the next check.
    EXPECT_EQ(callCount("ParavonOptical::ClearResults"), 1u);
    EXPECT_EQ(callCount("ParavonRFID::ClearScanResults"), 1u);
}

TEST_F(ResultCommandsTest, TextWithQuoteBackslashAndLineBreakParsesBackUnchanged) {
    // In memory this is a quote, one backslash and a real line break. The reply must show them as
    // three two-character escapes, which the raw literal below spells out.
    const std::string text = "P<UTO\"ERIKSSON\\\nL898902C<3";
    setTextAnswer("ParavonOptical::GetMRZLines", text);
    const std::string answer = reply(R"({"command": "GetMRZLines"})");
    EXPECT_EQ(answer, R"({"result":"P<UTO\"ERIKSSON\\\nL898902C<3"})");
    rapidjson::Document parsed;
    parsed.Parse(answer.c_str());
    // Stops the test here if the reply is not an object, since rapidjson's lookup of "result"
    // requires one.
    ASSERT_TRUE(parsed.IsObject());
    EXPECT_EQ(std::string(parsed["result"].GetString(), parsed["result"].GetStringLength()), text);
}

// Results have no size bound: an XML or JSON text past 1 MiB, as a document with many fields gives,
// comes whole in its reply, from either side, and parses back unchanged.
TEST_F(ResultCommandsTest, ResultTextsPastOneMebibyteComeWhole) {
    std::string xml = "<Document>";
    std::string json = "{\"fields\":[";
    // The size of the JSON text alone ends the loop. The XML text passes the mark too, because
    // each step adds at least 42 characters to it besides the digits, against at most 25 for the
    // JSON.
    for (int i = 0; json.size() <= (std::size_t{1} << 20); ++i) {
        xml += "<Field type=\"" + std::to_string(i) + "\">P&lt;UTO\"ERIKSSON\"</Field>\n";
        // Elements after the first get a comma before them. The value holds an already escaped
        // backslash, so the reply has to escape an escape and parsing it must undo exactly one
        // level.
        json +=
            (i == 0 ? "" : ",") + std::string("{\"type\":") + std::to_string(i) + ",\"value\":\"a\\\\b\"}";
    }
    xml += "</Document>";
    json += "]}";
    setTextAnswer("ParavonOptical::CheckReaderResultInternal(3, 0, 65536)", xml);
    setTextAnswer("ParavonOptical::CheckReaderResultInternal(3, 0, 524288)", json);
    setTextAnswer("ParavonRFID::CheckRFIDResultInternal(102, 5)", xml);
    setTextAnswer("ParavonRFID::CheckRFIDResultInternal(102, 8)", json);
    // Pointers spare copies of the large texts; xml and json outlive the array.
    const std::pair<const char*, const std::string*> cases[] = {
        {R"({"command": "CheckReaderResultXML", "type": 3, "index": 0})", &xml},
        {R"({"command": "CheckReaderResultJSON", "type": 3, "index": 0})", &json},
        {R"({"command": "CheckRFIDResultXML", "type": 102})", &xml},
        {R"({"command": "CheckRFIDResultJSON", "type": 102})", &json},
    };
    for (const auto& [request, text] : cases) {
        SCOPED_TRACE(request);
        const std::string answer = reply(request);
        // The reply holds the text plus its escapes and the object around it, so it must be larger
        // than the mark as well.
        EXPECT_GT(answer.size(), std::size_t{1} << 20);
        rapidjson::Document parsed;
        parsed.Parse(answer.c_str(), answer.size());
        // All three conditions have to hold before the string is read below; a cut reply would
        // fail to parse and stop here.
        ASSERT_TRUE(parsed.IsObject() && parsed.HasMember("result") && parsed["result"].IsString());
        // Comparing inside EXPECT_TRUE keeps a failure short: EXPECT_EQ would print both texts,
        // each over a mebibyte.
        EXPECT_TRUE(std::string(parsed["result"].GetString(), parsed["result"].GetStringLength()) == *text);
    }
}

// The same request is sent four times on one dispatcher while the setting and the library's
// answers change, so each step starts from the state the one before left behind. The second member
// of ProcessingStates is the chip side.
TEST_F(ResultCommandsTest, ScanRepliesWithTheChipSideAsTheSettingAndTheLibrarySay) {
    setAnswer("ParavonOptical::GetImages", 0);
    // With the setting off, the reply has no "result_rfid" at all, not a zero, and the chip
    // library is not called.
    paravon_.StoreValue<bool>("DoRFID", false);
    EXPECT_EQ(reply(R"({"command": "GetImages"})"), R"({"result":0})");
    EXPECT_EQ(callCount("ParavonRFID::ProcessByScenario"), 0u);

    paravon_.StoreValue<bool>("DoRFID", true);
    // The code 1 counts as a reading under way: it is reported as it is and the chip side becomes
    // started.
    setAnswer("ParavonRFID::ProcessByScenario", 1);
    EXPECT_EQ(reply(R"({"command": "GetImages"})"), R"({"result":0,"result_rfid":1})");
    EXPECT_EQ(paravon_.ProcessingStates().second, Paravon::STATE_STARTED);

    // The code has its top bit set and is reported unsigned: 0x80010002 is 2147483648 + 65536 + 2
    // = 2147549186. With this refusal and no other reading pending, the chip side must return to
    // idle, or the document would wait for an end that never comes.
    setAnswer("ParavonRFID::ProcessByScenario", 0x80010002);
    EXPECT_EQ(reply(R"({"command": "GetImages"})"), R"({"result":0,"result_rfid":2147549186})");
    EXPECT_EQ(paravon_.ProcessingStates().second, Paravon::STATE_IDLE);
    // Three scans so far but two chip calls, because the first scan ran with the setting off.
    EXPECT_EQ(callCount("ParavonRFID::ProcessByScenario"), 2u);
    EXPECT_EQ(callCount("ParavonOptical::GetImages"), 3u);

    // The scan's own reading refused while readings asked for before are queued or under way: those
    // still end, so the chip side stays started.
    setAnswer("ParavonRFID::IsNewTaskArrived", 1);
    EXPECT_EQ(reply(R"({"command": "GetImages"})"), R"({"result":0,"result_rfid":2147549186})");
    EXPECT_EQ(paravon_.ProcessingStates().second, Paravon::STATE_STARTED);
}

// The library scans on a thread of its own and reports the end there, which hands the end over to
// the notifications' order; that end is held while it saves the images. "GetImages" answers only once
// the end is done: the client has heard of it, and its files are on disk, when the reply comes.
TEST(ScanReply, ComesAfterTheEndTheLibrarysThreadHandedOver) {
    // This test has no fixture, so it builds its own parts. The directory comes first, then the
    // sink, then the dispatcher; they are destroyed the other way round, which keeps the sink and
    // the files available for as long as the dispatcher lives.
    paravon_test::TempDir dir;
    const std::string endpoint = "ipc://" + dir.file("notification.ipc");
    paravon_test::NotificationSink sink(endpoint);
    Paravon paravon(endpoint);
    // Made by the start of the scan.
    const std::string folder = dir.file("results");
    // Each string is the tail of a request: the property's name, then its value, one a boolean and
    // the other a quoted path. The loop puts the common beginning before it and the closing brace
    // after it.
    for (const std::string& setting :
         {std::string(R"("SaveImages","value":true)"), R"("saveResultsPath","value":")" + folder + "\""}) {
        std::string reply;
        paravon.ProcessMsg(R"({"command":"SetPropertyValue","property":)" + setting + "}", reply);
        ASSERT_EQ(reply, R"({"result": true})") << setting;
    }
    // Clears answers left by other tests, as no SetUp does it here. With none set for the scan,
    // the reply is expected to carry 0.
    paravon_test::clearAnswers();
    std::promise<void> release;
    // The hook waits on this from whichever thread saves the images. A shared future can be waited
    // on more than once, so a second saving call would pass straight through after the release.
    const std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> saving{false};
    // The hook plays the library. On the scan call it reports start and end from a thread of its
    // own; on the saving call it holds the end until the test releases it.
    paravon_test::setAdapterCallHook([&](const std::string& call) {
        if (call == "ParavonOptical::GetImages") {
            // The join makes the scan call return after both states have been reported. It can
            // finish because the saving is done elsewhere: if the end were worked off on this
            // thread, the join would wait for a release that has not been given.
            std::thread([&] {
                const paravon::LibraryUse::Callback onLibraryThread;
                paravon.NotifyProcessingStateChanged(Paravon::DEVICE_OPTICAL, Paravon::STATE_STARTED);
                paravon.NotifyProcessingStateChanged(Paravon::DEVICE_OPTICAL, Paravon::STATE_FINISHED);
            }).join();
        } else if (call.rfind("ParavonOptical::SaveRawImages", 0) == 0) {
            // Set before the wait, so the test can tell that the end is being held.
            saving = true;
            released.wait();
        }
    });
    // The hook captures local variables by reference. This object is declared after them and so is
    // destroyed before them, which takes the hook away in time even when the test leaves early.
    struct Unhook {
        ~Unhook() { paravon_test::setAdapterCallHook(nullptr); }
    } unhook;

    // Written by the request's thread and read by the test while that thread runs, hence atomic; 0
    // means that the thread has not yet stored its id. The two plain variables below are read
    // after the join.
    std::atomic<pid_t> requester{0};
    std::atomic<bool> answered{false};
    std::string reply;
    std::vector<std::string> heardByTheReply;
    std::thread request([&] {
        requester = ::gettid();
        paravon.ProcessMsg(R"({"command": "GetImages"})", reply);
        // Taken straight after the reply, so it shows what the client had heard by then and not
        // what arrived later.
        heardByTheReply = sink.received();
        // Set last: once it is true, the reply and the list of events have been written.
        answered = true;
    });
    // With the end held, the request waits on the dispatcher's order or it has answered: either is
    // for certain. (Before the end is held, the request is still inside the scan.)
    const bool decided = paravon_test::waitUntil([&] {
        // The request must be seen either finished or blocked inside the dispatcher's own memory
        // while the end is held. Watching for one of these two, instead of sleeping for a fixed
        // time, lets a reply that comes too soon be noticed without depending on timing. An id of
        // 0 is not looked up.
        return answered || (saving && requester != 0 &&
                            paravon_test::waitsInside(requester, paravon_test::bytesOf(paravon)));
    });
    // These two checks must not be fatal. Leaving here would skip the release and the join, and
    // destroying a thread that can still be joined ends the whole program.
    EXPECT_TRUE(decided);
    EXPECT_FALSE(answered) << "the reply came before the end of the scan";
    // Has to come before the join: the request waits for the end, and the end waits for this.
    release.set_value();
    request.join();
    // Whatever the reply waited for, the end is over before what it uses goes.
    paravon.WaitForQueuedEvents();
    EXPECT_EQ(reply, R"({"result":0})");
    // Both events, in this order, must already be in the snapshot taken when the reply came, with
    // nothing besides them.
    EXPECT_EQ(heardByTheReply, (std::vector<std::string>{"OnProcessingStarted&", "OnProcessingFinished&"}));
    EXPECT_TRUE(std::filesystem::exists(folder + "/raw.jpg")) << "the end's files are on disk";
}

// The answers are short marks, each different, so a reply shows which adapter method served it as
// well as that the arguments arrived.
TEST_F(ResultCommandsTest, KeyErrorsAndRepliesOfTheImageCommands) {
    setTextAnswer("ParavonOptical::GetReaderBitmapImage(0)", "A");
    setTextAnswer("ParavonOptical::GetReaderBitmapImageByLightIndex(6)", "B6");
    // Page -1 is passed on as it is and not refused. Likewise index -1 in the cases below ends in
    // a false result because no answer is set for it, not in a key error.
    setTextAnswer("ParavonOptical::GetReaderBitmapImageByLightIndexAndPageIndex(6, -1)", "BP");
    setTextAnswer("ParavonOptical::GetReaderFileImage(1)", "F1");
    setTextAnswer("ParavonOptical::GetReaderFileImageByLightIndex(6)", "F6");
    setTextAnswer("ParavonOptical::GetReaderFileImageByLightIndexAndPageIndex(6, 0)", "FP");
    setTextAnswer("ParavonOptical::GetReaderGraphicsBitmapByFieldType(201)", "G");
    setTextAnswer("ParavonOptical::GetReaderGraphicsFileImageByFieldType(201)", "GF");
    // One type with two accepted sources, each with its own mark, so that mixing up the sources
    // would show.
    setTextAnswer("ParavonOptical::GetGraphicFieldByTypeAndSource(201, 19)", "S19");
    setTextAnswer("ParavonOptical::GetGraphicFieldByTypeAndSource(201, 6)", "S6");
    setTextAnswer("ParavonOptical::GetBarcodeModuleDataByIdx(0)", "code");
    setAnswer("ParavonOptical::GetBarcodeModuleCount", 3);
    // A key that is present with the wrong kind of value gives the same text as a missing one: a
    // string, a fraction, null, and also 6.0, which is whole but not written as an integer. An
    // invalid "source" has its own text.
    const Case cases[] = {
        {R"({"command": "GetReaderBitmapImage"})", kIndex},
        {R"({"command": "GetReaderBitmapImage", "index": -1})", kFalse},
        {R"({"command": "GetReaderBitmapImage", "index": 0})", R"({"result":"A"})"},
        {R"({"command": "GetReaderBitmapImageByLightIndex", "light": "6"})", kLight},
        {R"({"command": "GetReaderBitmapImageByLightIndex", "light": 6})", R"({"result":"B6"})"},
        {R"({"command": "GetReaderBitmapImageByLightIndexAndPageIndex", "light": 6})", kLightPage},
        {R"({"command": "GetReaderBitmapImageByLightIndexAndPageIndex", "light": 6, "page": -1})",
         R"({"result":"BP"})"},
        {R"({"command": "GetReaderFileImage", "index": 1.5})", kIndex},
        {R"({"command": "GetReaderFileImage", "index": 1})", R"({"result":"F1"})"},
        {R"({"command": "GetReaderFileImageByLightIndex"})", kLight},
        {R"({"command": "GetReaderFileImageByLightIndex", "light": 6})", R"({"result":"F6"})"},
        {R"({"command": "GetReaderFileImageByLightIndexAndPageIndex", "light": 6.0, "page": 0})", kLightPage},
        {R"({"command": "GetReaderFileImageByLightIndexAndPageIndex", "light": 6, "page": "0"})", kLightPage},
        {R"({"command": "GetReaderFileImageByLightIndexAndPageIndex", "light": 6, "page": 0})", R"({"result":"FP"})"},
        {R"({"command": "GetReaderFileImageByLightIndexAndPageIndex", "light": 6, "page": 1})", kFalse},
        {R"({"command": "GetReaderGraphicsBitmapByFieldType"})", kType},
        {R"({"command": "GetReaderGraphicsBitmapByFieldType", "type": 201})", R"({"result":"G"})"},
        {R"({"command": "GetReaderGraphicsFileImageByFieldType", "type": null})", kType},
        {R"({"command": "GetReaderGraphicsFileImageByFieldType", "type": 201})", R"({"result":"GF"})"},
        {R"({"command": "GetGraphicFieldByTypeAndSource", "type": 201})", kTypeSourceImage},
        {R"({"command": "GetGraphicFieldByTypeAndSource", "type": 201, "source": "6"})", kTypeSourceImage},
        {R"({"command": "GetGraphicFieldByTypeAndSource", "type": 201, "source": 3})", kInvalidSource},
        {R"({"command": "GetGraphicFieldByTypeAndSource", "type": 201, "source": 19})", R"({"result":"S19"})"},
        {R"({"command": "GetGraphicFieldByTypeAndSource", "type": 201, "source": 6})", R"({"result":"S6"})"},
        {R"({"command": "GetBarcodeModuleDataByIdx", "index": "0"})", kIndex},
        {R"({"command": "GetBarcodeModuleDataByIdx", "index": -1})", kFalse},
        {R"({"command": "GetBarcodeModuleDataByIdx", "index": 0})", R"({"result":"code"})"},
        {R"({"command": "GetBarcodeModuleCount"})", R"({"result":3})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        EXPECT_EQ(reply(c.request), c.reply);
    }
    // The refused source is stopped in the handler; without this check, a call whose answer was
    // then discarded would go unnoticed.
    EXPECT_EQ(callCount("ParavonOptical::GetGraphicFieldByTypeAndSource(201, 3)"), 0u);
}

TEST_F(ResultCommandsTest, ImageBytesTravelInsideTheStringByTheEscapeTable) {
    // The length is given because the first byte is NUL; without it the string would be empty.
    const std::string bytes("\x00\x22\x5C\x0A\x1B\x7F\x80\xFF", 8);
    setTextAnswer("ParavonOptical::GetReaderFileImage(0)", bytes);
    const std::string answer = reply(R"({"command": "GetReaderFileImage", "index": 0})");
    const std::string expected = std::string("{\"result\":\"") + "\\u0000\\\"\\\\\\n\\u001B\x7F\x80\xFF" + "\"}";
    EXPECT_EQ(answer, expected);
    // Counted by hand: 11 for the opening, 6 + 2 + 2 + 2 + 6 for the escapes, 3 raw bytes and 2
    // for the closing make 34.
    EXPECT_EQ(answer.size(), 34u);
    // A raw NUL would cut the reply short for a reader that takes it as a C string.
    EXPECT_EQ(answer.find('\0'), std::string::npos);

    // Every byte value, each control byte by its own escape, and all of them read back unchanged.
    std::string all;
    // The counter is an int because an 8-bit one could never reach 256 and the loop would not end.
    for (int b = 0; b < 256; ++b) {
        all.push_back(static_cast<char>(b));
    }
    setTextAnswer("ParavonOptical::GetReaderBitmapImage(0)", all);
    const std::string full = reply(R"({"command": "GetReaderBitmapImage", "index": 0})");
    EXPECT_NE(full.find("\\b\\t\\n\\u000B\\f\\r\\u000E"), std::string::npos);
    EXPECT_NE(full.find(" !\\\"#"), std::string::npos);
    // JSON allows a slash to be escaped, but the reply leaves it plain.
    EXPECT_NE(full.find("./0"), std::string::npos);
    rapidjson::Document parsed;
    // The bytes from 80 up do not form valid UTF-8 here. rapidjson does not check the encoding
    // unless asked to, so it takes them over as they are.
    parsed.Parse(full.c_str(), full.size());
    ASSERT_TRUE(parsed.IsObject());
    // The explicit length is needed since the parsed string begins with a NUL.
    EXPECT_EQ(std::string(parsed["result"].GetString(), parsed["result"].GetStringLength()), all);
}

}  // namespace
