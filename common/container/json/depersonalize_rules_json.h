// Readers of de-personalisation rules and their fixed areas. A member that is missing or of
// another JSON type keeps its field; a value that is not an object with members gives false.
#pragma once

#include <vector>

#include "common/container/depersonalize_rules.h"
#include "common/container/json/json_layer.h"

namespace common::container::json {

// "format" (integer) and "area" ({"left", "top", "right", "bottom"}).
bool FromJson(rapidjson::Value& value, _AreaToHide& area);
// "country", "doc", "docId", "allTextFields", "allGraphicFields", "textFieldTypes",
// "graphicFieldTypes" and "areas".
bool FromJson(rapidjson::Value& value, _FieldToHide& rule);

}  // namespace common::container::json
