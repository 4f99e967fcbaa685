// Copy, release and coordinate scaling of the machine-readable-zone quality and detector
// records (records_mrz.h). They own nothing: copies stop at each array's capacity whatever
// the counts say, and leave the target's entries beyond the counts as they were.
#pragma once

#include "common/container/coordinate_scaling.h"
#include "common/container/records_mrz.h"

namespace common::container {

// Top-level payload (result type 7).
TDocMRZTestQuality* Duplicate(TDocMRZTestQuality const* src, TDocMRZTestQuality& dst);
TDocMRZTestQuality* Duplicate(TDocMRZTestQuality const* src, TDocMRZTestQuality* dst);
TDocMRZTestQuality* Delete(TDocMRZTestQuality* quality);
void UpdateCoordinates(TDocMRZTestQuality* quality, float factor);

// Release of a line keeps StringBorders, ErrorPOSITION and the symbols' SymbolBounds.
TStrEstimation* Duplicate(TStrEstimation const* src, TStrEstimation& dst);
TStrEstimation* Duplicate(TStrEstimation const* src, TStrEstimation* dst);
TStrEstimation* Delete(TStrEstimation* line);
void UpdateCoordinates(TStrEstimation* line, float factor);

TTestTextField* Duplicate(TTestTextField const* src, TTestTextField& dst);
TTestTextField* Duplicate(TTestTextField const* src, TTestTextField* dst);
TTestTextField* Delete(TTestTextField* field);

TSymbolEstimation* Duplicate(TSymbolEstimation const* src, TSymbolEstimation& dst);
TSymbolEstimation* Duplicate(TSymbolEstimation const* src, TSymbolEstimation* dst);
TSymbolEstimation* Delete(TSymbolEstimation* symbol);
void UpdateCoordinates(TSymbolEstimation* symbol, float factor);

TSingleRect* Duplicate(TSingleRect const* src, TSingleRect& dst);
TSingleRect* Duplicate(TSingleRect const* src, TSingleRect* dst);
TSingleRect* Delete(TSingleRect* rect);
void UpdateCoordinates(TSingleRect* rect, float factor);

// A payload (result type 87) that Delete zero-fills and keeps; the container release frees it.
TResultMRZDetector* Duplicate(TResultMRZDetector const* src, TResultMRZDetector* dst);
TResultMRZDetector* Duplicate(TResultMRZDetector const* src, TResultMRZDetector& dst);
TResultMRZDetector* Delete(TResultMRZDetector* detector);
void UpdateCoordinates(TResultMRZDetector* detector, float factor);

}  // namespace common::container
