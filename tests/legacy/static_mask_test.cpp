// Static masks rewritten as simple one-character sub-fields, with the process-wide catalogue
// holding a sub-field "N" whose own mask is "CCD" and a one-letter sub-field "L".
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "legacy/field_mask.h"

namespace {

// The catalogue is built once, before the first test of the suite, and the tests only convert
// masks against it. There is no teardown, so it stays in place afterwards.
class StaticMask : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The list ends with this function, so the catalogue must keep its own copy of the
        // entries.
        ListSubField list;
        list.resize(3);
        std::strcpy(list[0].name, "N");
        std::strcpy(list[0].mask, "CCD");
        std::strcpy(list[1].name, "L");
        std::strcpy(list[1].mask, "C");
        std::strcpy(list[2].name, "W");
        std::strcpy(list[2].mask, "WORDS");
        QSubFieldManager::init(list);
    }
};

TEST_F(StaticMask, OneReference) {
    struct Case {
        const char* reference;
        const char* expected;
    };
    // A name with a mask of several simple characters becomes one sub-field per character, and its
    // suffix is repeated on each, so N[2] gives three parts ending in [2]. W stays whole despite
    // its five-letter mask, and unknown names are only put in braces.
    const Case cases[] = {
        {"MONTH_DD", "{MONTH_DD}"},
        {"{X}", "{X}"},
        {"N[2]", "{C[2]}{C[2]}{D[2]}"},
        {"N", "{C}{C}{D}"},
        {"N\"x\"", "{C\"x\"}{C\"x\"}{D\"x\"}"},
        {"L", "{L}"},
        {"W", "{W}"},
        {"Q", "{Q}"},
        {"", "{}"},
        {"DAY[1]", "{DAY[1]}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reference);
        EXPECT_EQ(FieldMaskEx::convertToSimpleSubFields(c.reference), c.expected);
    }
}

TEST_F(StaticMask, WholeMasks) {
    struct Case {
        const char* mask;
        const char* out;
        std::vector<int> owners;
        std::map<int, std::string> groups;
    };
    // Each output character has one owner entry, with -1 for none: {C}{b}-{&1} has 3 + 3 + 1 + 4 =
    // 11 characters.
    std::vector<int> const elevenFree(11, -1);
    // The expanded {N} covers nine characters owned by group 0, and the {D} after it adds three
    // free ones.
    std::vector<int> grouped(9, 0);
    grouped.insert(grouped.end(), 3, -1);
    // The second {N} gets its own number, giving 9 + 3 + 9 = 21 entries.
    std::vector<int> twoGroups(9, 0);
    twoGroups.insert(twoGroups.end(), 3, -1);
    twoGroups.insert(twoGroups.end(), 9, 1);
    const Case cases[] = {
        {"Cc-&1", "{C}{b}-{&1}", elevenFree, {}},
        {"{N}D", "{C}{C}{D}{D}", grouped, {{0, "{N}"}}},
        {"{N}D{N}", "{C}{C}{D}{D}{C}{C}{D}", twoGroups, {{0, "{N}"}, {1, "{N}"}}},
        {"{L}A", "{L}{A}", std::vector<int>(6, -1), {}},
        {"Ws&", "{W}{A}&", std::vector<int>(7, -1), {}},
        {"", "", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        // The old text must be replaced, not extended.
        std::string out = "stale";
        std::vector<int> owners;
        std::map<int, std::string> groups;
        EXPECT_EQ(FieldMaskEx::convertStaticToSubFields(c.mask, out, owners, groups), 0);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(owners, c.owners);
        EXPECT_EQ(groups, c.groups);
        EXPECT_EQ(owners.size(), out.size());
    }

    // The side tables are added to, never cleared.
    std::string out;
    std::vector<int> owners = {42};
    std::map<int, std::string> groups = {{7, "{old}"}};
    FieldMaskEx::convertStaticToSubFields("D", out, owners, groups);
    // D becomes {D}, so three free entries follow the old 42.
    EXPECT_EQ(owners, (std::vector<int>{42, -1, -1, -1}));
    EXPECT_EQ(groups.size(), 1u);
}

}  // namespace
