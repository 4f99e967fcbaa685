// Shared helpers of the loader tests: the built test libraries, a temporary folder to copy them into
// under chosen names, a scoped working-folder change, and whether a file is open in this process.
#pragma once

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/tools.h"

namespace paravon_test {

// The genuine test library (alpha_value answers 1) and the decoy (alpha_value answers 99).
inline std::string realAlpha() {
    return DLL_TEST_REAL;
}
inline std::string decoyAlpha() {
    return DLL_TEST_DECOY;
}

inline void copyAs(const std::string& from, const std::string& to) {
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

// Whether the dynamic linker holds the file open in this process (without opening it).
inline bool isOpenInProcess(const std::string& file) {
    void* handle = dlopen(file.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr) {
        return false;
    }
    dlclose(handle);
    return true;
}

class ScopedWorkingFolder {
public:
    explicit ScopedWorkingFolder(const std::string& folder) : former_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~ScopedWorkingFolder() { std::filesystem::current_path(former_); }
    ScopedWorkingFolder(const ScopedWorkingFolder&) = delete;
    ScopedWorkingFolder& operator=(const ScopedWorkingFolder&) = delete;

private:
    std::filesystem::path former_;
};

}  // namespace paravon_test
