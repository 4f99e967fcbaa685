// Written for image replies of megabytes: the exact length is counted first, sixteen bytes at a
// time, so the text is sized once; then blocks of sixteen bytes are stored whole and each byte
// that needs an escape is written into the block's place from a table of its written forms. Both
// passes use SSE2, which every x86-64 processor has.
#include "DeviceService/paravon_reply_text.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace paravon {
namespace {

constexpr char kResultFalse[] = "{\"result\": false}";
constexpr char kResultHead[] = "{\"result\":\"";
constexpr char kResultTail[] = "\"}";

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

// The bytes of sixteen that need an escape (0xFF where one does): those below 0x20, '"' and '\'.
inline __m128i needsEscape(__m128i bytes) {
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(0x1F)), bytes);
    const __m128i quote = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"'));
    const __m128i backslash = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'));
    return _mm_or_si128(control, _mm_or_si128(quote, backslash));
}

inline __m128i load(const unsigned char* data) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
}

// The sum of the sixteen byte counters.
inline std::size_t sum(__m128i counters) {
    const __m128i halves = _mm_sad_epu8(counters, _mm_setzero_si128());
    return static_cast<std::size_t>(_mm_cvtsi128_si64(halves)) +
           static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(halves, halves)));
}

// Each byte below 0x20 adds five to the length (\u00XX), but the five with a short form (\b, \t,
// \n, \f, \r) add one, as '"' and '\' do. The bytes of each kind are counted in sixteen byte
// counters, which are summed up before they can overflow.
std::size_t writtenLength(const unsigned char* data, std::size_t size) {
    std::size_t length = size;
    std::size_t i = 0;
    const std::size_t blocksEnd = size - size % 16;
    while (i < blocksEnd) {
        __m128i controls = _mm_setzero_si128();
        __m128i shortForms = _mm_setzero_si128();
        __m128i others = _mm_setzero_si128();
        const std::size_t end = std::min(blocksEnd, i + 255 * 16);
        for (; i < end; i += 16) {
            const __m128i bytes = load(data + i);
            const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(0x1F)), bytes);
            // 0x08 to 0x0D but 0x0B.
            const __m128i fromBackspace = _mm_sub_epi8(bytes, _mm_set1_epi8(0x08));
            const __m128i shortForm = _mm_andnot_si128(
                _mm_cmpeq_epi8(bytes, _mm_set1_epi8(0x0B)),
                _mm_cmpeq_epi8(_mm_min_epu8(fromBackspace, _mm_set1_epi8(5)), fromBackspace));
            const __m128i other = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')),
                                               _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\')));
            // A match is 0xFF, minus one.
            controls = _mm_sub_epi8(controls, control);
            shortForms = _mm_sub_epi8(shortForms, shortForm);
            others = _mm_sub_epi8(others, other);
        }
        length += 5 * sum(controls) - 4 * sum(shortForms) + sum(others);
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
    // Sixteen bytes to spare for the last store.
    out.resize(start + length + 16);
    char* o = out.data() + start;
    std::size_t i = 0;
    // A block is stored whole, and again from behind each escape written into it; that store reads
    // up to sixteen bytes past the block, so the last 31 bytes go one by one.
    for (; i + 32 <= size; i += 16) {
        const __m128i bytes = load(data + i);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), bytes);
        auto escapes = static_cast<unsigned>(_mm_movemask_epi8(needsEscape(bytes)));
        unsigned written = 0;
        while (escapes != 0) {
            const auto at = static_cast<unsigned>(__builtin_ctz(escapes));
            o = writeByte(o + (at - written), data[i + at]);
            written = at + 1;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), load(data + i + written));
            escapes &= escapes - 1;
        }
        o += 16 - written;
    }
    for (; i < size; ++i) {
        o = writeByte(o, data[i]);
    }
    out.resize(start + length);
}

void AppendJsonStringContent(std::string& out, std::string_view text) {
    AppendJsonStringContent(out, reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

namespace {

// {"result":"<the bytes>"}.
void WriteStringResult(std::string& reply, const unsigned char* data, std::size_t size) {
    reply = kResultHead;
    AppendJsonStringContent(reply, data, size);
    reply += kResultTail;
}

}  // namespace

void WriteImageReply(std::string& reply, const unsigned char* data, std::size_t size) {
    if (data == nullptr || size == 0) {
        reply = kResultFalse;
        return;
    }
    WriteStringResult(reply, data, size);
}

std::string ImageReplyText(const unsigned char* data, std::size_t size) {
    std::string reply;
    WriteImageReply(reply, data, size);
    return reply;
}

std::string ImageReplyText(const std::vector<unsigned char>& bytes) {
    return ImageReplyText(bytes.data(), bytes.size());
}

void WriteTextResult(std::string& reply, std::string_view text) {
    WriteStringResult(reply, reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

}  // namespace paravon
