// Reading JSON texts into documents: well-formed texts, texts in a single-byte code page that
// parse only after their bytes are taken as ISO 8859-1, texts that never parse, and the depth
// limit that keeps deeply nested texts off the stack.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/container/json/bounded_parse.h"
#include "common/container/json/json_layer.h"
#include "common/container/json/json_text.h"

namespace {

using common::container::json::kMaxNesting;

// `depth` arrays inside each other around `inner`.
std::string nested(std::size_t depth, const std::string& inner = "") {
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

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
        {"nested to the limit", nested(kMaxNesting), true, ""},
        {"nested one deeper", nested(kMaxNesting + 1), false, ""},
        {"object nested a million deep", "{\"a\": " + nested(1000000) + "}", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const rapidjson::Document document = common::container::json::ReadString(c.text);
        EXPECT_EQ(document.IsNull(), !c.parses);
        if (document.IsObject()) {
            EXPECT_EQ(std::string(document["a"].GetString(), document["a"].GetStringLength()), c.member);
        }
        EXPECT_EQ(common::container::json::FromJson(c.text).IsNull(), document.IsNull());
    }
}

// Every number reads as the C library's strtod reads it, so a text written back from what was read
// reads again as the same values; long runs of zeros and values below the smallest double read as
// zero.
TEST(JsonTextTest, NumbersReadToTheNearestDouble) {
    const char* const numbers[] = {"6.666666666599994e49", "6.666666666666667e48", "666666666666666800000.0",
                                   "0.1", "2.2250738585072014e-308", "1.7976931348623157e308",
                                   "9007199254740993", "4.9406564584124654e-324", "3.0000000000000004",
                                   "0.0000000000000000000000000000000000000", "-0.0", "1e-400",
                                   "-18446744073709551616", "123456789012345678901234567890"};
    for (const char* number : numbers) {
        SCOPED_TRACE(number);
        const std::string text = std::string("[") + number + "]";
        const rapidjson::Document document = common::container::json::ReadString(text);
        ASSERT_TRUE(document.IsArray());
        ASSERT_EQ(document.Size(), 1u);
        EXPECT_EQ(document[0].GetDouble(), std::strtod(number, nullptr));
        EXPECT_TRUE(document[0].IsDouble() || std::strpbrk(number, ".eE") == nullptr);
        const rapidjson::Document again =
            common::container::json::ReadString(common::container::json::ToString(document));
        ASSERT_TRUE(again.IsArray());
        EXPECT_EQ(common::container::json::ToString(again), common::container::json::ToString(document));
    }
}

// Integers keep the kinds RapidJSON gives them; a number no double holds is no JSON value.
TEST(JsonTextTest, IntegersByTheirRanges) {
    const rapidjson::Document document = common::container::json::ReadString(
        "[-2147483648, -2147483649, 4294967295, 4294967296, 18446744073709551615, -9223372036854775808]");
    ASSERT_TRUE(document.IsArray());
    ASSERT_EQ(document.Size(), 6u);
    EXPECT_TRUE(document[0].IsInt());
    EXPECT_EQ(document[0].GetInt(), INT32_MIN);
    EXPECT_FALSE(document[1].IsInt());
    EXPECT_EQ(document[1].GetInt64(), -2147483649LL);
    EXPECT_TRUE(document[2].IsUint());
    EXPECT_FALSE(document[2].IsInt());
    EXPECT_FALSE(document[3].IsUint());
    EXPECT_EQ(document[3].GetUint64(), 4294967296ULL);
    EXPECT_EQ(document[4].GetUint64(), UINT64_MAX);
    EXPECT_EQ(document[5].GetInt64(), INT64_MIN);
    EXPECT_TRUE(common::container::json::ReadString("[1e400]").IsNull());
    EXPECT_TRUE(common::container::json::ReadString("[-1.5E+309]").IsNull());
}

TEST(JsonTextTest, BoundedParseStopsAtTheFirstBracketTooDeep) {
    struct Case {
        const char* name;
        std::string text;
        rapidjson::ParseErrorCode code;
        std::size_t offset;  // of the error
    };
    const std::string objects = [] {
        std::string text;
        for (unsigned i = 0; i < kMaxNesting; ++i) {
            text += "{\"k\":";
        }
        text += "1";
        for (unsigned i = 0; i < kMaxNesting; ++i) {
            text += "}";
        }
        return text;
    }();
    const Case cases[] = {
        {"arrays to the limit", nested(kMaxNesting, "true"), rapidjson::kParseErrorNone, 0},
        {"objects to the limit", objects, rapidjson::kParseErrorNone, 0},
        {"arrays one deeper", nested(kMaxNesting + 1), rapidjson::kParseErrorTermination, kMaxNesting},
        {"objects and arrays mixed", "[" + objects + "]", rapidjson::kParseErrorTermination,
         1 + 5 * (kMaxNesting - 1)},
        {"ten million deep, unclosed", std::string(10000000, '['), rapidjson::kParseErrorTermination,
         kMaxNesting},
        {"syntax error before the limit", "[[1,]]", rapidjson::kParseErrorValueInvalid, 4},
        {"empty", "", rapidjson::kParseErrorDocumentEmpty, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document document;
        const rapidjson::ParseResult result =
            common::container::json::ParseBounded(document, c.text.data(), c.text.size());
        EXPECT_EQ(result.Code(), c.code);
        EXPECT_EQ(result.Offset(), c.offset);
        EXPECT_EQ(document.IsNull(), c.code != rapidjson::kParseErrorNone);
    }
    // The parsed document holds every level.
    rapidjson::Document document;
    const std::string text = nested(kMaxNesting, "7");
    ASSERT_FALSE(common::container::json::ParseBounded(document, text.data(), text.size()).IsError());
    const rapidjson::Value* value = &document;
    for (unsigned level = 0; level < kMaxNesting; ++level) {
        ASSERT_TRUE(value->IsArray() && value->Size() == 1u) << level;
        value = &(*value)[0];
    }
    EXPECT_EQ(value->GetInt(), 7);
}

// Texts from outside may nest without bound; the parse must neither recurse per level nor hand on
// a tree deeper than the writer and the copies can walk.
TEST(JsonTextTest, RefusesDeepNestingWithoutRecursion) {
    struct Case {
        const char* name;
        std::string text;
        bool parses;
    };
    const Case cases[] = {
        {"at the limit", nested(kMaxNesting, "1"), true},
        {"one level deeper", nested(kMaxNesting + 1, "1"), false},
        {"objects count too",
         std::string(kMaxNesting, '[') + "{\"a\":1}" + std::string(kMaxNesting, ']'), false},
        {"a megabyte of brackets", nested(1 << 20, "1"), false},
        {"unclosed megabyte", std::string(1 << 20, '{'), false},
        {"brackets inside strings do not count",
         "[\"" + std::string(4 * kMaxNesting, '[') + "\\\"{{{\"]", true},
        {"escaped quote keeps the string open", nested(kMaxNesting - 1, "\"\\\"[[\""), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const rapidjson::Document document = common::container::json::ReadString(c.text);
        EXPECT_EQ(document.IsNull(), !c.parses);
        if (c.parses) {
            EXPECT_EQ(common::container::json::ToString(document), c.text) << "the tree can be written back";
        }
    }
}

}  // namespace
