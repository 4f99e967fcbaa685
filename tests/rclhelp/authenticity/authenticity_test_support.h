// Authenticity records for the merge and order tests, allocated as the library allocates them
// (plain new, arrays with new[]), so that the container model's release frees them and ASan sees
// every leak and double free.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/container/records_authenticity.h"
#include "common/container/records_authenticity_copy.h"

namespace authenticity_test {

inline TIdentResult* ident(uint16_t type, uint16_t id, uint16_t result) {
    auto* element = new TIdentResult();
    element->ElementType = type;
    element->ElementID = id;
    element->ElementResult = result;
    return element;
}

inline TSecurityFeatureCheck* feature(int32_t type, uint16_t result) {
    auto* element = new TSecurityFeatureCheck();
    element->ElementType = type;
    element->ElementResult = result;
    return element;
}

inline TAuthenticityCheckResult* check(uint32_t type, int32_t result,
                                       std::vector<void*> const& elements = {}) {
    auto* made = new TAuthenticityCheckResult();
    made->Type = static_cast<int32_t>(type);
    made->Result = result;
    made->Count = static_cast<int32_t>(elements.size());
    if (!elements.empty()) {
        made->List = new void*[elements.size()];
        for (std::size_t i = 0; i < elements.size(); ++i) {
            made->List[i] = elements[i];
        }
    }
    return made;
}

struct ListRelease {
    void operator()(TAuthenticityCheckList* list) const { common::container::Delete(list); }
};
using ListPtr = std::unique_ptr<TAuthenticityCheckList, ListRelease>;

inline ListPtr checkList(std::vector<TAuthenticityCheckResult*> const& checks) {
    ListPtr list(new TAuthenticityCheckList());
    list->Count = static_cast<int32_t>(checks.size());
    if (!checks.empty()) {
        list->List = new TAuthenticityCheckResult*[checks.size()];
        for (std::size_t i = 0; i < checks.size(); ++i) {
            list->List[i] = checks[i];
        }
    }
    return list;
}

// The Type of every check, in list order (0xFFFFFFFF for a null entry).
inline std::vector<uint32_t> typesOf(TAuthenticityCheckList const& list) {
    std::vector<uint32_t> types;
    for (int32_t i = 0; i < list.Count; ++i) {
        TAuthenticityCheckResult const* const entry = list.List[i];
        types.push_back(entry == nullptr ? 0xFFFFFFFFu : static_cast<uint32_t>(entry->Type));
    }
    return types;
}

}  // namespace authenticity_test
