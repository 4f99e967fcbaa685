// Deep copy and release of the document description records (records_document.h). The
// document info is a payload that Delete releases and zero-fills but keeps: the container
// release frees it afterwards. A security text field list is a top-level record (Delete frees it);
// its fields are elements.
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

// Security text fields own what their visual field owns.
TSecurityTextField* Duplicate(TSecurityTextField const* src, TSecurityTextField& dst);
TSecurityTextField* Duplicate(TSecurityTextField const* src, TSecurityTextField* dst);
TSecurityTextField* Delete(TSecurityTextField& field);
TSecurityTextField* Delete(TSecurityTextField* field);

TSecurityTextFieldList* Duplicate(TSecurityTextFieldList const* src, TSecurityTextFieldList& dst);
TSecurityTextFieldList* Duplicate(TSecurityTextFieldList const* src, TSecurityTextFieldList* dst);
TSecurityTextFieldList* Delete(TSecurityTextFieldList* list);

}  // namespace common::container
