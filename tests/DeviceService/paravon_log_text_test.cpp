// The log forms of requests and replies under a command's log column: members by length, secrets
// masked wherever they stand, shown members as they are, which replies stay readable, and XML
// result notifications by length.
#include "DeviceService/paravon_log_text.h"

#include <string>

#include <gtest/gtest.h>
#include <rapidjson/document.h>

namespace {

using paravon::CommandLog;
using paravon::MemberLog;
using paravon::ReplyLog;

// `propertyValue` stands for the log form of the property being set, which a ByProperty member
// takes on; `showData` turns on full logging.
std::string requestLine(const std::string& request, const CommandLog& rule,
                        MemberLog propertyValue = MemberLog::Data, bool showData = false) {
    rapidjson::Document document;
    document.Parse(request.data(), request.size());
    // A mistyped request in a table row comes back as a text that matches no expected line, so the
    // row fails with its request in the message.
    if (document.HasParseError() || !document.IsObject()) {
        return "not an object: " + request;
    }
    return paravon::RequestLogText(document, rule, propertyValue, showData);
}

// With no column entry, numbers, booleans and null are shown, the command's own text is shown, and
// other texts, objects and arrays are reduced to a length.
TEST(RequestLogText, MembersShowAsTheColumnSays) {
    const CommandLog none{};
    const CommandLog portrait{{{{"data", MemberLog::Data}, {"ext", MemberLog::Shown}}}};
    // The form of `value` is not fixed by the column: the same rule gives stars, a length or the
    // plain text in the three setting rows, depending on the property's form.
    const CommandLog setting{{{{"property", MemberLog::Shown}, {"value", MemberLog::ByProperty}}}};
    const CommandLog credentials{{{{"tccParams", MemberLog::Secret}}}};
    // Shown applies to the whole nested object, yet names that sound secret are still masked
    // inside it, at any depth the row below reaches and within arrays.
    const CommandLog parameters{{{{"data", MemberLog::Shown}}}};
    struct Case {
        const char* name;
        std::string request;
        CommandLog rule;
        MemberLog propertyValue;
        std::string logged;
    };
    // Lengths count the decoded text of a member, or the compact JSON of an object or array. The
    // 16 characters of Base64 give 16 bytes, not the size of the picture; {"a": [1, 2]} is counted
    // without its spaces as {"a":[1,2]}, 11 bytes; and a, a zero character and b give 3, so the
    // zero does not end the count.
    const Case cases[] = {
        {"keys and numbers", R"({"command": "GetSnapshot", "light": 6, "mode": -1, "on": true, "x": null})",
         none, MemberLog::Data, R"({"command":"GetSnapshot","light":6,"mode":-1,"on":true,"x":null})"},
        {"portrait", R"({"command":"AppendPortrait","data":"/9j/4AAQSkZJRg==","ext":".jpg","type":1})",
         portrait, MemberLog::Data,
         R"({"command":"AppendPortrait","data":"[16 bytes]","ext":".jpg","type":1})"},
        {"a text member no column names", R"({"command":"Connect","name":"reader","mrz":"P<UTOSMITH"})", none,
         MemberLog::Data, R"({"command":"Connect","name":"[6 bytes]","mrz":"[10 bytes]"})"},
        {"objects and arrays by the length of their text", R"({"command":"X","o":{"a": [1, 2]},"l":[]})",
         none, MemberLog::Data, R"({"command":"X","o":"[11 bytes]","l":"[2 bytes]"})"},
        {"secret setting", R"({"command":"SetPropertyValue","property":"RFIDPassword","value":"408917"})",
         setting, MemberLog::Secret,
         R"({"command":"SetPropertyValue","property":"RFIDPassword","value":"***"})"},
        {"personal setting", R"({"command":"SetPropertyValue","property":"RFIDMRZ","value":"P<UTO"})",
         setting, MemberLog::Data,
         R"({"command":"SetPropertyValue","property":"RFIDMRZ","value":"[5 bytes]"})"},
        {"plain setting", R"({"command":"SetPropertyValue","property":"saveResultsPath","value":"/srv/r"})",
         setting, MemberLog::Shown,
         R"({"command":"SetPropertyValue","property":"saveResultsPath","value":"/srv/r"})"},
        {"service credentials",
         R"({"command":"SetRFIDTCCParams","tccParams":{"url":"https://ta","pfx":"MIIK"}})", credentials,
         MemberLog::Data, R"({"command":"SetRFIDTCCParams","tccParams":"***"})"},
        {"secret names wherever they stand",
         R"({"command":"SetProcessParametersJson","data":{"scenario":"Mrz","rfid":{"Password":"1","pin":2,)"
         R"("DefaultCAN":"123456","DoScan":1},"list":[{"passPhrase":"x"}]},"authToken":5})",
         parameters, MemberLog::Data,
         R"({"command":"SetProcessParametersJson","data":{"scenario":"Mrz","rfid":{"Password":"***","pin":"***",)"
         R"("DefaultCAN":"***","DoScan":1},"list":[{"passPhrase":"***"}]},"authToken":"***"})"},
        {"command that is not a text", R"({"command":{"c":"GetImages"}})", none, MemberLog::Data,
         R"({"command":"[17 bytes]"})"},
        {"escapes decoded, counted and written again", R"({"command":"Connect\n","name":"a\u0000b"})", none,
         MemberLog::Data, R"({"command":"Connect\n","name":"[3 bytes]"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(requestLine(c.request, c.rule, c.propertyValue), c.logged);
    }
}

// Full logging lifts only the length form of Data members. The password is masked by its name
// although the column does not list it.
TEST(RequestLogText, FullLoggingShowsDataButNeverSecrets) {
    const CommandLog portrait{{{{"data", MemberLog::Data}, {"ext", MemberLog::Shown}}}};
    EXPECT_EQ(requestLine(R"({"command":"AppendPortrait","data":"/9j/","ext":".jpg","password":"p"})",
                          portrait, MemberLog::Data, true),
              R"({"command":"AppendPortrait","data":"/9j/","ext":".jpg","password":"***"})");
    // The member name `value` gives no hint of a secret, so its mask has to come from the property
    // it sets and must outrank full logging.
    const CommandLog setting{{{{"property", MemberLog::Shown}, {"value", MemberLog::ByProperty}}}};
    EXPECT_EQ(requestLine(R"({"command":"SetPropertyValue","property":"RFIDPassword","value":"408917"})",
                          setting, MemberLog::Secret, true),
              R"({"command":"SetPropertyValue","property":"RFIDPassword","value":"***"})");
}

TEST(SecretNames, PasswordsPinsCanAndCredentials) {
    // Long words such as password or token count in any letter case and inside a longer name. The
    // short ones count as a whole name in any of the cases listed, or in capitals at the end, as
    // in DefaultCAN.
    for (const char* name :
         {"password", "RFIDPassword", "PASSWORD", "passwd", "PFX_passPhrase", "clientSecret", "credentials",
          "accessToken", "PIN", "pin", "Can", "DefaultCAN", "DefaultPUK"}) {
        EXPECT_TRUE(paravon::IsSecretName(name)) << name;
    }
    // Near misses that a plain search for the short words would mask: DoScan and Spin end in them,
    // pinned and canvas begin with them, but not in capitals. The empty name is no secret either.
    for (const char* name : {"command", "property", "data", "scenario", "DoScan", "type", "pinned", "canvas",
                             "Spin", "ext", "AName", ""}) {
        EXPECT_FALSE(paravon::IsSecretName(name)) << name;
    }
}

TEST(PlainReplies, ErrorsAndNumericResultsStayReadable) {
    struct Case {
        std::string reply;
        bool plain;
    };
    // A result given as text is not plain, since it may hold data read from a document, while the
    // text of an error is. The whole reply must parse as one object, so text after the closing
    // brace makes it not plain. The 600-digit result is refused too, although it is all digits; no
    // double can hold it.
    const Case cases[] = {
        {R"({"error": "wrong argument"})", true},
        {R"({"error code": "-2147418110"})", true},
        {R"({"result": false})", true},
        {R"({"result":0,"result_rfid":1})", true},
        {R"({"result":null})", true},
        {R"({"result":"P<UTOSMITH"})", false},
        {R"({"result": "UVVPUg=="})", false},
        {R"({"result":{"a":1}})", false},
        {R"({"status":"done"})", false},
        {"P<UTOSMITH", false},
        {R"({"result":0} trailing)", false},
        {"{\"result\":" + std::string(600, '1') + "}", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        EXPECT_EQ(paravon::IsPlainReply(c.reply), c.plain);
    }
}

// Only the XML of a result is kept out of the log.
TEST(NotificationForLog, XmlResultsShowByLength) {
    // The cut comes after the second ampersand, and those inside the XML do not split it further:
    // <r>, &amp; and </r> make 3 + 5 + 4 = 12 bytes.
    EXPECT_EQ(paravon::NotificationForLog("OnResultReadyXML&3&<r>&amp;</r>"),
              "OnResultReadyXML&3&[12 bytes]");
    // An empty XML part is still replaced by its length, but without a second ampersand there is
    // nothing to replace and the text stays as it is.
    EXPECT_EQ(paravon::NotificationForLog("OnResultReadyXML&1&"), "OnResultReadyXML&1&[0 bytes]");
    EXPECT_EQ(paravon::NotificationForLog("OnResultReadyXML&3"), "OnResultReadyXML&3");
    EXPECT_EQ(paravon::NotificationForLog("OnResultReady&3"), "OnResultReady&3");
    EXPECT_EQ(paravon::NotificationForLog("OnImageReady&6&0"), "OnImageReady&6&0");
}

TEST(MaskedResult, ResultValueBecomesStars) {
    EXPECT_EQ(paravon::MaskedResultText(R"({"result":"408917"})"), R"({"result":"***"})");
    // An empty return means that there was no result to mask. The bare number is valid JSON but
    // not an object, so it gives the same; a caller must not take the empty text for a masked
    // reply.
    EXPECT_EQ(paravon::MaskedResultText(R"({"error": "Invalid property"})"), "");
    EXPECT_EQ(paravon::MaskedResultText("408917"), "");
}

}  // namespace
