// Deep copy and release of the document candidate and document list records
// (records_candidates.h). A candidate is an element record; the lists, the forensic
// document-system list and the document info are top-level records.
#pragma once

#include "common/container/records_candidates.h"

namespace common::container {

TCandidatesListContainer* Duplicate(TCandidatesListContainer const* src, TCandidatesListContainer& dst);
TCandidatesListContainer* Duplicate(TCandidatesListContainer const* src, TCandidatesListContainer* dst);
TCandidatesListContainer* Delete(TCandidatesListContainer* list);

// Release of a candidate frees its name, preview and document-system list and keeps its numbers.
TOneCandidate* Duplicate(TOneCandidate const* src, TOneCandidate& dst);
TOneCandidate* Duplicate(TOneCandidate const* src, TOneCandidate* dst);
TOneCandidate* Delete(TOneCandidate& candidate);
TOneCandidate* Delete(TOneCandidate* candidate);

// A count without its identifier list is copied as no identifiers. Release keeps ICAOCode;
// the pointer form also frees the record.
TFDSIDList* Duplicate(TFDSIDList const* src, TFDSIDList& dst);
TFDSIDList* Duplicate(TFDSIDList const* src, TFDSIDList* dst);
TFDSIDList* Delete(TFDSIDList* list);
TFDSIDList* Delete(TFDSIDList& list);

// A count without its array is copied as the count alone.
TListDocsInfo* Duplicate(TListDocsInfo const* src, TListDocsInfo& dst);
TListDocsInfo* Duplicate(TListDocsInfo const* src, TListDocsInfo* dst);
TListDocsInfo* Delete(TListDocsInfo* list);

// A ChildCount without its list is copied as no children, with an empty list.
TDocumentInfo* Duplicate(TDocumentInfo const* src, TDocumentInfo& dst);
TDocumentInfo* Duplicate(TDocumentInfo const* src, TDocumentInfo* dst);
TDocumentInfo* Delete(TDocumentInfo* info);

}  // namespace common::container
