// The integer list readers: one entry per array element, 0 for an element that is not an integer
// of the target's range, and an emptied list whenever the member is not an array. Only the
// declarations are included, so these tests run the library's own instances.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "common/container/json/json_arrays.h"

namespace {

using common::container::json::ArrayFromJson;

// Passes the length, so that the whole string is parsed. A parse error is recorded with the text
// in the message, but does not stop the test.
rapidjson::Document parse(const std::string& text) {
    rapidjson::Document document;
    document.Parse(text.data(), text.size());
    EXPECT_FALSE(document.HasParseError()) << text;
    return document;
}

TEST(IntArrayFromJson, ElementsThatDoNotFitReadAsZero) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<int> ints;
        std::vector<unsigned int> uints;
    };
    // Both target types are checked on the same text. 3000000000 is above the int limit and reads
    // as 0 there, but fits unsigned int; -2 is the other way round. 4294967296 is 2^32 and fits
    // neither. 2.0 and 2e0 are doubles to RapidJSON and so read as 0 despite their whole values.
    const Case cases[] = {
        {"small integers", R"({"documentIdList": [1, -2, 3]})", {1, -2, 3}, {1, 0, 3}},
        {"mixed elements",
         R"({"documentIdList": [1.5, "7", true, null, 3000000000, 2.0]})",
         {0, 0, 0, 0, 0, 0},
         {0, 0, 0, 0, 3000000000u, 0}},
        {"limits", R"({"documentIdList": [4294967296, -2147483648]})", {0, -2147483648}, {0, 0}},
        {"unsigned limit",
         R"({"documentIdList": [4294967295, 2147483647, 2147483648]})",
         {0, 2147483647, 0},
         {4294967295u, 2147483647u, 2147483648u}},
        {"exponents and huge numbers",
         R"({"documentIdList": [1E22, 2e0, 123e65, -123123123123123123123123123123]})",
         {0, 0, 0, 0},
         {0, 0, 0, 0}},
        {"nested values", R"({"documentIdList": [[1], {"a": 1}, 5]})", {0, 0, 5}, {0, 0, 5}},
        {"empty array", R"({"documentIdList": []})", {}, {}},
        {"first of two members wins", R"({"documentIdList": [1], "documentIdList": [2]})", {1}, {1}},
        {"member among others", R"({"a": [9], "documentIdList": [4], "b": 1})", {4}, {4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document document = parse(c.text);
        // Both lists start with an entry, so the empty array case shows that old content goes on
        // success too.
        std::vector<int> ints{42};
        std::vector<unsigned int> uints{42};
        EXPECT_TRUE(ArrayFromJson<int>(document, ints, "documentIdList"));
        EXPECT_TRUE(ArrayFromJson<unsigned int>(document, uints, "documentIdList"));
        EXPECT_EQ(ints, c.ints);
        EXPECT_EQ(uints, c.uints);
    }
}

TEST(IntArrayFromJson, FalseAndEmptyWhenThereIsNoArray) {
    struct Case {
        const char* name;
        std::string text;
        const char* member;
    };
    // Four ways to have no array: the member is absent, it has another kind, the top value is not
    // an object, or the name is null. The string "[1]" is not parsed as a list, and "documentId"
    // does not match as a prefix of the longer name.
    const Case cases[] = {
        {"empty object", "{}", "documentIdList"},
        {"another member", R"({"fieldTypesFilter": [1]})", "documentIdList"},
        {"number member", R"({"documentIdList": 1})", "documentIdList"},
        {"string member", R"({"documentIdList": "[1]"})", "documentIdList"},
        {"object member", R"({"documentIdList": {"0": 1}})", "documentIdList"},
        {"null member", R"({"documentIdList": null})", "documentIdList"},
        {"boolean member", R"({"documentIdList": true})", "documentIdList"},
        {"array at the top", "[1, 2]", "documentIdList"},
        {"number at the top", "5", "documentIdList"},
        {"null name", R"({"documentIdList": [1]})", nullptr},
        {"name compared whole", R"({"documentIdList": [1]})", "documentId"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document document = parse(c.text);
        // The lists start filled, because an emptied list is part of the contract on failure: a
        // caller that ignores the result sees no ids from an earlier read.
        std::vector<int> ints{1, 2};
        std::vector<unsigned int> uints{3};
        EXPECT_FALSE(ArrayFromJson<int>(document, ints, c.member));
        EXPECT_FALSE(ArrayFromJson<unsigned int>(document, uints, c.member));
        EXPECT_TRUE(ints.empty());
        EXPECT_TRUE(uints.empty());
    }
}

}  // namespace
