// Reading JSON texts into documents: well-formed texts, texts in a single-byte code page that
// parse only after their bytes are taken as ISO 8859-1, and texts that never parse.
#include <gtest/gtest.h>

#include <string>

#include "common/container/json/json_text.h"

namespace {

TEST(JsonTextTest, ReadsTextsAndRetriesSingleByteOnes) {
    struct Case {
        const char* name;
        std::string text;
        bool parses;
        std::string member;  // the text of "a" when it parses
    };
    const Case cases[] = {
        {"UTF-8 object", "{\"a\": \"\xc3\xa9t\xc3\xa9\"}", true, "\xc3\xa9t\xc3\xa9"},
        // 0xE9 alone is not UTF-8; RapidJSON keeps such bytes without validation.
        {"single-byte object", "{\"a\": \"\xe9t\xe9\"}", true, "\xe9t\xe9"},
        {"array", "[1, 2]", true, ""},
        {"plain word", "ConvertCase.json", false, ""},
        {"empty text", "", false, ""},
        {"trailing garbage", "{\"a\": \"x\"} y", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const rapidjson::Document document = common::container::json::ReadString(c.text);
        EXPECT_EQ(document.HasParseError(), !c.parses);
        EXPECT_EQ(document.IsNull(), !c.parses);
        if (document.IsObject()) {
            EXPECT_EQ(std::string(document["a"].GetString(), document["a"].GetStringLength()), c.member);
        }
        EXPECT_EQ(common::container::json::FromJson(c.text).IsNull(), document.IsNull());
    }
}

}  // namespace
