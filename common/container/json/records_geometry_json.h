// JSON writers and readers of the geometry records embedded by nearly every result record:
// rectangles, points, sizes, float points, point lists and area lists. Readers answer false only
// for a value that is not an object with members; a missing or mistyped member keeps its field.
#pragma once

#include "common/container/geometry.h"
#include "common/container/json/json_layer.h"

struct TPointArraySDK;
struct TAreaArray;

namespace common::container::json {

// {"bottom", "left", "right", "top"}: the names in alphabetical order, not the memory order.
rapidjson::Value ToJson(const tagRECT& rect, Allocator& allocator);
bool FromJson(rapidjson::Value& value, tagRECT& rect);

rapidjson::Value ToJson(const tagPOINT& point, Allocator& allocator);
bool FromJson(rapidjson::Value& value, tagPOINT& point);

// {"width", "height"}
rapidjson::Value ToJson(const tagSIZE& size, Allocator& allocator);
bool FromJson(rapidjson::Value& value, tagSIZE& size);

// Coordinates written as floating-point numbers (2 as 2.0) and read only from such numbers.
rapidjson::Value ToJson(const _POINTFLOAT& point, Allocator& allocator);
bool FromJson(rapidjson::Value& value, _POINTFLOAT& point);

// {"PointCount", "PointsList"}. The reader never leaves PointCount above the points it allocated.
rapidjson::Value ToJson(const TPointArraySDK& points, Allocator& allocator);
bool FromJson(rapidjson::Value& value, TPointArraySDK& points);

// {"Count", "List", "Points"}. The reader never leaves Count above an array it allocated; an array
// left null is empty whatever the count, for the writer as for copy and release.
rapidjson::Value ToJson(const TAreaArray& areas, Allocator& allocator);
bool FromJson(rapidjson::Value& value, TAreaArray& areas);

}  // namespace common::container::json
