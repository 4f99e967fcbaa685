// The depth-limited parse: RapidJSON's iterative reader feeding the document through a handler
// that counts open objects and arrays.
#include "common/container/json/bounded_parse.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <system_error>

#include <rapidjson/document.h>
#include <rapidjson/encodedstream.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

namespace common::container::json {

namespace {

// Forwards every event to the document and ends the parse at the first bracket too deep.
class DepthLimitedHandler {
public:
    explicit DepthLimitedHandler(rapidjson::Document& document) : document_(document) {}

    bool Null() { return document_.Null(); }
    bool Bool(bool b) { return document_.Bool(b); }
    bool Int(int i) { return document_.Int(i); }
    bool Uint(unsigned i) { return document_.Uint(i); }
    bool Int64(std::int64_t i) { return document_.Int64(i); }
    bool Uint64(std::uint64_t i) { return document_.Uint64(i); }
    bool Double(double d) { return document_.Double(d); }
    // Numbers arrive as their text (RapidJSON has checked the grammar) and are read here: integers
    // by the ranges RapidJSON uses, every other number to the nearest double. RapidJSON's own fast
    // reading may be off by a few units in the last place, so a value written back would drift, and
    // its exact reading trips over long runs of zeros.
    bool RawNumber(const char* str, rapidjson::SizeType length, bool /*copy*/) {
        const char* const end = str + length;
        const bool integral = std::find_if(str, end, [](char c) { return c == '.' || c == 'e' || c == 'E'; }) == end;
        if (integral && str != end && *str == '-') {
            std::int64_t value = 0;
            const auto read = std::from_chars(str, end, value);
            if (read.ec == std::errc() && read.ptr == end) {
                return value >= INT32_MIN ? document_.Int(static_cast<int>(value)) : document_.Int64(value);
            }
        } else if (integral) {
            std::uint64_t value = 0;
            const auto read = std::from_chars(str, end, value);
            if (read.ec == std::errc() && read.ptr == end) {
                return value <= UINT32_MAX ? document_.Uint(static_cast<unsigned>(value)) : document_.Uint64(value);
            }
        }
        double value = 0;
        const auto read = std::from_chars(str, end, value);
        if (read.ptr != end || read.ec == std::errc::invalid_argument) {
            return false;
        }
        if (read.ec == std::errc::result_out_of_range) {
            // Too small reads as zero; too large is no number a double holds.
            const char* const exponent = std::find_if(str, end, [](char c) { return c == 'e' || c == 'E'; });
            const bool negative = *str == '-';
            const char* const digits = negative ? str + 1 : str;
            const bool tiny = exponent != end ? exponent + 1 != end && exponent[1] == '-'
                                              : end - digits > 1 && digits[0] == '0' && digits[1] == '.';
            if (!tiny) {
                return false;
            }
            value = negative ? -0.0 : 0.0;
        }
        return document_.Double(value);
    }
    bool String(const char* str, rapidjson::SizeType length, bool copy) {
        return document_.String(str, length, copy);
    }
    bool Key(const char* str, rapidjson::SizeType length, bool copy) {
        return document_.Key(str, length, copy);
    }
    bool StartObject() { return open() && document_.StartObject(); }
    bool EndObject(rapidjson::SizeType members) {
        --depth_;
        return document_.EndObject(members);
    }
    bool StartArray() { return open() && document_.StartArray(); }
    bool EndArray(rapidjson::SizeType elements) {
        --depth_;
        return document_.EndArray(elements);
    }

private:
    bool open() { return ++depth_ <= kMaxNesting; }

    rapidjson::Document& document_;
    unsigned depth_ = 0;
};

}  // namespace

rapidjson::ParseResult ParseBounded(rapidjson::Document& document, const char* text, std::size_t length) {
    rapidjson::ParseResult result;
    auto generate = [&](rapidjson::Document& target) {
        rapidjson::MemoryStream memory(text, length);
        rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> input(memory);
        DepthLimitedHandler handler(target);
        rapidjson::Reader reader;
        result = reader.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag>(input,
                                                                                                    handler);
        return !result.IsError();
    };
    document.SetNull();
    document.Populate(generate);
    if (result.IsError()) {
        document.SetNull();
    }
    return result;
}

}  // namespace common::container::json
