// Makes array new fail on demand, so tests can show how code behaves when a pixel buffer cannot
// be had. A binary that uses it links failing_array_new.cpp and replaced_array_new.cpp, which
// replace the global array new and delete; outside a failure scope they allocate with malloc as
// usual.
#pragma once

#include <cstddef>

namespace imaging_test {

// While alive, every array new of at least `minimumSize` bytes fails: with std::bad_alloc, or,
// with `foreign`, with an exception of no standard type.
class ArrayNewFailure {
public:
    explicit ArrayNewFailure(std::size_t minimumSize, bool foreign = false);
    ~ArrayNewFailure();
    ArrayNewFailure(const ArrayNewFailure&) = delete;
    ArrayNewFailure& operator=(const ArrayNewFailure&) = delete;

    // The failures raised so far in this scope.
    int failures() const;
};

}  // namespace imaging_test
