// Runs a shell command and returns what it printed, so tests can compare with system tools.
#pragma once

#include <cstdio>
#include <string>

namespace paravon_test {

// The command's standard output; `ok` tells whether it ran and exited with status 0. The command
// runs in the C locale with UTF-8 text, whatever the user's locale is: tools read their options
// and print their numbers by it (ImageMagick, for one, cannot find "gradient:" once a Turkish
// locale upper-cases it), and the tests compare with what they print. A command may still set
// a locale of its own.
inline std::string runCommand(const std::string& command, bool* ok = nullptr) {
    std::string output;
    const std::string inTheCLocale = "export LC_ALL=C.UTF-8; " + command;
    std::FILE* pipe = ::popen(inTheCLocale.c_str(), "r");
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
