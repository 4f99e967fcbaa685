// RFC 4648 base64 encoder and decoder.
// Both directions run over precomputed tables: the encoder turns 12 input bits into two output
// characters per lookup, the decoder turns four characters into 24 bits with four lookups and
// one test for a bad character; text that fails that test is decoded character by character
// from the failing group on, which is where the status of bad text is decided.
#include "common/strings/base64.h"

#include <cstring>
#include <istream>
#include <ostream>
#include <utility>

namespace common {

namespace {

constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr char kStandardTail[2] = {'+', '/'};
constexpr char kUrlSafeTail[2] = {'-', '_'};

constexpr char symbol(unsigned value, bool urlSafe) {
    if (value < 62) {
        return kLetters[value];
    }
    return urlSafe ? kUrlSafeTail[value - 62] : kStandardTail[value - 62];
}

// Two output characters for every 12-bit value, stored in memory order (first character in the
// low byte on this little-endian platform).
constexpr std::array<std::uint16_t, 4096> makePairTable(bool urlSafe) {
    std::array<std::uint16_t, 4096> table{};
    for (unsigned v = 0; v < 4096; ++v) {
        auto first = static_cast<unsigned char>(symbol(v >> 6, urlSafe));
        auto second = static_cast<unsigned char>(symbol(v & 63, urlSafe));
        table[v] = static_cast<std::uint16_t>(first | (second << 8));
    }
    return table;
}

constexpr auto kStandardPairs = makePairTable(false);
constexpr auto kUrlSafePairs = makePairTable(true);

// Any value at or above this marks a character outside the alphabet; OR-ing four lookups keeps
// the mark, so one test covers a whole group.
constexpr std::uint32_t kBad = 0xFF000000u;

// Four tables per alphabet: the value of a character already shifted to its place in a group.
struct DecodeTables {
    std::array<std::uint32_t, 256> shifted[4];
};

constexpr DecodeTables makeDecodeTables(bool urlSafe) {
    DecodeTables tables{};
    for (auto& table : tables.shifted) {
        table.fill(kBad);
    }
    for (unsigned v = 0; v < 64; ++v) {
        auto c = static_cast<unsigned char>(symbol(v, urlSafe));
        tables.shifted[0][c] = v << 18;
        tables.shifted[1][c] = v << 12;
        tables.shifted[2][c] = v << 6;
        tables.shifted[3][c] = v;
    }
    return tables;
}

constexpr auto kStandardDecode = makeDecodeTables(false);
constexpr auto kUrlSafeDecode = makeDecodeTables(true);

inline std::uint64_t loadBigEndian64(const unsigned char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return __builtin_bswap64(v);
}

// Decodes text[pos, size) one character at a time, starting with an empty bit accumulator.
// This is the reference rule for padding and bad characters; the group loop hands over to it
// for the last group and for any group that holds something other than alphabet characters.
std::pair<unsigned long, std::int32_t> decodeSequentially(const char* text, unsigned long size,
                                                          unsigned long pos, unsigned char* out,
                                                          const std::array<std::uint32_t, 256>& values) {
    const bool aligned = size % 4 == 0;
    std::uint32_t accumulator = 0;
    int bits = 0;
    unsigned long written = 0;
    for (unsigned long i = pos; i < size; ++i) {
        const char c = text[i];
        if (c == '=') {
            if (!aligned) {
                return {written, base64::Decoder::PaddingInUnalignedText};
            }
            if (i + 1 == size || (i + 2 == size && text[size - 1] == '=')) {
                return {written, base64::Decoder::Success};
            }
            return {written, base64::Decoder::MisplacedPadding};
        }
        const std::uint32_t value = values[static_cast<unsigned char>(c)];
        if (value >= kBad) {
            return {written, base64::Decoder::ForeignCharacter};
        }
        accumulator = (accumulator << 6) | value;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out[written++] = static_cast<unsigned char>(accumulator >> bits);
            accumulator &= (1u << bits) - 1;
        }
    }
    return {written, base64::Decoder::Success};
}

// The exact number of bytes that valid text of this length and ending decodes to.
std::size_t decodedSize(const char* text, std::size_t size) {
    std::size_t bytes = size / 4 * 3 + (size % 4) * 3 / 4;
    if (size % 4 == 0 && size > 0 && text[size - 1] == '=') {
        bytes -= (text[size - 2] == '=') ? 2 : 1;
    }
    return bytes;
}

template <class Vector>
void appendBytes(Vector& to, const void* data, std::size_t size) {
    if (data == nullptr || size == 0) {
        return;
    }
    const auto* first = static_cast<const typename Vector::value_type*>(data);
    to.insert(to.end(), first, first + size);
}

// Formatted extraction of unsigned characters until the stream ends; whitespace is skipped by
// the stream itself while its skipws flag is set.
template <class Vector>
void appendStream(std::istream& in, Vector& to) {
    unsigned char c;
    while (in >> c) {
        to.push_back(static_cast<typename Vector::value_type>(c));
    }
}

}  // namespace

