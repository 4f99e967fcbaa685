// Reading JSON texts into RapidJSON documents, with the one retry for texts written in a
// single-byte code page instead of UTF-8. Texts come from outside (requests, files), so they are
// parsed without recursion and refused past a fixed nesting depth: the DOM's own recursive
// operations (writing, copying, comparing) stay within the stack.
#include "common/container/json/json_text.h"

#include "common/container/json/bounded_parse.h"
#include "common/strings/unicode_utils.h"

namespace common::container::json {

namespace {

// The bytes as ISO 8859-1 characters, written as UTF-8.
std::string latin1ToUtf8(const std::string& text) {
    std::wstring wide;
    wide.reserve(text.size());
    for (const char c : text) {
        wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    }
    return common::UnicodeUtils::UncheckedWStrToUtf8(wide);
}

}  // namespace

rapidjson::Document ReadString(const std::string& text) {
    rapidjson::Document document;
    const rapidjson::ParseResult result = ParseBounded(document, text.data(), text.size());
    // Widening the bytes cannot make a text shallower.
    if (result.IsError() && result.Code() != rapidjson::kParseErrorTermination) {
        const std::string converted = latin1ToUtf8(text);
        ParseBounded(document, converted.data(), converted.size());
    }
    return document;
}

rapidjson::Document FromJson(const std::string& text) {
    return ReadString(text);
}

}  // namespace common::container::json
