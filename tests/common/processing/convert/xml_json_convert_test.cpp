// XML and JSON text conversion: the fixed rules of xml2json case by case and against
// python3-xmltodict, JSON to XML read back by Python's xml.etree, the Boost property-tree
// conversions, malformed texts throwing, and deep nesting refused before any parser recurses.
#include "common/processing/convert/xml_json_convert.h"

#include <gtest/gtest.h>

#include <boost/property_tree/json_parser/error.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <rapidxml/rapidxml.hpp>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <boost/property_tree/json_parser.hpp>

#include "support/tools.h"

namespace {

// The comparison scripts and the inline parse check both start this interpreter by absolute path,
// so PATH has no say in which Python runs.
constexpr char const* kPython = "/usr/bin/python3";
// PARAVON_SOURCE_DIR has to expand to a string literal, because it is joined to the next literal
// at compile time. The trailing slash is needed: script names are appended directly.
constexpr char const* kScripts = PARAVON_SOURCE_DIR "/tests/common/processing/convert/";

using jsonxmlconvert::boost::jsonToXML;
using jsonxmlconvert::boost::xmlToXmlOneLine;
using xmljson::xml2json;
using JsonParserError = boost::property_tree::json_parser::json_parser_error;
using XmlParserError = boost::property_tree::xml_parser::xml_parser_error;

// Ends in a newline, and the element text follows directly. The last test in this file depends on
// that newline to find where the body starts.
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

// A count of zero or less gives an empty string. repeat("<a>", 2) is "<a><a>".
std::string repeat(const std::string& unit, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += unit;
    }
    return text;
}

// A final newline does not produce an extra empty entry, while blank lines in the middle are kept:
// "same\nsame\n" gives two entries, and so does "same\nsame". The callers compare the number of
// lines, so this matters.
std::vector<std::string> outputLines(const std::string& output) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : output) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) {
        lines.push_back(line);
    }
    return lines;
}

