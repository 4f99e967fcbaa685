// Tests of the device command handlers over the recording adapters: every key error text byte for
// byte, the reply forms (documents, fixed texts, numbers streamed inside strings), which adapter
// calls a request makes and that a refused request makes none.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DeviceService/paravon.h"
#include "fake_adapters.h"
#include "log_capture.h"
#include "support/tools.h"

namespace {

using paravon_test::setAnswer;
using paravon_test::setTextAnswer;
using Texts = std::vector<std::string>;

// Expected replies are compared byte for byte, so spacing counts: the fixed texts here carry a
// space after the colon, while replies written as documents do not, as in {"result":26}.
const std::string kLights = R"({"error": "Can't find 'lights' field which is mandatory for this command"})";
const std::string kLightMode =
    R"({"error": "Can't find 'light' or 'mode' fields which are mandatory for this command"})";
const std::string kIndex = R"({"error": "Can't find 'index' field which is mandatory for this command"})";
const std::string kBatteryIndex = R"({"error": "wrong battery index"})";
const std::string kWrongArgument = R"({"error": "wrong argument"})";
// Commands without a value of their own answer with one of two fixed texts: this one, with a JSON
// boolean, or kOk, with a string. A client sees them as different types, so they can't be swapped.
const std::string kTrue = R"({"result": true})";
const std::string kOk = R"({"result": "OK"})";

// GoogleTest builds a new fixture for each test, so the directory, the log capture and the
// dispatcher start afresh. The adapters' answers and recorded calls live outside the fixture and
// would carry over from one test to the next, which is why SetUp and TearDown clear them.
class DeviceCommandsTest : public ::testing::Test {
protected:
    // Runs after the members are built, so whatever the adapters recorded while paravon_ was
    // constructed is dropped as well and the call lists hold just the test's own requests.
    void SetUp() override {
        paravon_test::clearAnswers();
        paravon_test::clearAdapterCalls();
    }
    void TearDown() override { paravon_test::clearAnswers(); }

    // An error reply still counts as a handled message: ProcessMsg must return true for it too.
    // The check is not fatal, so the text is returned and compared even after a failure.
    std::string reply(const std::string& request) {
        std::string text;
        EXPECT_TRUE(paravon_.ProcessMsg(request, text)) << request;
        return text;
    }

    // The recorded calls of the optical adapter's members named, in order.
    static Texts callsOf(const Texts& members) {
        // The order is that of the calls, not of the names given. A call is added once for each
        // name it begins with, so names passed together must not be prefixes of one another.
        Texts found;
        for (const auto& call : paravon_test::adapterCalls()) {
            for (const auto& member : members) {
                // rfind from position 0 can match at the start alone, so this is a prefix test:
                // "Get_Available" takes in both Get_AvailableDevices(0) and
                // Get_AvailableGraphicFormats(1).
                if (call.rfind("ParavonOptical::" + member, 0) == 0) {
                    found.push_back(call);
                }
            }
        }
        return found;
    }

