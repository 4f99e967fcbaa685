// Tests and readers of the top-level members of a request, shared by the command handlers.
#pragma once

#include <string>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace paravon {

// Reads the member `name` when it is an integer within the signed 32-bit range (5.0, 1e3 and
// 3000000000 fail), widened to long; false when it is missing or fails the test.
inline bool ReadIntKey(const rapidjson::Document& request, const char* name, long& value) {
    const auto member = request.FindMember(name);
    if (member == request.MemberEnd() || !member->value.IsInt()) {
        return false;
    }
    value = static_cast<long>(member->value.GetInt());
    return true;
}

// Reads the member `name` when it is an integer within the signed or unsigned 64-bit range: a record
// handle the service handed out, which is an address and so may exceed 32 bits.
inline bool ReadHandleKey(const rapidjson::Document& request, const char* name, long& value) {
    const auto member = request.FindMember(name);
    if (member == request.MemberEnd() || !(member->value.IsInt64() || member->value.IsUint64())) {
        return false;
    }
    value = member->value.IsInt64() ? static_cast<long>(member->value.GetInt64())
                                    : static_cast<long>(member->value.GetUint64());
    return true;
}

// Reads the member `name` when it is an integer within the unsigned 32-bit range (-1, 5.0 and
// 4294967296 fail).
inline bool ReadUintKey(const rapidjson::Document& request, const char* name, unsigned& value) {
    const auto member = request.FindMember(name);
    if (member == request.MemberEnd() || !member->value.IsUint()) {
        return false;
    }
    value = member->value.GetUint();
    return true;
}

// Reads the member `name` when it is true or false.
inline bool ReadBoolKey(const rapidjson::Document& request, const char* name, bool& value) {
    const auto member = request.FindMember(name);
    if (member == request.MemberEnd() || !member->value.IsBool()) {
        return false;
    }
    value = member->value.GetBool();
    return true;
}

// The optional text member `name` up to its first zero byte; empty when it is missing or not a
// string.
inline std::string OptionalTextKey(const rapidjson::Document& request, const char* name) {
    const auto member = request.FindMember(name);
    if (member == request.MemberEnd() || !member->value.IsString()) {
        return std::string();
    }
    return std::string(member->value.GetString());
}

// The value as compact JSON text, an empty object or array included ("{}", "[]"): what a client
// sent as parameters goes on to the recognition library as it was written.
inline std::string CompactJsonText(const rapidjson::Value& value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace paravon
