// Text to jsoncpp tree and back with the library's one set of writer settings: every JSON of the
// library outside the result-container codec (resource tables, descriptions, parameters) goes
// through these. The forms in common::jsoncpp forward to those in common::container::jsoncpp.
#pragma once

#include <string>

#include <json/value.h>

// Whether the text looks like a JSON object or array: after skipping white space, zero bytes
// and bytes with the top bit set at both ends, it opens with '{' or '[' and closes with '}' or
// ']' (not matched against each other).
bool validStartEndJson(std::string const& text);

namespace common::container::jsoncpp {

// Parse codes of the text-to-tree conversions.
inline constexpr int parsed = 0;
inline constexpr int rejected = 1;   // empty text, or the parser failed
inline constexpr int notFramed = 2;  // see validStartEndJson; `out` is not touched

// Writes `value` into `out`: compact (no white space) or indented by the library, with
// `precision` digits after the decimal point when it is not 0, non-ASCII as \u escapes.
void convert(Json::Value const& value, std::string& out, bool compact, int precision);
// The compact text of a value.
std::string convert(Json::Value const& value);

// Parses the text into `out` and returns the parse code.
int convert(std::string const& text, Json::Value& out);
// The same; a null text is an empty one.
int convert(char const* text, Json::Value& out);

// The parsed tree, or a null value for a null, empty or unframed text.
Json::Value convert(char const* text);
Json::Value convert(std::string const& text);

}  // namespace common::container::jsoncpp

namespace common::jsoncpp {

void convert(Json::Value const& value, std::string& out, bool compact);
int convert(std::string const& text, Json::Value& out);
Json::Value convert(char const* text);
Json::Value convert(std::string const& text);

}  // namespace common::jsoncpp
