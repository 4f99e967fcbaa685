// The replaced global array new and delete behind ArrayNewFailure. The settings are atomics so
// that allocations on other threads (the logger's) read them safely.
#include "failing_array_new.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> gArmed{false};
std::atomic<bool> gForeign{false};
std::atomic<std::size_t> gMinimum{0};
std::atomic<int> gFailures{0};

// Not derived from std::exception: what a foreign allocator might throw.
struct ForeignAllocationFailure {};

void* allocate(std::size_t size) {
    if (gArmed.load() && size >= gMinimum.load()) {
        ++gFailures;
        if (gForeign.load()) {
            throw ForeignAllocationFailure{};
        }
        throw std::bad_alloc();
    }
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

}  // namespace

void* operator new[](std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}

namespace imaging_test {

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
