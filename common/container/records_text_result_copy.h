// Deep copy and release of the text result and verified field records
// (records_text_result.h). TTextResult and TListVerifiedFields are top-level payloads; the
// records inside their arrays are elements.
#pragma once

#include "common/container/records_text_result.h"

namespace common::container {

TTextResult* Duplicate(TTextResult const* src, TTextResult& dst);
TTextResult* Duplicate(TTextResult const* src, TTextResult* dst);
TTextResult* Delete(TTextResult* result);

// A list whose count is 0 or whose array is missing is copied as its count alone.
TTextField* Duplicate(TTextField const* src, TTextField& dst);
TTextField* Duplicate(TTextField const* src, TTextField* dst);
TTextField* Delete(TTextField& field);

TTextFieldValue* Duplicate(TTextFieldValue const* src, TTextFieldValue& dst);
TTextFieldValue* Duplicate(TTextFieldValue const* src, TTextFieldValue* dst);
TTextFieldValue* Delete(TTextFieldValue& value);

TTextSource* Duplicate(TTextSource const* src, TTextSource& dst);
TTextSource* Duplicate(TTextSource const* src, TTextSource* dst);
TTextSource* Delete(TTextSource& source);

TTextValidity* Duplicate(TTextValidity const* src, TTextValidity& dst);
TTextValidity* Duplicate(TTextValidity const* src, TTextValidity* dst);
TTextValidity* Delete(TTextValidity& validity);

TTextComparison* Duplicate(TTextComparison const* src, TTextComparison& dst);
TTextComparison* Duplicate(TTextComparison const* src, TTextComparison* dst);
TTextComparison* Delete(TTextComparison& comparison);

TTextSymbol* Duplicate(TTextSymbol const* src, TTextSymbol& dst);
TTextSymbol* Duplicate(TTextSymbol const* src, TTextSymbol* dst);
TTextSymbol* Delete(TTextSymbol& symbol);

// The copy's maps are ordered by field type ascending and, within a field type, by language
// descending.
TListVerifiedFields* Duplicate(TListVerifiedFields const* src, TListVerifiedFields& dst);
TListVerifiedFields* Duplicate(TListVerifiedFields const* src, TListVerifiedFields* dst);
TListVerifiedFields* Delete(TListVerifiedFields* list);

TVerifiedFieldMap* Duplicate(TVerifiedFieldMap const* src, TVerifiedFieldMap& dst);
TVerifiedFieldMap* Duplicate(TVerifiedFieldMap const* src, TVerifiedFieldMap* dst);
TVerifiedFieldMap* Delete(TVerifiedFieldMap& map);
TVerifiedFieldMap* Delete(TVerifiedFieldMap* map);

}  // namespace common::container
