// Counts the array blocks (operator new[]) made and not yet freed while a tracker is alive. Every
// block of the imaging block registry and every copy the image helper makes is such a block, so
// a test that ends with none live has left nothing in the registry and leaked nothing. A binary
// that uses it links array_block_tracker.cpp and replaced_array_new.cpp, which replace the global
// array new and delete.
#pragma once

#include <cstddef>

namespace imaging_test {

class ArrayBlockTracker {
public:
    ArrayBlockTracker();
    ~ArrayBlockTracker();
    ArrayBlockTracker(const ArrayBlockTracker&) = delete;
    ArrayBlockTracker& operator=(const ArrayBlockTracker&) = delete;

    // Blocks made since construction and still live.
    std::size_t live() const;
};

}  // namespace imaging_test
