// The configuration category tree: paths, integer and byte readings, the exact exception texts,
// name order, deep copies at every depth, bulk setters, and the empty trees the host-path class
// hands out.
#include "common/system/config_category.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/system/quorvex_config.h"

namespace {

using common::ConfigCategory;
using ::testing::StrEq;
using ::testing::ThrowsMessage;
using Names = std::vector<std::string>;

// "a" holding "b" holding the value "name" = "7".
ConfigCategory sampleTree() {
    // The tree is built from the innermost level outwards. Each level is complete before it is
    // handed to its parent, so the fixture does not depend on when AddCategory() takes its copy.
    ConfigCategory b;
    b.AddValue("name", "7");
    ConfigCategory a;
    a.AddCategory("b", b);
    ConfigCategory root;
    root.AddCategory("a", a);
    // The root reuses the name "name" with another text, so a lookup that ends at the wrong level
    // shows "top" instead of "7".
    root.AddValue("name", "top");
    return root;
}

// A category is empty when it holds neither values nor subcategories, so each kind is added alone
// and cleared again. A Clear() that forgot one of the two kinds would fail one half of this test.
TEST(ConfigCategory, EmptinessAndClear) {
    ConfigCategory category;
    EXPECT_TRUE(category.IsEmpty());
    category.AddValue("x", "1");
    EXPECT_FALSE(category.IsEmpty());
    category.Clear();
    EXPECT_TRUE(category.IsEmpty());
    // The added subcategory holds nothing itself, yet its parent stops being empty: IsEmpty()
    // counts the entry and does not look inside it.
    category.AddCategory("c", ConfigCategory());
    EXPECT_FALSE(category.IsEmpty());
    category.Clear();
    EXPECT_TRUE(category.IsEmpty());
}

// In a value path the last part names the value and the parts before it name categories:
// "a/b/name" goes from the root to "a", then to "b", and reads "name" there. In a category path
// each part is a category.
TEST(ConfigCategory, Paths) {
    const ConfigCategory root = sampleTree();
    EXPECT_EQ(root.QueryStringValue("a/b/name"), "7");
    EXPECT_EQ(root.QueryIntValue("a/b/name"), 7);
    // The byte reading returns the characters of the text, so "7" becomes the one byte 0x37 and
    // not the number 7.
    EXPECT_EQ(root.QueryBinValue("a/b/name"), (std::vector<unsigned char>{'7'}));
    EXPECT_EQ(root.QueryCategory("a/b").GetValuesNames(), Names{"name"});
    EXPECT_EQ(root.QueryCategory("a").GetCategoriesNames(), Names{"b"});
    EXPECT_EQ(root.GetCategory("a").GetCategory("b").GetStringValue("name"), "7");
    // The Get methods look up one name in this category itself, without splitting it. The same
    // name given to QueryStringValue() throws, as the next test shows.
    EXPECT_EQ(root.GetStringValue("name"), "top");
}

TEST(ConfigCategory, FailuresAndTheirTexts) {
    const ConfigCategory root = sampleTree();
    const std::string noCategory = "ConfigCategory::GetCategory() no such category name";
    const std::string emptyCategoryPath = "ConfigCategory::QueryCategory() no such category name";
    // Expected from the three value queries when the path is empty. The prefix names
    // QueryCategory(), and callers that compare texts depend on that wording.
    const std::string emptyValuePath = "ConfigCategory::QueryCategory() no such value name";
    const std::string noValue = "ConfigCategory::GetStringValue() no such value name";
    // Each call is wrapped in a function so that it throws inside the matcher and not while the
    // table is built. The first row fails although the root has a value "name", because a value
    // path needs a category before the value. "a/" splits into "a" and an empty name, which is
    // then looked up like any other name and not found.
    const struct Case {
        const char* name;
        std::function<void()> call;
        std::string text;
    } cases[] = {
        {"own value through a path", [&] { root.QueryStringValue("name"); }, emptyCategoryPath},
        {"empty category path", [&] { root.QueryCategory(""); }, emptyCategoryPath},
        {"empty value path", [&] { root.QueryStringValue(""); }, emptyValuePath},
        {"empty int path", [&] { root.QueryIntValue(""); }, emptyValuePath},
        {"empty byte path", [&] { root.QueryBinValue(""); }, emptyValuePath},
        {"missing category", [&] { root.GetCategory("x"); }, noCategory},
        {"missing inside a path", [&] { root.QueryCategory("a/x/b"); }, noCategory},
        {"empty name after a slash", [&] { root.QueryCategory("a/"); }, noCategory},
        {"doubled slash", [&] { root.QueryStringValue("a//name"); }, noCategory},
        {"missing value", [&] { root.GetStringValue("x"); }, noValue},
        {"missing value at the end of a path", [&] { root.QueryStringValue("a/b/x"); }, noValue},
        {"missing int value", [&] { root.GetIntValue("x"); }, noValue},
        {"missing byte value", [&] { root.GetBinValue("x"); }, noValue},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THAT(c.call, ThrowsMessage<std::invalid_argument>(StrEq(c.text)));
    }
    // Here the value exists ("top") and the conversion fails. std::logic_error is the base of
    // std::invalid_argument, so the matcher would accept that type too; the text is what tells
    // this failure from a missing name.
    EXPECT_THAT([&] { root.GetIntValue("name"); },
                ThrowsMessage<std::logic_error>(StrEq("ConfigCategory::GetIntValue() value is not int")));
}

// The counterpart of the slash cases above: once something is stored under the empty name, the
// same paths succeed.
TEST(ConfigCategory, EmptyNamesAreNames) {
    ConfigCategory inner;
    inner.AddValue("", "empty");
    ConfigCategory a;
    a.AddCategory("", inner);
    ConfigCategory root;
    root.AddCategory("a", a);
    EXPECT_TRUE(root.QueryCategory("a/").HasValueName(""));
    // "a//" has three parts, "a", "" and "": the first two lead to the inner category and the last
    // names its value.
    EXPECT_EQ(root.QueryStringValue("a//"), "empty");
}

// Leading blanks and a sign are accepted, and reading stops at the first character that is no
// decimal digit, so "42abc" gives 42 and "0x1f" gives 0. A text without digits fails, and so does
// one outside the 32-bit range: 2147483647 is the largest int, -2147483649 lies one below the
// smallest.
TEST(ConfigCategory, IntegerTexts) {
    const struct Case {
        const char* text;
        bool ok;
        int value;
    } cases[] = {
        {" 42", true, 42},
        {"42abc", true, 42},
        {"-5", true, -5},
        {"+8", true, 8},
        {"0x1f", true, 0},
        {"2147483647", true, 2147483647},
        {"", false, 0},
        {"abc", false, 0},
        {"99999999999", false, 0},
        {"-2147483649", false, 0},
    };
    ConfigCategory category;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The name "v" is used for every row, so this relies on AddValue() replacing the previous
        // text.
        category.AddValue("v", c.text);
        if (c.ok) {
            EXPECT_EQ(category.GetIntValue("v"), c.value);
            // GetIntValueInternal() takes the text itself where GetIntValue() takes a name; both
            // must read it alike.
            EXPECT_EQ(category.GetIntValueInternal(c.text), c.value);
        } else {
            EXPECT_THAT(
                [&] { category.GetIntValue("v"); },
                ThrowsMessage<std::logic_error>(StrEq("ConfigCategory::GetIntValue() value is not int")));
        }
    }
}

