// JSON writers and readers of a decoded barcode with its data modules and PDF417 parameters, and
// of the float rectangle. The barcode, module and PDF417 readers clear their record first.
#pragma once

#include "common/container/geometry.h"
#include "common/container/json/json_layer.h"

struct TDocBarCodeField;
struct TIP_DECODE_MODULE;
struct TIP_PDF417_INFO;
struct TDocBarCodeInfo;

namespace common::container::json {

// bcCountModule never claims more modules than bcDataModule holds: with no module array it reads
// 0, and a count far beyond the JSON array (more than 1024 past its length) is lowered to it.
rapidjson::Value ToJson(const TDocBarCodeField& field, Allocator& allocator);
bool FromJson(rapidjson::Value& value, TDocBarCodeField& field);

// {"nFields", "pArrayFields"}: nFields zero-filled fields when "pArrayFields" is an array, the first
// min(length, nFields) read; a count far beyond the array (more than 1024 past it) is lowered.
rapidjson::Value ToJson(const TDocBarCodeInfo& list, Allocator& allocator);
bool FromJson(rapidjson::Value& value, TDocBarCodeInfo& list);

// mLength always becomes the count of the bytes decoded from "mData".
rapidjson::Value ToJson(const TIP_DECODE_MODULE& module, Allocator& allocator);
bool FromJson(rapidjson::Value& value, TIP_DECODE_MODULE& module);

rapidjson::Value ToJson(const TIP_PDF417_INFO& info, Allocator& allocator);
bool FromJson(rapidjson::Value& value, TIP_PDF417_INFO& info);

// {"bottom", "left", "right", "top"}, floating-point numbers only.
rapidjson::Value ToJson(const tagRECTF& rect, Allocator& allocator);
bool FromJson(rapidjson::Value& value, tagRECTF& rect);

}  // namespace common::container::json
