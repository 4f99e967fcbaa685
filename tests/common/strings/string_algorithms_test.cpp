// Tests of the generic split (empty pieces dropped) and the in-place trim of common::string_utils.
#include "common/strings/string_algorithms.h"

#include <gtest/gtest.h>

namespace {

// Runs split over a table of comma texts and the trims over strings that they edit in place.
TEST(StringAlgorithms, SplitDropsEmptyPieces) {
    using Pieces = std::vector<std::string>;
    struct Case {
        const char* text;
        Pieces expected;
    };
    const Case cases[] = {
        {"a,,b,", {"a", "b"}}, {"", {}}, {",", {}}, {",,,", {}}, {",a,b", {"a", "b"}}, {"abc", {"abc"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(common::string_utils::split(std::string(c.text), ','), c.expected);
    }
}

TEST(StringAlgorithms, TrimInPlaceByTheGivenLocale) {
    std::string text = " \t a b \n";
    std::string& result = common::string_utils::trim(text, std::locale::classic());
    // Comparing addresses shows that trim hands back the very string it was given and not a copy.
    EXPECT_EQ(&result, &text);
    EXPECT_EQ(text, "a b");

    std::string blank = "   ";
    common::string_utils::trim(blank, std::locale::classic());
    EXPECT_EQ(blank, "");

    std::string digits = "00120";
    // Both ends are cut up to the first character the predicate refuses: "00120" loses two leading
    // zeros and one trailing zero, which leaves "12".
    common::string_utils::trim_if(digits, [](char c) { return c == '0'; });
    EXPECT_EQ(digits, "12");
    std::string tail = "x--";
    common::string_utils::rtrim_if(tail, [](char c) { return c == '-'; });
    EXPECT_EQ(tail, "x");
}

}  // namespace
