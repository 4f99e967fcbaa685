// The text entry points of the result JSON codec: a JSON text read into a RapidJSON document.
// RapidJSON is heavy, so only the source files that read JSON include this header.
#pragma once

#include <string>

#include <rapidjson/document.h>

namespace common::container::json {

// Parses the text; when that fails, parses it once more with every byte read as an ISO 8859-1
// character and the text turned into UTF-8. A text that still does not parse, or that nests
// deeper than kMaxNesting (bounded_parse.h), gives a null root. Throws nothing for bad text.
rapidjson::Document ReadString(const std::string& text);
// The same parse.
rapidjson::Document FromJson(const std::string& text);

}  // namespace common::container::json
