// The block registry: recording, release of single blocks and per-thread or process-wide
// sweeps. The process-wide instance is defined with the codec objects (codec_objects.cpp) so
// that it is built after them, in one fixed order.
#include "imaging/thread_resources.h"

#include <memory>
#include <vector>

namespace imaging {

namespace {

void freeBlocks(const std::vector<unsigned char*>& blocks) {
    for (unsigned char* block : blocks) {
        delete[] block;
    }
}

}  // namespace

ThreadResourcesHolder::~ThreadResourcesHolder() {
    CleanupAllThreadResources();
}

bool ThreadResourcesHolder::AddThreadResources(unsigned char* block) {
    if (block == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    std::thread::id const self = std::this_thread::get_id();
    if (owners_.emplace(block, self).second) {
        threads_[self].insert(block);
    }
    return true;
}

bool ThreadResourcesHolder::PointerAlreadyOwned(unsigned char* block) {
    std::lock_guard<std::mutex> lock(mutex_);
    return owners_.count(block) != 0;
}

unsigned char* ThreadResourcesHolder::AllocateMemory(std::size_t size) {
    std::unique_ptr<unsigned char[]> block(new unsigned char[size]());
    AddThreadResources(block.get());
    return block.release();
}

void ThreadResourcesHolder::FreeMemory(unsigned char* block) {
    if (block != nullptr) {
        CleanupThreadResources(block);
    }
}

bool ThreadResourcesHolder::CleanupThreadResources(unsigned char* block) {
    unsigned char* released = nullptr;
    bool anyEntry = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Null is never recorded, so a null block has no node to remove.
        if (block != nullptr) {
            auto const owner = owners_.find(block);
            if (owner != owners_.end()) {
                threads_[owner->second].erase(block);
                owners_.erase(owner);
                released = block;
            }
        }
        anyEntry = !threads_.empty();
    }
    delete[] released;
    return anyEntry;
}

bool ThreadResourcesHolder::CleanupCurrentThreadResources() {
    std::vector<unsigned char*> released;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto const entry = threads_.find(std::this_thread::get_id());
        if (entry == threads_.end()) {
            return false;
        }
        released.assign(entry->second.begin(), entry->second.end());
        for (unsigned char* block : released) {
            owners_.erase(block);
        }
        threads_.erase(entry);
    }
    freeBlocks(released);
    return true;
}

bool ThreadResourcesHolder::CleanupAllThreadResources() {
    std::vector<unsigned char*> released;
    bool hadEntries = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        hadEntries = !threads_.empty();
        released.reserve(owners_.size());
        for (auto const& owner : owners_) {
            released.push_back(owner.first);
        }
        owners_.clear();
        threads_.clear();
    }
    freeBlocks(released);
    return hadEntries;
}

unsigned char* AllocateMemory(std::size_t size) {
    return detail::resourceHolder().AllocateMemory(size);
}

void FreeMemory(unsigned char* block) {
    detail::resourceHolder().FreeMemory(block);
}

bool CleanupThreadResources(const unsigned char* block) {
    return detail::resourceHolder().CleanupThreadResources(const_cast<unsigned char*>(block));
}

bool CleanupCurrentThreadResources() {
    return detail::resourceHolder().CleanupCurrentThreadResources();
}

bool CleanupAllThreadResources() {
    return detail::resourceHolder().CleanupAllThreadResources();
}

void ReleaseRawImage(TRawImageContainer* image) {
    if (image == nullptr) {
        return;
    }
    ThreadResourcesHolder& holder = detail::resourceHolder();
    // A record that the library did not make is only let go of, its blocks with it.
    if (!holder.PointerAlreadyOwned(reinterpret_cast<unsigned char*>(image))) {
        return;
    }
    holder.FreeMemory(image->bits);
    holder.FreeMemory(reinterpret_cast<unsigned char*>(image->bmi));
    // The record goes last: its fields are read above.
    holder.FreeMemory(reinterpret_cast<unsigned char*>(image));
}

namespace detail {

bool ReleaseResources() {
    return CleanupAllThreadResources();
}

}  // namespace detail

}  // namespace imaging
