// What a document description says about one recognised document: which conflicting document id
// fits its date of issue, where its portrait and barcode fields lie in the page image and which
// field numbers they have, how many portraits it has, and one graphic field as a legacy field
// record. Descriptions read through the description readers; nothing here throws for bad input.
#pragma once

#include <json/value.h>

#include <map>
#include <utility>
#include <vector>

#include "common/container/geometry.h"
#include "common/container/rcl_holder.h"
#include "common/container/records_document.h"
#include "common/container/records_position.h"
#include "common/container/vendor_enums.h"
#include "rclhelp/barcode_kinds.h"

namespace rclhelp::docdesc {

// Adds (first day, last day) of each id whose description gives "dIssuedFrom" or "dIssuedTo"
// (days from 30 December 1899; 0 is an open bound). The map is not cleared.
void getIssuedDateInfo(std::vector<int>& ids, std::map<int, std::pair<int, int>>& ranges);
// The smallest conflicting document id whose issue-date range holds the document's date of issue
// (text field 4 of the visual text result); 0 when none applies or the date does not read.
int getUpdatedDocIdByDateOfIssue(common::container::RclHolder const& holder);
// Fills the record from the last "graphicRects" entry of the type (region, light, orientation,
// layer, and m_type 201). -1 without a description, a record or "graphicRects", or at an entry of
// the type without a rectangle; 0 otherwise, also when nothing matched.
int getVisualField(Json::Value& description, TVisualField* field, eGraphicFieldType type);
// Gives the face the rectangle and number of the portrait field that covers more than half of it.
// `notFound` is set only when a description with portrait fields was searched without a match (or
// for a null face). A null description means the holder's.
void setFieldNumberAndRectForFace(common::container::RclHolder const& holder, ResultList* face,
                                  bool& notFound, Json::Value* description);
// Portrait entries (field types 201, 210, 212) of the holder's description.
int getPortraitsCount(common::container::RclHolder const& holder);
// The number of the barcode field that covers more than 55% of the rectangle, else of the first
// field of the kind (QR code and Aztec only); 0 when none. A null description means the holder's.
int getBarcodeFieldNumberByRectOrType(common::container::RclHolder const& holder, tagRECT rect,
                                      eBarCodeType kind, Json::Value* description);

}  // namespace rclhelp::docdesc
