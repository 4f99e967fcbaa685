// Checks the wrappers' layout against an independent calculator: a ctypes mirror packed to 4 bytes
// (wrapper_layout.py), run with Python. Both sides give size, offset and width of every member,
// and the two must agree; the capacity, which has no public member, is read through its bytes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <sstream>
#include <string>

#include "legacy/core/result_container.h"
#include "support/tools.h"

namespace {

// Key ("Record" or "Record.member") -> "offset size" (or the size of a record).
using Layout = std::map<std::string, std::string>;

// Taken through addresses: the pointer members of the packed records sit at offsets that are not
// multiples of 8, where a reference to them may not be formed.
std::string memberLine(void const* object, void const* member, size_t size) {
    auto const offset = static_cast<char const*>(member) - static_cast<char const*>(object);
    return std::to_string(offset) + " " + std::to_string(size);
}

#define MEMBER_LINE(object, member) memberLine(&(object), &(object).member, sizeof((object).member))

Layout cxxLayout() {
    Layout layout;
    CResultContainer c;
    layout["CResultContainer"] = std::to_string(sizeof(CResultContainer));
    layout["CResultContainer.result_type"] = MEMBER_LINE(c, result_type);
    layout["CResultContainer.light"] = MEMBER_LINE(c, TResultContainer::light);
    layout["CResultContainer.buf_length"] = MEMBER_LINE(c, buf_length);
    layout["CResultContainer.buffer"] = MEMBER_LINE(c, buffer);
    layout["CResultContainer.XML_length"] = MEMBER_LINE(c, XML_length);
    layout["CResultContainer.XML_buffer"] = MEMBER_LINE(c, XML_buffer);
    layout["CResultContainer.list_idx"] = MEMBER_LINE(c, list_idx);
    layout["CResultContainer.page_idx"] = MEMBER_LINE(c, page_idx);

    CResultContainerListR view;
    layout["CResultContainerListR"] = std::to_string(sizeof(CResultContainerListR));
    layout["CResultContainerListR.Count"] = MEMBER_LINE(view, Count);
    layout["CResultContainerListR.List"] = MEMBER_LINE(view, List);

    CResultContainerList list;
    layout["CResultContainerList"] = std::to_string(sizeof(CResultContainerList));
    layout["CResultContainerList.Count"] = MEMBER_LINE(list, Count);
    layout["CResultContainerList.List"] = MEMBER_LINE(list, List);
    return layout;
}

Layout pythonLayout() {
    paravon_test::CommandResult const run =
        paravon_test::runTool("/usr/bin/python3 '" PARAVON_SOURCE_DIR "/tests/legacy/wrapper_layout.py'");
    EXPECT_TRUE(run.ok);
    Layout layout;
    std::istringstream lines(run.output);
    std::string line;
    while (std::getline(lines, line)) {
        size_t const space = line.find(' ');
        if (space != std::string::npos) {
            layout[line.substr(0, space)] = line.substr(space + 1);
        }
    }
    return layout;
}

int32_t int32At(void const* object, size_t offset) {
    int32_t value;
    std::memcpy(&value, static_cast<char const*>(object) + offset, sizeof(value));
    return value;
}

TEST(WrapperLayout, MatchesIndependentCtypesMirror) {
    if (!paravon_test::haveTool("/usr/bin/python3")) {
        GTEST_SKIP() << "/usr/bin/python3 is not installed; the independent layout check needs it";
    }
    Layout expected = pythonLayout();
    ASSERT_EQ(expected.size(), 16u) << "the mirror printed something else";

    // The capacity is private: find it where the mirror puts it and watch it follow the growth.
    std::string const capacityLine = expected["CResultContainerList.capacity"];
    ASSERT_FALSE(capacityLine.empty());
    size_t const capacityOffset = std::stoul(capacityLine.substr(0, capacityLine.find(' ')));
    ASSERT_LE(capacityOffset + sizeof(int32_t), sizeof(CResultContainerList));
    CResultContainerList list;
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(int32At(&list, capacityOffset), list.capacity()) << "after " << i << " additions";
        list.addContainer();
    }
    EXPECT_EQ(list.capacity(), 16);
    expected.erase("CResultContainerList.capacity");

    Layout const actual = cxxLayout();
    EXPECT_EQ(actual, expected);
}

}  // namespace
