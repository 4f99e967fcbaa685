// JSON writers and readers of where the document, a zone or the portrait lies in the page image:
// bounds, the four corners of the found document and the portrait corrector's result. The
// document and portrait readers clear the record first, so a bad value yields zeros.
#pragma once

#include "common/container/json/json_layer.h"
#include "common/container/records_position.h"

namespace common::container::json {

rapidjson::Value ToJson(const TBoundsResult& bounds, Allocator& allocator);
// A value that is not an object with members leaves the record as it was; the result says
// whether it was read.
bool FromJson(rapidjson::Value& value, TBoundsResult& bounds);

// The corners come last although the record holds them first.
rapidjson::Value ToJson(const POSITIONDOCUMENT& position, Allocator& allocator);
bool FromJson(rapidjson::Value& value, POSITIONDOCUMENT& position);

rapidjson::Value ToJson(const TFieldPosCorrectorResult& result, Allocator& allocator);
// False only for a JSON null.
bool FromJson(rapidjson::Value& value, TFieldPosCorrectorResult& result);

}  // namespace common::container::json
