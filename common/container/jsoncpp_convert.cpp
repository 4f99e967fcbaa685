// The jsoncpp text layer: one writer configuration for every serialisation, and parsing that
// first checks the text is framed as JSON so that plain words are told apart from broken JSON.
#include "common/container/jsoncpp_convert.h"

#include <exception>
#include <memory>
#include <sstream>

#include <json/reader.h>
#include <json/writer.h>

namespace {

// Bytes skipped at both ends of a text before its framing is judged.
bool isPadding(unsigned char byte) {
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r' || byte == '\0' || byte >= 0x80;
}

}  // namespace

bool validStartEndJson(std::string const& text) {
    if (text.empty()) {
        return false;
    }
    size_t first = 0;
    size_t last = text.size() - 1;
    while (first < last && isPadding(static_cast<unsigned char>(text[first]))) {
        ++first;
    }
    while (last > first && isPadding(static_cast<unsigned char>(text[last]))) {
        --last;
    }
    char const opening = text[first];
    char const closing = text[last];
    return (opening == '{' || opening == '[') && (closing == '}' || closing == ']');
}

namespace common::container::jsoncpp {

void convert(Json::Value const& value, std::string& out, bool compact, int precision) {
    Json::StreamWriterBuilder builder;
    if (compact) {
        builder["indentation"] = "";
    }
    if (precision != 0) {
        builder["precision"] = precision;
        builder["precisionType"] = "decimal";
    }
    builder["emitUTF8"] = false;
    std::unique_ptr<Json::StreamWriter> const writer(builder.newStreamWriter());
    std::ostringstream stream;
    writer->write(value, &stream);
    out = std::move(stream).str();
}

std::string convert(Json::Value const& value) {
    std::string text;
    convert(value, text, true, 0);
    return text;
}

int convert(std::string const& text, Json::Value& out) {
    if (text.empty()) {
        return rejected;
    }
    if (!validStartEndJson(text)) {
        return notFramed;
    }
    Json::CharReaderBuilder const builder;
    std::unique_ptr<Json::CharReader> const reader(builder.newCharReader());
    std::string errors;
    // jsoncpp throws, rather than failing, on a text nested deeper than its stack limit.
    try {
        bool const ok = reader->parse(text.data(), text.data() + text.size(), &out, &errors);
        return ok ? parsed : rejected;
    } catch (std::exception const&) {
        return rejected;
    }
}

int convert(char const* text, Json::Value& out) {
    return convert(std::string(text == nullptr ? "" : text), out);
}

Json::Value convert(char const* text) {
    Json::Value value;
    convert(text, value);
    return value;
}

Json::Value convert(std::string const& text) {
    Json::Value value;
    convert(text, value);
    return value;
}

}  // namespace common::container::jsoncpp

namespace common::jsoncpp {

void convert(Json::Value const& value, std::string& out, bool compact) {
    container::jsoncpp::convert(value, out, compact, 0);
}

int convert(std::string const& text, Json::Value& out) {
    return container::jsoncpp::convert(text, out);
}

Json::Value convert(char const* text) {
    return container::jsoncpp::convert(text);
}

Json::Value convert(std::string const& text) {
    return container::jsoncpp::convert(text);
}

}  // namespace common::jsoncpp
