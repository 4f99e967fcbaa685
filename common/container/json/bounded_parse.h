// Parsing JSON that comes from outside the process into a RapidJSON document without letting its
// nesting reach the stack: the parse is iterative and stops at a fixed depth, so a request of a
// million brackets is refused like any other text that does not parse.
#pragma once

#include <cstddef>

#include <rapidjson/error/error.h>
#include <rapidjson/fwd.h>

namespace common::container::json {

// Objects and arrays nested deeper than this are refused. Real requests and result texts stay far
// below it, and every recursive walk over the document (writers, copies) stays shallow.
constexpr unsigned kMaxNesting = 1000;

// Parses `length` bytes of `text` into `document`. On any failure, a syntax error or a nesting
// deeper than kMaxNesting (reported as kParseErrorTermination at the offending bracket), the
// document is left null and the error is returned; the document's own parse result is not set.
rapidjson::ParseResult ParseBounded(rapidjson::Document& document, const char* text, std::size_t length);

}  // namespace common::container::json
