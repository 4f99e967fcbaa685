// Loader of modules of the older module interface: shared libraries exporting one entry,
// "iModuleExec", which is called once when the module is first loaded. Only absolute paths are
// opened, so the dynamic loader never searches for a module; callers must not build the path from
// request data. No lock is taken: one thread at a time per object.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

// One opened module library and its bound entry.
class CModuleDll {
public:
    using EntryFunction = void* (*)();

    CModuleDll() = default;
    // Closes the library; the flags keep their values.
    ~CModuleDll();
    CModuleDll(CModuleDll const&) = delete;
    CModuleDll& operator=(CModuleDll const&) = delete;

    // Zeroes all fields; an open library is closed first, so its handle is never lost.
    int zeroize();
    // Opens the library at the absolute `path` and binds the entry. 1 when both were bound, else
    // 0; a library without the entry stays open here until free() or reset().
    int connectDll(wchar_t const* path);
    // The entry's value; 0 when no entry is bound.
    void* iModuleExec();
    bool getStatusConnectDll() const { return m_statusDll != 0; }
    bool getStatusConnectFunction() const { return m_statusFunction != 0; }
    // Closes the library. The flags keep their values; the entry is unbound, since its code left
    // with the library.
    int free();
    // Closes the library and zeroes all fields (as zeroize does).
    int reset();

private:
    void* m_handle = nullptr;
    int32_t m_statusDll = 0;
    int32_t m_statusFunction = 0;
    EntryFunction m_function = nullptr;
};

// The modules loaded so far, by path exactly as given. A module's entry runs once per stay in the
// table.
class DllLoaderSimple {
public:
    using CallbackFunction = void (*)(int64_t, int64_t);

    DllLoaderSimple() = default;
    ~DllLoaderSimple();
    DllLoaderSimple(DllLoaderSimple const&) = delete;
    DllLoaderSimple& operator=(DllLoaderSimple const&) = delete;

    // Loads the module and returns its entry's value; 0 when it is already loaded, cannot be
    // opened or has no entry (such a library is closed at once).
    void* load(wchar_t const* path);
    // Closes the module loaded from `path` and forgets it; returns 0.
    int free(wchar_t const* path);
    // Closes every module and empties the table; returns 0.
    int freeAll();
    // Kept for the modules' use; the loader itself never calls them.
    int setLogFunction(CallbackFunction function);
    int setNotifyFunction(CallbackFunction function);

private:
    CallbackFunction m_logFunction = nullptr;
    CallbackFunction m_notifyFunction = nullptr;
    std::map<std::wstring, std::shared_ptr<CModuleDll>> m_modules;
};

// The process-wide loader, created empty before main and released at exit.
class DllLoader {
public:
    static DllLoaderSimple m_DllLoader;
};
