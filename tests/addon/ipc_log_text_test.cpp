// What the addon's log lines show of requests, replies and notifications, and the escaping of
// error texts placed in JSON replies.
#include "addon/src/ipc_log_text.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(IpcLogTextTest, RequestsKeepTheirTextExceptSecretValues) {
    struct Case {
        const char* name;
        std::string request;
        std::string logged;
    };
    const Case cases[] = {
        {"ordinary", "{\"command\":\"Connect\"}", "{\"command\":\"Connect\"}"},
        {"secret setting",
         "{\"command\":\"SetPropertyValue\",\"property\":\"CustomUpdateServerPassword\",\"value\":\"s\"}",
         "{\"command\":\"SetPropertyValue\",\"property\":\"CustomUpdateServerPassword\",\"value\":\"***\"}"},
        {"escaped name",
         "{\"command\":\"SetPropertyValue\",\"property\":\"RFID\\u0050assword\",\"value\":\"1\"}",
         "{\"command\":\"SetPropertyValue\",\"property\":\"RFIDPassword\",\"value\":\"***\"}"},
        {"reading a secret setting", "{\"command\":\"GetPropertyValue\",\"property\":\"RFIDPassword\"}",
         "{\"command\":\"GetPropertyValue\",\"property\":\"RFIDPassword\"}"},
        {"not JSON but naming a password", "RFIDPassword=408917", "[19 bytes]"},
        {"long", std::string(3000, 'q'), std::string(1024, 'q')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ipc::RequestLogText(c.request), c.logged);
    }
}

TEST(IpcLogTextTest, RepliesWithMrzOrSecretsAreNotShown) {
    struct Case {
        const char* name;
        std::string request;
        std::string reply;
        std::string logged;
    };
    const Case cases[] = {
        {"ordinary", "{\"command\":\"Connect\"}", "{\"result\":0}", "{\"result\":0}"},
        {"MRZ lines", "{\"command\":\"GetMRZLines\"}", "{\"result\":\"P<UTO\"}", "[18 bytes]"},
        {"chip MRZ", "{\"command\":\"GetPropertyValue\",\"property\":\"RFIDMRZ\"}", "{\"result\":\"P<UTO\"}",
         "[18 bytes]"},
        {"secret setting", "{\"command\":\"GetPropertyValue\",\"property\":\"RFIDPassword\"}",
         "{\"result\":\"408917\"}", "{\"result\":\"***\"}"},
        {"long", "{\"command\":\"GetImages\"}", std::string(600, 'r'), "[600 bytes]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ipc::ReplyLogText(c.request, c.reply), c.logged);
    }
}

TEST(IpcLogTextTest, XmlResultNotificationsAreShownByLength) {
    EXPECT_EQ(ipc::NotificationLogText("OnResultReadyXML&3&<MRZ/>"), "OnResultReadyXML&3&[6 bytes]");
    EXPECT_EQ(ipc::NotificationLogText("OnResultReady&3"), "OnResultReady&3");
    EXPECT_EQ(ipc::NotificationLogText("OnResultReadyXML&3"), "OnResultReadyXML&3");
}

TEST(IpcLogTextTest, ErrorTextsAreEscapedForJson) {
    EXPECT_EQ(ipc::EscapeJsonText("Connection timed out"), "Connection timed out");
    EXPECT_EQ(ipc::EscapeJsonText(std::string("a\"b\\c\nd\x01", 8)), "a\\\"b\\\\c\\nd\\u0001");
}

}  // namespace
