// The scalar, text, byte, time and GUID helpers that every record writer and reader is built from.
// The readers lean on RapidJSON's number classification of parsed text (Int, Uint, Int64, Uint64,
// Double), so an integer such as 5 never passes for a floating-point value.
#include "common/container/json/json_layer.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "common/container/data_url.h"
#include "common/strings/base64.h"

namespace common::container::json {

namespace {

// The text of a string value up to its first NUL.
std::string_view textOf(const rapidjson::Value& value) {
    // The view points into the value's own storage and must not outlive it. A string of "ab", a
    // NUL and "cd" has length 5 but yields "ab"; without a NUL, find gives npos and the whole text
    // is kept.
    const std::string_view whole(value.GetString(), value.GetStringLength());
    return whole.substr(0, whole.find('\0'));
}

// A new zero-filled block of `size` bytes holding `bytes` (array new, owned by the caller's record).
template <class T>
T* newBlock(size_t size, const void* bytes, size_t count) {
    // `size` must be at least `count`. The callers ask for at least one byte more than they copy,
    // and the zero fill turns that byte into the terminator.
    T* block = new T[size]();
    if (count != 0) {
        std::memcpy(block, bytes, count);
    }
    return block;
}

}  // namespace

// Searches in member order, so the first of several members with the same name wins. The result
// can be modified and refers into `object`; a non-object, an empty name and an absent member all
// give the shared null value.
rapidjson::Value& GetMember(rapidjson::Value& object, const std::string& name) {
    if (object.IsObject() && !name.empty()) {
        for (auto member = object.MemberBegin(); member != object.MemberEnd(); ++member) {
            if (member->name.GetStringLength() == name.size() &&
                std::memcmp(member->name.GetString(), name.data(), name.size()) == 0) {
                return member->value;
            }
        }
    }
    // One per thread, so that readers of different documents on different threads do not write
    // the same value.
    thread_local rapidjson::Value missing;
    // Reset on each miss, since an earlier caller could have written through the reference. Two
    // misses on one thread return the same value, so a reference to it should not be kept across
    // lookups.
    missing.SetNull();
    return missing;
}

// Like the other scalar readers here, it changes `out` only on success, so a caller can put its
// default there first. 2147483648 is beyond Int and is refused.
bool intFromJson(rapidjson::Value& object, int32_t& out, const std::string& name) {
    const rapidjson::Value& member = GetMember(object, name);
    if (!member.IsInt()) {
        return false;
    }
    out = member.GetInt();
    return true;
}

bool int32FromJson(rapidjson::Value& object, int32_t& out, const std::string& name) {
    return intFromJson(object, out, name);
}

bool LONGFromJson(rapidjson::Value& object, long& out, const std::string& name) {
    const rapidjson::Value& member = GetMember(object, name);
    // The accepted range is that of a 32-bit int, even where long is wider.
    if (!member.IsInt()) {
        return false;
    }
    out = static_cast<long>(member.GetInt());
    return true;
}

bool longFromJson(rapidjson::Value& object, long& out, const std::string& name) {
    return LONGFromJson(object, out, name);
}

bool uintFromJson(rapidjson::Value& object, uint32_t& out, const std::string& name) {
    const rapidjson::Value& member = GetMember(object, name);
    // Negative numbers and values above 4294967295 are refused.
    if (!member.IsUint()) {
        return false;
    }
    out = member.GetUint();
    return true;
}

bool dwordFromJson(rapidjson::Value& object, unsigned long& out, const std::string& name) {
    const rapidjson::Value& member = GetMember(object, name);
    // The same 32-bit limit applies although the output type may be 64 bits wide.
    if (!member.IsUint()) {
        return false;
    }
    out = member.GetUint();
    return true;
}

bool uint16FromJson(rapidjson::Value& object, uint16_t& out, const std::string& name) {
    const rapidjson::Value& member = GetMember(object, name);
    if (!member.IsUint()) {
        return false;
    }
    // Any 32-bit unsigned value passes the test and its low 16 bits are kept, so 65537 is stored
    // as 1 and reported as read.
    out = static_cast<uint16_t>(member.GetUint());
    return true;
}

bool wordFromJson(rapidjson::Value& object, uint16_t& out, const std::string& name) {
    return uint16FromJson(object, out, name);
}

bool uint8FromJson(rapidjson::Value& object, uint8_t& out, const std::string& name) {
    const rapidjson::Value& member = GetMember(object, name);
    if (!member.IsUint()) {
        return false;
    }
    // Keeps the low 8 bits: 300 is stored as 44.
    out = static_cast<uint8_t>(member.GetUint());
    return true;
}

bool charFromJson(rapidjson::Value& object, char& out, const std::string& name) {
    const rapidjson::Value& member = GetMember(object, name);
    if (!member.IsUint()) {
        return false;
    }
    // Going through unsigned char preserves the byte: 200 keeps its bit pattern even where char is
    // signed and reads back as -56.
    out = static_cast<char>(static_cast<unsigned char>(member.GetUint()));
    return true;
}

bool uint64FromJson(rapidjson::Value& object, uint64_t& out, const std::string& name) {
    const rapidjson::Value& member = GetMember(object, name);
    // RapidJSON also sets this flag for small non-negative integers, so 5 is accepted here as well
    // as by the narrower readers.
    if (!member.IsUint64()) {
        return false;
    }
    out = member.GetUint64();
    return true;
}

bool doubleFromJson(rapidjson::Value& object, double& out, const std::string& name) {
    const rapidjson::Value& member = GetMember(object, name);
    // 5.0 passes and 5 does not. An integer too large for 64 bits is parsed as a double and passes
    // too.
    if (!member.IsDouble()) {
        return false;
    }
    out = member.GetDouble();
    return true;
}

bool floatFromJson(rapidjson::Value& object, float& out, const std::string& name) {
    const rapidjson::Value& member = GetMember(object, name);
    if (!member.IsDouble()) {
        return false;
    }
    // Narrowing rounds to the nearest float, so a value such as 0.1 loses digits.
    out = static_cast<float>(member.GetDouble());
    return true;
}

bool boolFromJson(rapidjson::Value& object, bool& out, const std::string& name) {
    const rapidjson::Value& member = GetMember(object, name);
    // Only the JSON literals true and false count; the numbers 0 and 1 are refused.
    if (!member.IsBool()) {
        return false;
    }
    out = member.GetBool();
    return true;
}

bool uint32FromJson(rapidjson::Value& object, unsigned int& out, const std::string& name) {
    return uintFromJson(object, out, name);
}

bool stringFromJson(rapidjson::Value& object, std::string& out, const std::string& name) {
    return FromJson(GetMember(object, name), out);
}

// The value readers from here on are what the array templates call for each element, chosen by the
// element type. They too leave `out` alone on failure, which lets the templates rely on their zero
// fill.
bool FromJson(rapidjson::Value& value, unsigned char& out) {
    if (!value.IsUint()) {
        return false;
    }
    out = static_cast<unsigned char>(value.GetUint());
    return true;
}

bool FromJson(rapidjson::Value& value, unsigned int& out) {
    if (!value.IsUint()) {
        return false;
    }
    out = value.GetUint();
    return true;
}

bool FromJson(rapidjson::Value& value, eZAVO_Lights& out) {
    if (!value.IsUint()) {
        return false;
    }
    // The number is not compared with the enumerators, so a code outside the enumeration is stored
    // as it comes.
    out = static_cast<eZAVO_Lights>(value.GetUint());
    return true;
}

bool FromJson(rapidjson::Value& value, eZAVO_ResultType& out) {
    if (!value.IsUint()) {
        return false;
    }
    out = static_cast<eZAVO_ResultType>(value.GetUint());
    return true;
}

bool FromJson(rapidjson::Value& value, unsigned long& out) {
    if (!value.IsUint64()) {
        return false;
    }
    out = value.GetUint64();
    return true;
}

bool FromJson(rapidjson::Value& value, int& out) {
    if (!value.IsInt()) {
        return false;
    }
    out = value.GetInt();
    return true;
}

bool FromJson(rapidjson::Value& value, std::string& out) {
    if (!value.IsString()) {
        return false;
    }
    // Copied only up to the first NUL, so the result can be shorter than the JSON string.
    out = std::string(textOf(value));
    return true;
}

// Numbers are held inside the Value itself, which is why the allocator goes unused in these
// overloads.
rapidjson::Value ToJson(const int& value, Allocator&) {
    return rapidjson::Value(value);
}

rapidjson::Value ToJson(const unsigned char& value, Allocator&) {
    // Widened so that the byte is written as a number: 200 comes out as 200, which the unsigned
    // char reader accepts again.
    return rapidjson::Value(static_cast<unsigned>(value));
}

rapidjson::Value ToJson(const unsigned int& value, Allocator&) {
    return rapidjson::Value(value);
}

rapidjson::Value ToJson(const unsigned long& value, Allocator&) {
    // unsigned long need not be the same type as uint64_t, and the cast selects the 64-bit
    // constructor.
    return rapidjson::Value(static_cast<uint64_t>(value));
}

rapidjson::Value ToJson(const eZAVO_Lights& value, Allocator&) {
    return rapidjson::Value(static_cast<unsigned>(value));
}

rapidjson::Value ToJson(const eZAVO_ResultType& value, Allocator&) {
    return rapidjson::Value(static_cast<unsigned>(value));
}

void AddStringMember(rapidjson::Value& object, const char* text, const std::string& name, bool addEmpty,
                     Allocator& allocator) {
    // Null is treated as an empty text: it is skipped, or written as "" when `addEmpty` is set.
    AddStringMember(object, std::string(text == nullptr ? "" : text), name, addEmpty, allocator);
}

void AddStringMember(rapidjson::Value& object, const std::string& text, const std::string& name,
                     bool addEmpty, Allocator& allocator) {
    if (!object.IsObject() || name.empty() || (text.empty() && !addEmpty)) {
        return;
    }
    // The name is copied too: a name held only by a temporary string would otherwise dangle.
    rapidjson::Value key(name.data(), static_cast<rapidjson::SizeType>(name.size()), allocator);
    // The explicit length keeps NUL characters inside the text, whereas the string readers above
    // stop at the first one.
    rapidjson::Value copy(text.data(), static_cast<rapidjson::SizeType>(text.size()), allocator);
    // AddMember does not look for an existing member of that name, so adding a name twice writes
    // it twice. Both arguments are moved from.
    object.AddMember(key, copy, allocator);
}

char* charArrayFromJson(rapidjson::Value& object, const std::string& name) {
    const rapidjson::Value& member = GetMember(object, name);
    if (!member.IsString()) {
        return nullptr;
    }
    const std::string_view text = textOf(member);
    // Sized by the full JSON length, filled only up to the first NUL. For "ab", a NUL and "cd"
    // that is a block of 6 bytes: "ab" and four zeros. The caller owns it and releases it with
    // delete[].
    return newBlock<char>(size_t{member.GetStringLength()} + 1, text.data(), text.size());
}

bool stringFromJson(rapidjson::Value& object, char*& out, const std::string& name) {
    // Tested first because the helper returns null for a non-string, which would wipe the pointer
    // in `out`. On success the old pointer is replaced without being released.
    if (!GetMember(object, name).IsString()) {
        return false;
    }
    out = charArrayFromJson(object, name);
    return true;
}

bool charArrayFromJson(rapidjson::Value& object, char*& out, int& size, const std::string& name) {
    out = nullptr;
    size = 0;
    bool present = false;
    if (object.IsObject() && !name.empty()) {
        // GetMember cannot tell an absent member from one that is null, and this reader has to:
        // absent gives false, while present but not a string gives true with a null pointer and
        // size 0.
        present = object.FindMember(rapidjson::StringRef(name.data(), name.size())) != object.MemberEnd();
    }
    if (!present) {
        return false;
    }
    const rapidjson::Value& member = GetMember(object, name);
    if (member.IsString()) {
        out = charArrayFromJson(object, name);
        // Counts the terminator and matches the allocated block: "abc" gives 4.
        size = static_cast<int>(member.GetStringLength()) + 1;
    }
    return true;
}

bool FromString(const std::string& text, unsigned char*& bytes, unsigned long& length) {
    // Set before the emptiness test, so an empty text reports length 0 while `bytes` keeps its old
    // pointer.
    length = text.size();
    if (text.empty()) {
        return false;
    }
    // The extra zero byte ends the data for readers that expect a C string; `length` does not
    // include it. The block belongs to the caller.
    bytes = newBlock<unsigned char>(text.size() + 1, text.data(), text.size());
    return true;
}

bool FromJson(rapidjson::Value& value, unsigned char*& bytes, unsigned long& length) {
    return FromValueAsString(value, bytes, length);
}

bool FromValueAsString(rapidjson::Value& value, unsigned char*& bytes, unsigned long& length) {
    // The bytes are the compact JSON text of the value, not decoded content: an object with the
    // single member "a" equal to 1 gives the 7 bytes {"a":1} in a block of 8. Scalars, strings and
    // empty containers serialise to nothing here, which ends in length 0 and false.
    const std::string text = ToString(value);
    length = text.size();
    if (text.empty()) {
        return false;
    }
    bytes = newBlock<unsigned char>(text.size() + 1, text.data(), text.size());
    return true;
}

rapidjson::Value ToJson(const unsigned char* data, unsigned long length, Allocator& allocator) {
    // No data becomes a JSON null, not an empty string; FromBase64 refuses that null because it is
    // not a string.
    if (data == nullptr || length == 0) {
        return rapidjson::Value();
    }
    const std::string text =
        common::base64::Encoder(data, length, common::Base64Rfc4648::Standard).toString();
    // The encoded text is local, so the value needs its own copy. Base64 turns every 3 bytes into
    // 4 characters.
    return rapidjson::Value(text.data(), static_cast<rapidjson::SizeType>(text.size()), allocator);
}

bool FromBase64(rapidjson::Value& value, unsigned char*& data, unsigned long& length) {
    if (!value.IsString()) {
        return false;
    }
    std::string decoded;
    fromBase64StripWebApiHeader(std::string(textOf(value)), decoded);
    // From here on `length` is overwritten even if the call fails; a value that is not a string
    // leaves it as it was. `data` changes only when something was decoded.
    length = decoded.size();
    if (decoded.empty()) {
        return false;
    }
    data = newBlock<unsigned char>(decoded.size() + 1, decoded.data(), decoded.size());
    return true;
}

bool fromBase64StripWebApiHeader(const std::string& text, std::string& out) {
    // The header is removed in place, so a copy is needed to keep the caller's text. It has to go
    // before decoding, because it is not part of the Base64 data.
    std::string data = text;
    common::utils::removeHeaderGeneratedByWebApi(data);
    common::base64::Decoder decoder(data, common::Base64Rfc4648::Standard);
    out = decoder.toString();
    // The result is true whatever was decoded, so callers have to look at `out`, as FromBase64
    // does with its emptiness test.
    return true;
}

std::string ToString(const rapidjson::Value& value) {
    // Strings, numbers, booleans and null count as having no entries, just like {} and [], and all
    // give an empty string.
    const bool hasEntries =
        (value.IsObject() && value.MemberCount() != 0) || (value.IsArray() && !value.Empty());
    if (!hasEntries) {
        return std::string();
    }
    // 256 is only the initial capacity; the buffer grows as needed. The null argument lets it
    // create its own allocator.
    rapidjson::StringBuffer buffer(nullptr, 256);
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

bool tmFromJson(rapidjson::Value& value, tm& out) {
    if (!value.IsString()) {
        return false;
    }
    // The whole string is passed on, including anything after a NUL, and the outcome is that of
    // tmFromString.
    return tmFromString(std::string(value.GetString(), value.GetStringLength()), out);
}

bool tmFromJson(rapidjson::Value& object, tm& out, const std::string& name) {
    // A missing member arrives as a null value and fails the string test, so it needs no check
    // here.
    return tmFromJson(GetMember(object, name), out);
}

bool timeFromJson(rapidjson::Value& object, time_t& out, const std::string& name) {
    const rapidjson::Value& member = GetMember(object, name);
    if (!member.IsString()) {
        return false;
    }
    return timeFromString(std::string(member.GetString(), member.GetStringLength()), out);
}

bool systemtimeFromJson(rapidjson::Value& object, _SYSTEMTIME& out, const std::string& name) {
    const rapidjson::Value& member = GetMember(object, name);
    if (!member.IsString()) {
        return false;
    }
    const std::string text(member.GetString(), member.GetStringLength());
    const auto at = [&text](size_t offset) {
        // strtol stops at the first character that is not a digit, so each field ends at its
        // separator, whichever character that is. Base 10 is needed for values with a leading zero
        // such as "08". Text without digits at the offset gives 0.
        return static_cast<uint16_t>(std::strtol(text.c_str() + offset, nullptr, 10));
    };
    // 19 characters are a full date and time. "0001-02-03T04:05:06" has its fields at offsets 0,
    // 5, 8, 11, 14 and 17 and gives 1, 2, 3, 4, 5 and 6. Anything after that, such as fractions or
    // a zone, is ignored.
    if (text.size() >= 19) {
        out.wYear = at(0);
        out.wMonth = at(5);
        out.wDay = at(8);
        out.wHour = at(11);
        out.wMinute = at(14);
        out.wSecond = at(17);
        return true;
    }
    // Exactly 10 characters are a date alone, and the time is set to midnight. Lengths from 11 to
    // 18 match neither form and leave `out` untouched, as does anything shorter than 10.
    if (text.size() == 10) {
        out.wYear = at(0);
        out.wMonth = at(5);
        out.wDay = at(8);
        out.wHour = 0;
        out.wMinute = 0;
        out.wSecond = 0;
        return true;
    }
    return false;
}

bool guidFromJson(rapidjson::Value& value, common::uuids::Guid& out) {
    if (!value.IsString()) {
        return false;
    }
    // True says only that the value was a string; what a malformed text turns into is up to the
    // Guid constructor.
    out = common::uuids::Guid(std::string(value.GetString(), value.GetStringLength()));
    return true;
}

bool guidFromJson(rapidjson::Value& object, common::uuids::Guid& out, const std::string& name) {
    return guidFromJson(GetMember(object, name), out);
}

}  // namespace common::container::json
