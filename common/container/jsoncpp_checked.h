// Type-checked reads of parsed JSON that outside files hand us (document descriptions and the
// like): a member of the wrong kind reads as absent, so the caller's default applies and jsoncpp
// never throws on a description of the wrong shape.
#pragma once

#include <cstring>

#include <json/value.h>

namespace common::jsoncpp::checked {

// The member of an object, or null for a value that is not an object or lacks it.
inline Json::Value const* memberOf(Json::Value const& object, char const* key) {
    if (!object.isObject()) {
        return nullptr;
    }
    return object.find(key, key + std::strlen(key));
}

// The "document" object of a description, or null.
inline Json::Value const* documentOf(Json::Value const& description) {
    Json::Value const* const document = memberOf(description, "document");
    return document != nullptr && document->isObject() ? document : nullptr;
}

// A number read as a 32-bit integer (a fraction is truncated, as 85.6 gives 85); anything else,
// or a number out of range, gives the fallback.
inline int intOf(Json::Value const* value, int fallback) {
    if (value == nullptr) {
        return fallback;
    }
    if (value->isInt()) {
        return value->asInt();
    }
    if (value->type() == Json::realValue && value->asDouble() > -2147483649.0 &&
        value->asDouble() < 2147483648.0) {
        return static_cast<int>(value->asDouble());
    }
    return fallback;
}

inline bool boolOf(Json::Value const* value, bool fallback) {
    return value != nullptr && value->isBool() ? value->asBool() : fallback;
}

}  // namespace common::jsoncpp::checked
