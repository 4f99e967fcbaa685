// The heap probe's counting. Under AddressSanitizer or ThreadSanitizer the sanitizer owns malloc,
// and its allocator hooks report every block made and freed. Without one, this file defines the C
// allocator's entry points over glibc's own (__libc_malloc and the rest), which glibc allows a
// program to replace; they count the usable size of every block while a probe is alive.
#include "support/heap_probe.h"

#include <atomic>
#include <cerrno>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PARAVON_HEAP_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define PARAVON_HEAP_HOOKS 1
#endif
#endif

namespace {

std::atomic<bool> gArmed{false};
// Bytes made minus bytes freed since the probe began; blocks made before and freed meanwhile
// take it below zero.
std::atomic<int64_t> gLive{0};
std::atomic<int64_t> gPeak{0};

void countMade(std::size_t size) {
    if (!gArmed.load(std::memory_order_relaxed)) {
        return;
    }
    int64_t const live =
        gLive.fetch_add(static_cast<int64_t>(size), std::memory_order_relaxed) + static_cast<int64_t>(size);
    int64_t seen = gPeak.load(std::memory_order_relaxed);
    while (live > seen && !gPeak.compare_exchange_weak(seen, live, std::memory_order_relaxed)) {
    }
}

void countFreed(std::size_t size) {
    if (gArmed.load(std::memory_order_relaxed)) {
        gLive.fetch_sub(static_cast<int64_t>(size), std::memory_order_relaxed);
    }
}

}  // namespace

#ifdef PARAVON_HEAP_HOOKS

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*made)(const volatile void*, std::size_t),
                                                         void (*freed)(const volatile void*));
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void* block);

namespace {

void onMade(const volatile void*, std::size_t size) {
    countMade(size);
}

// Called before the block is let go, so its size can still be asked.
void onFreed(const volatile void* block) {
    if (block != nullptr && gArmed.load(std::memory_order_relaxed)) {
        countFreed(__sanitizer_get_allocated_size(block));
    }
}

void installCounting() {
    static bool const installed = __sanitizer_install_malloc_and_free_hooks(onMade, onFreed) != 0;
    if (!installed) {
        __builtin_trap();
    }
}

}  // namespace

#else

#include <malloc.h>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void* __libc_valloc(std::size_t size);
void* __libc_pvalloc(std::size_t size);
void __libc_free(void* block);
}

namespace {

void* counted(void* block) {
    if (block != nullptr) {
        countMade(malloc_usable_size(block));
    }
    return block;
}

void uncount(void* block) {
    if (block != nullptr) {
        countFreed(malloc_usable_size(block));
    }
}

void installCounting() {}

}  // namespace

extern "C" {

void* malloc(std::size_t size) {
    return counted(__libc_malloc(size));
}

void* calloc(std::size_t count, std::size_t size) {
    return counted(__libc_calloc(count, size));
}

void* realloc(void* block, std::size_t size) {
    std::size_t const before = block != nullptr ? malloc_usable_size(block) : 0;
    void* const moved = __libc_realloc(block, size);
    if (moved != nullptr || size == 0) {
        countFreed(before);
        counted(moved);
    }
    return moved;
}

void* reallocarray(void* block, std::size_t count, std::size_t size) {
    std::size_t total = 0;
    if (__builtin_mul_overflow(count, size, &total)) {
        errno = ENOMEM;
        return nullptr;
    }
    return realloc(block, total);
}

void free(void* block) {
    uncount(block);
    __libc_free(block);
}

void* memalign(std::size_t alignment, std::size_t size) {
    return counted(__libc_memalign(alignment, size));
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
    return counted(__libc_memalign(alignment, size));
}

int posix_memalign(void** block, std::size_t alignment, std::size_t size) {
    if (alignment == 0 || alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) {
        return EINVAL;
    }
    void* const made = counted(__libc_memalign(alignment, size));
    if (made == nullptr) {
        return ENOMEM;
    }
    *block = made;
    return 0;
}

void* valloc(std::size_t size) {
    return counted(__libc_valloc(size));
}

void* pvalloc(std::size_t size) {
    return counted(__libc_pvalloc(size));
}

}  // extern "C"

#endif

namespace paravon_test {

HeapProbe::HeapProbe() {
    installCounting();
    gLive.store(0);
    gPeak.store(0);
    gArmed.store(true);
}

HeapProbe::~HeapProbe() {
    gArmed.store(false);
}

std::size_t HeapProbe::peak() const {
    return static_cast<std::size_t>(gPeak.load());
}

std::size_t HeapProbe::live() const {
    int64_t const live = gLive.load();
    return live > 0 ? static_cast<std::size_t>(live) : 0;
}

}  // namespace paravon_test
