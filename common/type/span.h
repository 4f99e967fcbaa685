// A non-owning view of contiguous elements under the library's own name; the dynamic extent is the
// largest size_t, as for std::span.
#pragma once

#include <cstddef>
#include <span>

namespace common::type {

template <class T, std::size_t Extent = std::dynamic_extent>
using span = std::span<T, Extent>;

}  // namespace common::type
