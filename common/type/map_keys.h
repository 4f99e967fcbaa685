// The keys of a map as a vector: all of them in the map's own order (where a report lists what a
// map holds), or those mapped to one value (reverse lookups over small name tables).
#pragma once

#include <algorithm>
#include <type_traits>
#include <unordered_map>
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

// The keys mapped to `value`, ascending and each once.
template <class Key, class Value, class Hash, class Equal, class Alloc>
std::vector<Key> mapKeys(const std::unordered_map<Key, Value, Hash, Equal, Alloc>& map,
                         const std::type_identity_t<Value>& value) {
    std::vector<Key> keys;
    for (const auto& entry : map) {
        if (entry.second == value) {
            keys.push_back(entry.first);
        }
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

}  // namespace common
