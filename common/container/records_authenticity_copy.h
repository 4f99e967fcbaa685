// Deep copy and release of the authenticity check records (records_authenticity.h). The list
// is a top-level payload; check results, their element records and the area arrays are
// elements, released in place. A check result copies and releases its elements by the record
// that authenticityElementOf() gives for its Type; the elements of other types are opaque.
#pragma once

#include "common/container/records_authenticity.h"

namespace common::container {

TAuthenticityCheckList* Duplicate(TAuthenticityCheckList const* src, TAuthenticityCheckList& dst);
TAuthenticityCheckList* Duplicate(TAuthenticityCheckList const* src, TAuthenticityCheckList* dst);
TAuthenticityCheckList* Delete(TAuthenticityCheckList* list);

// A Type whose elements are opaque copies as its Count with no List; its release deletes only
// the pointer array.
TAuthenticityCheckResult* Duplicate(TAuthenticityCheckResult const* src, TAuthenticityCheckResult& dst);
TAuthenticityCheckResult* Duplicate(TAuthenticityCheckResult const* src, TAuthenticityCheckResult* dst);
TAuthenticityCheckResult* Delete(TAuthenticityCheckResult* result);

// Release keeps ElementRect.
TSecurityFeatureCheck* Duplicate(TSecurityFeatureCheck const* src, TSecurityFeatureCheck& dst);
TSecurityFeatureCheck* Duplicate(TSecurityFeatureCheck const* src, TSecurityFeatureCheck* dst);
TSecurityFeatureCheck* Delete(TSecurityFeatureCheck* check);

// Also the payload of result type 58: the pointer copy with a null target makes the record,
// and Delete leaves it for the container release to free. Release keeps Area.
TIdentResult* Duplicate(TIdentResult const* src, TIdentResult& dst);
TIdentResult* Duplicate(TIdentResult const* src, TIdentResult* dst);
TIdentResult* Delete(TIdentResult* result);

TFibersType* Duplicate(TFibersType const* src, TFibersType& dst);
TFibersType* Duplicate(TFibersType const* src, TFibersType* dst);
TFibersType* Delete(TFibersType* fibers);

// Release keeps Area.
TPhotoIdentResult* Duplicate(TPhotoIdentResult const* src, TPhotoIdentResult& dst);
TPhotoIdentResult* Duplicate(TPhotoIdentResult const* src, TPhotoIdentResult* dst);
TPhotoIdentResult* Delete(TPhotoIdentResult* result);

// Release keeps FieldRect and EtalonFieldRect.
TOCRSecurityTextResult* Duplicate(TOCRSecurityTextResult const* src, TOCRSecurityTextResult& dst);
TOCRSecurityTextResult* Duplicate(TOCRSecurityTextResult const* src, TOCRSecurityTextResult* dst);
TOCRSecurityTextResult* Delete(TOCRSecurityTextResult* result);

TAreaArray* Duplicate(TAreaArray const* src, TAreaArray& dst);
TAreaArray* Duplicate(TAreaArray const* src, TAreaArray* dst);
TAreaArray* Delete(TAreaArray& areas);
TAreaArray* Delete(TAreaArray* areas);

TPointArraySDK* Duplicate(TPointArraySDK const* src, TPointArraySDK& dst);
TPointArraySDK* Duplicate(TPointArraySDK const* src, TPointArraySDK* dst);
TPointArraySDK* Delete(TPointArraySDK& points);
TPointArraySDK* Delete(TPointArraySDK* points);

}  // namespace common::container
