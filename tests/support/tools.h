// Helpers for tests that check our code against independent command-line tools (Python,
// openssl, coreutils): a private temporary folder, whole-file reads and writes, running a shell
// command with its standard output captured (over common/system/run_command.h), and a bounded wait
// for a condition.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/system/run_command.h"

namespace paravon_test {

struct CommandResult {
    bool ok = false;     // ran and exited with status 0
    std::string output;  // standard output only
};

// Waits a generous while for `done`, looking again every few milliseconds; false when it never held.
inline bool waitUntil(const std::function<bool()>& done,
                      std::chrono::steady_clock::duration bound = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

inline CommandResult runTool(const std::string& command) {
    CommandResult result;
    result.output = runCommand(command, &result.ok);
    return result;
}

// The Debian package that brings a program or Python module ("program" or "python" as `kind`), as
// scripts/test-dependencies.txt names it; "optional" for a tool the tests may go without, empty for
// one it does not list.
inline std::string packageOf(const std::string& kind, const std::string& name) {
    std::ifstream table(std::string(PARAVON_SOURCE_DIR) + "/scripts/test-dependencies.txt");
    for (std::string line; std::getline(table, line);) {
        std::istringstream words(line);
        std::string rowKind, rowName, package;
        if (words >> rowKind >> rowName >> package && rowKind == kind && rowName == name) {
            return package;
        }
    }
    return {};
}

// Records a failure naming the package to install for a tool the tests need, unless it is optional.
inline void reportMissing(const std::string& kind, const std::string& name) {
    const std::string package = packageOf(kind, name);
    if (package != "optional") {
        ADD_FAILURE() << name << " is missing: install the Debian package "
                      << (package.empty() ? "that provides it" : package)
                      << " (scripts/install-deps.sh installs every tool the tests need)";
    }
}

// True when `program` (a path or a name on PATH) can be run. scripts/install-deps.sh installs every
// program the tests run, so a missing one also fails the calling test, naming its package; a tool
// the tests list as optional only answers false, and the test says what it skips.
inline bool haveTool(const std::string& program) {
    if (runTool("command -v '" + program + "' >/dev/null 2>&1").ok) {
        return true;
    }
    reportMissing("program", program.substr(program.rfind('/') + 1));
    return false;
}

// True when Debian's Python can import `module`; a missing module fails the test as haveTool does.
inline bool havePythonModule(const std::string& module) {
    if (runTool("/usr/bin/python3 -c 'import " + module + "' >/dev/null 2>&1").ok) {
        return true;
    }
    reportMissing("python", module.substr(0, module.find('.')));
    return false;
}

// Why the service cannot be run on its fixed paths in a private mount namespace here (it needs root
// and unshare -m); empty when it can.
inline std::string privateNamespaceMissing() {
    if (::geteuid() != 0 || !runTool("unshare -m true >/dev/null 2>&1").ok) {
        return "private mount namespaces are not available here (needs root and unshare -m)";
    }
    return {};
}

// A new empty folder under the test framework's temporary folder (or under `parent`, for a test that
// needs another file system), removed with the object.
class TempDir {
public:
    TempDir() : TempDir(::testing::TempDir()) {}
    explicit TempDir(const std::string& parent) {
        std::string pattern = parent;
        if (pattern.empty() || pattern.back() != '/') {
            pattern += '/';
        }
        pattern += "paravon-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~TempDir() {
        std::error_code ignored;
        if (!path_.empty()) {
            std::filesystem::remove_all(path_, ignored);
        }
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Sets one environment variable (or removes it, for a null value) for a scope and restores its
// former state after. `onChange` runs after each change, as tzset must after TZ changes.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value, void (*onChange)() = nullptr)
        : name_(name), onChange_(onChange) {
        if (const char* former = std::getenv(name)) {
            former_ = former;
            hadFormer_ = true;
        }
        set(value);
    }
    ~ScopedEnv() { set(hadFormer_ ? former_.c_str() : nullptr); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void set(const char* value) {
        if (value != nullptr) {
            ::setenv(name_.c_str(), value, 1);
        } else {
            ::unsetenv(name_.c_str());
        }
        if (onChange_ != nullptr) {
            onChange_();
        }
    }

    std::string name_;
    std::string former_;
    bool hadFormer_ = false;
    void (*onChange_)();
};

// Switches the process's time zone for one scope.
class ScopedTimeZone : public ScopedEnv {
public:
    explicit ScopedTimeZone(const char* zone) : ScopedEnv("TZ", zone, &::tzset) {}
};

template <class Bytes>
inline void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The lines of a text, without their line ends.
inline std::vector<std::string> textLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

inline std::vector<unsigned char> toBytes(const std::string& text) {
    return std::vector<unsigned char>(text.begin(), text.end());
}

// Bytes from a hex text (upper or lower case); used to write down published test vectors.
inline std::vector<unsigned char> fromHex(const std::string& hex) {
    std::vector<unsigned char> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// Runs `body` in a forked child that may write no file larger than `limit` bytes (a write past it
// fails instead of ending the child) and exits with what `body` returns. Returns that status, or
// -1 when the child could not start or did not exit normally.
template <class Body>
int runWithFileSizeLimit(rlim_t limit, Body body) {
    const pid_t child = ::fork();
    if (child < 0) {
        return -1;
    }
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit fileSize{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &fileSize);
        ::_exit(body());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

}  // namespace paravon_test