// Results are compared as exact strings, so member order and spacing belong to the tested
// contract, not just the JSON value.
TEST(Xml2Json, FixedRulesCaseByCase) {
    struct Case {
        const char* xml;
        const char* json;
    };
    // The row with b, c, d, b, c shows the merge order. After three children the members are b, c,
    // d. The second b takes out the first, d moves into its place and b is appended: d, c, b. The
    // second c takes out c, b moves into that place and c is appended: d, b, c. Text pieces follow
    // the same rule under "#text", which is why x, b, y ends as b before "#text". A lone CDATA
    // section gives an object with "#text", unlike plain text, which gives a bare string.
    const Case cases[] = {
        {"", "{}"},
        {"<a/>", R"({"a":null})"},
        {"<a>x</a>", R"({"a":"x"})"},
        {R"(<a k="1">x</a>)", R"({"a":{"#text":"x","@k":"1"}})"},
        {R"(<a k="1"><b>y</b></a>)", R"({"a":{"@k":"1","b":"y"}})"},
        {R"(<a k="1" j='2'/>)", R"({"a":{"@k":"1","@j":"2"}})"},
        {"<a><b>1</b><b>2</b><b>3</b></a>", R"({"a":{"b":["1","2","3"]}})"},
        // The member of c moves into the place b left; b comes back last.
        {"<a><b>1</b><c>2</c><b>3</b></a>", R"({"a":{"c":"2","b":["1","3"]}})"},
        {"<a><b>1</b><c>2</c><d>3</d><b>4</b><c>5</c></a>", R"({"a":{"d":"3","b":["1","4"],"c":["2","5"]}})"},
        {"<a><![CDATA[x]]></a>", R"({"a":{"#text":"x"}})"},
        {"<a>x<b/>y</a>", R"({"a":{"b":null,"#text":["x","y"]}})"},
        {"<n>5</n>", R"({"n":"5"})"},
        // Attributes are never merged, and come before the children.
        {R"(<a k="1"><b/><b/></a>)", R"({"a":{"@k":"1","b":[null,null]}})"},
        {R"(<a><b k="1"/><b>t</b></a>)", R"({"a":{"b":[{"@k":"1"},"t"]}})"},
        // Text keeps its whitespace; whitespace alone between tags is no node.
        {"<a>\n  <b> x </b>\n</a>", R"({"a":{"b":" x "}})"},
        // Entities are decoded; the declaration, comments and DOCTYPE give nothing.
        {"<?xml version=\"1.0\"?><!DOCTYPE a><!-- c --><a>&lt;&amp;&#65;&#x42;</a>", R"({"a":"<&AB"})"},
        // Top-level names are not merged.
        {"<a>1</a><a>2</a>", R"({"a":"1","a":"2"})"},
        {"<a>\"quoted\"\t\\</a>", R"({"a":"\"quoted\"\t\\"})"},
        {"<a>\xC3\xA9t\xC3\xA9</a>", "{\"a\":\"\xC3\xA9t\xC3\xA9\"}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        EXPECT_EQ(xml2json(c.xml), c.json);
    }
    // A null pointer is accepted and gives the same empty object as an empty text.
    EXPECT_EQ(xml2json(nullptr), "{}");
}

// rapidxml parses a writable buffer, while xml2json takes a const text. The position carried by
// the exception must nevertheless lie in the text the caller passed, so that a caller can compute
// an offset from it.
TEST(Xml2Json, MalformedXmlThrowsPointingIntoTheCallersText) {
    const char* const texts[] = {"<a>", "<a></a", "text", "<a x=1/>", "<a><!-- open </a>", "</a>"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        try {
            xml2json(text);
            // Reached when the call returns normally. The failure is not fatal, so the remaining
            // texts are still tried.
            ADD_FAILURE() << "no exception";
        } catch (rapidxml::parse_error const& error) {
            // The template argument must be the character type that was parsed, since the
            // exception stores an untyped pointer.
            char const* where = error.where<char>();
            EXPECT_GE(where, text);
            // The upper bound is inclusive because an error at the end of input, as with the
            // unclosed "<a>", may point at the terminating null.
            EXPECT_LE(where, text + std::char_traits<char>::length(text));
        }
    }
}

// rapidxml compares closing tag names only when its parse_validate_closing_tags flag is given, so
// these texts guard a check that its default flags leave out. The last one shows that the
// comparison is case-sensitive.
TEST(Xml2Json, MismatchedClosingTagsThrow) {
    const char* const texts[] = {"<a></b>", "<a><b></a></b>", "<a><b>x</c></a>", "<a>x</A>"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        EXPECT_THROW(xml2json(text), rapidxml::parse_error);
    }
    // Properly nested tags must still pass, so that the check cannot be met by refusing nested
    // elements altogether.
    EXPECT_EQ(xml2json("<a><b>x</b></a>"), R"({"a":{"b":"x"}})");
}

TEST(Xml2Json, ManyRepeatedAndDistinctSiblingsKeepTheirOrderRules) {
    // The merge index must agree with RapidJSON's member removal in every arrangement.
    std::string xml = "<a>";
    // Child i is named k followed by i % 7 and holds i as text. With 200 children, k0 to k3 occur
    // 29 times and k4 to k6 occur 28 times, so each name is merged again and again from changing
    // positions.
    for (int i = 0; i < 200; ++i) {
        xml += "<k" + std::to_string(i % 7) + ">" + std::to_string(i) + "</k" + std::to_string(i % 7) + ">";
    }
    xml += "</a>";
    std::string const json = xml2json(xml.c_str());
    // Reference by the rules: each repeat moves the last member into the freed slot and appends.
    std::vector<std::string> order;
    // Runs parallel to order: values[p] holds the numbers collected for the name order[p]. Each
    // change below is made to both vectors at the same index.
    std::vector<std::vector<int>> values;
    for (int i = 0; i < 200; ++i) {
        std::string const key = "k" + std::to_string(i % 7);
        auto const found = std::find(order.begin(), order.end(), key);
        // A first occurrence is simply appended, so after i = 6 the order is k0 to k6.
        if (found == order.end()) {
            order.push_back(key);
            values.push_back({i});
            continue;
        }
        std::size_t const place = static_cast<std::size_t>(found - order.begin());
        // Copied out before the slot is overwritten by the last member below.
        std::vector<int> merged = values[place];
        merged.push_back(i);
        // At i = 7, k6 moves into slot 0 and k0 is appended with {0, 7}, giving k6, k1, k2, k3,
        // k4, k5, k0. At i = 8, k0 moves into slot 1 and k1 goes to the end. If the repeated name
        // is already last, the slot is assigned to itself, then popped and appended again, so its
        // place does not change.
        order[place] = order.back();
        values[place] = values.back();
        order.pop_back();
        values.pop_back();
        order.push_back(key);
        values.push_back(merged);
    }
    std::string expected = R"({"a":{)";
    for (std::size_t m = 0; m < order.size(); ++m) {
        // The opening bracket needs no condition, because each of the seven names occurs more than
        // once and is therefore an array.
        expected += (m == 0 ? "\"" : ",\"") + order[m] + "\":[";
        for (std::size_t v = 0; v < values[m].size(); ++v) {
            // The numbers are quoted because xml2json keeps element text as strings and does not
            // infer a type.
            expected += (v == 0 ? "\"" : ",\"") + std::to_string(values[m][v]) + "\"";
        }
        expected += "]";
    }
    expected += "}}";
    EXPECT_EQ(json, expected);
}

TEST(XmlJsonConvert, ConvertersLeaveTheirArgumentUnchanged) {
    // Holds entities, padding and a comment, which a parser working in place would decode, trim or
    // cut, so a write into the argument would show up as a difference.
    std::string const xml =
        "<?xml version=\"1.0\"?>\n<a k=\"&amp;\">\n  <b> x &lt; y </b>\n  <!-- c -->\n</a>\n";
    std::string const json = R"({"a":{"b":[1,"2",null]}})";
    // The converters receive these copies while the originals stay aside for comparison. A
    // conversion that wrote through its const argument would otherwise change both sides of the
    // check.
    std::string xmlCopy = xml;
    std::string jsonCopy = json;
    xml2json(xmlCopy.c_str());
    jsonxmlconvert::xmljson::xmlToJSON(xmlCopy);
    jsonxmlconvert::boost::xmlToJSON(xmlCopy);
    xmlToXmlOneLine(xmlCopy);
    jsonToXML(jsonCopy, true);
    EXPECT_EQ(xmlCopy, xml);
    EXPECT_EQ(jsonCopy, json);
}

// Repeated names stay separate members in boost::xmlToJSON, as the "xml to json" row shows with
// two b members, whereas xml2json merges them into an array. That conversion also trims text and
// ends its output with a newline.
TEST(XmlJsonConvert, BoostConversions) {
    struct Case {
        const char* name;
        std::string got;
        std::string expected;
    };
    // The conversions run while this table is built, so an exception from one of them ends the
    // test before the loop names a case. Array elements become item elements. A root array has no
    // enclosing element, so "[true,null]" gives two top-level items.
    const Case cases[] = {
        {"json to xml", jsonToXML(R"({"a":{"b":"1","c":[1,2]}})"),
         kDeclaration + "<a><b>1</b><c><item>1</item><item>2</item></c></a>"},
        {"root array", jsonToXML("[true,null]"), kDeclaration + "<item>true</item><item>null</item>"},
        {"array of objects", jsonToXML(R"({"a":[{"b":"x"},{"b":"y"}]})"),
         kDeclaration + "<a><item><b>x</b></item><item><b>y</b></item></a>"},
        // Empty array elements are whole elements, not stray closing tags.
        {"empty elements", jsonToXML(R"({"a":["",{},"z"]})"),
         kDeclaration + "<a><item/><item/><item>z</item></a>"},
        {"escaped text", jsonToXML(R"({"a":"<&>"})"), kDeclaration + "<a>&lt;&amp;&gt;</a>"},
        {"flag has no effect", jsonToXML(R"({"a":"1"})", true), jsonToXML(R"({"a":"1"})", false)},
        {"empty json", jsonToXML(""), ""},
        {"xml to json", jsonxmlconvert::boost::xmlToJSON("<a k=\"1\">\n <b> y </b>\n <b>z</b>\n</a>"),
         "{\"a\":{\"<xmlattr>\":{\"k\":\"1\"},\"b\":\"y\",\"b\":\"z\"}}\n"},
        {"one line", xmlToXmlOneLine("<a k=\"1\">\n  <b> y </b>\n  <!--c-->\n</a>"),
         kDeclaration + "<a k=\"1\"><b>y</b><!--c--></a>"},
        {"through one line", jsonxmlconvert::xmljson::xmlToJSON("<a k=\"1\">\n  <b> y </b>\n</a>"),
         R"({"a":{"@k":"1","b":"y"}})"},
        {"comment ignored", jsonxmlconvert::xmljson::xmlToJSON("<a><!-- note --><b>1</b><!--x--></a>"),
         jsonxmlconvert::xmljson::xmlToJSON("<a><b>1</b></a>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.expected);
    }
}

// The exception type tells which side failed: JsonParserError for reading or writing JSON,
// XmlParserError for reading XML.
TEST(XmlJsonConvert, MalformedTextsThrowTheParsersErrors) {
    EXPECT_THROW(jsonToXML(R"({"a":)"), JsonParserError);
    EXPECT_THROW(jsonToXML("[1,]"), JsonParserError);
    EXPECT_THROW(jsonxmlconvert::boost::xmlToJSON("<a><b></a>x"), XmlParserError);
    EXPECT_THROW(xmlToXmlOneLine("<a"), XmlParserError);
    // The same text makes xml2json throw rapidxml::parse_error. This wrapper reports it as a
    // property-tree error instead, so callers of the two functions need different handlers.
    EXPECT_THROW(jsonxmlconvert::xmljson::xmlToJSON("<a>"), XmlParserError);
    // Text beside children cannot be written as JSON.
    EXPECT_THROW(jsonxmlconvert::boost::xmlToJSON(R"(<a k="1">x</a>)"), JsonParserError);
}

TEST(XmlJsonConvert, DeepNestingIsRefusedBeforeParsing) {
    using Convert = std::function<void(const std::string&)>;
    // json selects both the kind of text to generate and the exception family that is acceptable.
    // The std::function wrapper gives the five converters one signature and drops their results.
    struct Converter {
        const char* name;
        Convert run;
        bool json;
    };
    const Converter converters[] = {
        {"xml2json", [](const std::string& t) { xml2json(t.c_str()); }, false},
        {"xmljson::xmlToJSON", [](const std::string& t) { jsonxmlconvert::xmljson::xmlToJSON(t); }, false},
        {"boost::xmlToJSON", [](const std::string& t) { jsonxmlconvert::boost::xmlToJSON(t); }, false},
        {"xmlToXmlOneLine", [](const std::string& t) { xmlToXmlOneLine(t); }, false},
        {"jsonToXML", [](const std::string& t) { jsonToXML(t); }, true},
    };
    // xmlOf(2) is "<a><a>x</a></a>". The text x adds no level.
    auto xmlOf = [](int levels) { return repeat("<a>", levels) + "x" + repeat("</a>", levels); };
    // jsonOf(2) is {"a":{"a":1}}. Levels are the objects alone; the innermost number does not
    // count, so 512 objects are exactly at the limit.
    auto jsonOf = [](int levels) { return repeat(R"({"a":)", levels) + "1" + repeat("}", levels); };
    for (const Converter& c : converters) {
        SCOPED_TRACE(c.name);
        auto text = [&](int levels) { return c.json ? jsonOf(levels) : xmlOf(levels); };
        // 512 is the deepest nesting accepted and 513 the first refused, so the pair pins the
        // limit exactly. 100000 levels would put a recursive parser at risk of exhausting the
        // stack, which shows that the refusal has to come before the recursion.
        EXPECT_NO_THROW(c.run(text(512)));
        for (int levels : {513, 100000}) {
            SCOPED_TRACE(levels);
            try {
                c.run(text(levels));
                ADD_FAILURE() << "accepted";
            } catch (rapidxml::parse_error const& error) {
                // xml2json alone may report through rapidxml's exception; the other XML converters
                // must use the property-tree one. Any other exception type escapes these handlers
                // and fails the test.
                EXPECT_STREQ(c.name, "xml2json");
            } catch (XmlParserError const& error) {
                EXPECT_FALSE(c.json);
                EXPECT_EQ(error.line(), 1u);
            } catch (JsonParserError const& error) {
                EXPECT_TRUE(c.json);
            }
        }
    }
    // Arrays count like objects.
    EXPECT_THROW(jsonToXML(repeat("[", 100000) + repeat("]", 100000)), JsonParserError);
}

// GoogleTest builds a new fixture object for each test, so tests do not share a directory. Within
// a test, loops may reuse a file name and overwrite the earlier file.
class XmlJsonTools : public ::testing::Test {
protected:
    paravon_test::TempDir dir_;
};

// A result document of the shape the service writes: repeated containers with attributes,
// nested fields, base64 image data in CDATA sections, numbers and empty elements.
std::string resultDocument(int containers) {
    // With zero containers the result is the header and the status alone.
    std::string xml =
        "<Document><Header version=\"2\" app=\"paravon\"><Time>2024-05-01T10:00:00</Time></Header>";
    for (int i = 0; i < containers; ++i) {
        std::string const n = std::to_string(i);
        // type cycles through 0 to 6 and page alternates between 0 and 1, so neighbouring
        // containers differ in their attributes.
        xml += "<Container type=\"" + std::to_string(i % 7) + "\" page=\"" + std::to_string(i % 2) + "\">";
        xml += "<Light>" + std::to_string(6 + i % 3) + "</Light><Fields>";
        // Three fields per container make Field an array each time, while Empty gives a null
        // member and V&amp;5 must come back as V&5.
        for (int f = 0; f < 3; ++f) {
            xml += "<Field code=\"" + std::to_string(f) + "\"><Name>field " + std::to_string(f) +
                   "</Name><Value>V&amp;" + n + "</Value><Empty/></Field>";
        }
        xml += "</Fields><Image format=\"jpg\">QUJDREVGR0g" + n + "=</Image></Container>";
    }
    return xml + "<Status>1</Status></Document>";
}

// The XML and the output of xml2json are written to files, a manifest lists the pairs, and one run
// of the script judges them, printing a line per case in manifest order.
TEST_F(XmlJsonTools, Xml2JsonAgreesWithXmltodict) {
    if (!paravon_test::havePythonModule("xmltodict")) {
        GTEST_SKIP() << "python3-xmltodict is needed";
    }
    struct Case {
        std::string xml;
        const char* kind;
    };
    // kind is handed to the script through the manifest. The rows that are not "plain" contain a
    // CDATA section, text between children, or text with line breaks and indentation around it.
    const Case cases[] = {
        {"<a/>", "plain"},
        {"<a>x</a>", "plain"},
        {R"(<a k="1">x</a>)", "plain"},
        {R"(<a k="1"><b>y</b></a>)", "plain"},
        {"<a><b>1</b><b>2</b><b>3</b></a>", "plain"},
        {"<a><b>1</b><c>2</c><b>3</b></a>", "plain"},
        {"<n>5</n>", "plain"},
        {R"(<r xmlns:p="urn:x"><p:q p:k="v">1</p:q><p:q/></r>)", "plain"},
        {"<a>&lt;&amp;&gt;&quot;&apos;&#233;</a>", "plain"},
        {R"(<a k="1" j="2"><b k="3"/><b>t</b><c><d><e>deep</e></d></c></a>)", "plain"},
        {"<a><![CDATA[x < y]]></a>", "cdata"},
        {"<a>x<b/>y<b/>z</a>", "mixed"},
        {"<a>\n  <b>1</b>\n  <c k=\"2\">\n    text\n  </c>\n</a>\n", "indented"},
        {resultDocument(40), "plain"},
    };
    // The manifest is JSON put together by hand without escaping, so paths and kinds must contain
    // no quotes or backslashes. The XML itself is passed by file and may hold anything.
    std::string manifest = "[";
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        std::string const xmlPath = dir_.file("case" + std::to_string(i) + ".xml");
        std::string const jsonPath = dir_.file("case" + std::to_string(i) + ".json");
        paravon_test::writeFile(xmlPath, cases[i].xml);
        paravon_test::writeFile(jsonPath, xml2json(cases[i].xml.c_str()));
        manifest += std::string(i == 0 ? "" : ",") + "{\"xml\":\"" + xmlPath + "\",\"json\":\"" + jsonPath +
                    "\",\"kind\":\"" + cases[i].kind + "\"}";
    }
    paravon_test::writeFile(dir_.file("manifest.json"), manifest + "]");
    auto const run = paravon_test::runTool(std::string(kPython) + " " + kScripts + "xmltodict_compare.py '" +
                                           dir_.file("manifest.json") + "'");
    // Fatal, since the output of a failed run cannot be matched to the cases.
    ASSERT_TRUE(run.ok) << run.output;
    std::vector<std::string> const lines = outputLines(run.output);
    // Equal counts make it valid to index cases by line number below.
    ASSERT_EQ(lines.size(), std::size(cases));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Shortened because the generated result document would swamp a failure message.
        SCOPED_TRACE(cases[i].xml.substr(0, 80));
        EXPECT_EQ(lines[i], "same");
    }

    // The documented differences are real: without folding, xmltodict reads these otherwise.
    EXPECT_NE(xml2json("<a><![CDATA[x]]></a>"), R"({"a":"x"})");
    // xml2json keeps the two text pieces apart as ["x","y"]; joining them to "xy" would lose where
    // the child stood.
    EXPECT_NE(xml2json("<a>x<b/>y</a>"), R"({"a":{"b":null,"#text":"xy"}})");
}

TEST_F(XmlJsonTools, JsonToXmlReadBackByEtree) {
    if (!paravon_test::havePythonModule("xml.etree.ElementTree")) {
        GTEST_SKIP() << "Python's xml.etree is needed";
    }
    // These cover nested arrays, a root array, empty elements, a number whose spelling matters
    // (-1.50e3), characters that need escaping in XML, and a JSON escape that has to become UTF-8.
    const char* const texts[] = {
        R"({"a":{"b":"1","c":[1,2,3]}})",
        R"({"a":1,"b":[{"c":"x"},{"c":"y","d":[true,false,null]}]})",
        R"([["1","2"],["3"]])",
        R"({"list":["",{},"z",[]],"num":-1.50e3,"text":"<&>\"'"})",
        R"({"person":{"name":"Ann \u00e9","tags":["a","b"],"address":{"city":"X","zip":"01"}}})",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        // Both files are overwritten in each round, so the script must run before the next text is
        // written.
        paravon_test::writeFile(dir_.file("in.json"), std::string(text));
        paravon_test::writeFile(dir_.file("out.xml"), jsonToXML(text));
        auto const run = paravon_test::runTool(std::string(kPython) + " " + kScripts + "etree_compare.py '" +
                                               dir_.file("in.json") + "' '" + dir_.file("out.xml") + "'");
        ASSERT_TRUE(run.ok) << run.output;
        // Comparing the whole vector also rejects extra lines, not just a wrong first one.
        EXPECT_EQ(outputLines(run.output), std::vector<std::string>{"same"});
    }
}

// Keys that are no XML names: written as names by the escape rule, read back by every XML-to-JSON
// direction; the XML is checked by xmllint and Python's parser.
TEST_F(XmlJsonTools, KeysThatAreNoNamesComeBackFromTheXml) {
    if (!paravon_test::haveTool("xmllint") || !paravon_test::havePythonModule("xml.etree.ElementTree")) {
        GTEST_SKIP() << "xmllint and Python's xml.etree are needed";
    }
    // A character not allowed at its place becomes _x, its hexadecimal code point and _: the space
    // in "a b" gives a_x0020_b. Digits, hyphens and the middle dot are escaped only as the first
    // character, so x-1.b stays. An underscore is escaped where it would start something that
    // looks like an escape: "_x0041_" becomes _x005F_x0041_, otherwise it would read back as "A",
    // while x_y stays. A surrogate pair counts as one code point, hence five digits in _x1F600_.
    struct Case {
        const char* key;   // as JSON text
        const char* name;  // the XML name it becomes
    } const cases[] = {
        {"plain", "plain"},
        {"a b", "a_x0020_b"},
        {"1st", "_x0031_st"},
        {"-x", "_x002D_x"},
        {"x-1.b", "x-1.b"},
        {"a:b", "a_x003A_b"},
        {"a<b>", "a_x003C_b_x003E_"},
        {"\\u00e9t\\u00e9", "\xC3\xA9t\xC3\xA9"},
        {"_x0041_", "_x005F_x0041_"},
        {"x_y", "x_y"},
        {"a\\u0001", "a_x0001_"},
        {"\\ud83d\\ude00", "_x1F600_"},
        {"\\u00b7start", "_x00B7_start"},
        {"a/b?c", "a_x002F_b_x003F_c"},
    };
    namespace pt = ::boost::property_tree;
    // Comparing trees ignores whitespace and the spelling of escapes, but not the order of
    // members. Property trees store scalars as text, so a number and a string of the same digits
    // would compare equal.
    const auto tree = [](const std::string& json) {
        pt::ptree t;
        std::istringstream in(json);
        pt::read_json(in, t);
        return t;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // The key is used both for the root and for a nested member, so escaping is tested at both
        // levels. The key "a b" gives {"a b":{"a b":"v","n":"1"}}.
        const std::string json = std::string("{\"") + c.key + "\":{\"" + c.key + "\":\"v\",\"n\":\"1\"}}";
        const std::string xml = jsonToXML(json);
        // Looks at the opening tags only and stops at "</"; the two parsers below would refuse a
        // closing tag that does not match.
        EXPECT_NE(xml.find(std::string("<") + c.name + "><" + c.name + ">v</"), std::string::npos) << xml;
        paravon_test::writeFile(dir_.file("key.xml"), xml);
        EXPECT_TRUE(paravon_test::runTool("xmllint --noout '" + dir_.file("key.xml") + "' 2>&1").ok) << xml;
        EXPECT_TRUE(
            paravon_test::runTool(std::string(kPython) +
                                  " -c 'import sys, xml.etree.ElementTree as E; E.parse(sys.argv[1])' '" +
                                  dir_.file("key.xml") + "' 2>&1")
                .ok)
            << xml;
        // Each of the three directions must undo the escape, and they use different parsers, so
        // one passing says nothing about the others.
        EXPECT_EQ(tree(jsonxmlconvert::boost::xmlToJSON(xml)), tree(json));
        EXPECT_EQ(tree(jsonxmlconvert::xmljson::xmlToJSON(xml)), tree(json));
        EXPECT_EQ(tree(xml2json(xml.c_str())), tree(json));
        EXPECT_EQ(jsonxmlconvert::keyOfXmlName(jsonxmlconvert::xmlNameOfKey(tree(json).begin()->first)),
                  tree(json).begin()->first);
    }
}

TEST_F(XmlJsonTools, JsonToXmlIsWellFormedForAnyTextAndKeepsRepeatedKeys) {
    if (!paravon_test::haveTool("xmllint")) {
        GTEST_SKIP() << "xmllint is needed";
    }
    // XML 1.0 forbids most control characters and U+FFFE even as character references, so each
    // becomes U+FFFD, the bytes EF BF BD. An attribute name may occur once per element, so the
    // second k turns into a child after the others. A comment may not contain "--" or end in "-":
    // "a--b-" gets a space after each of those dashes and becomes "a- -b- ". At the top there is
    // no element to carry attributes, so the marker is escaped like any key.
    struct Case {
        const char* name;
        const char* json;
        const char* xml;  // after the declaration line
    } const cases[] = {
        {"control characters in a text", R"({"a":"x\u0001y\u001f\u0000"})",
         "<a>x\xEF\xBF\xBDy\xEF\xBF\xBD\xEF\xBF\xBD</a>"},
        {"U+FFFE in a text", R"({"a":"\ufffe"})", "<a>\xEF\xBF\xBD</a>"},
        {"repeated keys", R"({"r":{"a":"1","a":"2","b":"3","a":"4"}})",
         "<r><a>1</a><a>2</a><b>3</b><a>4</a></r>"},
        {"a repeated attribute", R"({"r":{"<xmlattr>":{"k":"1","k":"2"},"c":"x"}})",
         "<r k=\"1\"><c>x</c><k>2</k></r>"},
        {"an attribute that is no name", R"({"r":{"<xmlattr>":{"a b":"1"}}})", "<r a_x0020_b=\"1\"/>"},
        {"a control character in an attribute", R"({"r":{"<xmlattr>":{"k":"\u0002"}}})",
         "<r k=\"\xEF\xBF\xBD\"/>"},
        {"a marker at the top is a name", R"({"<xmlattr>":{"k":"v"}})",
         "<_x003C_xmlattr_x003E_><k>v</k></_x003C_xmlattr_x003E_>"},
        {"a comment with dashes", R"({"r":{"<xmlcomment>":"a--b-"}})", "<r><!--a- -b- --></r>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string xml = jsonToXML(c.json);
        // The first newline ends the declaration. The expected texts begin after it.
        const std::size_t body = xml.find('\n');
        ASSERT_NE(body, std::string::npos);
        EXPECT_EQ(xml.substr(body + 1), c.xml);
        paravon_test::writeFile(dir_.file("text.xml"), xml);
        EXPECT_TRUE(paravon_test::runTool("xmllint --noout '" + dir_.file("text.xml") + "' 2>&1").ok) << xml;
    }
    // Every value of a repeated key comes back.
    EXPECT_EQ(xml2json(jsonToXML(R"({"r":{"a":"1","a":"2","b":"3","a":"4"}})").c_str()),
              R"({"r":{"b":"3","a":["1","2","4"]}})");
}

}  // namespace
