// The resource layer reads the members of its JSON files as text whatever their JSON type.
#pragma once

#include <string>

#include <json/value.h>

namespace common::resources::details {

// A string, number or boolean member as text; empty for null, objects and arrays.
inline std::string scalarText(const Json::Value& value) {
    if (value.isNull() || value.isObject() || value.isArray()) {
        return {};
    }
    return value.asString();
}

}  // namespace common::resources::details
