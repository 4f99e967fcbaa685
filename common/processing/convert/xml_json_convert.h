// XML text to JSON text and back: a converter with fixed mapping rules over RapidXML and RapidJSON
// ("@" attributes, "#text" texts, repeated names as arrays), and conversions through Boost
// property trees. Every function takes text, returns new text and keeps no state.
//
// Names. A JSON key that is not an XML name becomes one when written as XML: every character
// that may not stand where it stands (a digit or "-" first, a space, ":", "<", a character beyond
// U+FFFF, ...) is written
// as "_x" + its code point in 4 to 6 upper-case hex digits + "_" ("a b" -> "a_x0020_b",
// "1st" -> "_x0031_st"), and a "_" followed by "x" as "_x005F_" so that no key reads as an escape
// by accident. Keys that are XML names without "_x" are written unchanged. Every XML-to-JSON
// direction here reads such escapes in element and attribute names back into the characters.
//
// Text. Texts and attribute values are written as UTF-8 holding only characters XML 1.0 allows:
// a forbidden character ("\u0001") or a broken UTF-8 sequence is replaced by U+FFFD.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace xmljson {

// The member name of text nodes and the prefix of attribute members.
extern char const* const xml2json_text_additional_name;
extern char const* const xml2json_attribute_name_prefix;

// The JSON text of an XML text by the fixed rules; "{}" for an empty or null text. Malformed XML
// (a closing tag that does not match its element included) throws RapidXML's parse_error, as does
// nesting deeper than jsonxmlconvert::maxNesting. Escaped names are read back (see above).
std::string xml2json(char const* xml);

}  // namespace xmljson

namespace jsonxmlconvert {

// Elements, objects and arrays nested deeper than this are refused before parsing: the parsers
// and writers recurse once per level, so the limit keeps outside texts from exhausting the stack.
constexpr std::size_t maxNesting = 512;

// The XML name of a JSON key by the rule above; the empty key stays empty (array elements).
std::string xmlNameOfKey(std::string_view key);
// The key an XML name stands for: every "_xHHHH_" escape read back; other names unchanged.
std::string keyOfXmlName(std::string_view name);

namespace boost {

// The JSON text as XML, array elements as "item" elements; empty for an empty text. The flag has
// no effect. Malformed or too deeply nested JSON throws Boost's json_parser_error. Keys are
// written as names by the rule above, and repeated keys each give an element of their own.
// Inside an object, "<xmlattr>" holds attributes and "<xmlcomment>"/"<xmltext>" a comment or a
// text, as Boost writes them; an attribute repeated there comes out as a child element. The text
// is one document when the JSON object has one member; each further member adds a top element.
std::string jsonToXML(std::string const& json, bool = false);
// The XML text read into a property tree (whitespace trimmed) and written as compact JSON, escaped
// names read back. Malformed or too deeply nested XML throws Boost's xml_parser_error; a tree
// holding both text and children throws Boost's json_parser_error.
std::string xmlToJSON(std::string const& xml);
// The XML text read into a property tree (whitespace trimmed) and written back without
// indentation. Throws as xmlToJSON does for its input.
std::string xmlToXmlOneLine(std::string const& xml);

}  // namespace boost

namespace xmljson {

// xml2json of the one-line form of the text: what Boost's reader accepts, whitespace trimmed.
std::string xmlToJSON(std::string const& xml);

}  // namespace xmljson

}  // namespace jsonxmlconvert
