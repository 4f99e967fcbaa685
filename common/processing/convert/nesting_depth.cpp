// The nesting checks. The XML walk mirrors RapidXML's tokenising step by step (declarations,
// processing instructions, comments, CDATA, DOCTYPE with its bracketed subset, other "<!" nodes,
// quoted attribute values) with the parser's own character tables, so no construct hides a start
// tag from the count that the parser would then read. Boost's XML reader carries a copy of the
// same parser with identical tables.
#include "common/processing/convert/nesting_depth.h"

#include <rapidxml/rapidxml.hpp>

namespace jsonxmlconvert {

namespace {

using Tables = rapidxml::internal::lookup_tables<0>;

bool isWhitespace(char c) {
    return Tables::lookup_whitespace[static_cast<unsigned char>(c)] != 0;
}
bool isNameChar(char c) {
    return Tables::lookup_node_name[static_cast<unsigned char>(c)] != 0;
}
bool isAttributeNameChar(char c) {
    return Tables::lookup_attribute_name[static_cast<unsigned char>(c)] != 0;
}

// A cursor that reads NUL past the end of the text, as the parser reads its terminator.
class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) {
        std::size_t const nul = text_.find('\0');
        if (nul != std::string_view::npos) {
            text_ = text_.substr(0, nul);
        }
    }
    char at(std::size_t offset = 0) const {
        return pos_ + offset < text_.size() ? text_[pos_ + offset] : '\0';
    }
    bool atEnd() const { return pos_ >= text_.size(); }
    std::size_t pos() const { return pos_; }
    void advance(std::size_t count = 1) { pos_ += count; }
    void skipWhitespace() {
        while (isWhitespace(at())) {
            ++pos_;
        }
    }
    // Moves past the next `terminator`; false when the text ends first.
    bool skipPast(std::string_view terminator) {
        std::size_t const found = text_.find(terminator, pos_);
        if (found == std::string_view::npos) {
            pos_ = text_.size();
            return false;
        }
        pos_ = found + terminator.size();
        return true;
    }
    // Moves to the next `ch`, or to the end of the text.
    void skipTo(char ch) {
        std::size_t const found = text_.find(ch, pos_);
        pos_ = found == std::string_view::npos ? text_.size() : found;
    }
    bool startsWith(std::string_view prefix) const { return text_.substr(pos_).starts_with(prefix); }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// After "<!": skips the node the parser skips; false where the parser would stop with an error.
bool skipBang(Cursor& c) {
    if (c.startsWith("!--")) {
        c.advance(3);
        return c.skipPast("-->");
    }
    if (c.startsWith("![CDATA[")) {
        c.advance(8);
        return c.skipPast("]]>");
    }
    if (c.startsWith("!DOCTYPE") && isWhitespace(c.at(8))) {
        c.advance(9);
        while (c.at() != '>') {
            if (c.at() == '[') {
                c.advance();
                int depth = 1;
                while (depth > 0) {
                    char const ch = c.at();
                    if (ch == '\0') {
                        return false;
                    }
                    depth += ch == '[' ? 1 : ch == ']' ? -1 : 0;
                    c.advance();
                }
            } else if (c.atEnd()) {
                return false;
            } else {
                c.advance();
            }
        }
        c.advance();
        return true;
    }
    c.advance();
    return c.skipPast(">");
}

// After "<" and a name: the attributes and the end of the start tag. Sets `empty` for "/>";
// false where the parser would stop with an error.
bool skipStartTag(Cursor& c, bool& empty) {
    c.skipWhitespace();
    while (isAttributeNameChar(c.at())) {
        c.advance();
        while (isAttributeNameChar(c.at())) {
            c.advance();
        }
        c.skipWhitespace();
        if (c.at() != '=') {
            return false;
        }
        c.advance();
        c.skipWhitespace();
        char const quote = c.at();
        if (quote != '\'' && quote != '"') {
            return false;
        }
        c.advance();
        if (!c.skipPast(std::string_view(&quote, 1))) {
            return false;
        }
        c.skipWhitespace();
    }
    if (c.at() == '>') {
        c.advance();
        empty = false;
        return true;
    }
    if (c.at() == '/' && c.at(1) == '>') {
        c.advance(2);
        empty = true;
        return true;
    }
    return false;
}

}  // namespace

std::size_t xmlNestingBeyond(std::string_view text, std::size_t limit) {
    Cursor c(text);
    if (c.startsWith("\xEF\xBB\xBF")) {
        c.advance(3);
    }
    std::size_t depth = 0;
    while (!c.atEnd()) {
        if (c.at() != '<') {
            // Text runs up to the next tag; entity references never produce one.
            c.skipTo('<');
            continue;
        }
        std::size_t const tag = c.pos();
        c.advance();
        char const next = c.at();
        if (next == '/') {
            // A closing tag; the parser checks the name only for its end.
            c.advance();
            while (isNameChar(c.at())) {
                c.advance();
            }
            c.skipWhitespace();
            if (c.at() != '>' || depth == 0) {
                break;
            }
            c.advance();
            --depth;
        } else if (next == '?') {
            // The end is looked for after the "?" that opened it: "<?>" does not close itself.
            c.advance();
            if (!c.skipPast("?>")) {
                break;
            }
        } else if (next == '!') {
            if (!skipBang(c)) {
                break;
            }
        } else {
            if (!isNameChar(next)) {
                break;
            }
            while (isNameChar(c.at())) {
                c.advance();
            }
            bool empty = false;
            if (!skipStartTag(c, empty)) {
                break;
            }
            // An empty element is a level too, even though nothing nests inside it.
            if (++depth > limit) {
                return tag;
            }
            if (empty) {
                --depth;
            }
        }
    }
    return std::string_view::npos;
}

std::size_t jsonNestingBeyond(std::string_view text, std::size_t limit) {
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char const ch = text[i];
        if (inString) {
            if (ch == '\\') {
                ++i;
            } else if (ch == '"') {
                inString = false;
            }
            continue;
        }
        switch (ch) {
            case '"':
                inString = true;
                break;
            case '{':
            case '[':
                if (++depth > limit) {
                    return i;
                }
                break;
            case '}':
            case ']':
                if (depth > 0) {
                    --depth;
                }
                break;
            default:
                break;
        }
    }
    return std::string_view::npos;
}

}  // namespace jsonxmlconvert