Base64Rfc4648::Base64Rfc4648() noexcept : Base64Rfc4648(Standard) {}

Base64Rfc4648::Base64Rfc4648(Option options) noexcept : kind_(kStandardKind), options_(options) {
    std::memcpy(alphabet_.data(), kLetters, 62);
    alphabet_[62] = kStandardTail[0];
    alphabet_[63] = kStandardTail[1];
    fillAlphabet();
}

void Base64Rfc4648::setOptions(Option options) noexcept {
    options_ = options;
    fillAlphabet();
}

void Base64Rfc4648::fillAlphabet() noexcept {
    const bool urlSafe = (options_ & UrlSafe) != 0;
    const std::int32_t kind = urlSafe ? kUrlSafeKind : kStandardKind;
    if (kind == kind_) {
        return;
    }
    const char* tail = urlSafe ? kUrlSafeTail : kStandardTail;
    alphabet_[62] = tail[0];
    alphabet_[63] = tail[1];
    kind_ = kind;
}

namespace base64 {

// ---------------------------------------------------------------------------------------------
// Encoder

Encoder::Encoder(const std::string& input, Option options) : alphabet_(options) {
    addToInput(input);
}

Encoder::Encoder(const std::vector<unsigned char>& input, Option options)
    : alphabet_(options), input_(input) {}

Encoder::Encoder(const unsigned char* data, std::size_t size, Option options) : alphabet_(options) {
    addToInput(data, size);
}

Encoder::Encoder(Encoder&& other) noexcept
    : alphabet_(other.alphabet_),
      encoded_(std::move(other.encoded_)),
      input_(std::move(other.input_)),
      covered_(std::exchange(other.covered_, 0)) {}

Encoder& Encoder::operator=(Encoder&& other) noexcept {
    alphabet_ = other.alphabet_;
    encoded_ = std::move(other.encoded_);
    input_ = std::move(other.input_);
    covered_ = std::exchange(other.covered_, 0);
    return *this;
}

void Encoder::addToInput(const std::string& input) {
    appendBytes(input_, input.data(), input.size());
}

void Encoder::addToInput(const std::vector<unsigned char>& input) {
    appendBytes(input_, input.data(), input.size());
}

void Encoder::addToInput(const unsigned char* data, std::size_t size) {
    appendBytes(input_, data, size);
}

Encoder& Encoder::operator<<(const std::string& input) {
    dropEncodedCache();
    addToInput(input);
    return *this;
}

Encoder& Encoder::operator<<(const std::vector<unsigned char>& input) {
    dropEncodedCache();
    addToInput(input);
    return *this;
}

void Encoder::clear() {
    dropEncodedCache();
    input_.clear();
}

void Encoder::dropEncodedCache() {
    encoded_.clear();
    covered_ = 0;
}

void Encoder::dropInputCache() {
    // A text only handed out so far is kept readable: it is written into the cache before the
    // input it stands for goes.
    if (covered_ != 0) {
        internalEncodeProcess();
    }
    input_.clear();
}

void Encoder::setOptions(Option options) {
    if (options != alphabet_.options()) {
        dropEncodedCache();
    }
    alphabet_.setOptions(options);
}

std::size_t Encoder::coveredInput() {
    if (covered_ == 0) {
        covered_ = input_.size();
    }
    return covered_;
}

void Encoder::appendOutput(std::string& out) {
    if (!encoded_.empty()) {
        out.append(encoded_.data(), encoded_.size());
        return;
    }
    const std::size_t size = coveredInput();
    if (size == 0) {
        return;
    }
    const std::size_t start = out.size();
    out.resize(start + (size + 2) / 3 * 4);
    sequenceEncode(input_.data(), size, out.data() + start);
}

std::string Encoder::toString() {
    std::string text;
    appendOutput(text);
    return text;
}

std::vector<unsigned char> Encoder::toBytes() {
    if (!encoded_.empty()) {
        return std::vector<unsigned char>(encoded_.begin(), encoded_.end());
    }
    const std::size_t size = coveredInput();
    std::vector<unsigned char> text((size + 2) / 3 * 4);
    if (size != 0) {
        sequenceEncode(input_.data(), size, reinterpret_cast<char*>(text.data()));
    }
    return text;
}

void Encoder::internalEncodeProcess() {
    if (!encoded_.empty()) {
        return;
    }
    const std::size_t size = coveredInput();
    if (size == 0) {
        return;
    }
    encoded_.resize((size + 2) / 3 * 4);
    sequenceEncode(input_.data(), size, encoded_.data());
    covered_ = 0;
}

void Encoder::sequenceEncode(const unsigned char* data, unsigned long size, char* out) const {
    const std::uint16_t* pairs =
        alphabet_.isStandartAlphabet() ? kStandardPairs.data() : kUrlSafePairs.data();
    unsigned long i = 0;
    // Six input bytes (read as one 8-byte word) give eight characters (one 8-byte store).
    for (; i + 8 <= size; i += 6) {
        const std::uint64_t v = loadBigEndian64(data + i);
        const std::uint64_t chars =
            std::uint64_t{pairs[(v >> 52) & 0xFFF]} | (std::uint64_t{pairs[(v >> 40) & 0xFFF]} << 16) |
            (std::uint64_t{pairs[(v >> 28) & 0xFFF]} << 32) | (std::uint64_t{pairs[(v >> 16) & 0xFFF]} << 48);
        std::memcpy(out, &chars, sizeof chars);
        out += 8;
    }
    for (; i + 3 <= size; i += 3) {
        const std::uint32_t v =
            (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) | data[i + 2];
        std::memcpy(out, &pairs[v >> 12], 2);
        std::memcpy(out + 2, &pairs[v & 0xFFF], 2);
        out += 4;
    }
    const auto& alphabet = alphabet_.alphabet();
    if (size - i == 2) {
        const std::uint32_t v = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8);
        out[0] = alphabet[v >> 18];
        out[1] = alphabet[(v >> 12) & 63];
        out[2] = alphabet[(v >> 6) & 63];
        out[3] = '=';
    } else if (size - i == 1) {
        const std::uint32_t v = std::uint32_t{data[i]} << 16;
        out[0] = alphabet[v >> 18];
        out[1] = alphabet[(v >> 12) & 63];
        out[2] = '=';
        out[3] = '=';
    }
}

