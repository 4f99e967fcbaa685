// The nesting checks: limits reached exactly, and tags that the parser never reads as elements
// (in comments, CDATA, processing instructions, DOCTYPE subsets, attribute values, JSON strings)
// not counted, while elements after such constructs are.
#include "common/processing/convert/nesting_depth.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using jsonxmlconvert::jsonNestingBeyond;
using jsonxmlconvert::xmlNestingBeyond;

constexpr std::size_t none = std::string::npos;

std::string repeat(const std::string& unit, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += unit;
    }
    return text;
}

TEST(NestingDepth, XmlCountsOnlyWhatTheParserReadsAsElements) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t limit;
        std::size_t expected;
    };
    const Case cases[] = {
        {"at the limit", "<a><b><c/></b></a>", 2, none},
        {"one past", "<a><b><c></c></b></a>", 2, 6},
        {"siblings do not add up", "<a><b/><b></b><b>x</b></a>", 2, none},
        {"closing tags lower the level", "<a><b></b><c><d></d></c></a>", 2, 13},
        {"comment", "<a><!-- <b><c><d> --></a>", 1, none},
        {"cdata", "<a><![CDATA[<b><c><d>]]></a>", 1, none},
        {"processing instruction", "<?xml version='1.0'?><?pi <b><c> ?><a/>", 0, none},
        {"attribute values", "<a k='<b><c>' j=\"/><d>\"/>", 0, none},
        {"doctype subset with brackets", "<!DOCTYPE a [<!ELEMENT a (#PCDATA)> <!ENTITY e '>'>]><a><b/></a>",
         1, none},
        {"element after a doctype counts", "<!DOCTYPE a [<!ENTITY e '>'>]><a><b></b></a>", 1, 33},
        {"other <! nodes end at the first >", "<!x <a><b>><a><b></b></a>", 1, 11},
        {"text with entities", "<a>&lt;b&gt;&#60;c&#62;</a>", 1, none},
        {"stops at NUL", std::string("<a>\0<b><c>", 10), 1, none},
        {"byte order mark", "\xEF\xBB\xBF<a><b></b></a>", 1, 6},
        {"empty", "", 0, none},
        {"unclosed comment hides nothing after", "<a><!-- <b>", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(xmlNestingBeyond(c.text, c.limit), c.expected);
    }
}

TEST(NestingDepth, XmlOfAHundredThousandLevels) {
    std::string const deep = repeat("<a>", 100000) + repeat("</a>", 100000);
    EXPECT_EQ(xmlNestingBeyond(deep, 512), 512u * 3);
    EXPECT_EQ(xmlNestingBeyond(deep, 100000), none);
}

TEST(NestingDepth, JsonIgnoresBracketsInStrings) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t limit;
        std::size_t expected;
    };
    const Case cases[] = {
        {"at the limit", R"({"a":[{"b":1}]})", 3, none},
        {"one past", R"({"a":[{"b":[]}]})", 3, 11},
        {"siblings", R"([[],[],[[]]])", 3, none},
        {"string brackets", R"({"a":"[[[[{{{{"})", 1, none},
        {"escaped quote keeps the string open", R"({"a":"\"[[[["})", 1, none},
        {"escaped backslash ends the escape", R"({"a":"\\",  "b":[[]]})", 2, 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(jsonNestingBeyond(c.text, c.limit), c.expected);
    }
}

}  // namespace
