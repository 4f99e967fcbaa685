// Nesting checks run over XML and JSON text before a recursive parser sees it. They follow the
// parsers' own tokenising (RapidXML's and Boost's for XML, Boost's for JSON), so a text passes
// only when the parser cannot go deeper than the limit either.
#pragma once

#include <cstddef>
#include <string_view>

namespace jsonxmlconvert {

// The offset of the first element start tag that opens level limit + 1, or npos when the
// elements of the text, read up to its first NUL byte, never nest deeper than `limit`.
std::size_t xmlNestingBeyond(std::string_view text, std::size_t limit);

// The offset of the first bracket that opens level limit + 1 of JSON objects and arrays (brackets
// inside strings do not count), or npos.
std::size_t jsonNestingBeyond(std::string_view text, std::size_t limit);

}  // namespace jsonxmlconvert
