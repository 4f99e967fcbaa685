// XML text to JSON text and back: a converter with fixed mapping rules over RapidXML and RapidJSON
// ("@" attributes, "#text" texts, repeated names as arrays), and conversions through Boost
// property trees. Every function takes text, returns new text and keeps no state.
#pragma once

#include <cstddef>
#include <string>

namespace xmljson {

// The member name of text nodes and the prefix of attribute members.
extern char const* const xml2json_text_additional_name;
extern char const* const xml2json_attribute_name_prefix;

// The JSON text of an XML text by the fixed rules; "{}" for an empty or null text. Malformed XML
// throws RapidXML's parse_error, as does nesting deeper than jsonxmlconvert::maxNesting.
std::string xml2json(char const* xml);

}  // namespace xmljson

namespace jsonxmlconvert {

// Elements, objects and arrays nested deeper than this are refused before parsing: the parsers
// and writers recurse once per level, so the limit keeps outside texts from exhausting the stack.
constexpr std::size_t maxNesting = 512;

namespace boost {

// The JSON text as XML, array elements as "item" elements; empty for an empty text. The flag has
// no effect. Malformed or too deeply nested JSON throws Boost's json_parser_error.
std::string jsonToXML(std::string const& json, bool = false);
// The XML text read into a property tree (whitespace trimmed) and written as compact JSON.
// Malformed or too deeply nested XML throws Boost's xml_parser_error; a tree holding both text and
// children throws Boost's json_parser_error.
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
