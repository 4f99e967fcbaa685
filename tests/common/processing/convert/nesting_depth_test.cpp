// The nesting checks: limits reached exactly, and tags that the parser never reads as elements
// (in comments, CDATA, processing instructions, DOCTYPE subsets, attribute values, JSON strings)
// not counted, while elements after such constructs are.
#include "common/processing/convert/nesting_depth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <rapidxml/rapidxml.hpp>

namespace {

using jsonxmlconvert::jsonNestingBeyond;
using jsonxmlconvert::xmlNestingBeyond;

// What both checks return when the limit holds. Otherwise they return the byte offset of the first
// tag or bracket that goes one level too deep.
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
    // In "<a><b><c/></b></a>" with limit 2 the third level opens at offset 6. In the "<!x" case
    // the node ends at the first '>', inside what looks like "<a>", so "<b>" at 7 is level 1 and
    // the "<a>" at 11 is the one beyond the limit. The NUL case passes its length of 10, as a
    // plain literal would already end at the NUL.
    const Case cases[] = {
        {"at the limit", "<a><b/></a>", 2, none},
        {"an empty element is a level", "<a><b><c/></b></a>", 2, 6},
        {"one past", "<a><b><c></c></b></a>", 2, 6},
        {"siblings do not add up", "<a><b/><b></b><b>x</b></a>", 2, none},
        {"closing tags lower the level", "<a><b></b><c><d></d></c></a>", 2, 13},
        {"comment", "<a><!-- <b><c><d> --></a>", 1, none},
        {"cdata", "<a><![CDATA[<b><c><d>]]></a>", 1, none},
        {"processing instruction", "<?xml version='1.0'?><?pi <b><c> ?><?><a>?><a/>", 1, none},
        {"attribute values", "<a k='<b><c>' j=\"/><d>\"/>", 1, none},
        {"doctype subset with brackets", "<!DOCTYPE a [<!ELEMENT a (#PCDATA)> <!ENTITY e '>'>]><a><b/></a>",
         2, none},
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
    // The first 512 tags take three bytes each, so the tag of level 513 starts at 1536.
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
    // For the escaped backslash, the quote at offset 8 closes the string, so the brackets at 16
    // and 17 are levels 2 and 3. Taking that quote as escaped would hide or shift them.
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

// The deepest element level of a parsed tree.
std::size_t treeDepth(rapidxml::xml_node<>* node) {
    // The node passed in is not counted itself, so the document node gives 0 for no elements and 1
    // for a lone root. Text and other node kinds add nothing. The recursion goes one call deep per
    // level, which suits the shallow random texts but not one of a hundred thousand levels.
    std::size_t deepest = 0;
    for (rapidxml::xml_node<>* child = node->first_node(); child != nullptr; child = child->next_sibling()) {
        if (child->type() == rapidxml::node_element) {
            deepest = std::max(deepest, 1 + treeDepth(child));
        }
    }
    return deepest;
}

// The smallest limit the check lets the text through with.
std::size_t checkedDepth(const std::string& text) {
    // For "<a><b/></a>" the limits 0 and 1 are exceeded at offsets 0 and 3, and limit 2 holds, so
    // the result is 2, the same number treeDepth gives.
    std::size_t limit = 0;
    while (xmlNestingBeyond(text, limit) != none) {
        ++limit;
    }
    return limit;
}

// A pseudo-random source that is the same on every run.
class Random {
public:
    // A linear congruential step that relies on unsigned wrap-around. The low eight bits are
    // dropped because they repeat after short periods. `n` must not be 0; the result lies in 0 to
    // n - 1.
    uint32_t below(uint32_t n) {
        state_ = state_ * 1664525u + 1013904223u;
        return (state_ >> 8) % n;
    }

private:
    uint32_t state_ = 12345;
};

// Text that looks like markup but is not, for places the parser skips.
std::string junk(Random& random) {
    static const char* const bits[] = {"<a>", "</a>", "<b/>", ">", "<", "'", "\"", "[", "]", "-", "?", "x"};
    std::string text;
    // Up to five bits are joined, so they can by chance form an end mark such as "-->" and close
    // the surrounding construct early. What follows is then real markup, and the parser decides
    // what it means.
    for (uint32_t i = random.below(6); i > 0; --i) {
        text += bits[random.below(std::size(bits))];
    }
    return text;
}

std::string element(Random& random, int depth) {
    std::string const name = std::string(1, static_cast<char>('a' + random.below(4)));
    std::string tag = "<" + name;
    for (uint32_t i = random.below(3); i > 0; --i) {
        std::string value = junk(random);
        // A quote of the value's own kind would end it early; the other kind is fine.
        bool const single = random.below(2) == 0;
        std::erase(value, single ? '\'' : '"');
        tag += " k" + std::to_string(i) + (single ? "='" : "=\"") + value + (single ? "'" : "\"");
    }
    // Past depth 12 an element is closed at once, which bounds the recursion.
    if (depth > 12 || random.below(5) == 0) {
        return tag + "/>";
    }
    std::string text = tag + ">";
    // Up to three pieces follow, and five in nine are child elements. That is 0.83 children on
    // average, so the documents stay small.
    for (uint32_t i = random.below(4); i > 0; --i) {
        switch (random.below(9)) {
            case 0:
                text += "<!--" + junk(random) + "-->";
                break;
            case 1:
                text += "<![CDATA[" + junk(random) + "]]>";
                break;
            case 2:
                text += "<?pi " + junk(random) + "?>";
                break;
            case 3:
                text += "text &lt; &#62;";
                break;
            default:
                text += element(random, depth + 1);
                break;
        }
    }
    return text + "</" + name + ">";
}

std::string document(Random& random) {
    std::string text;
    if (random.below(2) == 0) {
        text += "<?xml version=\"1.0\"?>";
    }
    if (random.below(3) == 0) {
        // The inner bracket pair makes the reader keep a bracket depth, and a stray bracket from
        // the junk moves the end of the DOCTYPE.
        text += "<!DOCTYPE a [<!ENTITY e '" + junk(random) + "'> [" + junk(random) + "]]>";
    }
    return text + element(random, 1);
}

TEST(NestingDepth, XmlCheckAgreesWithTheParserOnRandomTexts) {
    // Pieces of every construct the check has to read as the parser does, glued at random into
    // mostly malformed texts, and generated documents, some with a piece put in at random.
    const std::vector<std::string> pieces = {
        "<a>",
        "</a>",
        "<b k='1'>",
        "</b>",
        "<c/>",
        "<d j=\"x\"/>",
        "text",
        " ",
        "&lt;",
        "<!--",
        "-->",
        "<![CDATA[",
        "]]>",
        "<?pi ",
        "?>",
        "<?xml version='1.0'?>",
        "<!DOCTYPE r [",
        "]>",
        "[",
        "]",
        ">",
        "'",
        "\"",
        "/>",
        "<e k='<a>'>",
        "<f k=\"</a>\">",
        "<!x ",
        "</ a >",
        "<",
        "<?>",
    };
    Random random;
    int parsed = 0;
    int deep = 0;
    for (int round = 0; round < 40000; ++round) {
        std::string text;
        if (round % 2 == 0) {
            for (uint32_t i = 1 + random.below(24); i > 0; --i) {
                text += pieces[random.below(pieces.size())];
            }
        } else {
            text = document(random);
            if (random.below(4) == 0) {
                // The generated text is never empty, as an element has at least "<a/>", so the
                // range given to below() is not 0.
                text.insert(random.below(static_cast<uint32_t>(text.size())),
                            pieces[random.below(pieces.size())]);
            }
        }
        // rapidxml parses in place: it needs a writable, zero-terminated buffer and its nodes
        // point into it. The copy is therefore declared before the document, and `text` stays
        // unchanged for the check.
        std::vector<char> copy(text.begin(), text.end());
        copy.push_back('\0');
        rapidxml::xml_document<> parsedDocument;
        try {
            // Without flags rapidxml does not compare closing names, so "</b>" closes an open
            // "<a>", and the check has to count it the same way.
            parsedDocument.parse<0>(copy.data());
        } catch (rapidxml::parse_error const&) {
            // A rejected text has no tree to compare with.
            continue;
        }
        ++parsed;
        std::size_t const depth = treeDepth(&parsedDocument);
        deep += depth >= 4 ? 1 : 0;
        SCOPED_TRACE(text);
        ASSERT_EQ(checkedDepth(text), depth);
    }
    // Enough of the texts parse, and nest, for the comparison to mean something.
    EXPECT_GT(parsed, 10000);
    EXPECT_GT(deep, 1000);
}

}  // namespace
