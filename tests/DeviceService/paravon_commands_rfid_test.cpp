// Tests of the RFID command handlers over the recording adapters: every reply byte for byte with the
// RFID adapter in place and without one, the order of the key checks, and what reaches the adapter.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DeviceService/paravon.h"
#include "DeviceService/paravon_config.h"
#include "fake_adapters.h"
#include "log_capture.h"
#include "support/tools.h"

namespace {

using paravon_test::setAnswer;
using paravon_test::setTextAnswer;

// Replies are compared as whole strings, so spacing counts: these texts have a space after the
// colon, while the reply to WaitAndReadRFID is written without one, as {"result":1}.
const std::string kNotInitialized = R"({"error": "RFID was not initialized"})";
const std::string kMissingTcc = R"({"error": "tccParams node is missing or does not contain parameters"})";
// Expected for a missing or mistyped key of the image, PKDAddResource and AppendRFIDData commands,
// and for a refused AName. It says nothing about the range of a number, which kWrongType covers.
const std::string kWrongArgument = R"({"error": "wrong argument"})";
// Expected when AType is a proper unsigned number but too large: above 7 for PKDAddResource, above
// 1000 for AppendRFIDData.
const std::string kWrongType = R"({"error": "wrong type"})";
// PKDAddResource and AppendRFIDData word the same failure differently, so the two texts can't be
// swapped. Both stand for AData that is empty or doesn't decode as base64.
const std::string kEmptyResource = R"({"error": "empty resource data"})";
const std::string kEmptyData = R"({"error": "empty data"})";
// GetRFIDDGRawData has its own three errors, one for each step: the key is absent, its value is
// not an unsigned integer, its value is above 1000.
const std::string kTypeRequired = R"({"error": "field 'type' is required"})";
const std::string kTypeNotUnsigned =
    R"({"error": "field 'type' is of invalid value type, type `unsigned int` is required"})";
const std::string kTypeInvalid = R"({"error": "field 'type' has invalid value"})";

// The value needs more than 31 bits, so its written form shows how a handler treats the sign:
// 2147549186 when unsigned, and 2147549186 - 4294967296 = -2147418110 when taken as a signed
// 32-bit number.
constexpr long long kNotAvailable = 0x80010002;

// One request with the exact reply it must give. The reply and the call are std::string rather
// than const char* so that a text with a zero byte in it can be compared whole.
struct Case {
    const char* request;
    std::string reply;
    // The adapter call the request leads to; empty when it must reach no adapter operation.
    std::string call;
};

// Holds a dispatcher that has its RFID adapter, a log capture and a folder of its own for each
// test. The answers and recorded calls sit behind free functions outside the fixture, so they
// outlive a test and have to be cleared by hand.
class RfidCommandsTest : public ::testing::Test {
protected:
    // Runs after the members are built, so calls recorded while paravon_ was constructed are
    // dropped as well and a test sees just those its own requests cause.
    void SetUp() override {
        paravon_test::clearAnswers();
        paravon_test::clearAdapterCalls();
    }
    // Keeps the answers of the last test here from reaching tests that don't use this fixture and
    // so don't run its SetUp.
    void TearDown() override { paravon_test::clearAnswers(); }

    // ProcessMsg must return true for refused requests too: an error is an ordinary reply text,
    // not a failed call. The request is printed when that doesn't hold.
    std::string reply(const std::string& request) {
        std::string text;
        EXPECT_TRUE(paravon_.ProcessMsg(request, text)) << request;
        return text;
    }

    // The calls of the RFID operations under test (the recording adapters also log getters).
    static std::vector<std::string> rfidCalls() {
        std::vector<std::string> found;
        for (const auto& call : paravon_test::adapterCalls()) {
            // rfind with position 0 can match only at the start, so this is a prefix test that
            // doesn't search the rest of the call text.
            if (call.rfind("ParavonRFID::", 0) == 0) {
                found.push_back(call);
            }
        }
        return found;
    }

