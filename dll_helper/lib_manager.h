// Two registries of run-time libraries: `LibManager` shares one DynamicLibrary per name and binds
// symbol lists against it; `LibraryLoader` opens libraries by short name from one process-wide
// library folder and hands out symbol addresses by library and symbol name.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "dll_helper/dynamic_library.h"
#include "dll_helper/symbols_resolver.h"

namespace dll_helper {

class LibManager {
public:
    LibManager() = default;
    ~LibManager();
    LibManager(const LibManager&) = delete;
    LibManager& operator=(const LibManager&) = delete;

    // Creates the library for `name` (not opened) unless there is one; true either way.
    bool addLibrary(const std::string& name);
    // Binds `resolver` against the library of `name`, opening it when needed; stops at the first
    // missing required symbol.
    bool resolve(SymbolsResolver& resolver, const std::string& name);
    std::shared_ptr<DynamicLibrary> library(const std::string& name);
    // Drops the entry; the library closes once no other holder keeps it.
    bool unload(const std::string& name);
    bool unload();

private:
    std::unordered_map<std::string, std::shared_ptr<DynamicLibrary>> libraries_;
    std::mutex mutex_;
};

// The process-wide library folder that every LibraryLoader looks in; created empty on first use.
std::string& gRootPath();

class LibraryLoader {
public:
    class LibraryLoaderImpl {
    public:
        // Sets the process-wide library folder to the folder of the file holding this code.
        LibraryLoaderImpl();
        ~LibraryLoaderImpl();
        LibraryLoaderImpl(const LibraryLoaderImpl&) = delete;
        LibraryLoaderImpl& operator=(const LibraryLoaderImpl&) = delete;

        static std::string GetSelfPath();
        // "lib" + name + ".so".
        static std::string AddDllExtension(const std::string& name);
        // The library folder joined with the file name of `name`.
        static std::string GetAbsolutePath(const std::string& name);

        void* getProcAddressInternal(const std::string& libraryName, const std::string& symbolName);
        bool unloadLibrary(const std::string& name);
        bool unloadAllLibraries();
        std::size_t openCount() const { return handles_.size(); }

    private:
        std::map<std::string, void*> handles_;
    };

    LibraryLoader();
    ~LibraryLoader();
    LibraryLoader(const LibraryLoader&) = delete;
    LibraryLoader& operator=(const LibraryLoader&) = delete;

    bool unloadAllLibraries();
    bool unloadLibrary(const std::string& name);
    void* getProcAddressInternal(const std::string& libraryName, const std::string& symbolName);
    // How many libraries are open.
    std::size_t openCount();

    // Sets the process-wide library folder; returns a copy of it.
    static std::string SetLibrarySearchPath(const std::string& folder);

private:
    std::shared_ptr<LibraryLoaderImpl> impl_;
    std::mutex mutex_;
};

}  // namespace dll_helper
