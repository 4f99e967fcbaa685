// The library registries: shared DynamicLibrary objects by name, and handles of short-named
// libraries in the process-wide library folder.
#include "dll_helper/lib_manager.h"

#include <dlfcn.h>

#include <cstdio>

#include "common/strings/filesystem_utils.h"

namespace dll_helper {

LibManager::~LibManager() {
    unload();
}

// The lookup and the insert share one lock, so two threads adding the same name end up with one
// shared object. An existing entry is left as it is, whether open or not.
bool LibManager::addLibrary(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (libraries_.find(name) == libraries_.end()) {
        libraries_.emplace(name, std::make_shared<DynamicLibrary>(name));
    }
    return true;
}

bool LibManager::resolve(SymbolsResolver& resolver, const std::string& name) {
    addLibrary(name);
    std::shared_ptr<DynamicLibrary> held;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = libraries_.find(name);
        // The lock was free between `addLibrary` and this lookup, so another thread may have
        // dropped the entry; `held` then stays null and the result is false.
        if (it != libraries_.end()) {
            held = it->second;
        }
    }
    // Outside the lock: an entry removed meanwhile stays alive through `held`.
    return held ? resolver.resolveAll(*held, true) : false;
}

std::shared_ptr<DynamicLibrary> LibManager::library(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = libraries_.find(name);
    return it == libraries_.end() ? nullptr : it->second;
}

bool LibManager::unload(const std::string& name) {
    // The library is destroyed (and closed) after the lock is released, unless others still hold it.
    std::shared_ptr<DynamicLibrary> dropped;
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = libraries_.find(name);
    if (it == libraries_.end()) {
        return false;
    }
    dropped = std::move(it->second);
    libraries_.erase(it);
    return true;
}

bool LibManager::unload() {
    // Declared before the lock so that it is destroyed after it: the libraries close, and their
    // `onUnloaded` handlers run, with the mutex free. A handler that calls back into this manager
    // would otherwise deadlock.
    decltype(libraries_) dropped;
    std::lock_guard<std::mutex> lock(mutex_);
    dropped.swap(libraries_);
    return true;
}

std::string& gRootPath() {
    static std::string root;
    return root;
}

LibraryLoader::LibraryLoaderImpl::LibraryLoaderImpl() {
    // Each new loader overwrites the folder shared by the whole process, so a custom
    // `SetLibrarySearchPath` has to come after the last loader is constructed.
    LibraryLoader::SetLibrarySearchPath(common::FilesystemUtils::GetPathBase(GetSelfPath()));
}

LibraryLoader::LibraryLoaderImpl::~LibraryLoaderImpl() {
    for (auto& entry : handles_) {
        dlclose(entry.second);
    }
    handles_.clear();
}

std::string LibraryLoader::LibraryLoaderImpl::GetSelfPath() {
    return dll_helper::GetSelfPath();
}

std::string LibraryLoader::LibraryLoaderImpl::AddDllExtension(const std::string& name) {
    // Nothing checks for a prefix or suffix already there: "foo" gives "libfoo.so", but
    // "libfoo.so" gives "liblibfoo.so.so". Callers pass the short name.
    return "lib" + name + ".so";
}

std::string LibraryLoader::LibraryLoaderImpl::GetAbsolutePath(const std::string& name) {
    return common::FilesystemUtils::JoinPath(gRootPath(), AddDllExtension(name));
}

void* LibraryLoader::LibraryLoaderImpl::getProcAddressInternal(const std::string& libraryName,
                                                               const std::string& symbolName) {
    // Handles are keyed by full file name, so after a change of the library folder the same short
    // name means a different entry. The earlier handle stays open until `unloadAllLibraries` or
    // destruction.
    const std::string file = GetAbsolutePath(libraryName);
    if (!common::FilesystemUtils::FileExists(file)) {
        return nullptr;
    }
    void* handle = nullptr;
    const auto it = handles_.find(file);
    if (it != handles_.end()) {
        handle = it->second;
    } else {
        handle = dlopen(file.c_str(), RTLD_NOW);
        if (handle == nullptr) {
            // `dlerror` clears the message as it returns it, so it is called once and kept; it may
            // also be null, which `%s` must not receive.
            const char* reason = dlerror();
            std::fprintf(stderr, "dlopen failed: %s\n", reason != nullptr ? reason : "");
            return nullptr;
        }
        handles_.emplace(file, handle);
    }
    return dlsym(handle, symbolName.c_str());
}

bool LibraryLoader::LibraryLoaderImpl::unloadLibrary(const std::string& name) {
    const auto it = handles_.find(GetAbsolutePath(name));
    // When `dlclose` fails the entry stays in the map, so the call can be repeated.
    if (it == handles_.end() || dlclose(it->second) != 0) {
        return false;
    }
    handles_.erase(it);
    return true;
}

bool LibraryLoader::LibraryLoaderImpl::unloadAllLibraries() {
    bool all = true;
    for (auto& entry : handles_) {
        if (dlclose(entry.second) != 0) {
            all = false;
        }
    }
    // Entries go even when their close failed, unlike in `unloadLibrary`; the result is then the
    // only trace of the failure.
    handles_.clear();
    return all;
}

LibraryLoader::LibraryLoader() : impl_(std::make_shared<LibraryLoaderImpl>()) {}

LibraryLoader::~LibraryLoader() {
    impl_.reset();
}

bool LibraryLoader::unloadAllLibraries() {
    std::lock_guard<std::mutex> lock(mutex_);
    return impl_->unloadAllLibraries();
}

bool LibraryLoader::unloadLibrary(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    return impl_->unloadLibrary(name);
}

void* LibraryLoader::getProcAddressInternal(const std::string& libraryName, const std::string& symbolName) {
    // The implementation has no lock of its own; this mutex guards its handle map. The returned
    // address is used after the lock is gone, and it is valid only while its library stays open.
    std::lock_guard<std::mutex> lock(mutex_);
    return impl_->getProcAddressInternal(libraryName, symbolName);
}

std::size_t LibraryLoader::openCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return impl_->openCount();
}

std::string LibraryLoader::SetLibrarySearchPath(const std::string& folder) {
    gRootPath() = folder;
    return gRootPath();
}

}  // namespace dll_helper
