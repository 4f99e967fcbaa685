// Text-field lookups in a text result (TDocVisualExtendedInfo) and in a holder's text results
// by result type. Every comparison uses a field's whole FieldType, LCID included. Returned
// pointers point into the payloads searched.
#pragma once

#include <string>
#include <vector>

#include "common/container/records_text.h"
#include "common/container/vendor_enums.h"

namespace common::container {
class RclHolder;
}

namespace common::textdoc {

TDocVisualExtendedField* getField(TDocVisualExtendedInfo& info, eVisualFieldType type);
// Null for a null record.
TDocVisualExtendedField* getField(TDocVisualExtendedInfo* info, eVisualFieldType type);
// The first field whose name is exactly `name`.
TDocVisualExtendedField* getField(TDocVisualExtendedInfo& info, std::string const& name);
std::vector<TDocVisualExtendedField*> getFieldList(TDocVisualExtendedInfo const& info, eVisualFieldType type);
std::vector<TDocVisualExtendedField*> getFieldList(TDocVisualExtendedInfo const& info,
                                                   std::string const& name);
// The text (or mask) of the first field of the type; empty when there is none.
std::string getValue(TDocVisualExtendedInfo& info, eVisualFieldType type);
std::string getMask(TDocVisualExtendedInfo& info, eVisualFieldType type);

// The payload of the holder's first record of the result type, taken as a text result; callers
// pass result types that carry one (3, 17, 18, 26, 102).
TDocVisualExtendedInfo* getTextDoc(common::container::RclHolder const& holder, eZAVO_ResultType resultType);
TDocVisualExtendedField* getField(common::container::RclHolder const& holder, eZAVO_ResultType resultType,
                                  eVisualFieldType type);
std::string getValue(common::container::RclHolder const& holder, eZAVO_ResultType resultType,
                     eVisualFieldType type);
// The first non-empty value over the result types in order.
std::string getValue(common::container::RclHolder const& holder,
                     std::vector<eZAVO_ResultType> const& resultTypes, eVisualFieldType type);

}  // namespace common::textdoc
