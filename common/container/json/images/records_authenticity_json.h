// JSON writers and readers of the authenticity check results with their five element records,
// and of one input-image quality check. The element record of a check follows from its type;
// images inside the elements travel as encoded files, so this lives beside the raw-image JSON.
#pragma once

#include "common/container/json/json_layer.h"
#include "common/container/records_authenticity.h"

struct TImageQualityCheck;

namespace common::container::json {

// The halves of the result word are written after it and read after it, so they win.
rapidjson::Value ToJson(const TSecurityFeatureCheck& check, Allocator& allocator);
bool FromJson(rapidjson::Value& value, TSecurityFeatureCheck& check);

rapidjson::Value ToJson(const TIdentResult& result, Allocator& allocator);
bool FromJson(rapidjson::Value& value, TIdentResult& result);

// RectCount sizes the four arrays read; it never asks for far more entries (1024 past the
// longest of them) than the JSON arrays hold.
rapidjson::Value ToJson(const TFibersType& fibers, Allocator& allocator);
bool FromJson(rapidjson::Value& value, TFibersType& fibers);

// FieldTypesCount is held to its array in the same way.
rapidjson::Value ToJson(const TPhotoIdentResult& result, Allocator& allocator);
bool FromJson(rapidjson::Value& value, TPhotoIdentResult& result);

// The reader clears the record first; a text that does not fit with its terminator, or an empty
// one, leaves its array all zero.
rapidjson::Value ToJson(const TOCRSecurityTextResult& result, Allocator& allocator);
bool FromJson(rapidjson::Value& value, TOCRSecurityTextResult& result);

// The reader clears the record, allocates Count element slots (never far more than "List" holds;
// a negative Count reads as 0) and fills one new element per array entry up to Count. False when
// "List" is no array or the type has no element record.
rapidjson::Value ToJson(const TAuthenticityCheckResult& result, Allocator& allocator);
bool FromJson(rapidjson::Value& value, TAuthenticityCheckResult& result);

// The reader always resets `areas` before reading it.
rapidjson::Value ToJson(const TImageQualityCheck& check, Allocator& allocator);
// JSON null for a null pointer.
rapidjson::Value ToJson(const TImageQualityCheck* check, Allocator& allocator);
bool FromJson(rapidjson::Value& value, TImageQualityCheck& check);

}  // namespace common::container::json