    // Sends the cases in order to the same dispatcher. Answers must be set beforehand and stay in
    // force for the whole table; a test that needs a new answer for each request has to loop by
    // itself.
    void runCases(const std::vector<Case>& cases) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.request);
            // Without this, the calls of earlier cases would pile up and the comparison below,
            // which takes the whole list, would fail from the second adapter call on.
            paravon_test::clearAdapterCalls();
            EXPECT_EQ(reply(c.request), c.reply);
            // An empty call has to become an empty list: a list holding one empty string would
            // never equal "no calls". Comparing lists also catches a handler that calls the
            // adapter twice.
            const std::vector<std::string> expected =
                c.call.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.call};
            EXPECT_EQ(rfidCalls(), expected);
        }
    }

    // The order of these members matters. paravon_ takes its address from dir_, so dir_ must be
    // built first, and since members are destroyed in reverse, the folder and the log capture
    // outlive the dispatcher.
    paravon_test::TempDir dir_;
    paravon_test::LogCapture log_;
    Paravon paravon_{"ipc://" + dir_.file("notification.ipc")};
};

// The second of the ProcessingStates is the chip side. The same dispatcher serves all three
// requests, so each one starts from the state the one before it left.
TEST_F(RfidCommandsTest, ReadingStartsOrIsUndoneAsTheAdapterAnswers) {
    setAnswer("ParavonRFID::ProcessByScenario", 1);
    EXPECT_EQ(reply(R"({"command": "WaitAndReadRFID"})"), R"({"result":1})");
    EXPECT_EQ(paravon_.ProcessingStates().second, Paravon::STATE_STARTED) << "the reading goes on";

    // The library is not loaded: the start report is taken back.
    setAnswer("ParavonRFID::ProcessByScenario", kNotAvailable);
    // The code is a bare number here, unlike the quoted codes of the store commands. The unknown
    // key "ignored" doesn't affect the request.
    EXPECT_EQ(reply(R"({"command": "WaitAndReadRFID", "ignored": 1})"), R"({"result":2147549186})");
    EXPECT_EQ(paravon_.ProcessingStates().second, Paravon::STATE_IDLE);
    // Nothing was cleared in between, so the list holds both requests: the refused one also
    // reached the adapter, and the refusal came from its answer, not from a check before the call.
    EXPECT_EQ(rfidCalls(),
              (std::vector<std::string>{"ParavonRFID::ProcessByScenario", "ParavonRFID::ProcessByScenario"}));

    // Refused while readings asked for before are queued or under way (they left it no room): those
    // still end, so the chip side stays started.
    setAnswer("ParavonRFID::IsNewTaskArrived", 1);
    // ProcessByScenario still answers with kNotAvailable from above, so the reply is the same as
    // before. Only the answer of IsNewTaskArrived differs, and it alone decides between going back
    // to idle and staying started.
    EXPECT_EQ(reply(R"({"command": "WaitAndReadRFID"})"), R"({"result":2147549186})");
    EXPECT_EQ(paravon_.ProcessingStates().second, Paravon::STATE_STARTED);
}

