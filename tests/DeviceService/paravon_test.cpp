// Tests of the request dispatcher over the recording adapters: the reply to every kind of
// malformed request byte for byte, each of the 61 commands reaching its own handler, start-up of
// the adapters and the members' release order, and what the socket may log of requests and replies.
#include "DeviceService/paravon.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DeviceService/paravon_config.h"
#include "DeviceService/paravon_log_table.h"
#include "common/log/logger.h"
#include "fake_adapters.h"
#include "log_capture.h"
#include "notification_sink.h"
#include "support/command_names.h"
#include "support/tools.h"

namespace {

using paravon_test::adapterCalls;
using paravon_test::LogCapture;
using Texts = std::vector<std::string>;

// The raw string keeps the backslashes, so the expected reply holds \" around the word command and
// is itself valid JSON. The blank after the colon counts too, because replies are compared as
// whole strings.
const std::string kMissingCommand = R"({"error": "Can't find \"command\" field"})";
// Expected when the text is not exactly one JSON value. Valid JSON of the wrong shape, such as the
// number 5 or an array, must get the error above instead, so the two constants separate a parsing
// failure from a missing name.
const std::string kMalformedJson = R"({"error": "Malformed JSON"})";

// The fixture never calls Initialize, yet commands sent through it reach both adapters, so a
// dispatcher can answer as soon as it is constructed. gtest builds a new fixture for each test, so
// settings stored in paravon_ do not carry over. The recorded calls and prepared answers are
// reached through free functions, outside the fixture, and tests that depend on them clear them.
class DispatcherTest : public ::testing::Test {
protected:
    // ProcessMsg must return true for malformed requests as well, since the error travels in the
    // reply text and not in the return value. The check is an EXPECT because gtest's ASSERT macros
    // need a function returning void; after a failure the caller still gets whatever text was
    // filled in.
    std::string reply(const std::string& request) {
        std::string text;
        EXPECT_TRUE(paravon_.ProcessMsg(request, text)) << request;
        return text;
    }

    // Members are built in the order declared and destroyed in reverse. The endpoint needs the
    // folder, the sink needs the endpoint, and the dispatcher comes last so that it ends first,
    // while its notification partner, the log capture and the folder still exist. Reordering these
    // members would break that.
    paravon_test::TempDir dir_;
    LogCapture log_;
    // Commands that start processing notify the client, which answers at once.
    std::string endpoint_ = "ipc://" + dir_.file("notification.ipc");
    // The sink is ready before the dispatcher is built on the same endpoint, so a command that
    // notifies the client finds a partner there.
    paravon_test::NotificationSink sink_{endpoint_};
    Paravon paravon_{endpoint_};
};

// The cases follow the order of the dispatcher's decisions: is the text one JSON value, is it an
// object with a string member "command", and is that string a known name. An empty string passes
// the second question and fails the third, so its reply is the invalid command error with nothing
// after the colon.
TEST_F(DispatcherTest, RequestsThatNameNoCommandGetTheFrameErrors) {
    // Lengths are passed explicitly where a NUL byte is part of the text, as a plain literal would
    // end there. The object naming Nope takes 19 bytes, the NUL one, " trailing" nine and the
    // literal's own terminator one, which makes 30. In the 23-byte case the text before the NUL is
    // 21 bytes long and lacks its closing brace, so it is malformed.
    struct Case {
        const char* name;
        // For the nesting limit, 999 arrays inside the outer object make 1000 levels, which are
        // still read and lead to the unknown name. A million arrays give the malformed error
        // although the brackets balance and the command exists, so the limit applies before the
        // command is looked up.
        std::string request;
        std::string reply;
    } cases[] = {
        {"empty text", "", kMalformedJson},
        {"blanks only", " \n", kMalformedJson},
        {"cut short", R"({"command": "ClearResults")", kMalformedJson},
        {"text after the object", R"({"command": "ClearResults"} x)", kMalformedJson},
        {"two objects", R"({"command": "ClearResults"}{})", kMalformedJson},
        {"comment", R"({"command": "ClearResults"} // c)", kMalformedJson},
        {"single quotes", "{'command': 'ClearResults'}", kMalformedJson},
        {"no command", "{}", kMissingCommand},
        {"command is a number", R"({"command": 5})", kMissingCommand},
        {"command is null", R"({"command": null})", kMissingCommand},
        {"command is an object", R"({"command": {"name": "Connect"}})", kMissingCommand},
        {"member name in other case", R"({"Command": "Connect"})", kMissingCommand},
        {"array", R"(["command", "Connect"])", kMissingCommand},
        {"string", R"("Connect")", kMissingCommand},
        {"number", "5", kMissingCommand},
        {"true", "true", kMissingCommand},
        {"null", "null", kMissingCommand},
        {"lower case", R"({"command": "connect"})", R"({"error": "Invalid command passed: connect"})"},
        {"upper case", R"({"command": "CLEARRESULTS"})",
         R"({"error": "Invalid command passed: CLEARRESULTS"})"},
        {"empty name", R"({"command": ""})", R"({"error": "Invalid command passed: "})"},
        {"trailing blank", R"({"command": "Connect "})", R"({"error": "Invalid command passed: Connect "})"},
        {"quote, backslash and control characters", R"({"command": "a\"b\\c\n\t\u0001/"})",
         R"({"error": "Invalid command passed: a\"b\\c\n\t\u0001/"})"},
        {"NUL inside the name", R"({"command": "Connect\u0000x"})",
         R"({"error": "Invalid command passed: Connect\u0000x"})"},
        {"letters outside ASCII", "{\"command\": \"\xd0\xa1onnect\"}",
         "{\"error\": \"Invalid command passed: \xd0\xa1onnect\"}"},
        // The text counts up to its first NUL byte.
        {"NUL after the object", std::string("{\"command\": \"Nope\"}\0 trailing", 30),
         R"({"error": "Invalid command passed: Nope"})"},
        {"NUL inside the object", std::string("{\"command\": \"Connect\"\0}", 23), kMalformedJson},
        // Nesting is bounded, so a deep request is refused instead of exhausting the stack.
        {"nested a thousand deep",
         R"({"command": "Nope", "x": )" + std::string(999, '[') + std::string(999, ']') + "}",
         R"({"error": "Invalid command passed: Nope"})"},
        {"nested a million deep",
         R"({"command": "GetPropertyValue", "x": )" + std::string(1000000, '[') + std::string(1000000, ']') +
             "}",
         kMalformedJson},
    };
    // The cases run one after another on the same dispatcher, so a refused request must also leave
    // it able to answer the next one correctly.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reply(c.request), c.reply);
    }
}

