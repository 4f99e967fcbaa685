// Stateless lookups over the recognition library's result pointer lists: one result by type and
// page, the payloads of the chosen document type, the zone's print quality and the candidate list,
// one text field of a source, and one value of a verified text field.
#pragma once

#include <string>

#include "common/container/records.h"
#include "common/container/result_container.h"

namespace QuorvexSdkHelper {

// Page -1 is any page, 0 or above that page; any other page matches nothing. Null entries are
// skipped; the first match wins.
TResultContainer* GetContainerFromList(const TResultContainerPointersList* list, unsigned long type,
                                       int page);
TCandidatesListContainer* GetDocumentTypeCandidates(const TResultContainerPointersList* list, int page);
TOneCandidate* GetDocumentTypeCandidateFromContainer(const TResultContainerPointersList* list, int page);
TDocMRZTestQuality* GetMRZTestQualityFromContainer(const TResultContainerPointersList* list, int page);
// The last field of the full 32-bit type in the results of `resultType`; `lcid` takes no part, the
// type already carries the language in its upper half.
TDocVisualExtendedField* GetTextFieldFromContainerList(const TResultContainerPointersList* list,
                                                       long fieldType, long resultType, long lcid, int page);
// The entry's text from the source of that result type (0: the first present of zone, chip,
// barcode and visual text).
std::string GetValueFromVerifiedField(const TVerifiedFieldMap* entry, long source);

}  // namespace QuorvexSdkHelper
