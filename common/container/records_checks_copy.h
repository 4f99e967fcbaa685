// Deep copy and release of the image quality, database check and binding records
// (records_checks.h). The quality list, a quality check and the database check follow the
// top-level convention; the binding records have pointer copies of their own (below).
#pragma once

#include "common/container/records_checks.h"

namespace common::container {

TImageQualityCheckList* Duplicate(TImageQualityCheckList const* src, TImageQualityCheckList& dst);
TImageQualityCheckList* Duplicate(TImageQualityCheckList const* src, TImageQualityCheckList* dst);
TImageQualityCheckList* Delete(TImageQualityCheckList* list);

TImageQualityCheck* Duplicate(TImageQualityCheck const* src, TImageQualityCheck& dst);
TImageQualityCheck* Duplicate(TImageQualityCheck const* src, TImageQualityCheck* dst);
TImageQualityCheck* Delete(TImageQualityCheck* check);

TDatabaseCheck* Duplicate(TDatabaseCheck const* src, TDatabaseCheck& dst);
TDatabaseCheck* Duplicate(TDatabaseCheck const* src, TDatabaseCheck* dst);
TDatabaseCheck* Delete(TDatabaseCheck* check);

// Binding records. The pointer copy returns null for a null source and then leaves a given
// target as it was; otherwise it releases and frees a given target and returns a new copy.
// Delete(T*) releases and frees the record; Delete(T&) releases it and zero-fills it in place.
// A list without its result array copies as its nLayers with no array; a result without its
// position array copies with no positions.
TBindingResultsList* Duplicate(TBindingResultsList const* src, TBindingResultsList& dst);
TBindingResultsList* Duplicate(TBindingResultsList const* src, TBindingResultsList* dst);
TBindingResultsList* Delete(TBindingResultsList& list);
TBindingResultsList* Delete(TBindingResultsList* list);

TBindingResult* Duplicate(TBindingResult const* src, TBindingResult& dst);
TBindingResult* Duplicate(TBindingResult const* src, TBindingResult* dst);
TBindingResult* Delete(TBindingResult& result);
TBindingResult* Delete(TBindingResult* result);

TBindingPosition* Duplicate(TBindingPosition const* src, TBindingPosition& dst);
TBindingPosition* Duplicate(TBindingPosition const* src, TBindingPosition* dst);
TBindingPosition* Delete(TBindingPosition& position);
TBindingPosition* Delete(TBindingPosition* position);

}  // namespace common::container