// Each command of the table, sent with the members its handler reads, reaches its own handler: the
// adapter operation that only that handler performs is in the call log (with the arguments taken from
// the request), and no other command's operation is. Handlers that reach no adapter with these
// requests are known by a reply that only they give. Two commands bound to one handler would show
// the same operation for both.
TEST_F(DispatcherTest, EveryCommandReachesItsOwnHandler) {
    // A row fills in call, reply or both. A row with neither would prove nothing about its
    // command, so a new command needs an operation or a reply that no other row shares.
    struct Case {
        const char* command;
        std::string members;  // after the "command" member
        // Matched as a prefix, so a row can stop where the arguments no longer matter. Where one
        // name begins another, the opening bracket keeps them apart: "GetReaderBitmapImage(0)"
        // does not match a call of GetReaderBitmapImageByLightIndex. For CheckRFIDResultInternal
        // the arguments alone tell the commands apart, (102, 5) against (102, 8), so shortening
        // those rows would make them ambiguous.
        std::string call;     // the start of the adapter call only this handler makes; empty for none
        std::string reply;    // the whole reply, where only this handler gives it; empty to leave it
    };
    // The blank after the inner colon is deliberate input: the adapters are expected to receive
    // {"a":1}, which shows that the handler passes on the parsed value written out again and not a
    // slice of the request text.
    const std::string json = ", \"data\": {\"a\": 1}";
    // The argument values are part of the check, since they show that a handler reads the right
    // members in the right order. GetTextFieldByTypeAndSource, for example, must turn type 5,
    // source_type 3, source_original true and LCID 7 into (5, 3, 1, 7). The Base64 text QUJD must
    // arrive decoded as ABC.
    const std::vector<Case> cases = {
        {"Connect", R"(, "name": "")", "ParavonOptical::Connect()", ""},
        {"Disconnect", "", "ParavonOptical::Disconnect", ""},
        {"GetPropertyValue", R"(, "property": "VideoMode")", "ParavonOptical::GetVideoMode", ""},
        {"SetPropertyValue", R"(, "property": "VideoMode", "value": 5)", "ParavonOptical::Set_VideoMode(5)", ""},
        {"GetActiveLights", "", "ParavonOptical::GetActiveLights", ""},
        {"SetActiveLights", R"(, "lights": 6)", "ParavonOptical::SetActiveLights(6)", ""},
        {"CancelOpticalOperation", "", "ParavonOptical::CancelOpticalOperation", ""},
        {"GetSnapshot", R"(, "light": 6, "mode": 1)", "ParavonOptical::GetSnapshot(6, 1)", ""},
        {"GetMRZLines", "", "ParavonOptical::GetMRZLines", ""},
        {"Get_AvailableDevices", R"(, "index": 1)", "ParavonOptical::Get_AvailableDevices(1)", ""},
        {"Get_AvailableGraphicFormats", R"(, "index": 2)", "ParavonOptical::Get_AvailableGraphicFormats(2)", ""},
        {"GetTextFieldByType", R"(, "type": 5)", "ParavonOptical::GetTextFieldByType(5)", ""},
        {"GetTextFieldByTypeAndLCID", R"(, "type": 5, "LCID": 7)", "ParavonOptical::GetTextFieldByTypeAndLCID(5, 7)",
         ""},
        {"GetTextFieldByTypeAndSource", R"(, "type": 5, "source_type": 3, "source_original": true, "LCID": 7)",
         "ParavonOptical::GetTextFieldByTypeAndSource(5, 3, 1, 7)", ""},
        {"GetImages", "", "ParavonOptical::GetImages", ""},
        {"IsReaderResultTypeAvailable", R"(, "type": 3)", "ParavonOptical::IsReaderResultTypeAvailable(3)", ""},
        {"CheckReaderResult", R"(, "type": 3, "index": 0, "output": 1)", "ParavonOptical::CheckReaderResult(3, 0, 1, ",
         ""},
        {"CheckReaderImageLight", R"(, "index": 1)", "ParavonOptical::CheckReaderImageLight(1)", ""},
        {"CheckReaderImagePageIndex", R"(, "index": 2)", "ParavonOptical::CheckReaderImagePageIndex(2)", ""},
        {"ClearResults", "", "ParavonOptical::ClearResults", ""},
        {"CheckReaderResultFromList", R"(, "container": 4, "output": 1)",
         "ParavonOptical::CheckReaderResultFromList(4, 1, ", ""},
        // The XML form is output 0x10000, the JSON form 0x80000.
        {"CheckReaderResultXML", R"(, "type": 3, "index": 0)", "ParavonOptical::CheckReaderResultInternal(3, 0, 65536)",
         ""},
        {"CheckReaderResultJSON", R"(, "type": 3, "index": 0)",
         "ParavonOptical::CheckReaderResultInternal(3, 0, 524288)", ""},
        // The chip's results as XML are format 5, as JSON format 8.
        {"CheckRFIDResultXML", R"(, "type": 102)", "ParavonRFID::CheckRFIDResultInternal(102, 5)", ""},
        {"CheckRFIDResultJSON", R"(, "type": 102)", "ParavonRFID::CheckRFIDResultInternal(102, 8)", ""},
        {"GetReaderBitmapImage", R"(, "index": 0)", "ParavonOptical::GetReaderBitmapImage(0)", ""},
        {"GetReaderBitmapImageByLightIndex", R"(, "light": 6)", "ParavonOptical::GetReaderBitmapImageByLightIndex(6)",
         ""},
        {"GetReaderBitmapImageByLightIndexAndPageIndex", R"(, "light": 6, "page": 1)",
         "ParavonOptical::GetReaderBitmapImageByLightIndexAndPageIndex(6, 1)", ""},
        {"GetReaderGraphicsBitmapByFieldType", R"(, "type": 201)",
         "ParavonOptical::GetReaderGraphicsBitmapByFieldType(201)", ""},
        {"GetReaderGraphicsFileImageByFieldType", R"(, "type": 201)",
         "ParavonOptical::GetReaderGraphicsFileImageByFieldType(201)", ""},
        {"GetGraphicFieldByTypeAndSource", R"(, "type": 201, "source": 6)",
         "ParavonOptical::GetGraphicFieldByTypeAndSource(201, 6)", ""},
        {"GetReaderFileImage", R"(, "index": 0)", "ParavonOptical::GetReaderFileImage(0)", ""},
        {"GetReaderFileImageByLightIndex", R"(, "light": 6)", "ParavonOptical::GetReaderFileImageByLightIndex(6)", ""},
        {"GetReaderFileImageByLightIndexAndPageIndex", R"(, "light": 6, "page": 1)",
         "ParavonOptical::GetReaderFileImageByLightIndexAndPageIndex(6, 1)", ""},
        {"GetBarcodeModuleCount", "", "ParavonOptical::GetBarcodeModuleCount", ""},
        {"GetBarcodeModuleDataByIdx", R"(, "index": 0)", "ParavonOptical::GetBarcodeModuleDataByIdx(0)", ""},
        // Saving reads every setting back, so it is known by its reply: no configuration file is open.
        {"SaveConfig", "", "", R"({"result":false})"},
        {"WaitAndReadRFID", "", "ParavonRFID::ProcessByScenario", ""},
        {"AppendImage", R"(, "data": "AAAA", "light": 6, "index": 0)", "", R"({"error": "could not retrieve image"})"},
        {"DoProcessImages", "", "", R"({"error": "empty images list"})"},
        {"BatteryStatusByIdx", R"(, "AIdx": 1)", "ParavonOptical::BatteryStatusByIdx(1)", ""},
        {"PlaySound", R"(, "ATimes": 2)", "ParavonOptical::PlaySound(2)", ""},
        {"SetRFIDTCCParams", R"(, "tccParams": {"a": 1})", "ParavonRFID::SetRFIDTCCParams(", ""},
        {"RFIDCancelReading", "", "ParavonRFID::RFIDCancelReading", ""},
        {"CustomProcess", R"(, "AParams": {"a": 1})", R"(ParavonOptical::CustomProcess({"a":1}))", ""},
        {"GetLED", R"(, "Idx": 3)", "ParavonOptical::GetLED(3)", ""},
        {"PKDClearPAStore", "", "ParavonRFID::PKDClearPAStore", ""},
        {"PKDClearTAStore", "", "ParavonRFID::PKDClearTAStore", ""},
        {"PKDRefreshPAStore", "", "ParavonRFID::PKDRefreshPAStore", ""},
        {"PKDRefreshTAStore", "", "ParavonRFID::PKDRefreshTAStore", ""},
        // Bitmaps are asked for as BMP (format 0), file images as JPEG (format 1) when no saving format
        // is set, both at quality 100.
        {"GetRFIDGraphicsBitmapByFieldType", R"(, "AType": 201)", "ParavonRFID::GetRFIDGraphicsByFieldType(201, 0, 100)",
         ""},
        {"GetRFIDGraphicsFileImageByFieldType", R"(, "AType": 201)",
         "ParavonRFID::GetRFIDGraphicsByFieldType(201, 1, 100)", ""},
        {"RefreshPACertStore", "", "ParavonRFID::RefreshPACertStore", ""},
        {"AppendPortrait", R"(, "data": "AAAA", "ext": "xyz", "type": 0)", "",
         R"({"error": "unsupported input image format"})"},
        {"EjectDocument", "", "ParavonOptical::EjectDocument", ""},
        {"PKDAddResource", R"(, "AData": "QUJD", "AType": 1, "AutoRefresh": false, "AName": "res")",
         "ParavonRFID::PKDAddResource('ABC', 'res', 1, false)", ""},
        {"AppendRFIDData", R"(, "AData": "QUJD", "AType": 1)", "ParavonRFID::AppendRFIDData('ABC', 1)", ""},
        {"GetRFIDDGRawData", R"(, "type": 1)", "ParavonRFID::GetRFIDDGRawData(1)", ""},
        {"SetProcessParametersJson", json, R"(ParavonOptical::setProcessParameters({"a":1}))", ""},
        {"PortraitGraphicalAnalyze", json, R"(ParavonOptical::portraitGraphicalAnalyze({"a":1}))", ""},
        {"ComparePortraits", "", "ParavonOptical::DoComparePortraits", ""},
    };
    // The table covers every command once, in the dispatcher's order.
    ASSERT_EQ(cases.size(), paravon_test::kCommandNames.size());
    // The size check before this loop stops the test on a mismatch, so the index stays within both
    // tables. Comparing position by position also catches a repeated row, which equal sizes alone
    // would let through by hiding a command that was left out.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_STREQ(cases[i].command, paravon_test::kCommandNames[i]);
    }
    // rfind with start position 0 can match nowhere but at the beginning, so this is a prefix test
    // that does not search the rest of the string. An empty prefix would match any recorded call,
    // which is why both uses below first check that the row's call is not empty.
    const auto made = [](const std::vector<std::string>& calls, const std::string& call) {
        return std::any_of(calls.begin(), calls.end(),
                           [&call](const std::string& made) { return made.rfind(call, 0) == 0; });
    };
    // A reading that finds no chip leaves the RFID side idle again at once.
    paravon_test::setAnswer("ParavonRFID::ProcessByScenario", 0x80010002);
    // The commands share one dispatcher and run in table order, so state left by one is seen by
    // the next. DoProcessImages relies on this: its "empty images list" holds because the
    // AppendImage row before it is refused and adds no page.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Clearing here limits the log to what this one command causes. Otherwise the search for
        // other commands' operations below would find those of earlier rows.
        paravon_test::clearAdapterCalls();
        // The members text begins with its own comma, so it can follow the name directly. For
        // GetLED the result is {"command": "GetLED", "Idx": 3}; a command without members just
        // gets the closing brace.
        const std::string answer = reply(R"({"command": ")" + std::string(c.command) + "\"" + c.members + "}");
        // The calls are copied before the second request of this round is sent, so nothing that
        // request does can disturb the checks on this command.
        const auto calls = adapterCalls();
        if (!c.call.empty()) {
            EXPECT_TRUE(made(calls, c.call)) << "no " << c.call << " in " << ::testing::PrintToString(calls);
        }
        if (!c.reply.empty()) {
            EXPECT_EQ(answer, c.reply);
        }
        // This is the half of the check that finds crossed wiring. If two names were bound to one
        // handler, one of them would lack its own operation and show the other's. Rows are
        // compared by address, so a row skips itself and no other.
        for (const Case& other : cases) {
            if (&other != &c && !other.call.empty()) {
                EXPECT_FALSE(made(calls, other.call)) << other.call << " made for " << c.command;
            }
        }
        // Names compare exactly: the same name in another case is no command.
        std::string otherCase = c.command;
        // Changing the first letter is enough, because the names in the table start with a
        // capital: Connect becomes connect. The cast to unsigned char is needed since tolower has
        // undefined behaviour for negative values other than EOF.
        otherCase[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(otherCase[0])));
        EXPECT_EQ(reply(R"({"command": ")" + otherCase + R"("})"),
                  R"({"error": "Invalid command passed: )" + otherCase + R"("})");
    }
    // The prepared answer is held outside the fixture, so without this a later test would still
    // get it from ProcessByScenario.
    paravon_test::clearAnswers();
}