    // The order of these members matters: paravon_ takes its endpoint from dir_, so the directory
    // has to exist first, and destruction in reverse order ends the dispatcher before the log
    // capture and the directory go.
    paravon_test::TempDir dir_;
    paravon_test::LogCapture log_;
    Paravon paravon_{"ipc://" + dir_.file("notification.ipc")};
};

struct Case {
    const char* request;
    std::string reply;
};

TEST_F(DeviceCommandsTest, KeyErrorsAndRepliesOfEveryHandler) {
    // 0x1000006 is 16777216 + 6, so the reply must carry 16777222 in decimal.
    setAnswer("ParavonOptical::GetActiveLights", 0x1000006);
    setAnswer("ParavonOptical::GetSnapshot(6, 1)", 26);
    setAnswer("ParavonOptical::GetSnapshot(-1, 0)", 0);
    setTextAnswer("ParavonOptical::Get_AvailableDevices(0)", "3c_1a2b");
    setTextAnswer("ParavonOptical::Get_AvailableGraphicFormats(1)", "PNG \"portable\"");
    // A battery query has two answers, the returned code and the state. For index 0 the code is 0,
    // so the reply streams the state, "87". For index 1 the code is -2, so the reply is an error
    // with "-2" and the state 55 must not show up.
    setAnswer("ParavonOptical::BatteryStatusByIdx(0)", 0);
    setAnswer("ParavonOptical::BatteryStatusByIdx(0) state", 87);
    setAnswer("ParavonOptical::BatteryStatusByIdx(1)", -2);
    setAnswer("ParavonOptical::BatteryStatusByIdx(1) state", 55);
    // The low half of the record is 0xFF01, which is 65281 unsigned; read as a signed 16-bit
    // number it would be -255. The upper half, 0xAABB, must not reach the reply.
    setAnswer("ParavonOptical::GetLED record", 0xAABBFF01);
    setAnswer("ParavonOptical::GetLED(0)", 0);
    setAnswer("ParavonOptical::GetLED(7)", 1);
    // The order of the rows is also the order expected of the recorded calls further down, so
    // moving a row means moving its call. For "lights", 4294967295 is refused like a missing key
    // because it exceeds the largest signed 32-bit value, 2147483647.
    const Case cases[] = {
        {R"({"command": "GetActiveLights"})", R"({"result":16777222})"},
        {R"({"command": "SetActiveLights"})", kLights},
        {R"({"command": "SetActiveLights", "lights": 6.5})", kLights},
        {R"({"command": "SetActiveLights", "lights": "6"})", kLights},
        {R"({"command": "SetActiveLights", "lights": 4294967295})", kLights},
        {R"({"command": "SetActiveLights", "lights": 6})", kTrue},
        {R"({"command": "CancelOpticalOperation"})", kTrue},
        {R"({"command": "GetSnapshot", "light": 6})", kLightMode},
        {R"({"command": "GetSnapshot", "mode": 1})", kLightMode},
        {R"({"command": "GetSnapshot", "light": 6, "mode": "1"})", kLightMode},
        {R"({"command": "GetSnapshot", "light": 6, "mode": 1})", R"({"result":26})"},
        {R"({"command": "GetSnapshot", "light": -1, "mode": 0})", R"({"result":0})"},
        {R"({"command": "Get_AvailableDevices"})", kIndex},
        {R"({"command": "Get_AvailableDevices", "index": "0"})", kIndex},
        {R"({"command": "Get_AvailableDevices", "index": 0})", R"({"result":"3c_1a2b"})"},
        {R"({"command": "Get_AvailableDevices", "index": 5})", R"({"result":""})"},
        {R"({"command": "Get_AvailableGraphicFormats", "index": 1.5})", kIndex},
        {R"({"command": "Get_AvailableGraphicFormats", "index": 1})", R"({"result":"PNG \"portable\""})"},
        {R"({"command": "Get_AvailableGraphicFormats", "index": 9})", R"({"result":""})"},
        {R"({"command": "BatteryStatusByIdx"})", kBatteryIndex},
        {R"({"command": "BatteryStatusByIdx", "AIdx": "0"})", kBatteryIndex},
        {R"({"command": "BatteryStatusByIdx", "AIdx": 0})", R"({"result": "87"})"},
        {R"({"command": "BatteryStatusByIdx", "AIdx": 1})", R"({"error": "-2"})"},
        {R"({"command": "GetLED"})", kWrongArgument},
        {R"({"command": "GetLED", "Idx": true})", kWrongArgument},
        // The first 16 bits of the record, unsigned: bytes 01 FF.
        {R"({"command": "GetLED", "Idx": 0})", R"({"result": "65281"})"},
        {R"({"command": "GetLED", "Idx": 7})", R"({"error": "1"})"},
        {R"({"command": "EjectDocument"})", kOk},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        EXPECT_EQ(reply(c.request), c.reply);
    }
    // A refused request never reaches the adapter.
    EXPECT_EQ(callsOf({"SetActiveLights", "GetSnapshot", "Get_Available", "CancelOpticalOperation",
                       "EjectDocument"}),
              (Texts{"ParavonOptical::SetActiveLights(6)", "ParavonOptical::CancelOpticalOperation",
                     "ParavonOptical::GetSnapshot(6, 1)", "ParavonOptical::GetSnapshot(-1, 0)",
                     "ParavonOptical::Get_AvailableDevices(0)", "ParavonOptical::Get_AvailableDevices(5)",
                     "ParavonOptical::Get_AvailableGraphicFormats(1)",
                     "ParavonOptical::Get_AvailableGraphicFormats(9)", "ParavonOptical::EjectDocument"}));
    // Both battery prefixes match two records per request, the state first and then the code. The
    // open parenthesis in "GetLED(" limits the match to calls that name an index.
    EXPECT_EQ(callsOf({"BatteryStatusByIdx(0)", "BatteryStatusByIdx(1)", "GetLED("}),
              (Texts{"ParavonOptical::BatteryStatusByIdx(0) state", "ParavonOptical::BatteryStatusByIdx(0)",
                     "ParavonOptical::BatteryStatusByIdx(1) state", "ParavonOptical::BatteryStatusByIdx(1)",
                     "ParavonOptical::GetLED(0)", "ParavonOptical::GetLED(7)"}));
}

