// Tests of the environment helpers: list form, bool form, and the map of all variables.
#include "common/system/environment.h"

#include <cstdlib>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using common::system::Environment;
using Items = std::vector<std::string>;

// A variable name of this test process, removed again at the end of the test.
class EnvironmentTest : public ::testing::Test {
protected:
    const std::string name_ = "PARAVON_TEST_ENV_" + std::to_string(::getpid());
    // Calls the C library directly, so the cleanup does not depend on the helpers under test.
    // Removing a variable that is not set does no harm.
    void TearDown() override { ::unsetenv(name_.c_str()); }
};

TEST_F(EnvironmentTest, ListsOfAllVariables) {
    struct Case {
        const char* value;
        Items items;
    };
    // Values are split at colons and empty items are kept, so ":" gives two of them, while an
    // empty value gives no items at all. For "b=c" the map holds just the part before the equals
    // sign.
    const Case cases[] = {
        {"x:y::z", {"x", "y", "", "z"}},
        {"", {}},
        {"b=c", {"b"}},
        {":", {"", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        ASSERT_TRUE(Environment::setVarValue(name_, c.value));
        const auto all = Environment::getAllVars();
        const auto found = all.find(name_);
        // An ASSERT, because the next check reads through the iterator.
        ASSERT_NE(found, all.end());
        EXPECT_EQ(found->second, c.items);
    }
    EXPECT_EQ(Environment::getAllVars().count("PATH"), 1u);
}

TEST_F(EnvironmentTest, ListValues) {
    // An unset variable reads as an empty list and an empty text, without an error.
    EXPECT_TRUE(Environment::getVarValues(name_).empty());
    EXPECT_FALSE(Environment::isVarExist(name_));
    EXPECT_EQ(Environment::getVarValuesAsString(name_), "");

    ASSERT_TRUE(Environment::setVarValue(name_, ":"));
    EXPECT_EQ(Environment::getVarValues(name_), (Items{"", ""}));

    ASSERT_TRUE(Environment::setVarValues(name_, {"a", "b"}));
    // Read with std::getenv so that the joined form is checked apart from the class's own
    // splitting.
    EXPECT_STREQ(std::getenv(name_.c_str()), "a:b");
    EXPECT_EQ(Environment::getVarValues(name_), (Items{"a", "b"}));

    // An empty list sets the variable to an empty text and does not remove it. Both states read as
    // an empty list; isVarExist() tells them apart.
    ASSERT_TRUE(Environment::setVarValues(name_, {}));
    EXPECT_TRUE(Environment::isVarExist(name_));
    EXPECT_STREQ(common::system::_getenv(name_.c_str()), "");
    EXPECT_TRUE(Environment::getVarValues(name_).empty());

    EXPECT_TRUE(Environment::deleteVar(name_));
    EXPECT_FALSE(Environment::isVarExist(name_));
    // A name that is empty or contains an equals sign is refused, and the refusal is reported as
    // false.
    EXPECT_FALSE(Environment::setVarValue("A=B", "x"));
    EXPECT_FALSE(Environment::setVarValue("", "x"));
}

TEST_F(EnvironmentTest, BoolValues) {
    EXPECT_TRUE(Environment::getVarValueAsBool(name_, true));
    EXPECT_FALSE(Environment::getVarValueAsBool(name_, false));
    struct Case {
        const char* value;
        bool expected;
    };
    // Besides "1", the three spellings of "true" count as true. Blanks are not trimmed, so " 1" is
    // false.
    const Case cases[] = {{"TRUE", true}, {"True", true}, {"true", true},   {"1", true}, {"yes", false},
                          {"on", false},  {"2", false},   {"false", false}, {"", false}, {" 1", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        ASSERT_TRUE(Environment::setVarValue(name_, c.value));
        // The default only stands in for an unset variable.
        EXPECT_EQ(Environment::getVarValueAsBool(name_, true), c.expected);
        // Asked with both defaults, since with one alone a default that leaked through could agree
        // with the expected answer by chance.
        EXPECT_EQ(Environment::getVarValueAsBool(name_, false), c.expected);
    }
}

}  // namespace
