// The replaced global array new and delete allocate with malloc as usual and, while a tracker is
// alive, keep the set of blocks they handed out. The set itself allocates through plain new,
// which is not replaced, so tracking never recurses.
#include "array_block_tracker.h"

#include <cstdlib>
#include <mutex>
#include <new>
#include <unordered_set>

namespace {

std::mutex gMutex;
// Guarded by gMutex; null while no tracker is alive.
std::unordered_set<void*>* gLive = nullptr;

void* allocate(std::size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    std::lock_guard<std::mutex> lock(gMutex);
    if (gLive != nullptr) {
        gLive->insert(block);
    }
    return block;
}

void release(void* block) noexcept {
    if (block == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(gMutex);
        if (gLive != nullptr) {
            gLive->erase(block);
        }
    }
    std::free(block);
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
    release(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    release(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    release(block);
}

namespace imaging_test {

ArrayBlockTracker::ArrayBlockTracker() {
    auto* live = new std::unordered_set<void*>();
    std::lock_guard<std::mutex> lock(gMutex);
    gLive = live;
}

ArrayBlockTracker::~ArrayBlockTracker() {
    std::unordered_set<void*>* live = nullptr;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        live = gLive;
        gLive = nullptr;
    }
    delete live;
}

std::size_t ArrayBlockTracker::live() const {
    std::lock_guard<std::mutex> lock(gMutex);
    return gLive != nullptr ? gLive->size() : 0;
}

}  // namespace imaging_test
