// Reading document templates and sub-field lists from JSON into the older field model, the filter
// that picks which template fields to load, the flat JSON of a recognised document's texts, and a
// document's pre-processing rule. Fixed-size fields take what fits; longer texts are cut on a
// character boundary and vocabulary lists stop at 16 identifiers.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/container/result_container.h"
#include "common/container/vendor_enums.h"
#include "legacy/doc_template.h"
#include "legacy/recognized_text_doc.h"
#include "legacy/sub_field_catalogue.h"

namespace Json {
class Value;
}

namespace legacycommonlib {

struct FieldsLoadFilter {
    std::vector<int32_t> lcids;
    std::vector<int32_t> fieldTypes;
    std::vector<int32_t> excludedFieldTypes;
    int32_t documentNumber = -1;
    int32_t statusMask = -1;
    bool forMLI = false;

    // Pairs are (LCID, field type).
    bool doCorrespondLcidAndTypeFilter(const std::set<std::pair<int32_t, int32_t>>& pairs) const;
};

namespace jsoncpp {

// At most this many "textRects" entries are read from one document description.
inline constexpr int kMaxTemplateFields = 4096;

int convert(const std::string& text, CDocInfo& doc, FieldsLoadFilter* filter);
int convert(const Json::Value& value, CDocInfo& doc, FieldsLoadFilter* filter, bool withEmptyFields);
int convert(const Json::Value& value, CVisualField& field, FieldsLoadFilter* filter, bool withEmptyFields);
int convert(const Json::Value& value, CFieldFont& font);
int convert(const Json::Value& value, TProcParams& params);
int convert(const Json::Value& value, TVocList& vocabularies);
int convert(const Json::Value& value, CAlphabet* slots);
int convert(std::string& text, ListSubField& list);
int convert(const Json::Value& value, ListSubField& list);
int convert(CRecognizedTextDoc& doc, Json::Value& out, int mode);

// The pre-processing rule of a document as template files give it. Two rules are the same rule
// when they name the same document identifiers.
struct PreProcessDoc {
    bool uncropped = false;
    std::string docName;
    std::string docIDs;
    std::string docMrz;
    bool mrzPresent = false;
    std::vector<int32_t> lightsOptional;
    std::vector<int32_t> lightsRequired;
    std::vector<eZAVO_ResultType> successResults;
    bool stopOnSuccess = false;
    bool moveBack = false;

    bool IsSuccess(TResultContainerPointersList& list) const;
    bool NeedsResultType(eZAVO_ResultType type) const;
    bool operator==(const PreProcessDoc& other) const;
};

}  // namespace jsoncpp

}  // namespace legacycommonlib