// Both ends of the range are tested from each side: 0 and 100 pass, -1 and 101 do not. The value
// 4294967296 is 2 to the power of 32; cut to 32 bits it would become 0 and slip through, so the
// range must be checked before any narrowing.
TEST_F(DeviceCommandsTest, PlaySoundTakesZeroToOneHundredRounds) {
    const Case cases[] = {
        {R"({"command": "PlaySound"})", kWrongArgument},
        {R"({"command": "PlaySound", "ATimes": -1})", kWrongArgument},
        {R"({"command": "PlaySound", "ATimes": 2.5})", kWrongArgument},
        {R"({"command": "PlaySound", "ATimes": "3"})", kWrongArgument},
        // Each round holds up every client for about 100 ms: more than 100 rounds are refused.
        {R"({"command": "PlaySound", "ATimes": 101})", kWrongArgument},
        {R"({"command": "PlaySound", "ATimes": 4294967295})", kWrongArgument},
        {R"({"command": "PlaySound", "ATimes": 4294967296})", kWrongArgument},
        {R"({"command": "PlaySound", "ATimes": 0})", kOk},
        {R"({"command": "PlaySound", "ATimes": 3})", kOk},
        {R"({"command": "PlaySound", "ATimes": 100})", kOk},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        EXPECT_EQ(reply(c.request), c.reply);
    }
    // Zero rounds is a valid request that is still passed to the adapter, not answered early.
    EXPECT_EQ(callsOf({"PlaySound"}), (Texts{"ParavonOptical::PlaySound(0)", "ParavonOptical::PlaySound(3)",
                                             "ParavonOptical::PlaySound(100)"}));
}

TEST_F(DeviceCommandsTest, CustomProcessPassesTheLibrarysAnswerOnAsTheWholeReply) {
    // The key holds AParams in compact form: the request below writes the same object with extra
    // spaces, and they must be gone by the time it reaches the library.
    setTextAnswer(R"(ParavonOptical::CustomProcess({"a":[1,"x"],"b":{}}))",
                  R"({"anything": "the library says"})");
    // This code is set beside an answer text for the same call. Since the text wins, the 5 must
    // not appear in the reply.
    setAnswer(R"(ParavonOptical::CustomProcess({"a":[1,"x"],"b":{}}))", 5);
    // No answer text: the library's code instead, as its own streamed form.
    setAnswer(R"(ParavonOptical::CustomProcess({}))", 0);
    setAnswer(R"(ParavonOptical::CustomProcess({"x":1}))", -3);
    // AParams has to be a JSON object: a string that contains "{}" and an array are both refused.
    // An empty object is accepted.
    const Case cases[] = {
        {R"({"command": "CustomProcess"})", kWrongArgument},
        {R"({"command": "CustomProcess", "AParams": "{}"})", kWrongArgument},
        {R"({"command": "CustomProcess", "AParams": [1]})", kWrongArgument},
        {R"({"command": "CustomProcess", "AParams": { "a" : [1, "x"], "b": { } }})",
         R"({"anything": "the library says"})"},
        {R"({"command": "CustomProcess", "AParams": {}})", R"({"error code": "0"})"},
        {R"({"command": "CustomProcess", "AParams": {"x": 1}})", R"({"error code": "-3"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        EXPECT_EQ(reply(c.request), c.reply);
    }
    const auto calls = callsOf({"CustomProcess"});
    // The text and the code of one request are recorded under the same call text, hence two equal
    // entries for a single request.
    EXPECT_EQ(
        std::count(calls.begin(), calls.end(), R"(ParavonOptical::CustomProcess({"a":[1,"x"],"b":{}}))"), 2);
    EXPECT_EQ(calls.size(), 6u);  // a text and a code per request that passed the key test
}

}  // namespace
