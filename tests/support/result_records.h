// Result records for tests over result lists: a record of a type over a payload the test keeps,
// and the list view of a vector of records.
#pragma once

#include <cstdint>
#include <vector>

#include "common/container/result_container.h"

namespace paravon_test {

inline TResultContainer resultRecord(int type, void* payload = nullptr, int page = 0, int listIdx = 0) {
    TResultContainer record{};
    record.result_type = type;
    record.buffer = payload;
    record.page_idx = page;
    record.list_idx = listIdx;
    return record;
}

// Valid while `records` is neither resized nor destroyed.
inline TResultContainerList listOf(std::vector<TResultContainer>& records) {
    return {static_cast<uint32_t>(records.size()), records.data()};
}

}  // namespace paravon_test
