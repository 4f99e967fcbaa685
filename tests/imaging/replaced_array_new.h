// The replaced global array new and delete shared by the test binaries that watch array blocks.
// replaced_array_new.cpp defines the operators in terms of arrayAllocate and arrayRelease; the
// one watching file a binary links (failing_array_new.cpp or array_block_tracker.cpp) defines
// those two.
#pragma once

#include <cstddef>

namespace imaging_test {

// A block of `size` bytes for array new (throwing on failure), and its release.
void* arrayAllocate(std::size_t size);
void arrayRelease(void* block) noexcept;

// malloc of at least one byte; std::bad_alloc when it fails.
void* mallocBlock(std::size_t size);

}  // namespace imaging_test
