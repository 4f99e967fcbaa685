// The success test of a document's pre-processing rule over a list of result containers.
#include "common/container/preprocess_doc.h"

#include <algorithm>

// Checks a list of result containers against the result types the rule wants: each wanted type is
// searched for from the start of the list, and the first one not found ends the test with false.
bool PreProcessDoc::IsSuccess(const TResultContainerPointersList& list) const {
    if (successResults.empty()) {
        return true;
    }
    if (list.Count == 0) {
        return false;
    }
    TResultContainer* const* const containers = list.List;
    for (eZAVO_ResultType wanted : successResults) {
        bool found = false;
        for (uint32_t i = 0; containers != nullptr && i < list.Count && !found; ++i) {
            const TResultContainer* const container = containers[i];
            // A container without a payload is passed over, so a later one of the same type can
            // still satisfy the rule.
            found = container != nullptr && container->buffer != nullptr && container->result_type == wanted;
        }
        if (!found) {
            return false;
        }
    }
    return true;
}

bool PreProcessDoc::NeedsResultType(eZAVO_ResultType type) const {
    return std::find(successResults.begin(), successResults.end(), type) != successResults.end();
}