TEST(ConfigCategory, BytesAndNameOrder) {
    ConfigCategory category;
    category.AddValue("AB", "AB");
    category.AddValue("empty", "");
    // The length is given because a string made from the bare literal would end at the zero and
    // hold "a" alone.
    category.AddValue("nul", std::string("a\0b", 3));
    EXPECT_EQ(category.GetBinValue("AB"), (std::vector<unsigned char>{0x41, 0x42}));
    EXPECT_TRUE(category.GetBinValue("empty").empty());
    EXPECT_EQ(category.GetBinValue("nul"), (std::vector<unsigned char>{'a', 0, 'b'}));

    ConfigCategory names;
    // Names come back in the order of their character codes: A 0x41, B 0x42, _ 0x5f, a 0x61, b
    // 0x62. An order that ignores case would mix the letters. Each name is used for a value and a
    // category at once, so the two kinds must not collide.
    for (const char* name : {"b", "a", "B", "_", "A"}) {
        names.AddValue(name, "");
        names.AddCategory(name, ConfigCategory());
    }
    EXPECT_EQ(names.GetValuesNames(), (Names{"A", "B", "_", "a", "b"}));
    EXPECT_EQ(names.GetCategoriesNames(), (Names{"A", "B", "_", "a", "b"}));
    EXPECT_TRUE(names.HasValueName("B"));
    EXPECT_FALSE(names.HasValueName("c"));
    EXPECT_TRUE(names.HasCategoryName("_"));
    EXPECT_FALSE(names.HasCategoryName("c"));

    // Replacing a value keeps its one entry, so the count stays at five.
    names.AddValue("a", "replaced");
    EXPECT_EQ(names.GetStringValue("a"), "replaced");
    EXPECT_EQ(names.GetValuesNames().size(), 5u);
}

