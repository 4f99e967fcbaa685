// Merging authenticity and graphics results that another pass produced (a face-service answer,
// for instance) into a holder, so that an incoming result joins the holder's container of the same
// kind and page instead of standing beside it.
#pragma once

#include <vector>

#include "common/container/records_authenticity.h"
#include "common/container/result_container.h"

namespace common::container {
class RclHolder;
}

namespace rclhelp {

// Merges every authenticity container (types 20, then 34, then 39) of the list.
void mergeCorrespondingAuthResults(common::container::RclHolder& holder, TResultContainerList const* list);
// Merges one authenticity container into the holder's first container of its type and page, or
// adds a copy when there is none. The element merges change the incoming checks in place.
void mergeAuthenticityResults(common::container::RclHolder& holder, TResultContainer const* incoming);
// The same for a single check, as a container of the type and page.
void mergeAuthenticityResults(common::container::RclHolder& holder, TAuthenticityCheckResult const& check,
                              int resultType, int page);
// The incoming checks, then the existing checks of types the result does not hold yet; twins of
// the barcode-format and image-comparison types give their new elements to the incoming check.
// Borrowed pointers.
std::vector<TAuthenticityCheckResult*> mergeAuthCheckLists(TAuthenticityCheckList const& existing,
                                                           TAuthenticityCheckList const& incoming);

// Merges every graphics container (types 6, 38, 32, 35, then 19) of the list.
void mergeCorrespondingGraphicResults(common::container::RclHolder& holder, TResultContainerList const* list);
// Merges one graphics container into the holder's container of the type with its page, light and
// list index: the incoming fields, then the existing fields that no incoming field of the same type
// overlaps strongly. The merged container goes to the end of the holder.
void mergeGraphicResults(common::container::RclHolder& holder, TResultContainer const* incoming,
                         int resultType);

}  // namespace rclhelp

// Appends to `target` copies of the source's image-comparison elements (types 0x100000 and
// 0x200000) whose element type and id it lacks, and then recomputes its result.
void mergeIdentResultAuthResults(TAuthenticityCheckResult* target, TAuthenticityCheckResult const* source);
// The same for barcode-format elements (type 0x10000), told apart by their element type.
void mergeSecurityFeatureCheckAuthResults(TAuthenticityCheckResult* target,
                                          TAuthenticityCheckResult const* source);