// Results are written as unsigned decimal text in quotes, whether they mean success or not:
// 0x8300001A gives "2197815322" and 0xFFFFFFFF gives "4294967295", both under "result".
TEST_F(RfidCommandsTest, StoreAndCancelCommandsStreamTheCode) {
    setAnswer("ParavonRFID::RFIDCancelReading", 0x8300001A);
    setAnswer("ParavonRFID::PKDClearPAStore", 1);
    setAnswer("ParavonRFID::PKDClearTAStore", 0);
    setAnswer("ParavonRFID::PKDRefreshPAStore", kNotAvailable);
    setAnswer("ParavonRFID::PKDRefreshTAStore", 0xFFFFFFFF);
    // An answer is looked up by the full call text, arguments included. If the handler passed the
    // JSON with other spacing or key order, this answer would not be found and the reply would
    // differ too.
    setAnswer("ParavonRFID::SetRFIDTCCParams('{\"command\":\"SetRFIDTCCParams\",\"tccParams\":{}}')", 1);
    setAnswer(
        "ParavonRFID::SetRFIDTCCParams('{\"tccParams\":{\"url\":\"http://ta\",\"n\":[1,2]},\"command\":"
        "\"SetRFIDTCCParams\",\"x\":null}')",
        7);
    runCases({
        {R"({"command": "RFIDCancelReading"})", R"({"result": "2197815322"})",
         "ParavonRFID::RFIDCancelReading"},
        {R"({"command": "PKDClearPAStore"})", R"({"result": "1"})", "ParavonRFID::PKDClearPAStore"},
        {R"({"command": "PKDClearTAStore"})", R"({"result": "0"})", "ParavonRFID::PKDClearTAStore"},
        {R"({"command": "PKDRefreshPAStore"})", R"({"result": "2147549186"})",
         "ParavonRFID::PKDRefreshPAStore"},
        {R"({"command": "PKDRefreshTAStore"})", R"({"result": "4294967295"})",
         "ParavonRFID::PKDRefreshTAStore"},
        {R"({"command": "SetRFIDTCCParams"})", kMissingTcc, ""},
        {R"({"command": "SetRFIDTCCParams", "tccParams": null})", kMissingTcc, ""},
        {R"({"command": "SetRFIDTCCParams", "tccParams": [1]})", kMissingTcc, ""},
        {R"({"command": "SetRFIDTCCParams", "tccParams": "{}"})", kMissingTcc, ""},
        // Only the node's type is checked: an empty object goes to the library.
        {R"({"command": "SetRFIDTCCParams", "tccParams": {}})", R"({"result": "1"})",
         R"(ParavonRFID::SetRFIDTCCParams('{"command":"SetRFIDTCCParams","tccParams":{}}'))"},
        // The whole request, compact and in its order.
        {R"({"tccParams": {"url": "http://ta", "n": [1, 2]}, "command": "SetRFIDTCCParams", "x": null})",
         R"({"result": "7"})",
         R"(ParavonRFID::SetRFIDTCCParams('{"tccParams":{"url":"http://ta","n":[1,2]},"command":"SetRFIDTCCParams","x":null}'))"},
    });
}

// The one store command here whose code is written signed: 0xFFFFFFFF becomes "-1" and 0x80010002
// becomes "-2147418110", while a small count such as 3 looks the same either way.
TEST_F(RfidCommandsTest, PassiveAuthenticationStoreCountIsWrittenSigned) {
    // The request is the same each time and only the answer changes, so runCases doesn't fit. This
    // loop compares replies alone; the empty call in these rows is not checked and doesn't mean
    // that the adapter is left out.
    const Case cases[] = {
        {R"({"command": "RefreshPACertStore"})", R"({"result": "-2147418110"})", ""},
        {R"({"command": "RefreshPACertStore"})", R"({"result": "3"})", ""},
        {R"({"command": "RefreshPACertStore"})", R"({"result": "-1"})", ""},
    };
    // Paired with cases by index, so the two arrays must keep the same order and length.
    const long long answers[] = {kNotAvailable, 3, 0xFFFFFFFF};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(answers[i]);
        setAnswer("ParavonRFID::RefreshPACertStore", answers[i]);
        EXPECT_EQ(reply(cases[i].request), cases[i].reply);
    }
}

