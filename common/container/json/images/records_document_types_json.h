// JSON writers and readers of which document was recognised and where candidates lie: the
// candidate list and one candidate (whose preview is an embedded image), the list of document
// descriptions, the main document with its children, the text document description and faces.
#pragma once

#include "common/container/json/json_layer.h"
#include "common/container/records_candidates.h"
#include "common/container/records_document.h"
#include "common/container/records_position.h"

namespace common::container::json {

// Candidates as a counted array of Count records (a Count far beyond the array, more than 1024
// past it, is lowered to the array's length; without an array the pointer is null).
rapidjson::Value ToJson(const TCandidatesListContainer& list, Allocator& allocator);
bool FromJson(rapidjson::Value& value, TCandidatesListContainer& list);

// The reader clears the record first without releasing what it held: give it a fresh record.
rapidjson::Value ToJson(const TOneCandidate& candidate, Allocator& allocator);
bool FromJson(rapidjson::Value& value, TOneCandidate& candidate);

// Without an "ArrayOfDocs" array the reader sets Count 0 and a null array.
rapidjson::Value ToJson(const TListDocsInfo& list, Allocator& allocator);
bool FromJson(rapidjson::Value& value, TListDocsInfo& list);

rapidjson::Value ToJson(const TDocumentInfo& info, Allocator& allocator);
bool FromJson(rapidjson::Value& value, TDocumentInfo& info);

// m_DocType is not written (it is read when present). m_nFields never exceeds the fields read.
rapidjson::Value ToJson(const TDocInfo& info, Allocator& allocator);
bool FromJson(rapidjson::Value& value, TDocInfo& info);

// Count never exceeds the candidates read.
rapidjson::Value ToJson(const CRectCandidats& faces, Allocator& allocator);
bool FromJson(rapidjson::Value& value, CRectCandidats& faces);

}  // namespace common::container::json
