// The ordered difference of two vectors, taken as sets: the values of the first that are not in the
// second, ascending and each once. Used to take one list of codes out of another.
#pragma once

#include <algorithm>
#include <iterator>
#include <set>
#include <vector>

namespace common {

template <class T>
std::vector<T> substract(const std::vector<T>& a, const std::vector<T>& b) {
    const std::set<T> from(a.begin(), a.end());
    const std::set<T> removed(b.begin(), b.end());
    std::vector<T> result;
    std::set_difference(from.begin(), from.end(), removed.begin(), removed.end(), std::back_inserter(result));
    return result;
}

}  // namespace common
