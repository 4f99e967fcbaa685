// JSON writers and readers of the records around the result containers: a face candidate, the
// optical and chip details of the overall status, binding results with their positions, the
// de-personalisation rules, a document's pre-processing rule and one face comparison.
#pragma once

#include <vector>

#include "common/container/json/json_layer.h"

struct ResultList;
struct TDetailsOptical;
struct TDetailsRFID;
struct TBindingPosition;
struct TBindingResult;
struct _AreaToHide;
struct _FieldToHide;
struct PreProcessDoc;
namespace common::container {
struct FaceComparisonResult;
}

namespace common::container::json {

// The reader clears the record and also takes the older names "pRects", "Rect_Photo" and
// "Reserved".
rapidjson::Value ToJson(const ResultList& candidate, Allocator& allocator);
bool FromJson(rapidjson::Value& value, ResultList& candidate);

// The readers preset every check to 2 (not done) before reading.
rapidjson::Value ToJson(const TDetailsOptical& details, Allocator& allocator);
bool FromJson(rapidjson::Value& value, TDetailsOptical& details);
rapidjson::Value ToJson(const TDetailsRFID& details, Allocator& allocator);
bool FromJson(rapidjson::Value& value, TDetailsRFID& details);

// Any value reads, as a zero-filled record at least.
rapidjson::Value ToJson(const TBindingPosition& position, Allocator& allocator);
bool FromJson(rapidjson::Value& value, TBindingPosition& position);

// The positions are allocated as the JSON array holds them; countPosition is lowered to their
// number when it claims more.
rapidjson::Value ToJson(const TBindingResult& result, Allocator& allocator);
bool FromJson(rapidjson::Value& value, TBindingResult& result);

rapidjson::Value ToJson(const _AreaToHide& area, Allocator& allocator);
bool FromJson(rapidjson::Value& value, _AreaToHide& area);

rapidjson::Value ToJson(const _FieldToHide& rule, Allocator& allocator);
bool FromJson(rapidjson::Value& value, _FieldToHide& rule);

rapidjson::Value ToJson(const PreProcessDoc& rule, Allocator& allocator);
bool FromJson(rapidjson::Value& value, PreProcessDoc& rule);

// False only for a value that is not an object.
bool FromJson(rapidjson::Value& value, common::container::FaceComparisonResult& result);

}  // namespace common::container::json
