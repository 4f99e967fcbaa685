// The building blocks of every result-record JSON writer and reader: member lookup, typed scalar
// readers and writers, text and byte copies, times and GUIDs. They never log or throw, and they
// allocate only what the caller asked for (texts and byte blocks by array new, zero-filled).
// Included only by the JSON sources: it brings in RapidJSON's DOM.
#pragma once

#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>

#include <rapidjson/document.h>

#include "common/container/json/json_time.h"
#include "common/container/vendor_enums.h"
#include "common/system/guid.h"

namespace common::container::json {

using Allocator = rapidjson::MemoryPoolAllocator<>;

// An object with at least one member: what the readers of record members take for "present".
inline bool isFilledObject(const rapidjson::Value& value) {
    return value.IsObject() && value.MemberCount() != 0;
}

// A fixed character field up to its first NUL (or its whole size), as a JSON text.
template <size_t N>
rapidjson::Value fixedText(const char (&text)[N], Allocator& allocator) {
    return rapidjson::Value(text, static_cast<rapidjson::SizeType>(strnlen(text, N)), allocator);
}

// The member of that exact name (the first one in member order) when `object` is an object and
// `name` is not empty; otherwise a null value that is set to null again on every miss, so that a
// missing member and a member of the wrong type fail every type test alike.
rapidjson::Value& GetMember(rapidjson::Value& object, const std::string& name);

// Keyed scalar readers: when the member passes the test (RapidJSON's number classification), the
// value is stored and the result is true; otherwise false and the target is unchanged. Narrower
// targets keep the low bits.
bool intFromJson(rapidjson::Value& object, int32_t& out, const std::string& name);    // Int
bool int32FromJson(rapidjson::Value& object, int32_t& out, const std::string& name);  // Int
bool LONGFromJson(rapidjson::Value& object, long& out, const std::string& name);      // Int, sign-extended
bool longFromJson(rapidjson::Value& object, long& out, const std::string& name);      // Int
bool uintFromJson(rapidjson::Value& object, uint32_t& out, const std::string& name);  // Uint
bool dwordFromJson(rapidjson::Value& object, unsigned long& out, const std::string& name);  // Uint
bool uint16FromJson(rapidjson::Value& object, uint16_t& out, const std::string& name);      // Uint, low 16
bool wordFromJson(rapidjson::Value& object, uint16_t& out, const std::string& name);        // Uint, low 16
bool uint8FromJson(rapidjson::Value& object, uint8_t& out, const std::string& name);        // Uint, low 8
bool charFromJson(rapidjson::Value& object, char& out, const std::string& name);            // Uint, low 8
bool uint64FromJson(rapidjson::Value& object, uint64_t& out, const std::string& name);      // Uint64
// Only numbers written with a fraction or an exponent: 5 is not taken, 5.0 is.
bool doubleFromJson(rapidjson::Value& object, double& out, const std::string& name);
bool floatFromJson(rapidjson::Value& object, float& out, const std::string& name);
// Only JSON true and false.
bool boolFromJson(rapidjson::Value& object, bool& out, const std::string& name);

// The member when it is an integer that fits 32 bits unsigned; otherwise false, `out` unchanged.
bool uint32FromJson(rapidjson::Value& object, unsigned int& out, const std::string& name);
// The member's text up to its first NUL when it is a string; otherwise false, `out` unchanged.
bool stringFromJson(rapidjson::Value& object, std::string& out, const std::string& name);

// Unkeyed readers of the value itself; the same tests, the target unchanged on false.
bool FromJson(rapidjson::Value& value, unsigned char& out);     // Uint, low 8 bits
bool FromJson(rapidjson::Value& value, unsigned int& out);      // Uint
bool FromJson(rapidjson::Value& value, eZAVO_Lights& out);      // Uint
bool FromJson(rapidjson::Value& value, eZAVO_ResultType& out);  // Uint
bool FromJson(rapidjson::Value& value, unsigned long& out);     // Uint64
bool FromJson(rapidjson::Value& value, int& out);               // Int
bool FromJson(rapidjson::Value& value, std::string& out);       // a string, up to its first NUL

// Scalar writers: signed values as signed integers, the others (enumerations too) as unsigned.
rapidjson::Value ToJson(const int& value, Allocator& allocator);
rapidjson::Value ToJson(const unsigned char& value, Allocator& allocator);
rapidjson::Value ToJson(const unsigned int& value, Allocator& allocator);
rapidjson::Value ToJson(const unsigned long& value, Allocator& allocator);
rapidjson::Value ToJson(const eZAVO_Lights& value, Allocator& allocator);
rapidjson::Value ToJson(const eZAVO_ResultType& value, Allocator& allocator);

// Adds a copy of the text as the member `name` when `object` is an object, `name` is not empty and
// the text is not empty or `addEmpty` is set. Name and text are copied into the document. A null
// pointer is the empty text; the pointer form copies up to the first NUL.
void AddStringMember(rapidjson::Value& object, const char* text, const std::string& name, bool addEmpty,
                     Allocator& allocator);
void AddStringMember(rapidjson::Value& object, const std::string& text, const std::string& name,
                     bool addEmpty, Allocator& allocator);

// A new zero-filled text (length + 1 bytes, holding the string up to its first NUL) when the member
// is a string; otherwise null.
char* charArrayFromJson(rapidjson::Value& object, const std::string& name);
// The same text into `out` when the member is a string (true); otherwise false, `out` unchanged.
bool stringFromJson(rapidjson::Value& object, char*& out, const std::string& name);
// Clears `out` and `size` first. False when the member is missing; true otherwise, with the copy and
// its length + 1 when the member is a string.
bool charArrayFromJson(rapidjson::Value& object, char*& out, int& size, const std::string& name);

// The text's bytes in a new zero-filled block one byte longer; `length` receives the text's length.
// An empty text gives false and leaves `bytes` unchanged.
bool FromString(const std::string& text, unsigned char*& bytes, unsigned long& length);
// The value's compact JSON text as bytes (see FromValueAsString); false when that text is empty.
bool FromJson(rapidjson::Value& value, unsigned char*& bytes, unsigned long& length);
// The compact JSON text of the value in a new zero-filled block one byte longer; `length` receives
// its length. False, with `bytes` unchanged, when the text is empty.
bool FromValueAsString(rapidjson::Value& value, unsigned char*& bytes, unsigned long& length);
// The bytes as standard base64 text (copied into the document), or null for a null pointer or a
// length of 0.
rapidjson::Value ToJson(const unsigned char* data, unsigned long length, Allocator& allocator);
// A string value (up to its first NUL) without its data-URL header, decoded as standard base64:
// `length` receives the decoded count; when it is not 0, `data` receives a new zero-filled block one
// byte longer holding the bytes and the result is true. Otherwise false with `data` unchanged; a
// value that is not a string changes neither output.
bool FromBase64(rapidjson::Value& value, unsigned char*& data, unsigned long& length);
// Removes a data-URL header (up to the last comma among the first 257 characters) and decodes the
// rest as standard base64 into `out` (empty for undecodable text). Always true.
bool fromBase64StripWebApiHeader(const std::string& text, std::string& out);

// The value as compact JSON text; empty for an object or array without entries, a number, a
// boolean or null.
std::string ToString(const rapidjson::Value& value);

// Times from JSON strings: see tmFromString and timeFromString. False when the value (or member)
// is not a string or the text is not a date.
bool tmFromJson(rapidjson::Value& value, tm& out);
bool tmFromJson(rapidjson::Value& object, tm& out, const std::string& name);
bool timeFromJson(rapidjson::Value& object, time_t& out, const std::string& name);
// Year, month, day, hour, minute and second as written (16 bits each) from a text of 19 or more
// bytes, or year, month and day (time 0) from a 10-byte text. Day of week and milliseconds stay.
bool systemtimeFromJson(rapidjson::Value& object, _SYSTEMTIME& out, const std::string& name);

// The GUID of a string value (hexadecimal pairs; "-", "{" and "}" skipped; a text of fewer than 32
// characters gives the all-zero GUID). False when the value is not a string.
bool guidFromJson(rapidjson::Value& value, common::uuids::Guid& out);
bool guidFromJson(rapidjson::Value& object, common::uuids::Guid& out, const std::string& name);

}  // namespace common::container::json
