// The verified-field view. Field and language names come from the resource tables of the field
// model; the sources' own fields are found in the list's visual extended-info results.
#include "common/container/json/images/verified_field_view_json.h"

#include <algorithm>
#include <string>

#include "common/container/fields/field_types.h"
#include "common/container/json/records_geometry_json.h"
#include "common/container/records_text.h"

namespace common::container::json {

namespace {

// These four codes do double duty: GetCompleteJsonFieldValue matches them against a container's
// result_type to find the source's own results, and writes them into the JSON as "sourceType" and
// as the keys of the comparison entries. Changing a number therefore changes both the lookup and
// the output.
constexpr int kMrz = 3;
constexpr int kChip = 102;
constexpr int kVisual = 17;
constexpr int kBarcode = 18;
// The loop over Matrix and the index literals below depend on this layout: entries 0 to 3 hold the
// validity of MRZ, chip, visual zone and barcode, and entries 4 to 9 hold the six pairwise
// comparisons.
constexpr size_t kMatrixEntries = 10;

// The key is kept by reference, so `name` must outlive the document; the callers pass literals.
// The text is copied, because it usually comes from a temporary. With an empty text the member is
// left out altogether.
void addName(rapidjson::Value& object, const char* name, const std::string& text, Allocator& allocator) {
    if (!text.empty()) {
        object.AddMember(rapidjson::StringRef(name), rapidjson::Value(text.c_str(), allocator), allocator);
    }
}

// The results are ordered so that the caller can combine them with std::min: 0 beats 1, and 1
// beats 2. Any entry other than 0, 1 or 3 maps to 0.
int mappedStatus(uint8_t entry) {
    switch (static_cast<int8_t>(entry)) {
        case 0:
            return 2;
        case 1:
        case 3:
            return 1;
        default:
            return 0;
    }
}

}  // namespace

void GetCompleteJsonFieldValue(int, const char* text, std::vector<textComparisonStruct> comparisons,
                               const TResultContainerList& list, int sourceType, int validityIndex,
                               const TVerifiedFieldMap& field, rapidjson::Value& values,
                               Allocator& allocator) {
    if (text == nullptr || text[0] == '\0') {
        return;
    }
    rapidjson::Value object(rapidjson::kObjectType);
    object.AddMember("sourceType", sourceType, allocator);
    object.AddMember("value", rapidjson::Value(text, allocator), allocator);
    object.AddMember("validity", static_cast<unsigned>(field.Matrix[validityIndex]), allocator);
    rapidjson::Value comparison(rapidjson::kArrayType);
    for (const textComparisonStruct& pair : comparisons) {
        rapidjson::Value entry(rapidjson::kObjectType);
        // The key is a temporary string and has to be copied by the allocator. Each pair becomes
        // an object of its own, so a visual comparison with matrix value 1 is written as {"17":
        // 1}.
        entry.AddMember(rapidjson::Value(std::to_string(pair.sourceType).c_str(), allocator),
                        rapidjson::Value(static_cast<unsigned>(field.Matrix[pair.matrixIndex])), allocator);
        comparison.PushBack(entry, allocator);
    }
    object.AddMember("comparison", comparison, allocator);
    const TResultContainer* const records = list.List;
    const uint32_t wanted = field.FieldType;
    for (uint32_t i = 0; records != nullptr && i < list.Count; ++i) {
        const TResultContainer& container = records[i];
        const auto* const info = static_cast<const TDocVisualExtendedInfo*>(container.buffer);
        // The buffer is cast before its kind is known, so nothing may be read through `info` until
        // result_type has matched and the pointer is known to be non-null.
        if (container.result_type != sourceType || info == nullptr) {
            continue;
        }
        const TDocVisualExtendedField* const fields = info->pArrayFields;
        for (uint32_t f = 0; fields != nullptr && f < info->nFields; ++f) {
            if (static_cast<uint32_t>(fields[f].FieldType) != wanted) {
                continue;
            }
            object.AddMember("page", container.page_idx, allocator);
            const char* const original = fields[f].Buf_Text;
            if (original != nullptr && original[0] != '\0') {
                object.AddMember("originalValue", rapidjson::Value(original, allocator), allocator);
            }
            const tagRECT rect = fields[f].FieldRect;
            object.AddMember("boundRect", ToJson(rect, allocator), allocator);
        }
    }
    // PushBack moves the object into `values`, leaving `object` null, so every member has to be
    // added before this.
    values.PushBack(object, allocator);
}

void GetCompleteJsonTextField(int unused, const TVerifiedFieldMap& field, rapidjson::Value& object,
                              const TResultContainerList& list, eCheckResult& status, Allocator& allocator) {
    object.AddMember("fieldType", static_cast<unsigned>(field.wFieldType), allocator);
    addName(object, "fieldName",
            common::field::textFieldName(static_cast<eVisualFieldType>(field.wFieldType)), allocator);
    object.AddMember("lcid", static_cast<unsigned>(field.wLCID), allocator);
    addName(object, "lcidName", common::field::lcidName(field.wLCID), allocator);
    rapidjson::Value values(rapidjson::kArrayType);
    // Both sides of a pair name the same matrix entry: MRZ against visual is 5 here and 5 again in
    // the visual call. An index changed in one call must be changed in its counterpart too.
    GetCompleteJsonFieldValue(unused, field.Field_MRZ, {{kVisual, 5}, {kChip, 4}, {kBarcode, 6}}, list, kMrz,
                              0, field, values, allocator);
    GetCompleteJsonFieldValue(unused, field.Field_RFID, {{kVisual, 7}, {kMrz, 4}, {kBarcode, 9}}, list, kChip,
                              1, field, values, allocator);
    GetCompleteJsonFieldValue(unused, field.Field_Visual, {{kChip, 7}, {kMrz, 5}, {kBarcode, 8}}, list,
                              kVisual, 2, field, values, allocator);
    GetCompleteJsonFieldValue(unused, field.Field_Barcode, {{kChip, 9}, {kMrz, 6}, {kVisual, 8}}, list,
                              kBarcode, 3, field, values, allocator);
    object.AddMember("values", values, allocator);
    // Starts at the highest result, so entries of 0 alone leave it at 2. Entries 0, 1 and 3 give
    // min(2, 1, 1) = 1, and one further entry of 2 pulls the result down to 0. All ten entries
    // count, even those of a source whose text is empty.
    int result = 2;
    for (size_t i = 0; i < kMatrixEntries; ++i) {
        result = std::min(result, mappedStatus(field.Matrix[i]));
    }
    status = static_cast<eCheckResult>(result);
    object.AddMember("status", result, allocator);
}

}  // namespace common::container::json
