// Copy, release and coordinate scaling of the position records (records_position.h). They are
// flat except for the face list: copies write over a given record, and release zero-fills it
// in place and keeps it (the container release frees it). The two opaque payloads, the point
// request and the float rectangle, follow the top-level convention instead.
#pragma once

#include "common/container/coordinate_scaling.h"
#include "common/container/geometry.h"
#include "common/container/records_position.h"

namespace common::container {

TBoundsResult* Duplicate(TBoundsResult const* src, TBoundsResult& dst);
TBoundsResult* Duplicate(TBoundsResult const* src, TBoundsResult* dst);
TBoundsResult* Delete(TBoundsResult* bounds);
// Scales Width, Height, Dpi, the centre and the four corners; docFormat, Angle, Inverse and
// the byte flags stay.
void UpdateCoordinates(TBoundsResult* bounds, float factor);

// Never scaled.
POSITIONDOCUMENT* Duplicate(POSITIONDOCUMENT const* src, POSITIONDOCUMENT& dst);
POSITIONDOCUMENT* Duplicate(POSITIONDOCUMENT const* src, POSITIONDOCUMENT* dst);
POSITIONDOCUMENT* Delete(POSITIONDOCUMENT* position);

// Never scaled.
TFieldPosCorrectorResult* Duplicate(TFieldPosCorrectorResult const* src, TFieldPosCorrectorResult& dst);
TFieldPosCorrectorResult* Duplicate(TFieldPosCorrectorResult const* src, TFieldPosCorrectorResult* dst);
TFieldPosCorrectorResult* Delete(TFieldPosCorrectorResult* result);

// A Count of 0 or a missing Res copies with no Res. Delete frees Res, zeroes the numbers and
// keeps the record. Scaling touches each face's FaceRect and FieldRect, not its landmarks.
CRectCandidats* Duplicate(CRectCandidats const* src, CRectCandidats& dst);
CRectCandidats* Duplicate(CRectCandidats const* src, CRectCandidats* dst);
CRectCandidats* Delete(CRectCandidats* candidates);
void UpdateCoordinates(CRectCandidats* candidates, float factor);

GetPointPosRequest* Duplicate(GetPointPosRequest const* src, GetPointPosRequest& dst);
GetPointPosRequest* Duplicate(GetPointPosRequest const* src, GetPointPosRequest* dst);
GetPointPosRequest* Delete(GetPointPosRequest* request);

tagRECTF* Duplicate(tagRECTF const* src, tagRECTF& dst);
tagRECTF* Duplicate(tagRECTF const* src, tagRECTF* dst);
tagRECTF* Delete(tagRECTF* rect);

}  // namespace common::container
