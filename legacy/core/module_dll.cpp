// Binding of older-interface modules through the dynamic loader, and the table of loaded
// modules. Nothing is logged: a module that does not load simply gives 0.
#include "legacy/core/module_dll.h"

#include <dlfcn.h>

#include "common/strings/unicode_utils.h"

namespace {

constexpr char entryName[] = "iModuleExec";

}  // namespace

CModuleDll::~CModuleDll() {
    free();
}

int CModuleDll::zeroize() {
    // A handle forgotten here could never be closed again.
    free();
    m_handle = nullptr;
    m_statusDll = 0;
    m_statusFunction = 0;
    m_function = nullptr;
    return 0;
}

int CModuleDll::connectDll(wchar_t const* path) {
    reset();
    // A bare name or relative path would let the dynamic loader pick the library from its search
    // path or the working folder.
    if (path == nullptr || path[0] != L'/') {
        return 0;
    }
    std::string const file = common::UnicodeUtils::UncheckedWStrToUtf8(path);
    m_handle = dlopen(file.c_str(), RTLD_NOW);
    if (m_handle == nullptr) {
        return 0;
    }
    m_statusDll = 1;
    if (void* entry = dlsym(m_handle, entryName); entry != nullptr) {
        m_function = reinterpret_cast<EntryFunction>(entry);
        m_statusFunction = 1;
    }
    return (m_statusDll != 0 && m_statusFunction != 0) ? 1 : 0;
}

void* CModuleDll::iModuleExec() {
    if (m_function == nullptr || m_handle == nullptr) {
        return nullptr;
    }
    return m_function();
}

int CModuleDll::free() {
    if (m_handle != nullptr) {
        dlclose(m_handle);
        m_handle = nullptr;
    }
    m_function = nullptr;
    return 0;
}

int CModuleDll::reset() {
    free();
    return zeroize();
}

DllLoaderSimple::~DllLoaderSimple() {
    freeAll();
}

void* DllLoaderSimple::load(wchar_t const* path) {
    if (path == nullptr) {
        return nullptr;
    }
    std::wstring const key(path);
    if (auto found = m_modules.find(key); found != m_modules.end() && found->second != nullptr) {
        return nullptr;
    }
    auto module = std::make_shared<CModuleDll>();
    module->connectDll(path);
    if (module->getStatusConnectDll() && module->getStatusConnectFunction()) {
        m_modules[key] = module;
    }
    // A module that was not stored is closed when `module` goes out of scope.
    return module->getStatusConnectFunction() ? module->iModuleExec() : nullptr;
}

int DllLoaderSimple::free(wchar_t const* path) {
    if (path == nullptr) {
        return 0;
    }
    auto found = m_modules.find(std::wstring(path));
    if (found == m_modules.end()) {
        return 0;
    }
    if (found->second != nullptr) {
        found->second->free();
    }
    m_modules.erase(found);
    return 0;
}

int DllLoaderSimple::freeAll() {
    for (auto& [path, module] : m_modules) {
        if (module != nullptr) {
            module->free();
        }
    }
    m_modules.clear();
    return 0;
}

int DllLoaderSimple::setLogFunction(CallbackFunction function) {
    m_logFunction = function;
    return 0;
}

int DllLoaderSimple::setNotifyFunction(CallbackFunction function) {
    m_notifyFunction = function;
    return 0;
}
