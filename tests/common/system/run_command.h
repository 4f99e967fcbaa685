// Runs a shell command and returns what it printed, so tests can compare with system tools.
#pragma once

#include <cstdio>
#include <string>

namespace paravon_test {

// The command's standard output; `ok` tells whether it ran and exited with status 0.
inline std::string runCommand(const std::string& command, bool* ok = nullptr) {
    std::string output;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        if (ok != nullptr) {
            *ok = false;
        }
        return output;
    }
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        output.append(buffer, n);
    }
    const int status = ::pclose(pipe);
    if (ok != nullptr) {
        *ok = status == 0;
    }
    return output;
}

}  // namespace paravon_test
