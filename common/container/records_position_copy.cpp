// Copy, release and coordinate scaling of the position records.
#include "common/container/records_position_copy.h"

#include "common/container/copy_conventions.h"

namespace common::container {

namespace {

// The scalars are copied even when the source has no array, so the copy can hold a nonzero Count
// beside a null Res. Code that walks the faces must look at both.
void copyCandidates(CRectCandidats const& src, CRectCandidats& dst) {
    dst.Count = src.Count;
    dst.CountFalseDetection = src.CountFalseDetection;
    dst.Reserved1 = src.Reserved1;
    dst.Reserved2 = src.Reserved2;
    // The copy gets its own array, because releaseCandidates deletes Res and two records sharing
    // one would delete it twice. When the condition fails, dst.Res is not written and keeps
    // whatever it held on entry.
    if (src.Count != 0 && src.Res != nullptr) {
        dst.Res = copyFlatToNewArray(src.Res, src.Count);
    }
}

// Faces own nothing, so their array is simply deleted.
void releaseCandidates(CRectCandidats& candidates) {
    // Res must come from array new to match this delete[]; null is allowed. The reset that follows
    // clears pointer and counts, so a repeated release finds nothing to delete.
    delete[] candidates.Res;
    candidates = CRectCandidats();
}

}  // namespace

TBoundsResult* Duplicate(TBoundsResult const* src, TBoundsResult& dst) {
    return duplicateOver(src, &dst, copyWhole<TBoundsResult>);
}

TBoundsResult* Duplicate(TBoundsResult const* src, TBoundsResult* dst) {
    return duplicateOver(src, dst, copyWhole<TBoundsResult>);
}

TBoundsResult* Delete(TBoundsResult* bounds) {
    return zeroRecord(bounds);
}

void UpdateCoordinates(TBoundsResult* bounds, float factor) {
    if (bounds == nullptr) {
        return;
    }
    // The sizes are stored as integers, so fractions are lost: a width of 101 scaled by 0.5 cannot
    // stay 50.5. Angle needs no scaling, as a uniform factor does not turn the document.
    bounds->Width = scaleCoordinate(bounds->Width, factor);
    bounds->Height = scaleCoordinate(bounds->Height, factor);
    UpdateCoordinates(bounds->Center, factor);
    UpdateCoordinates(bounds->LeftTop, factor);
    UpdateCoordinates(bounds->LeftBottom, factor);
    UpdateCoordinates(bounds->RightTop, factor);
    UpdateCoordinates(bounds->RightBottom, factor);
    // Resolution follows the pixel size so that the physical size stays the same: 1000 pixels at
    // 300 dpi and 500 pixels at 150 dpi both span 3.33 inches.
    bounds->Dpi = scaleCoordinate(bounds->Dpi, factor);
}

POSITIONDOCUMENT* Duplicate(POSITIONDOCUMENT const* src, POSITIONDOCUMENT& dst) {
    return duplicateOver(src, &dst, copyWhole<POSITIONDOCUMENT>);
}

POSITIONDOCUMENT* Duplicate(POSITIONDOCUMENT const* src, POSITIONDOCUMENT* dst) {
    return duplicateOver(src, dst, copyWhole<POSITIONDOCUMENT>);
}

POSITIONDOCUMENT* Delete(POSITIONDOCUMENT* position) {
    return zeroRecord(position);
}

TFieldPosCorrectorResult* Duplicate(TFieldPosCorrectorResult const* src, TFieldPosCorrectorResult& dst) {
    return duplicateOver(src, &dst, copyWhole<TFieldPosCorrectorResult>);
}

TFieldPosCorrectorResult* Duplicate(TFieldPosCorrectorResult const* src, TFieldPosCorrectorResult* dst) {
    return duplicateOver(src, dst, copyWhole<TFieldPosCorrectorResult>);
}

TFieldPosCorrectorResult* Delete(TFieldPosCorrectorResult* result) {
    return zeroRecord(result);
}

// Both forms pass releaseCandidates along with the copy function because this record owns an
// array; the flat records that use duplicateOver have nothing to free.
CRectCandidats* Duplicate(CRectCandidats const* src, CRectCandidats& dst) {
    return duplicateInto(src, dst, copyCandidates, releaseCandidates);
}

CRectCandidats* Duplicate(CRectCandidats const* src, CRectCandidats* dst) {
    return duplicateElement(src, dst, copyCandidates, releaseCandidates);
}

CRectCandidats* Delete(CRectCandidats* candidates) {
    return releaseInPlace(candidates, releaseCandidates);
}

void UpdateCoordinates(CRectCandidats* candidates, float factor) {
    if (candidates == nullptr) {
        return;
    }
    ResultList* const faces = candidates->Res;
    // The array pointer goes in with the count because a record may carry a Count without an
    // array.
    for (size_t i = 0, n = walkCount(candidates->Count, faces); i < n; ++i) {
        UpdateCoordinates(faces[i].FaceRect, factor);
        UpdateCoordinates(faces[i].FieldRect, factor);
    }
}

GetPointPosRequest* Duplicate(GetPointPosRequest const* src, GetPointPosRequest& dst) {
    return duplicateOver(src, &dst, copyWhole<GetPointPosRequest>);
}

// Zeroing serves as the release function, since the request is six plain integers and owns no
// memory.
GetPointPosRequest* Duplicate(GetPointPosRequest const* src, GetPointPosRequest* dst) {
    return duplicateTopLevel(src, dst, copyWhole<GetPointPosRequest>, zeroWhole<GetPointPosRequest>);
}

GetPointPosRequest* Delete(GetPointPosRequest* request) {
    return deleteTopLevel(request, zeroWhole<GetPointPosRequest>);
}

tagRECTF* Duplicate(tagRECTF const* src, tagRECTF& dst) {
    return duplicateOver(src, &dst, copyWhole<tagRECTF>);
}

tagRECTF* Duplicate(tagRECTF const* src, tagRECTF* dst) {
    return duplicateTopLevel(src, dst, copyWhole<tagRECTF>, zeroWhole<tagRECTF>);
}

tagRECTF* Delete(tagRECTF* rect) {
    return deleteTopLevel(rect, zeroWhole<tagRECTF>);
}

}  // namespace common::container
