// Tests of the level names: to_string, short_name and the case-blind from_string.
#include "common/log/level.h"

#include <gtest/gtest.h>

namespace {

using common::log::level;

// Checks the conversion of levels to names and letters, and of names back to levels, each with a
// table of cases. The numbers count too: they run from 0 for FatalError to 4 for Debug, so a
// larger value means a more detailed message.
TEST(LogLevel, NamesAndLetters) {
    struct Case {
        // A plain integer lets the table hold values that have no enumerator, such as 5 or
        // 4294967295; they must give "Unknown" and a blank.
        std::uint32_t value;
        const char* name;
        char letter;
    };
    const Case cases[] = {
        {0, "FatalError", 'F'}, {1, "Error", 'E'},   {2, "Warning", 'W'}, {3, "Info", 'I'},
        {4, "Debug", 'D'},      {5, "Unknown", ' '}, {7, "Unknown", ' '}, {4294967295u, "Unknown", ' '}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(common::log::to_string(static_cast<level>(c.value)), c.name);
        EXPECT_EQ(common::log::short_name(static_cast<level>(c.value)), c.letter);
    }
}

TEST(LogLevel, FromString) {
    struct Case {
        const char* text;
        level expected;
    };
    const Case cases[] = {
        {"debug", level::Debug},
        {"DEBUG", level::Debug},
        {"dEbUg", level::Debug},
        {"info", level::Info},
        {"Warning", level::Warning},
        {"ERROR", level::Error},
        {"fatalerror", level::FatalError},
        // Anything that is not a whole name, compared without trimming, is Info.
        {"", level::Info},
        {"Fatal", level::Info},
        {"Errors", level::Info},
        {" Error", level::Info},
        {"Error ", level::Info},
        {"Debu", level::Info},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Case is ignored but length is not: "dEbUg" gives Debug, while "Debu" falls back to Info.
        EXPECT_EQ(common::log::from_string(c.text), c.expected);
    }
}

}  // namespace
