// The global array new and delete, replaced so that every array block goes through
// imaging_test::arrayAllocate and imaging_test::arrayRelease.
#include "replaced_array_new.h"

#include <cstdlib>
#include <new>

void* operator new[](std::size_t size) {
    return imaging_test::arrayAllocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return imaging_test::arrayAllocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete[](void* block) noexcept {
    imaging_test::arrayRelease(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    imaging_test::arrayRelease(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    imaging_test::arrayRelease(block);
}

namespace imaging_test {

void* mallocBlock(std::size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

}  // namespace imaging_test
