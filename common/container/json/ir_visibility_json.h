// The infrared visibility description as JSON text and back: {"Count", "List"} with one element
// object ("elementRect", "elementType", "visibilityFlag", "criticalyFlag", "threshold") per entry.
#pragma once

#include <string>

#include "common/container/json/json_layer.h"
#include "common/container/records_ir_visibility.h"

namespace common::container::json {

// Compact text; a null List is written as an empty list whatever Count says.
std::string ToJson(const IRVisibilityDesc* description);
// True when the text is an object with members whose "List" is an array. Count is taken from
// "Count" (0 when not an int32); a negative Count, or one more than 1024 past the array's length,
// is lowered to what the array holds. The old List is dropped, not released.
bool FromJson(std::string& text, IRVisibilityDesc& description);

rapidjson::Value ToJson(const IRVisibilityelementDesc& element, Allocator& allocator);
// Zero-fills the element first; false for a value that is not an object with members.
bool FromJson(rapidjson::Value& value, IRVisibilityelementDesc& element);

}  // namespace common::container::json
