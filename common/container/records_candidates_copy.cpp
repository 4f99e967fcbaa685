// Deep copy and release of the document candidate and document list records.
#include "common/container/records_candidates_copy.h"

#include <cstring>

#include "common/container/copy_conventions.h"
#include "common/container/raw_image.h"

namespace common::container {

namespace {

// Copies and releases candidate lists, single candidates, document lists and the main document
// with its children. A candidate list copies its array through copyCandidate, which in turn makes
// new records for the preview and the document-system list, so source and copy share no memory.
// Some copy routines skip members that the source lacks and therefore count on a target that
// starts out empty. Candidates are released in place because they sit inside an array, while the
// pointer Delete of the other records also frees the record.
void copyFdsidList(TFDSIDList const& src, TFDSIDList& dst) {
    std::memcpy(dst.ICAOCode, src.ICAOCode, sizeof(dst.ICAOCode));
    // Both members are written only when there are identifiers, so the target must arrive with
    // Count 0 and List null. A source with Count 3 and a null List writes nothing here and the
    // copy ends with 0 identifiers; old values in the target would survive.
    if (src.Count != 0 && src.List != nullptr) {
        dst.Count = src.Count;
        dst.List = copyFlatToNewArray(src.List, src.Count);
    }
    dst.dType = src.dType;
    dst.dFormat = src.dFormat;
    dst.dMRZ = src.dMRZ;
    dst.isDeprecated = src.isDeprecated;
    dst.dDescription = Duplicate(src.dDescription);
    dst.dYear = Duplicate(src.dYear);
    dst.dCountryName = Duplicate(src.dCountryName);
    dst.dStateCode = Duplicate(src.dStateCode);
    dst.dStateName = Duplicate(src.dStateName);
}

// Cleared member by member, since resetting the whole record would lose ICAOCode.
void releaseFdsidList(TFDSIDList& list) {
    delete[] list.List;
    list.List = nullptr;
    list.Count = 0;
    list.dType = 0;
    list.dFormat = 0;
    list.dMRZ = false;
    list.isDeprecated = false;
    list.dDescription = Delete(list.dDescription);
    list.dYear = Delete(list.dYear);
    list.dCountryName = Delete(list.dCountryName);
    list.dStateCode = Delete(list.dStateCode);
    list.dStateName = Delete(list.dStateName);
}

void copyCandidate(TOneCandidate const& src, TOneCandidate& dst) {
    dst.DocumentName = Duplicate(src.DocumentName);
    dst.ID = src.ID;
    dst.P = src.P;
    dst.Rotated180 = src.Rotated180;
    dst.RotationAngle = src.RotationAngle;
    dst.NecessaryLights = src.NecessaryLights;
    dst.RFID_Presence = src.RFID_Presence;
    dst.CheckAuthenticity = src.CheckAuthenticity;
    dst.UVExp = src.UVExp;
    dst.OVIExp = src.OVIExp;
    dst.AuthenticityNecessaryLights = src.AuthenticityNecessaryLights;
    // A preview without a header block is not copied.
    dst.preview = Duplicate(src.preview, nullptr);
    // Without a source list the target's pointer is not touched, so it must already be null; a
    // stale one would later be deleted by releaseCandidate.
    if (src.FDSIDList != nullptr) {
        dst.FDSIDList = newCopy(*src.FDSIDList, copyFdsidList, releaseFdsidList);
    }
}

void releaseCandidate(TOneCandidate& candidate) {
    candidate.preview = Delete(candidate.preview);
    candidate.DocumentName = Delete(candidate.DocumentName);
    // The document-system list is a separate heap record, so its contents and the record both go,
    // unlike the candidate itself.
    candidate.FDSIDList = deleteTopLevel(candidate.FDSIDList, releaseFdsidList);
}

void copyCandidateList(TCandidatesListContainer const& src, TCandidatesListContainer& dst) {
    dst.RecResult = src.RecResult;
    dst.Count = src.Count;
    dst.Candidates = duplicateArray(src.Candidates, src.Count, copyCandidate, releaseCandidate);
}

void releaseCandidateList(TCandidatesListContainer& list) {
    // The count tells how many candidates own memory, so it must still be intact here and is
    // zeroed only afterwards. RecResult is left as it was.
    list.Candidates = deleteArray(list.Candidates, list.Count, releaseCandidate);
    list.Count = 0;
}

void copyDocsList(TListDocsInfo const& src, TListDocsInfo& dst) {
    dst.Count = src.Count;
    // TOCRDocInfo keeps its text in fixed arrays and has no pointers, so a flat copy is a full
    // one: 3 documents are 3 * 544 = 1632 bytes.
    dst.ArrayOfDocs = duplicateFlatArray(src.ArrayOfDocs, src.Count);
}

void releaseDocsList(TListDocsInfo& list) {
    delete[] list.ArrayOfDocs;
    list.ArrayOfDocs = nullptr;
    list.Count = 0;
}

void copyDocumentInfo(TDocumentInfo const& src, TDocumentInfo& dst) {
    dst.ID = src.ID;
    dst.ChildCount = src.ChildDocumentsList != nullptr ? src.ChildCount : 0;
    // Takes the count just stored in dst, not the one in src. With ChildCount 4 and a null list,
    // dst.ChildCount is 0 and no entries are asked for; src.ChildCount would ask for 4 that do not
    // exist.
    dst.ChildDocumentsList = copyFlatToNewArray(src.ChildDocumentsList, dst.ChildCount);
}

void releaseDocumentInfo(TDocumentInfo& info) {
    info.ID = 0;
    delete[] info.ChildDocumentsList;
    info.ChildDocumentsList = nullptr;
    info.ChildCount = 0;
}

}  // namespace

TCandidatesListContainer* Duplicate(TCandidatesListContainer const* src, TCandidatesListContainer& dst) {
    return duplicateInto(src, dst, copyCandidateList, releaseCandidateList);
}

TCandidatesListContainer* Duplicate(TCandidatesListContainer const* src, TCandidatesListContainer* dst) {
    return duplicateTopLevel(src, dst, copyCandidateList, releaseCandidateList);
}

TCandidatesListContainer* Delete(TCandidatesListContainer* list) {
    return deleteTopLevel(list, releaseCandidateList);
}

TOneCandidate* Duplicate(TOneCandidate const* src, TOneCandidate& dst) {
    return duplicateInto(src, dst, copyCandidate, releaseCandidate);
}

TOneCandidate* Duplicate(TOneCandidate const* src, TOneCandidate* dst) {
    return duplicateElement(src, dst, copyCandidate, releaseCandidate);
}

TOneCandidate* Delete(TOneCandidate& candidate) {
    return releaseInPlace(&candidate, releaseCandidate);
}

// Does not free the candidate, which may be one slot of an array; whoever allocated it frees it.
TOneCandidate* Delete(TOneCandidate* candidate) {
    return releaseInPlace(candidate, releaseCandidate);
}

TFDSIDList* Duplicate(TFDSIDList const* src, TFDSIDList& dst) {
    return duplicateInto(src, dst, copyFdsidList, releaseFdsidList);
}

TFDSIDList* Duplicate(TFDSIDList const* src, TFDSIDList* dst) {
    return duplicateTopLevel(src, dst, copyFdsidList, releaseFdsidList);
}

TFDSIDList* Delete(TFDSIDList* list) {
    return deleteTopLevel(list, releaseFdsidList);
}

// For a record that is a local or a member of another one: its contents are released but its own
// memory is not, which the pointer form would try to free.
TFDSIDList* Delete(TFDSIDList& list) {
    return releaseInPlace(&list, releaseFdsidList);
}

TListDocsInfo* Duplicate(TListDocsInfo const* src, TListDocsInfo& dst) {
    return duplicateInto(src, dst, copyDocsList, releaseDocsList);
}

TListDocsInfo* Duplicate(TListDocsInfo const* src, TListDocsInfo* dst) {
    return duplicateTopLevel(src, dst, copyDocsList, releaseDocsList);
}

TListDocsInfo* Delete(TListDocsInfo* list) {
    return deleteTopLevel(list, releaseDocsList);
}

TDocumentInfo* Duplicate(TDocumentInfo const* src, TDocumentInfo& dst) {
    return duplicateInto(src, dst, copyDocumentInfo, releaseDocumentInfo);
}

TDocumentInfo* Duplicate(TDocumentInfo const* src, TDocumentInfo* dst) {
    return duplicateTopLevel(src, dst, copyDocumentInfo, releaseDocumentInfo);
}

TDocumentInfo* Delete(TDocumentInfo* info) {
    return deleteTopLevel(info, releaseDocumentInfo);
}

}  // namespace common::container
