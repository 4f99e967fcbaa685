// Written for image replies of megabytes: the exact length is counted first, so the text is
// allocated once; then each byte is written from a table of its written forms without a branch,
// and words of eight bytes that need no escape are copied whole in both passes.
#include "DeviceService/paravon_reply_text.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace paravon {
namespace {

constexpr char kResultFalse[] = "{\"result\": false}";
constexpr char kImageReplyHead[] = "{\"result\":\"";
constexpr char kImageReplyTail[] = "\"}";

// How each byte is written: its text (padded to eight bytes, so one store writes any of them) and
// the length of that text.
struct WrittenForms {
    std::array<std::array<char, 8>, 256> text{};
    std::array<uint8_t, 256> length{};
};

constexpr WrittenForms kForms = [] {
    constexpr char hex[] = "0123456789ABCDEF";
    WrittenForms forms;
    for (int c = 0; c < 256; ++c) {
        auto& text = forms.text[c];
        uint8_t length = 1;
        char shortForm = 0;
        switch (c) {
            case '\b':
                shortForm = 'b';
                break;
            case '\t':
                shortForm = 't';
                break;
            case '\n':
                shortForm = 'n';
                break;
            case '\f':
                shortForm = 'f';
                break;
            case '\r':
                shortForm = 'r';
                break;
            case '"':
                shortForm = '"';
                break;
            case '\\':
                shortForm = '\\';
                break;
            default:
                break;
        }
        if (shortForm != 0) {
            text[0] = '\\';
            text[1] = shortForm;
            length = 2;
        } else if (c < 0x20) {
            text[0] = '\\';
            text[1] = 'u';
            text[2] = '0';
            text[3] = '0';
            text[4] = hex[c >> 4];
            text[5] = hex[c & 0xF];
            length = 6;
        } else {
            text[0] = static_cast<char>(c);
        }
        forms.length[c] = length;
    }
    return forms;
}();

// Whether any of the eight bytes needs an escape: below 0x20, '"' or '\'.
inline bool anyEscape(uint64_t word) {
    constexpr uint64_t ones = 0x0101010101010101ull;
    constexpr uint64_t highs = 0x8080808080808080ull;
    const uint64_t below20 = (word - ones * 0x20) & ~word;
    const uint64_t quote = word ^ (ones * '"');
    const uint64_t backslash = word ^ (ones * '\\');
    return ((below20 | ((quote - ones) & ~quote) | ((backslash - ones) & ~backslash)) & highs) != 0;
}

inline uint64_t loadWord(const unsigned char* data) {
    uint64_t word;
    std::memcpy(&word, data, sizeof word);
    return word;
}

std::size_t writtenLength(const unsigned char* data, std::size_t size) {
    std::size_t length = size;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        if (anyEscape(loadWord(data + i))) {
            for (std::size_t k = 0; k < 8; ++k) {
                length += kForms.length[data[i + k]] - 1u;
            }
        }
    }
    for (; i < size; ++i) {
        length += kForms.length[data[i]] - 1u;
    }
    return length;
}

// Writes one byte's form with an eight-byte store; the output has room for it.
inline char* writeByte(char* out, unsigned char c) {
    std::memcpy(out, kForms.text[c].data(), 8);
    return out + kForms.length[c];
}

}  // namespace

void AppendJsonStringContent(std::string& out, const unsigned char* data, std::size_t size) {
    const std::size_t start = out.size();
    const std::size_t length = writtenLength(data, size);
    // Eight bytes to spare for the last store.
    out.resize(start + length + 8);
    char* o = out.data() + start;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        const uint64_t word = loadWord(data + i);
        if (!anyEscape(word)) {
            std::memcpy(o, &word, sizeof word);
            o += 8;
            continue;
        }
        for (std::size_t k = 0; k < 8; ++k) {
            o = writeByte(o, data[i + k]);
        }
    }
    for (; i < size; ++i) {
        o = writeByte(o, data[i]);
    }
    out.resize(start + length);
}

void AppendJsonStringContent(std::string& out, std::string_view text) {
    AppendJsonStringContent(out, reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

std::string ImageReplyText(const unsigned char* data, std::size_t size) {
    if (data == nullptr || size == 0) {
        return kResultFalse;
    }
    std::string reply(kImageReplyHead);
    AppendJsonStringContent(reply, data, size);
    reply += kImageReplyTail;
    return reply;
}

std::string ImageReplyText(const std::vector<unsigned char>& bytes) {
    return ImageReplyText(bytes.data(), bytes.size());
}

}  // namespace paravon
