// What the addon's log lines show of requests, replies and notifications under its own table of
// the service's commands, the escaping that keeps each on one line (against Python's UTF-8
// decoder), and the escaping of error texts placed in JSON replies.
#include "addon/src/ipc_log_text.h"

#include <string>

#include <gtest/gtest.h>

#include "support/log_text_oracle.h"

namespace {

// Each row feeds one request to DescribeRequest and compares the whole log text, so member order,
// spacing and the length marks all count. Secrets become "***" whatever their JSON type, even
// nested as "pin" is, while document data keeps only its length.
TEST(IpcLogTextTest, RequestsShowKeysButNoDocumentDataOrSecrets) {
    struct Case {
        const char* name;
        // A std::string rather than a const char*, because one row carries a zero byte in its
        // middle and others are built at run time.
        std::string request;
        std::string logged;
    };
    const Case cases[] = {
        {"ordinary", R"({"command":"Connect","name":""})", R"({"command":"Connect","name":""})"},
        {"numbers and switches", R"({"command": "GetSnapshot", "light": 6, "mode": -1})",
         R"({"command":"GetSnapshot","light":6,"mode":-1})"},
        {"secret setting",
         R"({"command":"SetPropertyValue","property":"CustomUpdateServerPassword","value":"s"})",
         R"({"command":"SetPropertyValue","property":"CustomUpdateServerPassword","value":"***"})"},
        {"escaped name", R"({"command":"SetPropertyValue","property":"RFID\u0050assword","value":"1"})",
         R"({"command":"SetPropertyValue","property":"RFIDPassword","value":"***"})"},
        {"chip key", R"({"command":"SetPropertyValue","property":"RFIDMRZ","value":"P<UTO"})",
         R"({"command":"SetPropertyValue","property":"RFIDMRZ","value":"[5 bytes]"})"},
        {"folder setting", R"({"command":"SetPropertyValue","property":"saveResultsPath","value":"/srv"})",
         R"({"command":"SetPropertyValue","property":"saveResultsPath","value":"/srv"})"},
        {"reading a secret setting", R"({"command":"GetPropertyValue","property":"RFIDPassword"})",
         R"({"command":"GetPropertyValue","property":"RFIDPassword"})"},
        {"portrait", R"({"command":"AppendPortrait","data":"/9j/4AAQ","ext":".jpg","type":1})",
         R"({"command":"AppendPortrait","data":"[8 bytes]","ext":".jpg","type":1})"},
        {"certificate resource", R"({"command":"PKDAddResource","AData":"MIIB","AType":1,"AName":"c.der"})",
         R"({"command":"PKDAddResource","AData":"[4 bytes]","AType":1,"AName":"c.der"})"},
        {"terminal authentication service", R"({"command":"SetRFIDTCCParams","tccParams":{"url":"u"}})",
         R"({"command":"SetRFIDTCCParams","tccParams":"***"})"},
        {"face-service payload", R"({"command":"PortraitGraphicalAnalyze","data":{"a":"/9j/"}})",
         R"({"command":"PortraitGraphicalAnalyze","data":"[12 bytes]"})"},
        {"processing parameters, a PIN inside",
         R"({"command":"SetProcessParametersJson","data":{"scenario":"Mrz","x":[{"pin":1}]}})",
         R"({"command":"SetProcessParametersJson","data":{"scenario":"Mrz","x":[{"pin":"***"}]}})"},
        {"member no row names", R"({"command":"GetImages","note":"SMITH","Password":1})",
         R"({"command":"GetImages","note":"[5 bytes]","Password":"***"})"},
        {"control characters in a shown name", R"({"command":"Con\nnect","name":"\u0001"})",
         R"({"command":"Con\nnect","name":"[1 bytes]"})"},
        {"text after a zero byte, which the service does not read either",
         std::string("{\"command\":\"GetImages\"}\0{\"x\"", 28), R"({"command":"GetImages"})"},
        {"not JSON but naming a password", "RFIDPassword=408917", "[19 bytes]"},
        {"not JSON, with a forged line", "not json\n2026-12-17 10:00:00,000 INFO [default] FORGED",
         "[54 bytes]"},
        {"nested a million deep", "{\"x\":" + std::string(1000000, '[') + std::string(1000000, ']') + "}",
         "[2000006 bytes]"},
        {"long", R"({"command":"SetProcessParametersJson","data":{"k":")" + std::string(3000, 'q') + "\"}}",
         R"({"command":"SetProcessParametersJson","data":{"k":")" + std::string(1024 - 51, 'q')},
    };
    for (const auto& c : cases) {
        // All rows share one expectation, so the row's name is what tells a failure apart.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ipc::DescribeRequest(c.request).text, c.logged);
    }
}

