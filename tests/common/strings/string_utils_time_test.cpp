// Tests of the current-time text against date(1).
#include <gtest/gtest.h>

#include "common/strings/string_utils.h"
#include "support/tools.h"

namespace {

TEST(StringUtilsTime, CurrentTimeStringFollowsDate) {
    // A second may turn between the two readings; then the next attempt lies within one.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::string before = paravon_test::runCommand("date +%Y.%m.%d-%H.%M.%S");
        const std::string text = common::StringUtils::getCurrentTimeString();
        const std::string after = paravon_test::runCommand("date +%Y.%m.%d-%H.%M.%S");
        ASSERT_EQ(before.size(), 20u);
        if (before != after) {
            continue;
        }
        ASSERT_GT(text.size(), 20u) << text;
        EXPECT_EQ(text.substr(0, 19), before.substr(0, 19));
        EXPECT_EQ(text[19], '.');
        const std::string fraction = text.substr(20);
        EXPECT_LE(fraction.size(), 9u);
        EXPECT_EQ(fraction.find_first_not_of("0123456789"), std::string::npos) << text;
        EXPECT_TRUE(fraction == "0" || fraction[0] != '0') << text;  // no leading zeros
        return;
    }
    FAIL() << "the clock turned a second during every attempt";
}

}  // namespace
