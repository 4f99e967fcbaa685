// The counted-array read shared by the list records whose count and array travel as separate
// members. Include it after the element type's FromJson is declared, like json_arrays_impl.h.
// A count from outside never asks for far more records than the JSON array holds.
#pragma once

#include <cstdint>
#include <type_traits>

#include "common/container/json/json_layer.h"

namespace common::container::json::counted {

// How far a count may run past its JSON array and still be allocated as given.
inline constexpr int64_t kCountSlack = 1024;

// Reads `array` (a JSON array) into a new zero-filled array of `count` records and returns it
// (non-null, also for a count of 0). The first min(count, length) elements are read. A count
// more than kCountSlack past the array's length is lowered to the length; a negative count gives
// count 0 and no array.
template <class T, class Count>
T* read(rapidjson::Value& array, Count& count) {
    static_assert(std::is_integral_v<Count>);
    const int64_t length = array.Size();
    int64_t wanted = static_cast<int64_t>(count);
    if (wanted < 0) {
        count = 0;
        return nullptr;
    }
    if (wanted > length + kCountSlack) {
        wanted = length;
    }
    T* const entries = new T[static_cast<size_t>(wanted)]();
    const int64_t read = wanted < length ? wanted : length;
    for (int64_t i = 0; i < read; ++i) {
        FromJson(array[static_cast<rapidjson::SizeType>(i)], entries[i]);
    }
    count = static_cast<Count>(wanted);
    return entries;
}

}  // namespace common::container::json::counted
