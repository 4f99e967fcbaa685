// Deep copy, release and coordinate scaling of the text field records (records_text.h). The
// info record is a top-level payload; fields, lines, symbols and candidates are elements.
#pragma once

#include "common/container/coordinate_scaling.h"
#include "common/container/records_text.h"

namespace common::container {

TDocVisualExtendedInfo* Duplicate(TDocVisualExtendedInfo const* src, TDocVisualExtendedInfo& dst);
TDocVisualExtendedInfo* Duplicate(TDocVisualExtendedInfo const* src, TDocVisualExtendedInfo* dst);
TDocVisualExtendedInfo* Delete(TDocVisualExtendedInfo* info);

// Release of a field keeps its FieldName.
TDocVisualExtendedField* Duplicate(TDocVisualExtendedField const* src, TDocVisualExtendedField& dst);
TDocVisualExtendedField* Duplicate(TDocVisualExtendedField const* src, TDocVisualExtendedField* dst);
TDocVisualExtendedField* Delete(TDocVisualExtendedField& field);
TDocVisualExtendedField* Delete(TDocVisualExtendedField* field);

TStringResultSDK* Duplicate(TStringResultSDK const* src, TStringResultSDK& dst);
TStringResultSDK* Duplicate(TStringResultSDK const* src, TStringResultSDK* dst);
TStringResultSDK* Delete(TStringResultSDK& line);
TStringResultSDK* Delete(TStringResultSDK* line);

// Release of a symbol keeps its SymbolRect.
TSymbolResult* Duplicate(TSymbolResult const* src, TSymbolResult& dst);
TSymbolResult* Duplicate(TSymbolResult const* src, TSymbolResult* dst);
TSymbolResult* Delete(TSymbolResult& symbol);
TSymbolResult* Delete(TSymbolResult* symbol);

TSymbolCandidate* Duplicate(TSymbolCandidate const* src, TSymbolCandidate& dst);
TSymbolCandidate* Duplicate(TSymbolCandidate const* src, TSymbolCandidate* dst);
TSymbolCandidate* Delete(TSymbolCandidate& candidate);
TSymbolCandidate* Delete(TSymbolCandidate* candidate);

// Scale FieldRect (also where it holds the chip origin) and every symbol's SymbolRect.
void UpdateCoordinates(TDocVisualExtendedInfo* info, float factor);
void UpdateCoordinates(TDocVisualExtendedField* field, float factor);

}  // namespace common::container
