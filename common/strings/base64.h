// RFC 4648 base64: the alphabet record and the streaming encoder and decoder that carry every
// binary payload (images, chip data, certificates) in and out of JSON and XML texts.
// Both halves gather input in steps, compute their output on first demand and cache it; the
// decoder never throws on bad text but reports a status and gives no output. A cache that was
// only handed out is kept as the length of input it covers, so a payload of megabytes is written
// once, straight into the caller's string, and never held twice.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

namespace common {

// The alphabet in use: the standard one ("+" and "/" for 62 and 63) or the URL-safe one
// ("-" and "_"), selected by bit 0 of the options. The kind and the last two characters
// always follow that bit.
class Base64Rfc4648 {
public:
    enum Option : std::uint32_t {
        Standard = 0,
        UrlSafe = 1,
    };

    static constexpr std::int32_t kStandardKind = 1;
    static constexpr std::int32_t kUrlSafeKind = 2;

    Base64Rfc4648() noexcept;
    explicit Base64Rfc4648(Option options) noexcept;

    void setOptions(Option options) noexcept;
    void fillAlphabet() noexcept;
    bool isStandartAlphabet() const noexcept { return kind_ == kStandardKind; }

    Option options() const noexcept { return options_; }
    std::int32_t kind() const noexcept { return kind_; }
    const std::array<char, 64>& alphabet() const noexcept { return alphabet_; }

private:
    std::array<char, 64> alphabet_;
    std::int32_t kind_;
    Option options_;
};

namespace base64 {

using Option = Base64Rfc4648::Option;

class Encoder {
public:
    Encoder() = default;
    explicit Encoder(const std::string& input, Option options = Base64Rfc4648::Standard);
    explicit Encoder(const std::vector<unsigned char>& input, Option options = Base64Rfc4648::Standard);
    Encoder(const unsigned char* data, std::size_t size, Option options = Base64Rfc4648::Standard);

    Encoder(Encoder&& other) noexcept;
    Encoder& operator=(Encoder&& other) noexcept;

    // Appends input; an output computed earlier stays as it is until the cache is dropped.
    void addToInput(const std::string& input);
    void addToInput(const std::vector<unsigned char>& input);
    void addToInput(const unsigned char* data, std::size_t size);

    // Drops the output cache, then appends, so the next output covers all input.
    Encoder& operator<<(const std::string& input);
    Encoder& operator<<(const std::vector<unsigned char>& input);

    void clear();
    void dropEncodedCache();
    void dropInputCache();
    void setOptions(Option options);
    bool empty() const { return input_.empty(); }

    std::string toString();
    std::vector<unsigned char> toBytes();

    void internalEncodeProcess();
    // Writes (size + 2) / 3 * 4 characters to `out`, without a terminator.
    void sequenceEncode(const unsigned char* data, unsigned long size, char* out) const;

private:
    friend std::string& operator<<(std::string& out, Encoder& encoder);
    friend std::string& operator>>(Encoder& encoder, std::string& out);

    // Appends the output to `out`, computing it first if needed.
    void appendOutput(std::string& out);
    // How many input bytes the output stands for; fixes that length when nothing is cached yet.
    std::size_t coveredInput();

    Base64Rfc4648 alphabet_;
    std::vector<char> encoded_;
    std::vector<unsigned char> input_;
    // While encoded_ is empty and this is not 0, the cached output is the text of the first
    // `covered_` input bytes, written out on demand rather than held.
    std::size_t covered_ = 0;
};

class Decoder {
public:
    // Values of lastDecodeStatus().
    enum Status : std::int32_t {
        Success = 0,
        PaddingInUnalignedText = 1,  // "=" in text whose length is not a multiple of 4
        ForeignCharacter = 2,        // a character outside the selected alphabet
        MisplacedPadding = 3,        // "=" before the last two positions of aligned text
    };

    Decoder() = default;
    explicit Decoder(Option options);
    explicit Decoder(const std::string& text, Option options = Base64Rfc4648::Standard);
    explicit Decoder(const std::vector<unsigned char>& text, Option options = Base64Rfc4648::Standard);
    Decoder(const unsigned char* text, std::size_t size, Option options = Base64Rfc4648::Standard);

    Decoder(Decoder&& other) noexcept;
    Decoder& operator=(Decoder&& other) noexcept;

    void addToInput(const std::string& text);
    void addToInput(const std::vector<unsigned char>& text);
    void addToInput(const unsigned char* text, std::size_t size);

    Decoder& operator<<(const std::string& text);
    Decoder& operator<<(const std::vector<unsigned char>& text);

    void clear();
    void dropDecodedCache();
    void dropInputCache();
    void setOptions(Option options);
    bool empty() const { return input_.empty(); }
    std::int32_t lastDecodeStatus() const { return status_; }

    std::string toString();
    std::vector<unsigned char> toBytes();

    void internalDecodeProcess();
    // Decodes `size` characters into `out`, which holds at least size * 3 / 4 bytes.
    // Returns the number of bytes written and the status; on a status other than Success the
    // bytes written so far are not a valid result.
    std::pair<unsigned long, std::int32_t> sequenceDecode(const char* text, unsigned long size,
                                                          unsigned char* out) const;

private:
    friend std::string& operator<<(std::string& out, Decoder& decoder);
    friend std::string& operator>>(Decoder& decoder, std::string& out);

    void appendOutput(std::string& out);
    // Decodes the first `size` input characters into `out` (sized by the caller to what valid text
    // gives), stores the status and returns the bytes written, 0 on failure.
    std::size_t decodeInto(std::size_t size, unsigned char* out);

    Base64Rfc4648 alphabet_;
    std::vector<unsigned char> decoded_;
    std::vector<char> input_;
    std::int32_t status_ = Success;
    // While decoded_ is empty and this is not 0, the cached output is what the first `covered_`
    // input characters decoded to (successfully), decoded again on demand rather than held.
    std::size_t covered_ = 0;
};

// Reads the stream to its end (skipping whitespace while the stream's skipws flag is set) and
// appends it to the input, after dropping the output cache.
std::istream& operator>>(std::istream& in, Encoder& encoder);
std::istream& operator>>(std::istream& in, Decoder& decoder);

// Compute the output if needed and write or append it.
std::ostream& operator<<(std::ostream& out, Encoder& encoder);
std::ostream& operator<<(std::ostream& out, Decoder& decoder);
std::string& operator<<(std::string& out, Encoder& encoder);
std::string& operator<<(std::string& out, Decoder& decoder);
std::string& operator>>(Encoder& encoder, std::string& out);
std::string& operator>>(Decoder& decoder, std::string& out);

}  // namespace base64
}  // namespace common
