// The jsoncpp text layer: framing check, parse codes and the writer settings, with Python's json
// module as the independent reader of what we write.
#include <string>

#include <gtest/gtest.h>

#include "common/container/jsoncpp_convert.h"
#include "support/tools.h"

namespace {

// Checks the layer between JSON text and Json::Value, reached through two namespaces that both
// offer convert. A text first has to pass the framing check and then the parser; the two-argument
// form reports which stage failed, while the one-argument form can only return a null value. The
// writing tests compare exact texts, and the last one sends a written file through Python to
// confirm that the values survive.
TEST(ValidStartEndJson, JudgesTheFramingOnly) {
    struct Case {
        char const* name;
        std::string text;
        bool json;
    };
    // Only the outermost characters count once padding is skipped, which is why [1} passes. The
    // explicit length 4 keeps the zero bytes; from the literal alone the string would end at the
    // first one and be empty.
    Case const cases[] = {
        {"object with padding", "  {\"a\": 1}\r\n", true},
        {"array", "[1]", true},
        {"unmatched brackets pass", "[1}", true},
        {"byte-order mark before brace", "\xEF\xBB\xBF{}", true},
        {"zero bytes at the ends", std::string("\0{}\0", 4), true},
        {"plain word", "word", false},
        {"empty", "", false},
        {"only padding", "   ", false},
        {"brace without closing", "{word", false},
        {"single brace", "{", false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(validStartEndJson(c.text), c.json);
    }
}

TEST(JsonConvert, ParseCodesTellEmptyUnframedAndRejectedTexts) {
    using namespace common::container::jsoncpp;
    struct Case {
        char const* text;
        int code;
    };
    // An empty text counts as rejected, although the framing check refuses it too. {word fails at
    // the framing, while {word} passes it and fails in the parser.
    Case const cases[] = {
        {"", rejected},       {"word", notFramed},       {"{word", notFramed},
        {"{word}", rejected}, {"{\"a\":[1,2]}", parsed},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        // A start value other than null shows whether the call touched it.
        Json::Value value(7);
        EXPECT_EQ(convert(std::string(c.text), value), c.code);
        if (c.code == notFramed) {
            EXPECT_EQ(value, Json::Value(7)) << "an unframed text leaves the value alone";
        }
    }
    Json::Value value;
    // The cast gives the null pointer a type, so that the C string overload is chosen.
    EXPECT_EQ(convert(static_cast<char const*>(nullptr), value), rejected);
    EXPECT_TRUE(convert(static_cast<char const*>(nullptr)).isNull());
    EXPECT_TRUE(common::jsoncpp::convert(std::string("word")).isNull());
    EXPECT_EQ(common::jsoncpp::convert(std::string("{\"a\":[1,2]}"))["a"][1].asInt(), 2);
}

TEST(JsonConvert, DeeplyNestedTextIsRejectedWithoutThrowing) {
    using namespace common::container::jsoncpp;
    for (size_t const depth : {size_t{100000}, size_t{1000000}}) {
        SCOPED_TRACE(depth);
        // The brackets balance and the braces frame the text, so depth is the only ground for
        // rejection. jsoncpp reports excessive nesting by throwing, which must not reach the
        // caller.
        std::string const text = "{\"a\":" + std::string(depth, '[') + std::string(depth, ']') + "}";
        Json::Value value;
        EXPECT_EQ(convert(text, value), rejected);
        EXPECT_NO_THROW(convert(text));
    }
}

TEST(JsonConvert, WritesCompactSortedAsciiText) {
    Json::Value value;
    value["b"] = 1;
    value["a"] = "\xC3\xA9";
    // The keys come out sorted although b was set first, and the two UTF-8 bytes of U+00E9 become
    // one escape.
    EXPECT_EQ(common::container::jsoncpp::convert(value), "{\"a\":\"\\u00e9\",\"b\":1}");

    std::string indented;
    common::jsoncpp::convert(value, indented, false);
    EXPECT_EQ(indented, "{\n\t\"a\" : \"\\u00e9\",\n\t\"b\" : 1\n}");
}

TEST(JsonConvert, PrecisionCountsDigitsAfterThePoint) {
    std::string text;
    // Three significant digits would give 1.23; three after the point give 1.235. The second call
    // reuses the string and must replace its content, not append.
    common::container::jsoncpp::convert(Json::Value(1.23456), text, true, 3);
    EXPECT_EQ(text, "1.235");
    common::container::jsoncpp::convert(Json::Value(123.456789), text, true, 2);
    EXPECT_EQ(text, "123.46");
}

TEST(JsonConvert, PythonReadsWhatWeWrite) {
    if (!paravon_test::haveTool("/usr/bin/python3")) {
        GTEST_SKIP() << "Debian's python3 is not installed";
    }
    Json::Value value;
    // Characters of two, three and four UTF-8 bytes. The last lies beyond U+FFFF, so its escaped
    // form needs a surrogate pair that the reader has to join again.
    value["text"] = "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \"quoted\"\n";
    value["list"].append(-5);
    value["list"].append(2.5);
    paravon_test::TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    paravon_test::writeFile(dir.file("value.json"), common::container::jsoncpp::convert(value));
    // The script writes encoded bytes to the underlying buffer, so the result does not depend on
    // the output encoding of the locale. The repr shows that -5 stayed an integer and 2.5 a float.
    paravon_test::CommandResult const result = paravon_test::runTool(
        "/usr/bin/python3 -c 'import json,sys; v=json.load(open(sys.argv[1])); "
        "sys.stdout.buffer.write((v[\"text\"] + \"|\" + repr(v[\"list\"])).encode())' " +
        dir.file("value.json"));
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.output, "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \"quoted\"\n|[-5, 2.5]");
}

}  // namespace