TEST_F(DispatcherTest, ConnectAndDisconnectReportBothSides) {
    paravon_test::clearAdapterCalls();
    paravon_test::clearAnswers();
    // The four answers differ so that a number in a reply can be traced to the adapter and
    // operation it came from. 0x80010001 has its top bit set and must appear as the unsigned
    // 2147549185; treated as a signed 32-bit number it would come out as -2147418111.
    paravon_test::setAnswer("ParavonOptical::Connect()", 54);
    paravon_test::setAnswer("ParavonRFID::Connect()", 0x80010001);
    paravon_test::setAnswer("ParavonOptical::Disconnect", 0);
    paravon_test::setAnswer("ParavonRFID::Disconnect", 7);
    struct Case {
        // Stored in "DoRFID" before the request. With false, Connect leaves the RFID side alone
        // and its reply has no "result_rfid" member; with true both codes are given. The name has
        // to be a string, but its content does not matter here: "any" and the empty string both
        // connect.
        bool doRfid;
        const char* request;
        const char* reply;
    } cases[] = {
        {false, R"({"command": "Connect", "name": 5})",
         R"({"error": "Can't find 'name' field which is mandatory for this command"})"},
        {false, R"({"command": "Connect"})",
         R"({"error": "Can't find 'name' field which is mandatory for this command"})"},
        {false, R"({"command": "Connect", "name": "any"})", R"({"result":54})"},
        {true, R"({"command": "Connect", "name": ""})", R"({"result":54,"result_rfid":2147549185})"},
        // The RFID side is disconnected whenever its adapter exists, whatever "DoRFID" says.
        {false, R"({"command": "Disconnect"})", R"({"result":0,"result_rfid":7})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        // The setting is stored directly and not through a SetPropertyValue request, so the listed
        // request is the one message the dispatcher handles in this round.
        paravon_.StoreValue<bool>("DoRFID", c.doRfid);
        EXPECT_EQ(reply(c.request), c.reply);
    }
    paravon_test::clearAnswers();
    const auto calls = paravon_test::adapterCalls();
    // Of the four Connect requests, two stop at the missing name and must not touch an adapter.
    // The other two reach the optical side, and one of those, the one with "DoRFID" on, reaches
    // the RFID side as well.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "ParavonOptical::Connect()"), 2);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "ParavonRFID::Connect()"), 1);
}

// Request lines show the command and its keys; what carries document data shows by its length and
// secrets as "***", as the command table's log column and the property table's say.
TEST_F(DispatcherTest, RequestLogLinesShowKeysButNoDocumentDataOrSecrets) {
    // With this result the log line is the text put into the replacement argument. With Length the
    // socket has no text to show, and the argument stays empty.
    const auto replaced = IpcReplySocket::LogShow::Replacement;
    const auto length = IpcReplySocket::LogShow::Length;
    struct Case {
        const char* name;
        std::string request;
        IpcReplySocket::LogShow show;
        std::string replacement;
    } cases[] = {
        {"plain command", R"({"command": "GetImages"})", replaced, R"({"command":"GetImages"})"},
        {"RFID password", R"({"command": "SetPropertyValue", "property": "RFIDPassword", "value": "s3cret"})",
         replaced, R"({"command":"SetPropertyValue","property":"RFIDPassword","value":"***"})"},
        {"update server password",
         R"({"value": "s3cret", "property": "CustomUpdateServerPassword", "command": "SetPropertyValue"})",
         replaced, R"({"value":"***","property":"CustomUpdateServerPassword","command":"SetPropertyValue"})"},
        {"update server user",
         R"({"command":"SetPropertyValue","property":"CustomUpdateServerUsername","value":"u"})", replaced,
         R"({"command":"SetPropertyValue","property":"CustomUpdateServerUsername","value":"***"})"},
        {"name written with escapes",
         R"({"command": "SetPropertyValue", "property": "RFID\u0050assword", "value": "s3cret"})", replaced,
         R"({"command":"SetPropertyValue","property":"RFIDPassword","value":"***"})"},
        {"zone of the chip key",
         R"({"command":"SetPropertyValue","property":"RFIDMRZ","value":"P<UTOSMITH"})", replaced,
         R"({"command":"SetPropertyValue","property":"RFIDMRZ","value":"[10 bytes]"})"},
        {"operator's name", R"({"command":"SetPropertyValue","property":"FeedbackUserName","value":"Ann"})",
         replaced, R"({"command":"SetPropertyValue","property":"FeedbackUserName","value":"[3 bytes]"})"},
        {"folder setting", R"({"command":"SetPropertyValue","property":"saveResultsPath","value":"/srv/r"})",
         replaced, R"({"command":"SetPropertyValue","property":"saveResultsPath","value":"/srv/r"})"},
        {"switch", R"({"command": "SetPropertyValue", "property": "DoRFID", "value": true})", replaced,
         R"({"command":"SetPropertyValue","property":"DoRFID","value":true})"},
        {"setting of no table", R"({"command":"SetPropertyValue","property":"Nope","value":"P<UTO"})",
         replaced, R"({"command":"SetPropertyValue","property":"Nope","value":"[5 bytes]"})"},
        {"reading a password", R"({"command": "GetPropertyValue", "property": "RFIDPassword"})", replaced,
         R"({"command":"GetPropertyValue","property":"RFIDPassword"})"},
        {"portrait", R"({"command":"AppendPortrait","data":"/9j/4AAQSkZJRgABAQ==","ext":".jpg","type":1})",
         replaced, R"({"command":"AppendPortrait","data":"[20 bytes]","ext":".jpg","type":1})"},
        {"page image", R"({"command":"AppendImage","data":"iVBORw0KGgo=","light":6,"index":0})", replaced,
         R"({"command":"AppendImage","data":"[12 bytes]","light":6,"index":0})"},
        {"certificate resource",
         R"({"command":"PKDAddResource","AData":"MIIB","AType":1,"AutoRefresh":true,"AName":"csca.der"})",
         replaced,
         R"({"command":"PKDAddResource","AData":"[4 bytes]","AType":1,"AutoRefresh":true,"AName":"csca.der"})"},
        {"chip data", R"({"command":"AppendRFIDData","AData":"YWJj","AType":1})", replaced,
         R"({"command":"AppendRFIDData","AData":"[4 bytes]","AType":1})"},
        {"terminal authentication service",
         R"({"command":"SetRFIDTCCParams","tccParams":{"url":"u","key":"k"}})", replaced,
         R"({"command":"SetRFIDTCCParams","tccParams":"***"})"},
        {"face-service payload",
         R"({"command":"PortraitGraphicalAnalyze","data":{"List":[{"image":"/9j/"}]}})", replaced,
         R"({"command":"PortraitGraphicalAnalyze","data":"[27 bytes]"})"},
        {"library parameters", R"({"command":"CustomProcess","AParams":{"mrz":"P<UTO"}})", replaced,
         R"({"command":"CustomProcess","AParams":"[15 bytes]"})"},
        {"processing parameters",
         R"({"command":"SetProcessParametersJson","data":{"scenario":"Mrz","PIN":"1234"}})", replaced,
         R"({"command":"SetProcessParametersJson","data":{"scenario":"Mrz","PIN":"***"}})"},
        {"result file", R"({"command":"CheckReaderResult","type":3,"index":0,"output":1,"file":"r.xml"})",
         replaced, R"({"command":"CheckReaderResult","type":3,"index":0,"output":1,"file":"r.xml"})"},
        {"device name", R"({"command":"Connect","name":"reader"})", replaced,
         R"({"command":"Connect","name":"reader"})"},
        {"member no column names", R"({"command":"GetImages","note":"SMITH","password":1234})", replaced,
         R"({"command":"GetImages","note":"[5 bytes]","password":"***"})"},
        {"unknown command", R"({"command":"Nope","data":"P<UTO","light":6})", replaced,
         R"({"command":"Nope","data":"[5 bytes]","light":6})"},
        {"not an object", R"(["AppendImage", "iVBORw0KGgo="])", length, ""},
        {"not JSON", "not json\n2026-12-17 10:00:00,000 INFO [default] FORGED", length, ""},
        {"unreadable request naming a password",
         R"({"command": "SetPropertyValue", "property": "RFIDPassword", "value": "s3cret")", length, ""},
        {"request naming a password nested a million deep",
         R"({"command": "SetPropertyValue", "property": "RFIDPassword", "value": "s3cret", "x": )" +
             std::string(1000000, '[') + std::string(1000000, ']') + "}",
         length, ""},
    };
    // A byte count refers to a string's content without its quotes, so P<UTOSMITH gives 10, and to
    // the compact JSON text of an object, so {"mrz":"P<UTO"} gives 15. What no table lists falls
    // back by type and name: strings show their length, numbers stay readable, and a member called
    // password is masked even when it is a number.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string replacement;
        // Text that cannot be read as an object is reported as Length, because no member can be
        // picked out for masking. That also keeps a line break inside such text from starting what
        // looks like a log line of its own.
        EXPECT_EQ(paravon_.RequestForLog(c.request, replacement), c.show);
        EXPECT_EQ(replacement, c.replacement);
    }
}

// The request read for its log line is the one handled; a different text is read anew.
TEST_F(DispatcherTest, ARequestReadForTheLogIsHandledAsRead) {
    // The spacing of the replies tells which request was handled: setting a property answers
    // {"result": true} with a blank, reading one answers {"result":true} without. Both concern the
    // same setting, so the value alone would not show the difference.
    const std::string first = R"({"command": "SetPropertyValue", "property": "DoRFID", "value": true})";
    const std::string second = R"({"command": "GetPropertyValue", "property": "DoRFID"})";
    const std::string broken = R"({"command": "GetPropertyValue")";
    std::string shown;
    paravon_.RequestForLog(first, shown);
    EXPECT_EQ(reply(first), R"({"result": true})");
    paravon_.RequestForLog(first, shown);
    // Here the text read for the log was the first request and the text handled is the second. Had
    // the earlier reading been reused, the setting would be written again and the reply would have
    // the blank.
    EXPECT_EQ(reply(second), R"({"result":true})");
    // A failed reading is carried over in the same way: handling the same broken text still gives
    // the malformed error. In the last pair the failure must not stick to the valid request that
    // follows it.
    paravon_.RequestForLog(broken, shown);
    EXPECT_EQ(reply(broken), kMalformedJson);
    paravon_.RequestForLog(broken, shown);
    EXPECT_EQ(reply(second), R"({"result":true})");
}

// The log table, which the addon shares, speaks only of commands the dispatcher has and of its text
// settings: a renamed command or setting must not fall back to the defaults unnoticed.
TEST_F(DispatcherTest, EveryRowOfTheLogTableNamesACommandOrATextSetting) {
    for (const auto& row : paravon::CommandLogRows()) {
        SCOPED_TRACE(row.command);
        // A row whose command is unknown here would match no request, and the real command would
        // be logged by the default rules without any sign that its row had stopped working.
        EXPECT_NE(std::find(paravon_test::kCommandNames.begin(), paravon_test::kCommandNames.end(), row.command),
                  paravon_test::kCommandNames.end());
    }
    const auto& texts = paravon_.Properties<std::string>();
    for (const auto& row : paravon::SettingLogRows()) {
        SCOPED_TRACE(row.setting);
        // The row is looked up among the dispatcher's string settings, so one that names a bool or
        // int setting fails as well as one that names nothing.
        EXPECT_NE(texts.find(row.setting), texts.end());
        // A known text setting without a row is shown as it is, as saveResultsPath is in the
        // request test. A row marked Shown would therefore change nothing, and a setting that must
        // be hidden needs a row saying so.
        EXPECT_NE(row.log, paravon::MemberLog::Shown);
    }
}

// Replies that carry document data show by their length; errors, numbers and settings stay
// readable, secret settings are masked.
TEST_F(DispatcherTest, ReplyLogLinesShowNoDocumentDataOrSecrets) {
    const auto text = IpcReplySocket::LogShow::Text;
    const auto length = IpcReplySocket::LogShow::Length;
    const auto replaced = IpcReplySocket::LogShow::Replacement;
    // The form depends on both the request and the reply. The same GetMRZLines request hides a
    // string result but shows {"result": false}, and the error reply to a password read stays
    // readable. CustomProcess is hidden even without a "result" member, since its whole answer
    // comes from the library.
    struct Case {
        const char* name;
        std::string request;
        std::string reply;  // what the handler would answer
        IpcReplySocket::LogShow show;
        std::string replacement;
    } cases[] = {
        {"password read back", R"({"command": "GetPropertyValue", "property": "RFIDPassword"})",
         R"({"result":"s3cret"})", replaced, R"({"result":"***"})"},
        {"update server password",
         R"({"command": "GetPropertyValue", "property": "CustomUpdateServerPassword"})",
         R"({"result":"s3cret"})", replaced, R"({"result":"***"})"},
        {"error reply of a password read", R"({"command": "GetPropertyValue", "property": "RFIDPassword"})",
         R"({"error": "Invalid property"})", text, ""},
        {"zone of the chip key", R"({"command": "GetPropertyValue", "property": "RFIDMRZ"})",
         R"({"result":"P<UTOERIKSSON"})", length, ""},
        {"operator's e-mail", R"({"command": "GetPropertyValue", "property": "FeedbackUserEmail"})",
         R"({"result":"a@b.c"})", length, ""},
        {"other setting", R"({"command": "GetPropertyValue", "property": "DoRFID"})", R"({"result":false})",
         text, ""},
        {"folder setting", R"({"command": "GetPropertyValue", "property": "saveResultsPath"})",
         R"({"result":"/srv/r"})", text, ""},
        {"zone lines", R"({"command": "GetMRZLines"})", R"({"result":"P<UTO"})", length, ""},
        {"no zone", R"({"command": "GetMRZLines"})", R"({"result": false})", text, ""},
        {"text field", R"({"command": "GetTextFieldByType", "type": 8})", R"({"result":"SMITH"})", length,
         ""},
        {"result as JSON", R"({"command": "CheckReaderResultJSON", "type": 3, "index": 0})",
         R"({"result":"{\"MRZ\":[]}"})", length, ""},
        {"result as XML", R"({"command": "CheckRFIDResultXML", "type": 104})", R"({"result":"<PA>1</PA>"})",
         length, ""},
        {"missing key", R"({"command": "CheckReaderResultXML"})",
         R"({"error": "Can't find 'type' or 'index' fields which are mandatory for this command"})", text,
         ""},
        {"small image", R"({"command": "GetReaderFileImage", "index": 0})", R"({"result":"GIF89a"})", length,
         ""},
        {"data group", R"({"command": "GetRFIDDGRawData", "type": 1})", R"({"result": "UDxVVE8="})", length,
         ""},
        {"data group not there", R"({"command": "GetRFIDDGRawData", "type": 2})",
         R"({"error code": "2147549186"})", text, ""},
        {"chip portrait", R"({"command": "GetRFIDGraphicsFileImageByFieldType", "AType": 201})",
         R"({"result": "/9j/"})", length, ""},
        {"library's answer", R"({"command": "CustomProcess", "AParams": {}})", R"({"status":"done"})", length,
         ""},
        {"device name", R"({"command": "Get_AvailableDevices", "index": 0})", R"({"result":"Reader"})", text,
         ""},
        {"scan", R"({"command": "GetImages"})", R"({"result":0,"result_rfid":1})", text, ""},
        {"frame error", R"({"command": "GetMRZLines")", kMalformedJson, text, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The real answer is dropped. The call is needed because ReplyForLog is not given the
        // request and judges a reply by the one handled last, so the invented reply below is
        // treated as the answer to this request.
        reply(c.request);
        std::string replacement;
        EXPECT_EQ(paravon_.ReplyForLog(c.reply, replacement), c.show);
        EXPECT_EQ(replacement, c.replacement);
    }
}

// Compared with whole log lines in both full logging tests, so any change in the wording of this
// message has to be made here too.
constexpr char kFullLoggingOn[] = "Full logging is on: log lines show document data";

// How a portrait, a password, an MRZ reply, a secret setting's reply and an XML notification show
// in the log, with full logging on or off: secrets stay masked either way.
void expectLogForms(Paravon& paravon, LogCapture& log, bool full) {
    // The shared library's log keeps its personal-data lines out, unless logging is full.
    EXPECT_EQ(common::log::logger::instance()->isDepersonalized(), !full);

    std::string shown;
    // Written without blanks on purpose. With full logging the result is still Replacement, that
    // is, the request written out again in compact form, and it equals this text because the text
    // is already compact.
    const std::string portrait = R"({"command":"AppendPortrait","data":"/9j/","ext":".jpg","type":1})";
    EXPECT_EQ(paravon.RequestForLog(portrait, shown), IpcReplySocket::LogShow::Replacement);
    EXPECT_EQ(shown, full ? portrait
                          : R"({"command":"AppendPortrait","data":"[4 bytes]","ext":".jpg","type":1})");
    paravon.RequestForLog(R"({"command":"SetPropertyValue","property":"RFIDPassword","value":"s3cret"})", shown);
    EXPECT_EQ(shown, R"({"command":"SetPropertyValue","property":"RFIDPassword","value":"***"})");

    std::string answer;
    // The request is sent so that the dispatcher takes the next reply as belonging to GetMRZLines;
    // its real answer is not looked at. A failed ASSERT leaves this helper but not the test that
    // called it.
    ASSERT_TRUE(paravon.ProcessMsg(R"({"command":"GetMRZLines"})", answer));
    shown.clear();
    EXPECT_EQ(paravon.ReplyForLog(R"({"result":"P<UTO"})", shown),
              full ? IpcReplySocket::LogShow::Text : IpcReplySocket::LogShow::Length);
    ASSERT_TRUE(paravon.ProcessMsg(R"({"command":"GetPropertyValue","property":"RFIDPassword"})", answer));
    // A secret setting gives Replacement in both modes, unlike the MRZ reply above, which changes
    // from Length to Text when full logging is on.
    EXPECT_EQ(paravon.ReplyForLog(R"({"result":"s3cret"})", shown), IpcReplySocket::LogShow::Replacement);
    EXPECT_EQ(shown, R"({"result":"***"})");

    // Clearing makes the notification's line the first one captured. The texts are read straight
    // after DeviceCb, so the line has to be written before that call returns.
    log.clear();
    paravon.DeviceCb("OnResultReadyXML&3&<mrz/>");
    const Texts pushed = log.texts();
    ASSERT_FALSE(pushed.empty());
    // The event name and the number after it stay readable in both modes. The part after the
    // second ampersand is the document data, and <mrz/> is 6 bytes long.
    EXPECT_EQ(pushed.front(), full ? "<IpcPushSocket> notification ---> : OnResultReadyXML&3&<mrz/>"
                                   : "<IpcPushSocket> notification ---> : OnResultReadyXML&3&[6 bytes]");
}

// "FullLogging" in the configuration lets the log lines show document data, for debugging; secrets
// stay masked, switching it on is logged, and the setting "DoLog" reads the state back.
TEST(DispatcherFullLogging, ShowsDocumentDataButNeverSecrets) {
    paravon_test::TempDir dir;
    // The file has to exist for Initialize to succeed; the start-up test below shows that a path
    // to a missing library makes it fail. Its content plays no part in these checks.
    const std::string library = dir.file("lib.so");
    paravon_test::writeFile(library, std::string("stand-in"));
    const std::string endpoint = "ipc://" + dir.file("notification.ipc");
    paravon_test::NotificationSink sink(endpoint);
    struct Case {
        const char* setting;
        bool full;
    } cases[] = {{"", false}, {R"(, "FullLogging": false)", false}, {R"(, "FullLogging": true)", true}};
    // An absent "FullLogging" and an explicit false must behave alike, so full logging is off by
    // default. The text in setting starts with its own comma and is placed between the library
    // path and the closing brace.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        const std::string path = dir.file("paravon.conf");
        paravon_test::writeFile(path, R"({"LibOrlith40": ")" + library + "\"" + c.setting + "}");
        ASSERT_TRUE(ParavonConfig::get().Init(path));
        // The capture starts before the dispatcher is built, so the message about full logging is
        // caught whether it is written during construction or during Initialize.
        LogCapture log;
        Paravon paravon(endpoint);
        ASSERT_TRUE(paravon.Initialize());
        const Texts started = log.texts();
        // Whole lines are counted, so the message must appear exactly once when the configuration
        // asks for it and not at all otherwise.
        EXPECT_EQ(std::count(started.begin(), started.end(), kFullLoggingOn), c.full ? 1 : 0);
        std::string answer;
        ASSERT_TRUE(paravon.ProcessMsg(R"({"command":"GetPropertyValue","property":"DoLog"})", answer));
        EXPECT_EQ(answer, c.full ? R"({"result":true})" : R"({"result":false})");
        expectLogForms(paravon, log, c.full);
    }
}

// The setting "DoLog" switches full logging while the service runs; each switch is logged once.
TEST(DispatcherFullLogging, SettingSwitchesItWhileTheServiceRuns) {
    paravon_test::TempDir dir;
    const std::string library = dir.file("lib.so");
    paravon_test::writeFile(library, std::string("stand-in"));
    const std::string endpoint = "ipc://" + dir.file("notification.ipc");
    paravon_test::NotificationSink sink(endpoint);
    const std::string path = dir.file("paravon.conf");
    paravon_test::writeFile(path, R"({"LibOrlith40": ")" + library + "\"}");
    ASSERT_TRUE(ParavonConfig::get().Init(path));
    LogCapture log;
    Paravon paravon(endpoint);
    ASSERT_TRUE(paravon.Initialize());
    // The steps depend on their order, since they run on one dispatcher and each starts from the
    // state the one before left. "on again" can show that nothing is logged because "switched on"
    // came first.
    struct Step {
        const char* name;
        bool on;
        std::vector<std::string> logged;
    } steps[] = {
        {"switched on", true, {kFullLoggingOn}},
        {"on again", true, {}},
        {"switched off", false, {"Full logging is off"}},
        {"off again", false, {}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // This removes the lines of the previous step, including the notification that
        // expectLogForms pushed, so the comparison below sees what this request alone wrote.
        log.clear();
        std::string answer;
        ASSERT_TRUE(paravon.ProcessMsg(std::string(R"({"command":"SetPropertyValue","property":"DoLog","value":)") +
                                           (step.on ? "true}" : "false}"),
                                       answer));
        // The result says that the setting was accepted and is not its new value, so it is true
        // for switching off as well.
        EXPECT_EQ(answer, R"({"result": true})");
        // The complete list is compared, so the request may not log anything besides the switch,
        // and a repeated value must log nothing.
        EXPECT_EQ(log.texts(), step.logged);
        expectLogForms(paravon, log, step.on);
    }
}

// The adapters' start-up and teardown, without the setters that loading the settings calls
// between them (tested with the settings).
Texts startUpSteps(const Texts& calls) {
    Texts steps;
    // "ParavonOptical::Initialize" is kept for its ending and "ParavonRFID::~ParavonRFID" for the
    // "::~" in it, while a setter such as "ParavonOptical::Set_VideoMode(5)" is dropped. copy_if
    // keeps the order, which the start-up test relies on.
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(steps), [](const std::string& call) {
        return call.ends_with("::Initialize") || call.find("::~") != std::string::npos;
    });
    return steps;
}

