// JSON writers and readers of the bitmap header block that describes every raw image: the header,
// one palette entry and the whole block with its 256 entries. Readers answer false only for a
// value that is not an object with members; a missing or mistyped member keeps its field.
#pragma once

#include "common/container/bitmap_info.h"
#include "common/container/json/json_layer.h"

namespace common::container::json {

rapidjson::Value ToJson(const tagBITMAPINFOHEADER& header, Allocator& allocator);
bool FromJson(rapidjson::Value& value, tagBITMAPINFOHEADER& header);

rapidjson::Value ToJson(const tagRGBQUAD& entry, Allocator& allocator);
bool FromJson(rapidjson::Value& value, tagRGBQUAD& entry);

// {"bmiHeader", "bmiColors"}: always all 256 entries. The reader takes the first min(256, length)
// elements of a "bmiColors" array; the other entries keep their values.
rapidjson::Value ToJson(const tagBITMAPINFO& info, Allocator& allocator);
bool FromJson(rapidjson::Value& value, tagBITMAPINFO& info);

}  // namespace common::container::json