// Every way of getting a copy gives an independent tree, at every depth.
TEST(ConfigCategory, CopiesAreDeep) {
    const ConfigCategory original = sampleTree();
    // The path is relative to what was copied: a copy of the whole tree is read through
    // "a/b/name", a copy of category "a" through "b/name".
    const struct Case {
        const char* name;
        std::function<ConfigCategory()> copy;
        const char* path;
    } cases[] = {
        {"copy constructor", [&] { return ConfigCategory(original); }, "a/b/name"},
        {"assignment",
         [&] {
             ConfigCategory c;
             // This leftover must vanish in the assignment; the loop below checks that no copy has
             // "old".
             c.AddValue("old", "x");
             c = original;
             return c;
         },
         "a/b/name"},
        {"GetCategory", [&] { return original.GetCategory("a"); }, "b/name"},
        {"QueryCategory", [&] { return original.QueryCategory("a"); }, "b/name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigCategory copy = c.copy();
        EXPECT_FALSE(copy.HasValueName("old"));
        EXPECT_EQ(copy.QueryStringValue(c.path), "7");
        // Rebuild the deepest level of the copy with another value.
        ConfigCategory b;
        b.AddValue("name", "changed");
        // Compared as std::string because == on the two C strings would compare their addresses.
        if (std::string(c.path) == "a/b/name") {
            // The changed level is put back from the bottom up: "b" into a copy of "a", then "a"
            // into the tree. Changing the local "a" alone would leave the tree as it was.
            ConfigCategory a = copy.GetCategory("a");
            a.AddCategory("b", b);
            copy.AddCategory("a", a);
        } else {
            copy.AddCategory("b", b);
        }
        EXPECT_EQ(copy.QueryStringValue(c.path), "changed");
        EXPECT_EQ(original.QueryStringValue("a/b/name"), "7");
    }

    ConfigCategory self = sampleTree();
    // An assignment that cleared the target before reading the source would lose the tree here.
    self = self;
    EXPECT_EQ(self.QueryStringValue("a/b/name"), "7");
    // The tree is added to itself, so the child has to be a copy of its state before the call;
    // sharing it would make the tree contain itself.
    self.AddCategory("again", self);
    EXPECT_EQ(self.QueryStringValue("again/a/b/name"), "7");
}

TEST(ConfigCategory, ReplacingAndBulkSetters) {
    ConfigCategory first;
    first.AddValue("one", "1");
    ConfigCategory second;
    second.AddValue("two", "2");

    ConfigCategory root;
    root.AddCategory("c", first);
    // A second category of the same name replaces the first as a whole. Nothing is merged, so
    // "one" is gone.
    root.AddCategory("c", second);
    EXPECT_EQ(root.GetCategory("c").GetValuesNames(), Names{"two"});

    root.AddValue("kept", "k");
    // SetCategories() drops the categories present before, here "c", and leaves the values alone.
    // An empty list therefore removes all categories.
    common::SetCategories(root, {{"x", first}, {"y", second}});
    EXPECT_EQ(root.GetCategoriesNames(), (Names{"x", "y"}));
    EXPECT_EQ(root.GetValuesNames(), Names{"kept"});
    common::SetCategories(root, {});
    EXPECT_TRUE(root.GetCategoriesNames().empty());
    EXPECT_EQ(root.GetStringValue("kept"), "k");

    root.AddCategory("stays", first);
    // The mirror case: SetValues() drops "kept" and leaves the category "stays".
    common::SetValues(root, {{"v1", "a"}, {"v2", "b"}});
    EXPECT_EQ(root.GetValuesNames(), (Names{"v1", "v2"}));
    EXPECT_EQ(root.GetCategoriesNames(), Names{"stays"});
    common::SetValues(root, {});
    EXPECT_TRUE(root.GetValuesNames().empty());
}

TEST(ConfigCategory, HostPathsHandOutEmptyTrees) {
    using common::QuorvexConfig;
    EXPECT_TRUE(QuorvexConfig::GetConfigCategories().IsEmpty());
    EXPECT_TRUE(QuorvexConfig::GetConfigCategories(QuorvexConfig::General).IsEmpty());
    EXPECT_TRUE(QuorvexConfig::GetConfigCategories(QuorvexConfig::General, "anything").IsEmpty());
    // The tree does hold "name" = "top", yet the answer is empty: the lookup does not use the tree
    // it is given.
    EXPECT_EQ(QuorvexConfig::GetConfigParameter(sampleTree(), "name"), "");
}

}  // namespace
