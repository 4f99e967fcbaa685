// JSON writers and readers of the two pointer lists of checks: authenticity results (null entries
// are left out when writing) and input-image quality checks (null entries written as JSON null).
// Their elements embed images, so they live beside the raw-image JSON.
#pragma once

#include "common/container/json/json_layer.h"
#include "common/container/records_authenticity.h"
#include "common/container/records_checks.h"

namespace common::container::json {

// The reader allocates Count null slots when "List" is an array and fills one new result per
// element up to Count. A negative Count reads as 0 with no slots; a Count far beyond the array
// (more than 1024 past its length) is lowered to the length.
rapidjson::Value ToJson(const TAuthenticityCheckList& list, Allocator& allocator);
bool FromJson(rapidjson::Value& value, TAuthenticityCheckList& list);

// The reader always allocates Count null slots, also for a value it cannot read (then with the
// record's own Count), and fills one new check per "List" element up to Count. A Count read from
// JSON never runs more than 1024 past the "List" array (0 without one).
rapidjson::Value ToJson(const TImageQualityCheckList& list, Allocator& allocator);
bool FromJson(rapidjson::Value& value, TImageQualityCheckList& list);

}  // namespace common::container::json
