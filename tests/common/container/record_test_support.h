// Helpers for tests of the packed vendor records: the size a heap block was allocated with
// (where the sanitizer's allocator can tell it), and a by-value read of a packed member.
#pragma once

#include <cstddef>
#include <optional>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime exports these; GCC does not ship the header that declares them.
extern "C" int __sanitizer_get_ownership(volatile void const* block);
extern "C" size_t __sanitizer_get_allocated_size(volatile void const* block);
#endif

namespace paravon::test {

inline std::optional<size_t> allocatedSize(void const* block) {
#if defined(__SANITIZE_ADDRESS__)
    if (block != nullptr && __sanitizer_get_ownership(block)) {
        return __sanitizer_get_allocated_size(block);
    }
#else
    (void)block;
#endif
    return std::nullopt;
}

// Pointers and 64-bit members of packed records sit at 4-aligned offsets, where a reference
// to them (as EXPECT_EQ takes its arguments) is misaligned. Pass such members through this.
template <class T>
T value(T member) {
    return member;
}

}  // namespace paravon::test
