// Helpers for the path and file tests, beside the shared ones in support/tools.h: writing a file
// together with its folders, a query that does not follow links, the GUID text form, and the literal
// replacement passes of path texts.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "common/strings/string_utils.h"
#include "support/tools.h"

namespace paravon_test {

// Writes `text` to `path`, creating the missing folders first.
inline void writeText(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    writeFile(path, text);
}

// Something is at the path, a dangling link included.
inline bool exists(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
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

}  // namespace paravon_test
