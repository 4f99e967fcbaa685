// Deep copy and release of the document description records (records_document.h). The
// document info is a payload that Delete releases and zero-fills but keeps: the container
// release frees it afterwards.
#pragma once

#include "common/container/records_document.h"

namespace common::container {

TDocInfo* Duplicate(TDocInfo const* src, TDocInfo& dst);
TDocInfo* Duplicate(TDocInfo const* src, TDocInfo* dst);
TDocInfo* Delete(TDocInfo* info);

TVisualField* Duplicate(TVisualField const* src, TVisualField& dst);
TVisualField* Duplicate(TVisualField const* src, TVisualField* dst);
TVisualField* Delete(TVisualField& field);
TVisualField* Delete(TVisualField* field);

// The pointer copy writes over a given target or into a new record; Delete zeroes in place.
TPhotoParams* Duplicate(TPhotoParams const* src, TPhotoParams& dst);
TPhotoParams* Duplicate(TPhotoParams const* src, TPhotoParams* dst);
TPhotoParams* Delete(TPhotoParams* params);

}  // namespace common::container
