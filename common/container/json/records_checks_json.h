// JSON writers and readers of the database check, the binding results, the reader device
// records and the overall status. Texts are copied both ways; the device identifier is written
// in its usual text form and read back into the record's byte order.
#pragma once

#include "common/container/json/json_layer.h"
#include "common/container/records_checks.h"
#include "common/container/records_device.h"

namespace common::container::json {

// "sqlRequest" only when it is not empty; the two record texts always (null as "").
rapidjson::Value ToJson(const TDatabaseCheck& check, Allocator& allocator);
bool FromJson(rapidjson::Value& value, TDatabaseCheck& check);

// The reader clears the record first, whatever the value. The results are allocated as the JSON
// array holds them; nLayers is kept as read unless it claims more than were allocated.
rapidjson::Value ToJson(const TBindingResultsList& list, Allocator& allocator);
bool FromJson(rapidjson::Value& value, TBindingResultsList& list);

rapidjson::Value ToJson(const TQuorvexDeviceProperties& device, Allocator& allocator);
bool FromJson(rapidjson::Value& value, TQuorvexDeviceProperties& device);

// The owned block has no JSON form: it is neither written nor read.
rapidjson::Value ToJson(const TDeviceType& device, Allocator& allocator);
bool FromJson(rapidjson::Value& value, TDeviceType& device);

// The reader presets every status to 2 (not checked) and both details to zero.
rapidjson::Value ToJson(const TStatus& status, Allocator& allocator);
bool FromJson(rapidjson::Value& value, TStatus& status);

}  // namespace common::container::json
