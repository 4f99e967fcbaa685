// The library's optional value: a value and a presence flag. It is the standard one under the name
// the library's interfaces use.
#pragma once

#include <optional>

namespace common::type {

template <class T>
using optional = std::optional<T>;

}  // namespace common::type
