// Checks the C++ layout of every vendor record against an independent calculator: a ctypes
// mirror packed to 4 bytes (record_layout.py), run with Debian's Python. Both sides print
// size, offset, width and kind of every member, and the two dumps must agree line by line.
#include <cstddef>
#include <cstdio>
#include <map>
#include <string>
#include <type_traits>
#include <utility>

#include <gtest/gtest.h>
#include <unistd.h>

#include "common/system/guid_record.h"
#include "common/container/records.h"
#include "support/tools.h"

namespace {

// Same letters as the Python mirror: i signed, u unsigned, f floating point, p pointer,
// c char, b bool, a array, record or union.
template <class M>
constexpr char kindOf() {
    using T = std::remove_cv_t<M>;
    if constexpr (std::is_same_v<T, bool>) {
        return 'b';
    } else if constexpr (std::is_same_v<T, char>) {
        return 'c';
    } else if constexpr (std::is_pointer_v<T>) {
        return 'p';
    } else if constexpr (std::is_floating_point_v<T>) {
        return 'f';
    } else if constexpr (std::is_integral_v<T>) {
        return std::is_signed_v<T> ? 'i' : 'u';
    } else {
        return 'a';
    }
}

template <class M>
std::string describe(size_t offset) {
    return std::to_string(offset) + " " + std::to_string(sizeof(M)) + " " + kindOf<M>();
}

// Key ("Record" or "Record.member") -> the rest of the line.
using Layout = std::map<std::string, std::string>;

Layout cxxLayout() {
    Layout layout;
#define PARAVON_RECORD(T) layout[#T] = std::to_string(sizeof(T));
#define PARAVON_MEMBER(T, m) layout[#T "." #m] = describe<decltype(std::declval<T&>().m)>(offsetof(T, m));
#include "layout_fields.inc"
#undef PARAVON_RECORD
#undef PARAVON_MEMBER
    return layout;
}

Layout pythonLayout(std::string const& python) {
    std::string const command = python + " '" PARAVON_SOURCE_DIR "/tests/common/container/record_layout.py'";
    Layout layout;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return layout;
    }
    char line[512];
    while (std::fgets(line, sizeof(line), pipe) != nullptr) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
            text.pop_back();
        }
        size_t const space = text.find(' ');
        if (space != std::string::npos) {
            layout[text.substr(0, space)] = text.substr(space + 1);
        }
    }
    EXPECT_EQ(pclose(pipe), 0) << command;
    return layout;
}

TEST(RecordLayout, MatchesIndependentCtypesMirror) {
    std::string const python = "/usr/bin/python3";
    if (!paravon_test::haveTool(python)) {
        GTEST_SKIP() << python << " is not installed; the independent layout check needs it";
    }
    Layout const expected = pythonLayout(python);
    Layout const actual = cxxLayout();
    ASSERT_GT(expected.size(), 600u) << "the mirror printed too little";

    for (auto const& [key, value] : expected) {
        auto const found = actual.find(key);
        if (found == actual.end()) {
            ADD_FAILURE() << key << " is in the mirror but not in layout_fields.inc (regenerate it)";
            continue;
        }
        EXPECT_EQ(found->second, value) << key << " (C++ vs ctypes: offset size kind)";
    }
    for (auto const& [key, value] : actual) {
        EXPECT_TRUE(expected.count(key)) << key << " is not in the mirror";
    }
}

}  // namespace
