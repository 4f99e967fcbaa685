// The keys of a map as a vector, in the map's own order; used where a report lists what a map
// holds.
#pragma once

#include <vector>

namespace common {

template <class Map>
std::vector<typename Map::key_type> mapKeys(const Map& map) {
    std::vector<typename Map::key_type> keys;
    keys.reserve(map.size());
    for (const auto& entry : map) {
        keys.push_back(entry.first);
    }
    return keys;
}

}  // namespace common
