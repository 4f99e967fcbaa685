// The array allocation behind ArrayNewFailure (the operators are in replaced_array_new.cpp). The
// settings are atomics so that allocations on other threads (the logger's) read them safely.
#include "failing_array_new.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "replaced_array_new.h"

namespace {

std::atomic<bool> gArmed{false};
std::atomic<bool> gForeign{false};
std::atomic<std::size_t> gMinimum{0};
std::atomic<int> gFailures{0};

// Not derived from std::exception: what a foreign allocator might throw.
struct ForeignAllocationFailure {};

}  // namespace

namespace imaging_test {

void* arrayAllocate(std::size_t size) {
    if (gArmed.load() && size >= gMinimum.load()) {
        ++gFailures;
        if (gForeign.load()) {
            throw ForeignAllocationFailure{};
        }
        throw std::bad_alloc();
    }
    return mallocBlock(size);
}

void arrayRelease(void* block) noexcept {
    std::free(block);
}

ArrayNewFailure::ArrayNewFailure(std::size_t minimumSize, bool foreign) {
    gMinimum.store(minimumSize);
    gForeign.store(foreign);
    gFailures.store(0);
    gArmed.store(true);
}

ArrayNewFailure::~ArrayNewFailure() {
    gArmed.store(false);
    gForeign.store(false);
}

int ArrayNewFailure::failures() const {
    return gFailures.load();
}

}  // namespace imaging_test
