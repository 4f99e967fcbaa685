// The text entry points of the result JSON codec: a JSON text read into a RapidJSON document.
// RapidJSON is heavy, so only the source files that read JSON include this header.
#pragma once

#include <string>

#include <rapidjson/document.h>

namespace common::container::json {

// How deeply objects and arrays may nest in a text read from outside; a deeper text is refused
// like one that does not parse.
inline constexpr unsigned kMaxNestingDepth = 512;

// Parses the text without recursion; when that fails, parses it once more with every byte read as an ISO
// 8859-1 character and the text turned into UTF-8. A text that still does not parse gives a null root, with
// the parse error of the second attempt kept in the document. Throws nothing for bad text.
rapidjson::Document ReadString(const std::string& text);
// The same parse.
rapidjson::Document FromJson(const std::string& text);

}  // namespace common::container::json