// An adapter answer of 1 yields the image text under "result"; the other codes tried here, 0
// included, go under "error code". AType must be an integer that fits 32 unsigned bits, so
// 4294967296 and 201.0 are both refused.
TEST_F(RfidCommandsTest, ChipImagesAsBase64InTheFormTheSettingNames) {
    const std::string bitmap = "ParavonRFID::GetRFIDGraphicsByFieldType(201, 0, 100)";
    setAnswer(bitmap, 1);
    // The key with " output" added sets the text the call hands back, apart from its code. The
    // handler puts that text into the reply unchanged.
    setTextAnswer(bitmap + " output", "Qk0+AAAA");
    setAnswer("ParavonRFID::GetRFIDGraphicsByFieldType(300, 0, 100)", kNotAvailable);
    runCases({
        {R"({"command": "GetRFIDGraphicsBitmapByFieldType"})", kWrongArgument, ""},
        {R"({"command": "GetRFIDGraphicsBitmapByFieldType", "AType": "201"})", kWrongArgument, ""},
        {R"({"command": "GetRFIDGraphicsBitmapByFieldType", "AType": -1})", kWrongArgument, ""},
        {R"({"command": "GetRFIDGraphicsBitmapByFieldType", "AType": 201.0})", kWrongArgument, ""},
        {R"({"command": "GetRFIDGraphicsBitmapByFieldType", "AType": 4294967296})", kWrongArgument, ""},
        {R"({"command": "GetRFIDGraphicsBitmapByFieldType", "AType": 201})", R"({"result": "Qk0+AAAA"})",
         bitmap},
        {R"({"command": "GetRFIDGraphicsBitmapByFieldType", "AType": 300})",
         R"({"error code": "2147549186"})", "ParavonRFID::GetRFIDGraphicsByFieldType(300, 0, 100)"},
        {R"({"command": "GetRFIDGraphicsFileImageByFieldType", "AType": null})", kWrongArgument, ""},
    });

    // A value of SavingFormatExtension and the format number the adapter must then receive. The
    // rows show that case doesn't matter and that text before the extension is allowed
    // ("result.TIF" gives 3), but that the dot is needed ("png" gives 1).
    struct Extension {
        const char* setting;
        int format;
    };
    // 0 BMP, 1 JPEG, 2 PNG, 3 TIFF, 8 JPEG 2000, 9 WebP; a text naming none gives JPEG.
    const Extension extensions[] = {{".png", 2}, {"", 1},     {".bmp", 0},  {"result.TIF", 3},
                                    {"png", 1},  {".jp2", 8}, {".webp", 9}, {".jpeg", 1}};
    for (const auto& e : extensions) {
        SCOPED_TRACE(e.setting);
        // Stored between requests on a running dispatcher, so the handler has to read the setting
        // for each request and can't keep the format it found first.
        paravon_.StoreValue<std::string>("SavingFormatExtension", e.setting);
        const std::string call =
            "ParavonRFID::GetRFIDGraphicsByFieldType(201, " + std::to_string(e.format) + ", 100)";
        setAnswer(call, 1);
        // The text carries the format number, so a reply made from a call with another format
        // can't pass for the right one.
        setTextAnswer(call + " output", "image" + std::to_string(e.format));
        paravon_test::clearAdapterCalls();
        EXPECT_EQ(reply(R"({"command": "GetRFIDGraphicsFileImageByFieldType", "AType": 201})"),
                  R"({"result": "image)" + std::to_string(e.format) + R"("})");
        EXPECT_EQ(rfidCalls(), std::vector<std::string>{call});
    }
    // Code 0 is no success for this command: the reply is an error even though the call itself
    // went through.
    setAnswer("ParavonRFID::GetRFIDGraphicsByFieldType(202, 1, 100)", 0);
    paravon_.StoreValue<std::string>("SavingFormatExtension", ".jpg");
    EXPECT_EQ(reply(R"({"command": "GetRFIDGraphicsFileImageByFieldType", "AType": 202})"),
              R"({"error code": "0"})");
}

