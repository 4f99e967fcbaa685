// What a document's description says about the document: found in a result holder (its own
// description records, else by the recognised document id) or read by document id from the
// resource lookup. Every key lies under "document"; a missing description, a missing key or a
// value of another JSON kind reads as the key's default, and nothing here throws for bad input.
#pragma once

#include <string>
#include <vector>

#include <json/value.h>
#include <opencv2/core/types.hpp>

#include "common/document/doc_format.h"

class CDocInfo;
struct TDocInfo;

namespace common::container {
class RclHolder;
}

namespace rclhelp::docdesc {

// Fills `description` from, in this order: the first type-63 record (a Json::Value payload) when
// it has a payload and a non-zero length; else the first type-68 record's JSON text under the same
// condition; and, when the value is still empty, the description of the holder's first document
// id unless that id is 0. The value is not cleared first: callers pass an empty one.
void getDocDescFromContainer(common::container::RclHolder const& holder, Json::Value& description);
// The payload of the holder's first type-81 record, or null. Borrowed from the holder.
TDocInfo* getDocDescFromContainer(common::container::RclHolder const& holder);

// Resets the value, reads the holder's description, and parses `fallback` (may be null) when
// there is none.
void convertDocDesc(common::container::RclHolder const& holder, char const* fallback,
                    Json::Value& description);
// One description per page that has one, in page order; `fallback` is not used.
void convertDocDesc(common::container::RclHolder const& holder, char const* fallback,
                    std::vector<Json::Value>& descriptions);

// Readers of a description.
int docID(Json::Value const& description);
// The record's own id unless it is 0, else the description's.
int docID(CDocInfo& info, Json::Value const& description);
CDocFormat getDocFormat(Json::Value const& description);
int getDocType(Json::Value const& description);
bool isMainDocument(Json::Value const& description);
// "docSizeMM" "w" and "h", each read as a whole number of millimetres; 0 x 0 without it.
cv::Size_<float> getDocSizeMM(Json::Value const& description);
// "authenticity"."photoEmbedType"; -1 without it.
int getEmbedType(Json::Value const& description);
bool getPhotoReplacementFlag(Json::Value const& description);
bool isHandwrittenDocument(Json::Value const& description);
bool isHandwrittenDocument(std::string const& descriptionText);
// The lists clear `ids` first; an element that is not a number reads as 0.
void getChildDocList(Json::Value const& description, std::vector<int>& ids);
void getChildDocList(std::string const& descriptionText, std::vector<int>& ids);
void getPairPageDocList(Json::Value const& description, std::vector<int>& ids);
void getPairPageDocList(std::string const& descriptionText, std::vector<int>& ids);
// "dIDList": the ids that only the date of issue tells apart from this one.
void getConflictDocList(Json::Value const& description, std::vector<int>& ids);

// "dAuthenticity" of the holder's description.
int getAuthStatus(common::container::RclHolder const& holder);

// Readers by document id, each fetching the id's description.
// 0 x 0 for id 0, without asking for a description.
cv::Size_<float> getDocSizeMM(int documentId);
// "document"."dOrientation" (the angle a document lies at, in degrees); 0 when the description,
// the key or an integer value is missing. The id is looked up even when it is 0.
int getRotateAngleForDoc(int documentId);
CDocFormat getDocFormat(int documentId);
// "country/caption", each "---" when missing.
std::string getDocName(int documentId);
void getChildDocList(int documentId, std::vector<int>& ids);
void getPairPageDocList(int documentId, std::vector<int>& ids);
// Whether one of the documents carries an MRZ ("dMRZ" non-zero). A description without the key
// counts as `fallback`, which a later description can still turn true; an empty list is false.
bool isDocsHasMrz(std::vector<int> const& documentIds, bool fallback);
// The same with "dBarcode".
bool isDocsHasBarcode(std::vector<int> const& documentIds, bool fallback);

}  // namespace rclhelp::docdesc