// ---------------------------------------------------------------------------------------------
// Decoder

Decoder::Decoder(Option options) : alphabet_(options) {}

Decoder::Decoder(const std::string& text, Option options) : alphabet_(options) {
    addToInput(text);
}

Decoder::Decoder(const std::vector<unsigned char>& text, Option options) : alphabet_(options) {
    addToInput(text);
}

Decoder::Decoder(const unsigned char* text, std::size_t size, Option options) : alphabet_(options) {
    addToInput(text, size);
}

Decoder::Decoder(Decoder&& other) noexcept
    : alphabet_(other.alphabet_),
      decoded_(std::move(other.decoded_)),
      input_(std::move(other.input_)),
      status_(other.status_),
      covered_(std::exchange(other.covered_, 0)) {}

Decoder& Decoder::operator=(Decoder&& other) noexcept {
    alphabet_ = other.alphabet_;
    decoded_ = std::move(other.decoded_);
    input_ = std::move(other.input_);
    status_ = other.status_;
    covered_ = std::exchange(other.covered_, 0);
    return *this;
}

void Decoder::addToInput(const std::string& text) {
    appendBytes(input_, text.data(), text.size());
}

void Decoder::addToInput(const std::vector<unsigned char>& text) {
    appendBytes(input_, text.data(), text.size());
}

void Decoder::addToInput(const unsigned char* text, std::size_t size) {
    appendBytes(input_, text, size);
}

Decoder& Decoder::operator<<(const std::string& text) {
    dropDecodedCache();
    addToInput(text);
    return *this;
}

Decoder& Decoder::operator<<(const std::vector<unsigned char>& text) {
    dropDecodedCache();
    addToInput(text);
    return *this;
}

void Decoder::clear() {
    dropDecodedCache();
    input_.clear();
}

void Decoder::dropDecodedCache() {
    decoded_.clear();
    covered_ = 0;
    status_ = Success;
}

void Decoder::dropInputCache() {
    if (covered_ != 0) {
        internalDecodeProcess();
    }
    input_.clear();
}

void Decoder::setOptions(Option options) {
    if (options != alphabet_.options()) {
        dropDecodedCache();
    }
    alphabet_.setOptions(options);
}

std::size_t Decoder::decodeInto(std::size_t size, unsigned char* out) {
    const auto [written, status] = sequenceDecode(input_.data(), size, out);
    status_ = status;
    if (status != Success) {
        covered_ = 0;
        return 0;
    }
    covered_ = size;
    return written;
}

