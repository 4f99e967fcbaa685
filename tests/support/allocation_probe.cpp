// The replaced global operator new and delete only record the largest request while an
// AllocationProbe is alive; they allocate with malloc as usual.
#include "support/allocation_probe.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> gProbeArmed{false};
std::atomic<std::size_t> gProbeLargest{0};

void* allocate(std::size_t size) {
    if (gProbeArmed.load(std::memory_order_relaxed)) {
        std::size_t seen = gProbeLargest.load(std::memory_order_relaxed);
        while (size > seen && !gProbeLargest.compare_exchange_weak(seen, size)) {
        }
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace paravon_test {

AllocationProbe::AllocationProbe() {
    gProbeLargest.store(0);
    gProbeArmed.store(true);
}

AllocationProbe::~AllocationProbe() {
    gProbeArmed.store(false);
}

std::size_t AllocationProbe::largest() const {
    return gProbeLargest.load();
}

}  // namespace paravon_test