// Three steps in a fixed order: the keys and their types, then AType up to 7, then the decoded
// data. Rows with several faults pin this down: empty data with AType 8 gives kWrongType, and with
// AutoRefresh "yes" as well it gives kWrongArgument.
TEST_F(RfidCommandsTest, AddResourceChecksInOrderAndNamesWhatIsUnnamed) {
    // The adapter receives decoded bytes: "YWJj" in a request is base64 for abc. The name comes
    // second in the call, wherever AName stands in the request.
    setAnswer("ParavonRFID::PKDAddResource('abc', 'cert.ml', 3, true)", 1);
    setAnswer("ParavonRFID::PKDAddResource('abc', 'x.cer', 7, false)", 0xFFFFFFFF);
    runCases({
        {R"({"command": "PKDAddResource"})", kWrongArgument, ""},
        {R"({"command": "PKDAddResource", "AType": 3, "AutoRefresh": true})", kWrongArgument, ""},
        {R"({"command": "PKDAddResource", "AData": 5, "AType": 3, "AutoRefresh": true})", kWrongArgument, ""},
        {R"({"command": "PKDAddResource", "AData": "YWJj", "AType": "3", "AutoRefresh": true})",
         kWrongArgument, ""},
        {R"({"command": "PKDAddResource", "AData": "YWJj", "AType": -3, "AutoRefresh": true})",
         kWrongArgument, ""},
        {R"({"command": "PKDAddResource", "AData": "YWJj", "AType": 3})", kWrongArgument, ""},
        {R"({"command": "PKDAddResource", "AData": "YWJj", "AType": 3, "AutoRefresh": 1})", kWrongArgument,
         ""},
        {R"({"command": "PKDAddResource", "AData": "YWJj", "AType": 3, "AutoRefresh": "true"})",
         kWrongArgument, ""},
        // The argument checks come before the type's range, which comes before the data.
        {R"({"command": "PKDAddResource", "AData": "", "AType": 8, "AutoRefresh": "yes"})", kWrongArgument,
         ""},
        {R"({"command": "PKDAddResource", "AData": "", "AType": 8, "AutoRefresh": true})", kWrongType, ""},
        {R"({"command": "PKDAddResource", "AData": "YWJj", "AType": 4294967295, "AutoRefresh": true})",
         kWrongType, ""},
        {R"({"command": "PKDAddResource", "AData": "", "AType": 7, "AutoRefresh": true})", kEmptyResource,
         ""},
        {R"({"command": "PKDAddResource", "AData": "Y*Jj", "AType": 7, "AutoRefresh": true})", kEmptyResource,
         ""},
        {R"({"command": "PKDAddResource", "AData": "Y===", "AType": 7, "AutoRefresh": true})", kEmptyResource,
         ""},
        {R"({"command": "PKDAddResource", "AData": "YWJj", "AType": 3, "AutoRefresh": true, "AName": "cert.ml"})",
         R"({"result": "1"})", "ParavonRFID::PKDAddResource('abc', 'cert.ml', 3, true)"},
        {R"({"command": "PKDAddResource", "AName": "x.cer", "AutoRefresh": false, "AData": "YWJj", "AType": 7})",
         R"({"result": "4294967295"})", "ParavonRFID::PKDAddResource('abc', 'x.cer', 7, false)"},
        // Decoded bytes go as they are, zero bytes included.
        {R"({"command": "PKDAddResource", "AData": "AA==", "AType": 0, "AutoRefresh": false, "AName": "cert.ml"})",
         R"({"result": "0"})",
         std::string("ParavonRFID::PKDAddResource('") + '\0' + "', 'cert.ml', 0, false)"},
    });
}

// A resource name must not lead the library out of its store: such names are refused like any
// other bad argument, before the type and the data are looked at.
TEST_F(RfidCommandsTest, AddResourceRefusesNamesThatLeaveTheStore) {
    const char* names[] = {R"(../cert)",  R"(a/b)",  R"(a\\b)",     R"(.)",        R"(..)",
                           R"(a\u0000b)", R"(a\nb)", R"(a\u001fb)", R"(a\u007fb)", R"(/etc/passwd)"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        paravon_test::clearAdapterCalls();
        // AType 9 is out of range on purpose. If the name were checked after the type, the reply
        // would be kWrongType instead.
        EXPECT_EQ(
            reply(
                std::string(
                    R"({"command": "PKDAddResource", "AData": "YWJj", "AType": 9, "AutoRefresh": true, "AName": ")") +
                name + "\"}"),
            kWrongArgument);
        EXPECT_TRUE(rfidCalls().empty());
    }
    // Dots inside a name are fine.
    setAnswer("ParavonRFID::PKDAddResource('abc', '..cert..', 3, true)", 1);
    // Only the names "." and ".." as a whole are refused, so a check that searched for two dots
    // anywhere would fail here.
    EXPECT_EQ(
        reply(
            R"({"command": "PKDAddResource", "AData": "YWJj", "AType": 3, "AutoRefresh": true, "AName": "..cert.."})"),
        R"({"result": "1"})");
}