void Decoder::appendOutput(std::string& out) {
    if (!decoded_.empty()) {
        out.append(reinterpret_cast<const char*>(decoded_.data()), decoded_.size());
        return;
    }
    const std::size_t size = covered_ != 0 ? covered_ : input_.size();
    if (size == 0) {
        return;
    }
    // Sized to what valid text gives, which is what a success writes.
    const std::size_t start = out.size();
    out.resize(start + decodedSize(input_.data(), size));
    const std::size_t written = decodeInto(size, reinterpret_cast<unsigned char*>(out.data() + start));
    out.resize(start + written);
}

std::string Decoder::toString() {
    std::string bytes;
    appendOutput(bytes);
    return bytes;
}

std::vector<unsigned char> Decoder::toBytes() {
    if (!decoded_.empty()) {
        return decoded_;
    }
    const std::size_t size = covered_ != 0 ? covered_ : input_.size();
    if (size == 0) {
        return {};
    }
    std::vector<unsigned char> bytes(decodedSize(input_.data(), size));
    bytes.resize(decodeInto(size, bytes.data()));
    return bytes;
}

void Decoder::internalDecodeProcess() {
    if (!decoded_.empty()) {
        return;
    }
    const std::size_t size = covered_ != 0 ? covered_ : input_.size();
    if (size == 0) {
        return;
    }
    // Sized to what valid text gives, so a success needs no second allocation to trim the cache.
    decoded_.resize(decodedSize(input_.data(), size));
    const std::size_t written = decodeInto(size, decoded_.data());
    // The cache holds the bytes now, not a length of input.
    covered_ = 0;
    decoded_.resize(written);
    decoded_.shrink_to_fit();
}

std::pair<unsigned long, std::int32_t> Decoder::sequenceDecode(const char* text, unsigned long size,
                                                               unsigned char* out) const {
    const DecodeTables& tables = alphabet_.isStandartAlphabet() ? kStandardDecode : kUrlSafeDecode;
    const auto* chars = reinterpret_cast<const unsigned char*>(text);
    // Whole groups before the last one hold no padding in valid text; the last group (and a
    // trailing partial group) goes through the reference rule.
    const unsigned long groupEnd = size >= 8 ? (size - 4) / 4 * 4 : 0;
    const auto group = [&tables, chars](unsigned long at) {
        return tables.shifted[0][chars[at]] | tables.shifted[1][chars[at + 1]] |
               tables.shifted[2][chars[at + 2]] | tables.shifted[3][chars[at + 3]];
    };
    unsigned long i = 0;
    unsigned long written = 0;
    // Two groups give six bytes, written with one 8-byte store; the two spare bytes land where
    // the next group's bytes go, so this runs only while at least one whole group follows.
    for (; i + 12 <= groupEnd; i += 8) {
        const std::uint32_t first = group(i);
        const std::uint32_t second = group(i + 4);
        if ((first | second) >= kBad) {
            break;
        }
        const std::uint64_t bytes =
            __builtin_bswap64((std::uint64_t{first} << 40) | (std::uint64_t{second} << 16));
        std::memcpy(out + written, &bytes, sizeof bytes);
        written += 6;
    }
    for (; i < groupEnd; i += 4) {
        const std::uint32_t v = group(i);
        if (v >= kBad) {
            break;
        }
        out[written] = static_cast<unsigned char>(v >> 16);
        out[written + 1] = static_cast<unsigned char>(v >> 8);
        out[written + 2] = static_cast<unsigned char>(v);
        written += 3;
    }
    const auto [tail, status] = decodeSequentially(text, size, i, out + written, tables.shifted[3]);
    return {written + tail, status};
}

// ---------------------------------------------------------------------------------------------
// Stream and string operators

std::istream& operator>>(std::istream& in, Encoder& encoder) {
    encoder.dropEncodedCache();
    std::vector<unsigned char> read;
    appendStream(in, read);
    encoder.addToInput(read);
    return in;
}

std::istream& operator>>(std::istream& in, Decoder& decoder) {
    decoder.dropDecodedCache();
    std::vector<unsigned char> read;
    appendStream(in, read);
    decoder.addToInput(read);
    return in;
}

std::ostream& operator<<(std::ostream& out, Encoder& encoder) {
    return out << encoder.toString();
}

std::ostream& operator<<(std::ostream& out, Decoder& decoder) {
    return out << decoder.toString();
}

std::string& operator<<(std::string& out, Encoder& encoder) {
    encoder.appendOutput(out);
    return out;
}

std::string& operator<<(std::string& out, Decoder& decoder) {
    decoder.appendOutput(out);
    return out;
}

std::string& operator>>(Encoder& encoder, std::string& out) {
    encoder.appendOutput(out);
    return out;
}

std::string& operator>>(Decoder& decoder, std::string& out) {
    decoder.appendOutput(out);
    return out;
}

}  // namespace base64
}  // namespace common
