// The fixed display order of authenticity checks and sorting check lists into it, the first check
// of a result list, a holder that holds one check, and the names and contents of a document's
// authenticity pattern files.
#pragma once

#include <string>
#include <vector>

#include "common/container/records_authenticity.h"
#include "common/container/result_container.h"
#include "common/container/vendor_enums.h"

namespace common::container {
class RclHolder;
}

namespace common::log {
class provider;
}

namespace rclhelp::authenticity {

// The 28 check types in display order, built once on first use (also when first uses race).
std::vector<eZAVO_Authenticity> const& sortSequence();
// Reorders the list's checks: one check per table entry in table order, then the rest (types not
// in the table, repeated types) in their former order.
void sortAuthCheckList(TAuthenticityCheckList& list);
// Sorts every non-empty authenticity list of result type 20 in the holder.
void sortAuthenticity(common::container::RclHolder& holder);
// The first check of the first container of type 20, else 34, else 39 that holds any; null when
// none does. Only the first container of each type is looked at.
TAuthenticityCheckResult* GetFirstResult(TResultContainerList* list);
// Empties the holder and, for a check, adds an owned copy of it as a type-20 result on page 0;
// `outHolder` (when given) then receives the holder's address.
void addAuthenticityResultToRcl(TAuthenticityCheckResult const* check, common::container::RclHolder& holder,
                                void** outHolder);
// Loads the pattern files "auth/<id>.uv", "auth/<id>.au" and "auth/<id>.ext" of the holder's
// document ("AuthSourceType" bit 1 takes the UV and extended files, bit 2 the other-light file from
// "AuthSourceDocumentID"). 0, leaving the strings, without a description; -1 and a log line
// without a document id. A missing file gives an empty string.
int getPatternsDescription(common::container::RclHolder& holder, std::string& uvPattern,
                           std::string& otherLightPattern, std::string& extendedPattern,
                           common::log::provider& log);

}  // namespace rclhelp::authenticity
