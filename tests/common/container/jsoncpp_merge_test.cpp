// Merging jsoncpp trees and JSON texts: recursive merging of objects (always overwriting below the
// top), the overwrite switch at the top, non-objects on either side, and the list form's handling
// of empty, unparsable and single texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/container/jsoncpp_convert.h"
#include "common/container/jsoncpp_merge.h"

namespace {

// Checks the merging of one tree into another in place, and of several JSON texts into one output
// string. Trees go through a table with the overwrite switch; texts go through a two-text form and
// a list form. This tree() does not assert that parsing worked, which lets one row pass an empty
// text to get a null target.
Json::Value tree(const std::string& text) {
    return common::container::jsoncpp::convert(text);
}

TEST(JsoncppMergeTest, MergesTrees) {
    struct Case {
        const char* name;
        std::string target;
        std::string source;
        // Decides only about top-level members that both sides have; members new to the target are
        // added either way.
        bool overwrite;
        std::string expected;
    };
    const Case cases[] = {
        {"nested objects are merged overwriting", R"({"a": 1, "o": {"x": 1}})",
         R"({"a": 2, "b": 3, "o": {"x": 2}})", false, R"({"a":1,"b":3,"o":{"x":2}})"},
        {"overwrite at the top", R"({"a": 1, "o": {"x": 1, "y": 1}})", R"({"a": 2, "o": {"x": 2}})", true,
         R"({"a":2,"o":{"x":2,"y":1}})"},
        {"an object is never replaced by a non-object", R"({"o": {"x": 1}})", R"({"o": 5})", true,
         R"({"o":{"x":1}})"},
        {"a non-object is replaced by an object", R"({"o": 5})", R"({"o": {"x": 1}})", true,
         R"({"o":{"x":1}})"},
        {"arrays are replaced", R"({"l": [1, 2]})", R"({"l": [3]})", true, R"({"l":[3]})"},
        {"a source that is no object changes nothing", R"({"a": 1})", "[1]", true, R"({"a":1})"},
        {"a null target takes the members", "", R"({"a": 1})", true, R"({"a":1})"},
        {"an array target takes no members", "[1]", R"({"a": 1})", true, "[1]"},
    };
    // First row, without overwriting: "a" keeps 1 and "b" is added, but inside "o" the source wins
    // and x goes from 1 to 2.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json::Value target = tree(c.target);
        common::jsoncpp::merge(target, tree(c.source), c.overwrite);
        EXPECT_EQ(common::container::jsoncpp::convert(target), c.expected);
    }
}

TEST(JsoncppMergeTest, MergesTexts) {
    // Filled beforehand to show that the output is replaced, not appended to.
    std::string out = "left over";
    common::jsoncpp::merge(std::string(R"({"a": 1, "o": {"x": 1}})"),
                           std::string(R"({"o": {"y": 2}, "b": 3})"), out);
    EXPECT_EQ(out, R"({"a":1,"b":3,"o":{"x":1,"y":2}})");

    std::string first = R"({"a": 1})";
    std::string broken = "not json";
    std::string empty;
    std::string second = R"({"a": 2, "b": 2})";
    std::string emptyObject = "{}";
    struct Case {
        const char* name;
        // Pointers, so that a row can hold a null text; the strings above must outlive the table.
        std::vector<std::string*> texts;
        std::string expected;
    };
    // A lone text is passed on without parsing, which is why "not json" comes out as it went in.
    // Among several texts the same string is dropped.
    const Case cases[] = {
        {"no texts", {}, ""},
        {"one text is copied unchanged", {&broken}, "not json"},
        {"one null text", {nullptr}, ""},
        {"in order, later ones winning", {&first, &second}, R"({"a":2,"b":2})"},
        {"null, empty and unparsable texts are skipped",
         {nullptr, &empty, &first, &broken, &second},
         R"({"a":2,"b":2})"},
        {"an empty tree is replaced by the next text", {&emptyObject, &first}, R"({"a":1})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Refilled for each row, since the rows that expect an empty text must show that the call
        // itself clears the output.
        out = "left over";
        common::jsoncpp::merge(c.texts, out);
        EXPECT_EQ(out, c.expected);
    }
}

}  // namespace