// A reply holding document data is replaced as a whole, unlike a request, where single members
// are. The mark therefore counts the complete reply: {"result":"P<UTO"} is 18 bytes, not 5.
TEST(IpcLogTextTest, RepliesWithDocumentDataOrSecretsAreNotShown) {
    struct Case {
        const char* name;
        std::string request;
        std::string reply;
        std::string logged;
    };
    const Case cases[] = {
        {"ordinary", R"({"command":"Connect","name":""})", R"({"result":0})", R"({"result":0})"},
        {"MRZ lines", R"({"command":"GetMRZLines"})", R"({"result":"P<UTO"})", "[18 bytes]"},
        {"no MRZ", R"({"command":"GetMRZLines"})", R"({"result": false})", R"({"result": false})"},
        {"chip MRZ", R"({"command":"GetPropertyValue","property":"RFIDMRZ"})", R"({"result":"P<UTO"})",
         "[18 bytes]"},
        {"secret setting", R"({"command":"GetPropertyValue","property":"RFIDPassword"})",
         R"({"result":"408917"})", R"({"result":"***"})"},
        {"other setting", R"({"command":"GetPropertyValue","property":"saveResultsPath"})",
         R"({"result":"/srv"})", R"({"result":"/srv"})"},
        {"text field", R"({"command":"GetTextFieldByType","type":8})", R"({"result":"SMITH"})", "[18 bytes]"},
        {"result JSON", R"({"command":"CheckReaderResultJSON","type":3,"index":0})", R"({"result":"{}"})",
         "[15 bytes]"},
        {"error of a data command", R"({"command":"CheckRFIDResultXML","type":1})",
         R"({"error": "RFID was not initialized"})", R"({"error": "RFID was not initialized"})"},
        {"data group", R"({"command":"GetRFIDDGRawData","type":1})", R"({"result": "UDw="})", "[18 bytes]"},
        {"no data group", R"({"command":"GetRFIDDGRawData","type":1})", R"({"error code": "2147549186"})",
         R"({"error code": "2147549186"})"},
        {"library's answer", R"({"command":"CustomProcess","AParams":{}})", R"({"status":"done"})",
         "[17 bytes]"},
        {"long", R"({"command":"GetImages"})", std::string(600, 'r'), "[600 bytes]"},
        {"reply with control characters", R"({"command":"Get_AvailableDevices","index":0})",
         "{\"result\":\"a\nb\x1b\xff\"}", R"({"result":"a\nb\u001B\xFF"})"},
        {"not JSON", "echo:two", "two\n", "two\\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The reply alone cannot decide what may be shown: the same {"result":"..."} shape is
        // shown for saveResultsPath, masked for RFIDPassword and measured for RFIDMRZ. The
        // description of the request carries that choice over.
        EXPECT_EQ(ipc::ReplyLogText(ipc::DescribeRequest(c.request), c.reply), c.logged);
    }
}

// The event name and the number after it stay readable; only what follows the second "&" is
// replaced, here the 6 bytes of <MRZ/>.
TEST(IpcLogTextTest, XmlResultNotificationsAreShownByLength) {
    EXPECT_EQ(ipc::NotificationLogText("OnResultReadyXML&3&<MRZ/>"), "OnResultReadyXML&3&[6 bytes]");
    EXPECT_EQ(ipc::NotificationLogText("OnResultReady&3"), "OnResultReady&3");
    // Without a second "&" there is no XML to measure, so the text stays as it is.
    EXPECT_EQ(ipc::NotificationLogText("OnResultReadyXML&3"), "OnResultReadyXML&3");
    EXPECT_EQ(ipc::NotificationLogText("OnResultReady&3\nFORGED\r"), "OnResultReady&3\\nFORGED\\r");
}

TEST(IpcLogTextTest, LogTextKeepsEachTextOnOneLine) {
    EXPECT_EQ(ipc::LogText("not json\n2026-12-17 10:00:00,000 INFO [default] FORGED"),
              "not json\\n2026-12-17 10:00:00,000 INFO [default] FORGED");
    // The explicit length of 9 keeps the bytes after the zero. U+0085 and U+2028 are valid UTF-8
    // but count as line breaks in Unicode, so they are escaped by code point.
    EXPECT_EQ(ipc::LogText(std::string("a\0b\x7f\xc2\x85\xe2\x80\xa8", 9)), "a\\u0000b\\u007F\\u0085\\u2028");
    // The second argument limits the bytes: "a" and the three-byte euro sign fill 4, so "b" is
    // dropped. The literal is split because \xacb would be read as one hex escape.
    EXPECT_EQ(ipc::LogText("a\xe2\x82\xac"
                           "b",
                           4),
              "a\xe2\x82\xac");
    const auto cases = paravon_test::PythonLogTextCases(3000, 87);
    // An empty list means there is nothing to compare with; the fixed expectations above have
    // already run by then.
    if (cases.empty()) {
        GTEST_SKIP() << "/usr/bin/python3 is not available";
    }
    for (const auto& c : cases) {
        // ASSERT stops at the first mismatch, so one wrong rule does not report a failure for
        // every generated case.
        ASSERT_EQ(ipc::LogText(c.text), c.expected) << paravon_test::detail::hexOf(c.text);
    }
}

// These texts end up inside a JSON string, so quotes and backslashes must be escaped too, which
// ReplyLogText does not do to the quotes of a reply it shows.
TEST(IpcLogTextTest, ErrorTextsAreEscapedForJson) {
    EXPECT_EQ(ipc::EscapeJsonText("Connection timed out"), "Connection timed out");
    // The length of 8 covers the whole text: four plain letters, the quote, the backslash, the
    // newline and the byte 1.
    EXPECT_EQ(ipc::EscapeJsonText(std::string("a\"b\\c\nd\x01", 8)), "a\\\"b\\\\c\\nd\\u0001");
}

}  // namespace
