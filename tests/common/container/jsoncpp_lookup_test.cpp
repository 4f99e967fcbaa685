// Path lookups, the number-list edit and the container pick over jsoncpp trees.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/container/jsoncpp_convert.h"
#include "common/container/jsoncpp_lookup.h"

namespace {

// Exercises three helpers on parsed trees: lookups by a text path, removal of numbers from a
// separated list held as text, and the pick of a container by its result type. Results are
// compared as compact text, so a miss, which is a null value, reads "null". The helpers differ in
// what they touch: removeFromStringValue() edits its argument in place, while getRcFromRcl()
// returns a reference through which the caller can change the list.
Json::Value tree(const std::string& text) {
    Json::Value value;
    EXPECT_EQ(common::container::jsoncpp::convert(text, value), 0) << text;
    return value;
}

std::string textOf(Json::Value const& value) {
    return common::container::jsoncpp::convert(value);
}

TEST(JsonGetValue, Paths) {
    const Json::Value root = tree(R"({"a": [{"t": 1, "v": "x"}, {"t": 2, "v": "y"}, {"t": "3", "w": 0}],
                                      "o": {"p": {"q": 5}}, "e": [], "n": 3})");
    struct Case {
        const char* path;
        // When true, the first matching element is returned bare. When false, several matches come
        // back as an array, but a single match is still bare.
        bool firstMatch;
        std::string expected;  // compact text; "null" for a miss
    };
    // Steps are separated by '|'. On an array a step is an index, key=value conditions joined by
    // commas, or a bare key that picks the first element having it. Values compare by their text,
    // so t=3 finds "3". With two matches, a further step such as "|t" misses unless firstMatch is
    // set.
    const Case cases[] = {
        {"a|t=2|v", false, R"("y")"},
        {"a|1|v", false, R"("y")"},
        {"a|v=exist", false, R"([{"t":1,"v":"x"},{"t":2,"v":"y"}])"},
        {"a|v=exist", true, R"({"t":1,"v":"x"})"},
        {"a|v=exist|t", false, "null"},
        {"a|v=exist|t", true, "1"},
        {"a|t", false, R"({"t":1,"v":"x"})"},
        {"a|t=2", false, R"({"t":2,"v":"y"})"},
        {"a|t=2,v=y", false, R"({"t":2,"v":"y"})"},
        {"a|t=2,v=x", false, "null"},
        {"a|w=0", false, R"({"t":"3","w":0})"},
        {"a|t=3", false, R"({"t":"3","w":0})"},
        {"a|t=a=b", false, "null"},
        {"a|9", false, "null"},
        {"a|-1", false, "null"},
        {"e|0", false, "null"},
        {"o|p|q", false, "5"},
        {"o|x", false, "null"},
        {"n|x", false, "null"},
        {"", false, textOf(root)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.firstMatch ? " first" : ""));
        EXPECT_EQ(textOf(common::jsoncpp::getValue(root, c.path, c.firstMatch)), c.expected);
    }
}

TEST(JsonGetValue, EachMultiMatchLookupHoldsOnlyItsOwnMatches) {
    // Two elements have k 1 and three have k 2, so matches carried over from the first lookup
    // would give the second one five.
    const Json::Value root = tree(R"({"a": [{"k": 1}, {"k": 1}, {"k": 2}, {"k": 2}, {"k": 2}]})");
    // Held as a copy, so the later lookup cannot alter it.
    const Json::Value first = common::jsoncpp::getValue(root, "a|k=1", false);
    Json::Value const& second = common::jsoncpp::getValue(root, "a|k=2", false);
    EXPECT_EQ(first.size(), 2U);
    EXPECT_EQ(second.size(), 3U);
    EXPECT_EQ(textOf(second), R"([{"k":2},{"k":2},{"k":2}])");
}

TEST(JsonRemoveFromStringValue, Table) {
    struct Case {
        const char* name;
        Json::Value value;
        std::vector<int> ids;
        std::string separator;
        std::string expected;
    };
    // Surviving entries are rewritten as numbers: "01, 5" becomes "1,5" although 9 matches
    // nothing, and "a" becomes 0. With no ids the text is not rewritten at all, so "01" keeps its
    // zero.
    const Case cases[] = {
        {"removes every occurrence", Json::Value("1,2,3,2"), {2}, ",", R"("1,3")"},
        {"normalises the rest", Json::Value("01, 5"), {9}, ",", R"("1,5")"},
        {"entries without digits read 0", Json::Value("1,a,3"), {3}, ",", R"("1,0")"},
        {"longer separator", Json::Value("4::5::6"), {5}, "::", R"("4::6")"},
        {"a number value", Json::Value(12), {1}, ",", R"("12")"},
        {"null gives an empty text", Json::Value(), {1}, ",", R"("")"},
        {"no ids changes nothing", Json::Value("01,2"), {}, ",", R"("01,2")"},
        {"an array is left alone", Json::Value(Json::arrayValue), {1}, ",", "[]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The edit happens in place and the table is const, so each row works on a copy.
        Json::Value value = c.value;
        common::jsoncpp::update::removeFromStringValue(value, c.ids, c.separator);
        EXPECT_EQ(textOf(value), c.expected);
    }
}

TEST(JsonGetRcFromRcl, PicksByResultType) {
    Json::Value list = tree(R"({"Count": 3, "List": [{"result_type": 1, "x": 0},
                                                     {"result_type": 9, "OneCandidate": {"ID": 7}},
                                                     {"result_type": 9, "OneCandidate": {"ID": 8}}]})");
    using common::container::jsoncpp::getRcFromRcl;
    // Two entries have type 9 and the first, with ID 7, wins. The last argument names the member
    // to step into.
    EXPECT_EQ(textOf(getRcFromRcl(list, 9, "OneCandidate")), R"({"ID":7})");
    EXPECT_EQ(textOf(getRcFromRcl(list, 9, "")), R"({"OneCandidate":{"ID":7},"result_type":9})");
    // A member that the entry lacks falls back to the whole entry, just as an empty name does.
    EXPECT_EQ(textOf(getRcFromRcl(list, 1, "missing")), R"({"result_type":1,"x":0})");
    getRcFromRcl(list, 9, "OneCandidate")["ID"] = 70;
    EXPECT_EQ(list["List"][1]["OneCandidate"]["ID"].asInt(), 70) << "the reference is into the list";

    // A miss still yields a reference the caller can write to, so the 4 stored next must not show
    // up in a later miss.
    Json::Value& miss = getRcFromRcl(list, 5, "");
    EXPECT_TRUE(miss.isNull());
    miss = 4;
    EXPECT_TRUE(getRcFromRcl(list, 5, "").isNull()) << "the miss value is null again";
    // A "List" that is no array and a root that is no object both count as misses.
    Json::Value notAList = tree(R"({"List": 3})");
    EXPECT_TRUE(getRcFromRcl(notAList, 1, "").isNull());
    Json::Value array = tree("[1]");
    EXPECT_TRUE(getRcFromRcl(array, 1, "").isNull());
}

}  // namespace
