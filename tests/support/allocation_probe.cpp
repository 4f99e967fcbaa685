// The replaced global operator new and delete only record the largest request, the number of
// requests and their bytes while an AllocationProbe is alive; they allocate with malloc as usual.
#include "support/allocation_probe.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Routes the replaced forms of operator new through allocate, which updates three process-wide
// counters while the armed flag is set. An AllocationProbe zeroes the counters and arms them, and
// its destructor only disarms. Requests from all threads are counted together, and a second probe
// would wipe the figures of the first.
std::atomic<bool> gProbeArmed{false};
std::atomic<std::size_t> gProbeLargest{0};
std::atomic<std::size_t> gProbeCalls{0};
std::atomic<std::size_t> gProbeBytes{0};

void* allocate(std::size_t size) {
    if (gProbeArmed.load(std::memory_order_relaxed)) {
        gProbeCalls.fetch_add(1, std::memory_order_relaxed);
        gProbeBytes.fetch_add(size, std::memory_order_relaxed);
        std::size_t seen = gProbeLargest.load(std::memory_order_relaxed);
        // A failed exchange reloads seen, so the loop ends once size is stored or another thread
        // has recorded at least as much: with size 100 and seen 40, a concurrent 200 ends it.
        while (size > seen && !gProbeLargest.compare_exchange_weak(seen, size)) {
        }
    }
    // malloc(0) may return null, which would look like exhausted memory here, so one byte is
    // requested.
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
    gProbeCalls.store(0);
    gProbeBytes.store(0);
    // Armed last, so the counters start from zero.
    gProbeArmed.store(true);
}

AllocationProbe::~AllocationProbe() {
    gProbeArmed.store(false);
}

std::size_t AllocationProbe::largest() const {
    return gProbeLargest.load();
}

std::size_t AllocationProbe::calls() const {
    return gProbeCalls.load();
}

std::size_t AllocationProbe::bytes() const {
    return gProbeBytes.load();
}

}  // namespace paravon_test
