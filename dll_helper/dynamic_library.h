// Opening a vendor library at run time: `DynamicLibraryLoader` turns a configured name into candidate
// files and opens the first that loads; `DynamicLibrary` is what callers hold, with events for loading,
// failed loading and unloading. Failures are bool results plus an error text; nothing throws but locking.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "common/modularity/event.h"

namespace dll_helper {

// The file (program or shared library) that holds this loader's code, as the dynamic linker names
// it; "." when it names none.
std::string GetSelfPath();

class DynamicLibraryLoader {
public:
    using LoadHints = std::uint32_t;
    // Takes one candidate file name; returns the opened handle or null.
    using LoadFunction = std::function<void*(const std::string&)>;

    DynamicLibraryLoader(const std::string& name, LoadHints hints);
    ~DynamicLibraryLoader();
    DynamicLibraryLoader(const DynamicLibraryLoader&) = delete;
    DynamicLibraryLoader& operator=(const DynamicLibraryLoader&) = delete;

    // True at once while a handle is held; false for an empty name; otherwise the search.
    bool load();
    // False without a handle; otherwise closes it and reports whether the close succeeded. The
    // handle is dropped either way.
    bool unload();
    void* resolve(const std::string& name) const;
    void* resolvePlatform(const std::string& name) const;

    // Both store the hints only while no library is open.
    void setLoadHints(LoadHints hints);
    void storeLoadHints(LoadHints hints);
    LoadHints loadHints() const { return hints_; }

    // Kept for callers that name extra folders; the search does not use them.
    void addPredefinedPath(const std::vector<std::string>& folders);
    const std::set<std::string>& predefinedPaths() const { return predefined_; }
    void setLoadLibraryFunction(LoadFunction function);

    static std::vector<std::string> prefixesPlatform();
    static std::vector<std::string> suffixesPlatform();

    // The candidate files for `name` in the order they are tried (see the .cpp for the order).
    static std::vector<std::string> candidates(const std::string& name);

    bool isLoaded() const { return handle_ != nullptr; }
    void* handle() const { return handle_; }
    std::string errorString() const;
    std::string libraryPath() const;
    // The mutex that the search and the close hold; DynamicLibrary closes under it.
    std::mutex& mutex() { return mutex_; }
    // Closes the handle; the caller holds the mutex and clears the handle.
    bool unloadPlatform();
    void clearHandle() { handle_ = nullptr; }

private:
    bool loadPlatform();

    const std::string name_;
    mutable std::mutex mutex_;
    void* handle_ = nullptr;
    std::string error_;
    LoadHints hints_;
    std::set<std::string> predefined_;
    LoadFunction open_;
};

class DynamicLibrary {
public:
    using LoadHints = DynamicLibraryLoader::LoadHints;
    // `RTLD_NOW` when set, `RTLD_LAZY` when clear.
    static constexpr LoadHints ResolveAllSymbolsHint = 1;
    // `RTLD_GLOBAL`.
    static constexpr LoadHints ExportSymbolsHint = 2;
    // `RTLD_NODELETE`.
    static constexpr LoadHints PreventUnloadHint = 4;

    DynamicLibrary();
    explicit DynamicLibrary(const std::string& path);
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // Closes an open library (firing `onUnloaded`), then takes the new name with the hints held so
    // far. Nothing is opened.
    void setLibraryPath(const std::string& path);
    void setLoadHints(LoadHints hints);
    bool load();
    bool unload();
    // Opens the library first when it is not open; null when that fails or the symbol is missing.
    void* resolve(const std::string& name);
    bool isLoaded() const;
    std::string errorString() const;
    std::string libraryPath() const;
    LoadHints loadHints() const;

    // Replaces the function that opens one candidate file (the default calls `dlopen`).
    void setLoadLibraryFunction(DynamicLibraryLoader::LoadFunction function);

    common::event::event<> onLoaded;
    common::event::event<const std::string&> onLoadFailed;
    common::event::event<> onUnloaded;

private:
    std::unique_ptr<DynamicLibraryLoader> loader_;
};

// The `dlopen` flags of a set of load hints.
int DlopenFlags(DynamicLibraryLoader::LoadHints hints);

}  // namespace dll_helper
