// Reading JSON texts into RapidJSON documents, with the one retry for texts written in a
// single-byte code page instead of UTF-8. Texts come from outside (requests, files), so they are
// parsed without recursion and refused past a fixed nesting depth: the DOM's own recursive
// operations (writing, copying, comparing) stay within the stack.
#include "common/container/json/json_text.h"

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

// A RapidJSON input stream over the text that ends the text early (a NUL, which the parser
// reports as an error) where an object or array would open one level deeper than allowed.
// It follows strings and their escapes so that brackets inside strings do not count.
class DepthLimitedStream {
public:
    using Ch = char;

    DepthLimitedStream(const std::string& text, unsigned maxDepth)
        : begin_(text.data()), current_(text.data()), end_(text.data() + text.size()), maxDepth_(maxDepth) {}

    Ch Peek() const {
        if (current_ == end_ || refused()) {
            return '\0';
        }
        return *current_;
    }

    Ch Take() {
        const Ch c = Peek();
        if (current_ == end_ || refused()) {
            return c;
        }
        ++current_;
        follow(c);
        return c;
    }

    size_t Tell() const { return static_cast<size_t>(current_ - begin_); }

    // Only parsing in place writes to a stream; this one is read-only.
    Ch* PutBegin() { return nullptr; }
    void Put(Ch) {}
    void Flush() {}
    size_t PutEnd(Ch*) { return 0; }

private:
    bool refused() const {
        return !inString_ && depth_ >= maxDepth_ && (*current_ == '[' || *current_ == '{');
    }

    void follow(Ch c) {
        if (inString_) {
            if (escaped_) {
                escaped_ = false;
            } else if (c == '\\') {
                escaped_ = true;
            } else if (c == '"') {
                inString_ = false;
            }
            return;
        }
        switch (c) {
            case '"':
                inString_ = true;
                break;
            case '[':
            case '{':
                ++depth_;
                break;
            case ']':
            case '}':
                if (depth_ > 0) {
                    --depth_;
                }
                break;
            default:
                break;
        }
    }

    const Ch* begin_;
    const Ch* current_;
    const Ch* end_;
    unsigned maxDepth_;
    unsigned depth_ = 0;
    bool inString_ = false;
    bool escaped_ = false;
};

void parse(rapidjson::Document& document, const std::string& text) {
    DepthLimitedStream stream(text, kMaxNestingDepth);
    document.ParseStream<rapidjson::kParseIterativeFlag>(stream);
}

}  // namespace

rapidjson::Document ReadString(const std::string& text) {
    rapidjson::Document document;
    parse(document, text);
    if (document.HasParseError()) {
        parse(document, latin1ToUtf8(text));
    }
    if (document.HasParseError()) {
        document.SetNull();
    }
    return document;
}

rapidjson::Document FromJson(const std::string& text) {
    return ReadString(text);
}

}  // namespace common::container::json
