// Helpers for tests of paths and files: a private scratch folder that std::filesystem removes again,
// small independent file reads, writes and queries, and the literal replacement passes of path texts.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "common/strings/string_utils.h"

namespace paravon_test {

namespace stdfs = std::filesystem;

// A fresh folder under the test temporary folder (or under `parent`), removed with its contents at the
// end of the test.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& parent = ::testing::TempDir()) {
        std::string pattern = (stdfs::path(parent) / "paravon-fs-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~ScratchDir() {
        std::error_code ignored;
        if (!path_.empty()) {
            stdfs::remove_all(path_, ignored);
        }
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    bool ok() const { return !path_.empty(); }
    const std::string& str() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline void writeText(const std::string& path, const std::string& text) {
    stdfs::create_directories(stdfs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Path texts are documented as replacement passes repeated until a pass changes nothing; this is that
// literal reading, the reference the one-scan normalisations are checked against.
inline std::string replaceUntilUnchanged(std::string text, const std::string& pattern,
                                         const std::string& replacement) {
    for (;;) {
        std::string next = common::StringUtils::Replace(text, pattern, replacement);
        if (next == text) {
            return text;
        }
        text = next;
    }
}

// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" in lower-case hexadecimal.
inline bool isGuidText(const std::string& text) {
    if (text.size() != 36) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const char c = text[i];
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

inline bool exists(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

}  // namespace paravon_test
