// Reading JSON texts into documents: well-formed texts, texts in a single-byte code page that
// parse only after their bytes are taken as ISO 8859-1, and texts that never parse.
#include <gtest/gtest.h>

#include <string>

#include "common/container/json/json_layer.h"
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

std::string nested(size_t depth, const std::string& inner = "1") {
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

// Texts from outside may nest without bound; the parse must neither recurse per level nor hand on
// a tree deeper than the writer and the copies can walk.
TEST(JsonTextTest, RefusesDeepNestingWithoutRecursion) {
    using common::container::json::kMaxNestingDepth;
    struct Case {
        const char* name;
        std::string text;
        bool parses;
    };
    const Case cases[] = {
        {"at the limit", nested(kMaxNestingDepth), true},
        {"one level deeper", nested(kMaxNestingDepth + 1), false},
        {"objects count too",
         std::string(kMaxNestingDepth, '[') + "{\"a\":1}" + std::string(kMaxNestingDepth, ']'), false},
        {"a megabyte of brackets", nested(1 << 20), false},
        {"unclosed megabyte", std::string(1 << 20, '{'), false},
        {"brackets inside strings do not count",
         "[\"" + std::string(4 * kMaxNestingDepth, '[') + "\\\"{{{\"]", true},
        {"escaped quote keeps the string open", nested(kMaxNestingDepth - 1, "\"\\\"[[\""), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const rapidjson::Document document = common::container::json::ReadString(c.text);
        EXPECT_EQ(document.IsNull(), !c.parses);
        EXPECT_EQ(document.HasParseError(), !c.parses);
        if (c.parses) {
            EXPECT_EQ(common::container::json::ToString(document), c.text) << "the tree can be written back";
        }
    }
}

}  // namespace
