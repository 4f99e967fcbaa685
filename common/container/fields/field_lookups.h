// Finding fields in graphic results, chip graphics and the verified-field list, and merging
// graphic fields found twice. Returned pointers point into the records searched.
#pragma once

#include <vector>

#include "common/container/records_graphics.h"
#include "common/container/records_text_result.h"
#include "common/container/result_container.h"
#include "common/container/vendor_enums.h"

namespace common::field {

// A pointer to each field, in order.
std::vector<TDocGraphicField*> obtainGraphicFields(TDocGraphicsInfo const& info);
// The first field of the type in the first graphics result (type 6), or null.
TDocGraphicField* findGraphicField(TResultContainerList const& list, eGraphicFieldType type);
// The first chip image (result type 105) of the field type and, unless `dataFile` is 0, of that
// data group; null when none matches.
TOriginalRFIDGraphics* findGraphicFieldRfid(TResultContainerList const& list, eGraphicFieldType type,
                                            eRFID_DataFile_Type dataFile);
// The first verified field of the type, or null.
TVerifiedFieldMap* findField(TListVerifiedFields const* fields, eVisualFieldType type);

// Copies of the kept fields, then of every candidate that no kept field of the same type
// overlaps strongly (by more than half of either's area). The copies share their images with
// the inputs, so the result owns nothing.
std::vector<TDocGraphicField> findUniqueFields(std::vector<TDocGraphicField*> const& candidates,
                                               std::vector<TDocGraphicField*> const& kept);

}  // namespace common::field