// The log lines without those of persisted settings missing from the configuration.
Texts startUpLines(const Texts& lines) {
    std::set<std::string> settingLines;
    // The lambda is generic so that one body serves the three key lists, whatever their types. It
    // rebuilds the whole message for a key, and the filter below drops a line just when it equals
    // such a message.
    const auto add = [&settingLines](const char* type, const auto& keys) {
        for (const char* key : keys) {
            settingLines.insert(std::string("Wrong ") + type + " property requested: " + key);
        }
    };
    add("BOOL", Paravon::_boolKeys);
    add("INT", Paravon::_intKeys);
    add("STRING", Paravon::_stringKeys);
    Texts kept;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(kept),
                 [&settingLines](const std::string& line) { return settingLines.count(line) == 0; });
    // A complaint about a key outside the three lists survives the filter. The first start-up case
    // needs this, as it expects the line about LibOrlith40 to be kept.
    return kept;
}

TEST(DispatcherStartUp, AdaptersComeUpAsTheConfigurationSays) {
    paravon_test::TempDir dir;
    const std::string library = dir.file("lib.so");
    paravon_test::writeFile(library, std::string("stand-in"));
    struct Case {
        const char* name;
        // The two libraries are not equally necessary. Without a working optical library
        // Initialize returns false and the RFID side is not started, even with "DoRFID" on. When
        // the RFID library fails, Initialize still returns true, and the RFID adapter is destroyed
        // during start-up.
        std::string config;
        bool initialized;
        Texts lines;
        Texts calls;
    } cases[] = {
        {"no optical library configured",
         R"({"DoRFID": true, "LibRFID": ")" + library + R"("})",
         false,
         {"Wrong STRING property requested: LibOrlith40", "[CRITICAL] Optical SDK path is not set"},
         {"ParavonOptical::Initialize"}},
        {"optical library not loadable",
         R"({"LibOrlith40": ")" + dir.file("missing.so") + R"("})",
         false,
         {},
         {"ParavonOptical::Initialize"}},
        {"without RFID",
         R"({"LibOrlith40": ")" + library + R"(", "DoRFID": false})",
         true,
         {},
         {"ParavonOptical::Initialize"}},
        {"RFID setting absent",
         R"({"LibOrlith40": ")" + library + R"("})",
         true,
         {},
         {"ParavonOptical::Initialize"}},
        {"with RFID",
         R"({"LibOrlith40": ")" + library + R"(", "DoRFID": true, "LibRFID": ")" + library + R"("})",
         true,
         {"Initializing RFID module...", "RFID initialized"},
         {"ParavonOptical::Initialize", "ParavonRFID::Initialize"}},
        {"RFID library failing",
         R"({"LibOrlith40": ")" + library + R"(", "DoRFID": true, "LibRFID": ")" + dir.file("none.so") +
             R"("})",
         true,
         {"Initializing RFID module...", "RFID module can't be initialized"},
         {"ParavonOptical::Initialize", "ParavonRFID::Initialize", "ParavonRFID::~ParavonRFID"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("paravon.conf");
        paravon_test::writeFile(path, c.config);
        ASSERT_TRUE(ParavonConfig::get().Init(path));
        // Created after the configuration has been read, so lines logged by Init are not among
        // those compared.
        LogCapture log;
        {
            // The inner block ends the dispatcher's life before the final check, so the calls made
            // by its destructor can be compared.
            Paravon paravon("ipc://" + dir.file("notification.ipc"));
            // Drops what the constructor may have recorded; the calls compared below are those of
            // Initialize. The log is cleared again after those checks, leaving it to the
            // destructor.
            paravon_test::clearAdapterCalls();
            EXPECT_EQ(paravon.Initialize(), c.initialized);
            EXPECT_EQ(startUpSteps(adapterCalls()), c.calls);
            EXPECT_EQ(startUpLines(log.texts()), c.lines);
            paravon_test::clearAdapterCalls();
        }
        // The dispatcher stops the recognition library's callbacks and disconnects the RFID side (its
        // chip task ends), then releases the RFID adapter (if it still has one) before the optical one.
        Texts released = c.calls.back() == "ParavonRFID::~ParavonRFID"
                             ? Texts{"ParavonOptical::StopCallbacks", "ParavonOptical::~ParavonOptical"}
                             : Texts{"ParavonOptical::StopCallbacks", "ParavonRFID::Disconnect",
                                     "ParavonRFID::~ParavonRFID", "ParavonOptical::~ParavonOptical"};
        // The last recorded start-up call tells whether the RFID adapter is already gone; if so,
        // it must not be disconnected or destroyed a second time. In the other cases it is
        // released here even when it was never initialized, because it exists from construction
        // on.
        EXPECT_EQ(adapterCalls(), released);
    }
}

}  // namespace