// An AName that is not a string counts as absent and is not refused, so the request with 5 gets a
// made-up name just like the one without the key.
TEST_F(RfidCommandsTest, AddResourceWithoutANameGetsTwelveRandomLetters) {
    std::vector<std::string> names;
    for (
        const char* request :
        {R"({"command": "PKDAddResource", "AData": "YWJj", "AType": 2, "AutoRefresh": false})",
         R"({"command": "PKDAddResource", "AData": "YWJj", "AType": 2, "AutoRefresh": false, "AName": 5})"}) {
        SCOPED_TRACE(request);
        paravon_test::clearAdapterCalls();
        // The name can't be known in advance, so no answer can be set for the call, and the
        // recording adapter's 0 comes back.
        EXPECT_EQ(reply(request), R"({"result": "0"})");
        const auto calls = rfidCalls();
        // An ASSERT, because the lines below index calls[0]. It also ends the test early, so both
        // names are there when they are compared at the end.
        ASSERT_EQ(calls.size(), 1u);
        const std::string prefix = "ParavonRFID::PKDAddResource('abc', '";
        const std::string suffix = "', 2, false)";
        ASSERT_EQ(calls[0].rfind(prefix, 0), 0u) << calls[0];
        // The exact length is settled before the text is cut: with 12 characters between prefix
        // and suffix, both substr calls below stay inside the string.
        ASSERT_EQ(calls[0].size(), prefix.size() + 12 + suffix.size()) << calls[0];
        EXPECT_EQ(calls[0].substr(prefix.size() + 12), suffix);
        const std::string name = calls[0].substr(prefix.size(), 12);
        EXPECT_TRUE(std::all_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
            << name;
        names.push_back(name);
    }
    // Twelve letters allow 26^12 names, about 9.5e16, so two equal ones point to a fixed name or a
    // generator seeded alike for each request, not to chance.
    EXPECT_NE(names[0], names[1]);
}

// AType may run from 0 to 1000, and both ends must reach the adapter. The range is checked before
// the data: 1001 with empty data gives kWrongType, 1000 with empty data gives kEmptyData. The
// adapter's code goes under "result" even when it is a failure.
TEST_F(RfidCommandsTest, AppendDataChecksThenAsksTheAdapter) {
    setAnswer("ParavonRFID::AppendRFIDData('abc', 1000)", kNotAvailable);
    setAnswer("ParavonRFID::AppendRFIDData('abc', 0)", kNotAvailable);
    runCases({
        {R"({"command": "AppendRFIDData"})", kWrongArgument, ""},
        {R"({"command": "AppendRFIDData", "AData": "YWJj"})", kWrongArgument, ""},
        {R"({"command": "AppendRFIDData", "AData": null, "AType": 1})", kWrongArgument, ""},
        {R"({"command": "AppendRFIDData", "AData": "YWJj", "AType": 1.5})", kWrongArgument, ""},
        {R"({"command": "AppendRFIDData", "AData": "", "AType": 1001})", kWrongType, ""},
        {R"({"command": "AppendRFIDData", "AData": "", "AType": 1000})", kEmptyData, ""},
        {R"({"command": "AppendRFIDData", "AData": "@@@@", "AType": 1000})", kEmptyData, ""},
        {R"({"command": "AppendRFIDData", "AData": "YWJj", "AType": 1000})", R"({"result": "2147549186"})",
         "ParavonRFID::AppendRFIDData('abc', 1000)"},
        {R"({"command": "AppendRFIDData", "AData": "YWJj", "AType": 0})", R"({"result": "2147549186"})",
         "ParavonRFID::AppendRFIDData('abc', 0)"},
    });
}

// Key names are case-sensitive, so "Type" counts as absent. 4294967295 still is a valid unsigned
// integer and fails only at the range, while -1 and 1.0 already fail at the type.
TEST_F(RfidCommandsTest, RawDataChecksPresenceThenTypeThenRange) {
    setAnswer("ParavonRFID::GetRFIDDGRawData(1)", 1);
    setTextAnswer("ParavonRFID::GetRFIDDGRawData(1) output", "UDxVVE9FUklLU1NPTg==");
    // Set as -1 to show the conversion: the reply must carry the same 32 bits as unsigned,
    // 4294967295.
    setAnswer("ParavonRFID::GetRFIDDGRawData(701)", -1);
    setAnswer("ParavonRFID::GetRFIDDGRawData(1000)", kNotAvailable);
    runCases({
        {R"({"command": "GetRFIDDGRawData"})", kTypeRequired, ""},
        {R"({"command": "GetRFIDDGRawData", "Type": 1})", kTypeRequired, ""},
        {R"({"command": "GetRFIDDGRawData", "type": -1})", kTypeNotUnsigned, ""},
        {R"({"command": "GetRFIDDGRawData", "type": null})", kTypeNotUnsigned, ""},
        {R"({"command": "GetRFIDDGRawData", "type": "1"})", kTypeNotUnsigned, ""},
        {R"({"command": "GetRFIDDGRawData", "type": 1.0})", kTypeNotUnsigned, ""},
        {R"({"command": "GetRFIDDGRawData", "type": 1001})", kTypeInvalid, ""},
        {R"({"command": "GetRFIDDGRawData", "type": 4294967295})", kTypeInvalid, ""},
        {R"({"command": "GetRFIDDGRawData", "type": 1000})", R"({"error code": "2147549186"})",
         "ParavonRFID::GetRFIDDGRawData(1000)"},
        {R"({"command": "GetRFIDDGRawData", "type": 1})", R"({"result": "UDxVVE9FUklLU1NPTg=="})",
         "ParavonRFID::GetRFIDDGRawData(1)"},
        // A session the library refuses to export: the code unsigned.
        {R"({"command": "GetRFIDDGRawData", "type": 701})", R"({"error code": "4294967295"})",
         "ParavonRFID::GetRFIDDGRawData(701)"},
    });
}

// The chip's data groups carry the machine-readable zone, so their replies are logged by length
// only, like the zone itself; error replies and the other chip replies as they are.
TEST_F(RfidCommandsTest, RawDataRepliesAreLoggedByLengthOnly) {
    // A request and how its reply may appear in the log: as its text or by its length alone.
    struct LogCase {
        const char* request;
        IpcReplySocket::LogShow show;
    };
    const LogCase cases[] = {
        {R"({"command": "GetRFIDDGRawData", "type": 1})", IpcReplySocket::LogShow::Length},
        // No session to export: the library's code.
        {R"({"command": "GetRFIDDGRawData", "type": 701})", IpcReplySocket::LogShow::Text},
        {R"({"command": "GetRFIDDGRawData"})", IpcReplySocket::LogShow::Text},
        {R"({"command": "GetRFIDGraphicsBitmapByFieldType", "AType": 201})", IpcReplySocket::LogShow::Text},
        {R"({"command": "PKDAddResource"})", IpcReplySocket::LogShow::Text},
        {R"({"command": "WaitAndReadRFID"})", IpcReplySocket::LogShow::Text},
    };
    setTextAnswer("ParavonRFID::GetRFIDDGRawData(1) output", "UDxVVE8=");
    setAnswer("ParavonRFID::GetRFIDDGRawData(1)", 1);
    // One dispatcher takes all cases in turn, and each reply is passed on right after its own
    // request. The length-only row comes first, so the Text rows after it also show that the
    // choice doesn't stick to later replies.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        const std::string answer = reply(c.request);
        std::string replacement;
        EXPECT_EQ(paravon_.ReplyForLog(answer, replacement), c.show);
        // A replacement text is not used for these replies, whether they are logged in full or by
        // length.
        EXPECT_EQ(replacement, "");
    }
}

