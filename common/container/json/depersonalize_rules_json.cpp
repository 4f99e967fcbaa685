// De-personalisation rules from JSON, with the array readers over them: every element of a rules
// array gives a rule, a fresh one (which hides nothing) when the element is not an object.
#include "common/container/json/depersonalize_rules_json.h"

#include "common/container/json/json_arrays.h"
#include "common/container/json/json_arrays_impl.h"
#include "common/container/json/records_geometry_json.h"

namespace common::container::json {

bool FromJson(rapidjson::Value& value, _AreaToHide& area) {
    if (!value.IsObject() || value.MemberCount() == 0) {
        return false;
    }
    intFromJson(value, area.format, "format");
    FromJson(GetMember(value, "area"), area.area);
    return true;
}

bool FromJson(rapidjson::Value& value, _FieldToHide& rule) {
    if (!value.IsObject() || value.MemberCount() == 0) {
        return false;
    }
    stringFromJson(value, rule.country, "country");
    stringFromJson(value, rule.doc, "doc");
    intFromJson(value, rule.docId, "docId");
    boolFromJson(value, rule.allTextFields, "allTextFields");
    boolFromJson(value, rule.allGraphicFields, "allGraphicFields");
    ArrayFromJson<int>(value, rule.textFieldTypes, "textFieldTypes");
    ArrayFromJson<int>(value, rule.graphicFieldTypes, "graphicFieldTypes");
    ArrayFromJson<_AreaToHide>(value, rule.areas, "areas");
    return true;
}

template bool ArrayFromJson<_AreaToHide>(rapidjson::Value&, std::vector<_AreaToHide>&, const char*);
template bool ArrayFromJson<_FieldToHide>(rapidjson::Value&, std::vector<_FieldToHide>&, const char*);

}  // namespace common::container::json
