// A detailed view of one verified text field: its type and language with their display names, one
// entry per source that read it (MRZ, chip, visual zone, barcode) with the validity, the
// comparisons with the other sources and, per matching field of that source's results, the page,
// original text and rectangle; and the field's overall check result.
#pragma once

#include <vector>

#include "common/container/json/json_layer.h"
#include "common/container/records_text_result.h"
#include "common/container/result_container.h"

namespace common::container::json {

// A source's result type and the index of the comparison matrix entry that compares it.
struct textComparisonStruct {
    int32_t sourceType;
    int32_t matrixIndex;
};

// Fills "fieldType", "fieldName", "lcid", "lcidName", "values" and "status" into `object` and
// stores the status (2 nothing compared, 0 any mismatch or unknown entry, 1 otherwise) in `status`.
void GetCompleteJsonTextField(int unused, const TVerifiedFieldMap& field, rapidjson::Value& object,
                              const TResultContainerList& list, eCheckResult& status, Allocator& allocator);

// Appends one source's entry to `values`; nothing for a null or empty text.
void GetCompleteJsonFieldValue(int unused, const char* text, std::vector<textComparisonStruct> comparisons,
                               const TResultContainerList& list, int sourceType, int validityIndex,
                               const TVerifiedFieldMap& field, rapidjson::Value& values,
                               Allocator& allocator);

}  // namespace common::container::json