// A dispatcher whose RFID start failed holds no RFID adapter: every RFID command says so first,
// whatever its keys, and nothing reaches an adapter or changes a processing state.
TEST(RfidCommandsWithoutAdapter, EveryCommandSaysRfidWasNotInitialized) {
    paravon_test::TempDir dir;
    // Any existing file will do for the main library here. The RFID library is named but never
    // created, so only the RFID start fails.
    const std::string library = dir.file("lib.so");
    paravon_test::writeFile(library, std::string("stand-in"));
    paravon_test::writeFile(dir.file("paravon.conf"), R"({"LibOrlith40": ")" + library +
                                                          R"(", "DoRFID": true, "LibRFID": ")" +
                                                          dir.file("missing.so") + R"("})");
    // This is the shared configuration, not one of the test's own, and it must be loaded before
    // Initialize, which takes the library settings from it.
    ASSERT_TRUE(ParavonConfig::get().Init(dir.file("paravon.conf")));
    paravon_test::LogCapture log;
    Paravon paravon("ipc://" + dir.file("notification.ipc"));
    // A failed RFID start doesn't fail the whole start: Initialize still returns true and the
    // dispatcher goes on without that adapter.
    ASSERT_TRUE(paravon.Initialize());
    const auto lines = log.texts();
    // Makes sure the RFID start was tried and failed. Without it, the checks below would rest on
    // an untested assumption.
    ASSERT_NE(std::find(lines.begin(), lines.end(), "RFID module can't be initialized"), lines.end());
    // Drops whatever the start itself recorded, so that only the requests below can leave a call
    // behind.
    paravon_test::clearAdapterCalls();
    // Each command with keys appears with faulty or missing ones and with good ones. AType 8 or
    // type 1001 would get another error if the keys were looked at before the adapter.
    const char* requests[] = {
        R"({"command": "WaitAndReadRFID"})",
        R"({"command": "SetRFIDTCCParams"})",
        R"({"command": "SetRFIDTCCParams", "tccParams": {"a": 1}})",
        R"({"command": "RFIDCancelReading"})",
        R"({"command": "PKDClearPAStore"})",
        R"({"command": "PKDClearTAStore"})",
        R"({"command": "PKDRefreshPAStore"})",
        R"({"command": "PKDRefreshTAStore"})",
        R"({"command": "GetRFIDGraphicsBitmapByFieldType"})",
        R"({"command": "GetRFIDGraphicsBitmapByFieldType", "AType": 201})",
        R"({"command": "GetRFIDGraphicsFileImageByFieldType", "AType": "x"})",
        R"({"command": "GetRFIDGraphicsFileImageByFieldType", "AType": 201})",
        R"({"command": "RefreshPACertStore"})",
        R"({"command": "PKDAddResource", "AType": 8})",
        R"({"command": "PKDAddResource", "AData": "YWJj", "AType": 3, "AutoRefresh": true})",
        R"({"command": "AppendRFIDData", "AData": "", "AType": 1001})",
        R"({"command": "AppendRFIDData", "AData": "YWJj", "AType": 1})",
        R"({"command": "GetRFIDDGRawData"})",
        R"({"command": "GetRFIDDGRawData", "type": 1001})",
        R"({"command": "GetRFIDDGRawData", "type": 1})",
    };
    for (const char* request : requests) {
        SCOPED_TRACE(request);
        std::string reply;
        EXPECT_TRUE(paravon.ProcessMsg(request, reply));
        EXPECT_EQ(reply, kNotInitialized);
        // Matters most for WaitAndReadRFID, which otherwise reports a started reading: here the
        // state must not move at all.
        EXPECT_EQ(paravon.ProcessingStates().second, Paravon::STATE_IDLE);
    }
    const auto calls = paravon_test::adapterCalls();
    // Only RFID calls are ruled out; other adapters may have logged theirs. The message is
    // evaluated on failure alone, when the list holds at least one call, so front() is never used
    // on an empty list.
    EXPECT_TRUE(std::none_of(calls.begin(), calls.end(), [](const std::string& call) {
        return call.rfind("ParavonRFID::", 0) == 0;
    })) << calls.front();
}

}  // namespace
