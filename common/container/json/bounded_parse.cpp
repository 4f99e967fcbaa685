// The depth-limited parse: RapidJSON's iterative reader feeding the document through a handler
// that counts open objects and arrays.
#include "common/container/json/bounded_parse.h"

#include <cstdint>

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
    bool RawNumber(const char* str, rapidjson::SizeType length, bool copy) {
        return document_.RawNumber(str, length, copy);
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
        // Numbers read to the nearest double, as the C library reads them: the fast reading may be
        // off by a few units in the last place, and a value written back would then drift.
        result = reader.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseFullPrecisionFlag>(input,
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
