// Field and language names from the resource tables (read once, looked for again while
// missing, safe from several threads), setting a field's type with its name, full field types,
// script classes, check-digit pairs and the portrait and barcode code maps.
#include <array>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/container/fields/field_types.h"
#include "common/resources/global_objects_store.h"
#include "support/resource_tables.h"
#include "support/tools.h"

namespace {

using namespace common::field;
using paravon_test::fixtureTable;
using paravon_test::ServedTables;

constexpr char const* textTable = "TextFieldName.json";
constexpr char const* lcidTable = "LcidName.json";

// Lets the tests write types as plain numbers, including values that carry a language in the high
// 16 bits.
eVisualFieldType visual(int type) {
    return static_cast<eVisualFieldType>(type);
}

// Every test starts and ends with empty name caches.
class FieldNames : public ::testing::Test {
protected:
    // Names outlive the test that loaded them. Without this reset, a table read by one test would
    // answer in the next, and checks for "<unknown>" would depend on the order in which the tests
    // run.
    void SetUp() override { global::resetGlobalStore(); }
    void TearDown() override { global::resetGlobalStore(); }
};

// The same cases run twice, first with the tables served and then without them. The second pass
// can succeed only if the first one stored what it read.
TEST_F(FieldNames, NamesComeFromTheTablesAndAreKept) {
    struct Case {
        char const* name;
        std::string (*lookUp)(int);
        int key;
        char const* expected;
    };
    // These lambdas capture nothing, which is what lets them convert to the plain function pointer
    // in Case. Adding a capture would stop the table from compiling.
    auto text = [](int key) { return textFieldName(visual(key)); };
    auto graphic = [](int key) { return graphicFieldName(static_cast<eGraphicFieldType>(key)); };
    auto language = [](int key) { return lcidName(key); };
    // The low half of 0x04190019 is 25, which has a name, but the lookup uses the whole number and
    // finds none. Callers with a full type must reduce it first, as setFieldType does.
    Case const cases[] = {
        {"text name", text, 1, "Document number"},
        {"later key of the same number wins", text, 25, "Surname"},
        {"key that is not a number reads 0", text, 0, "Key that is not a number"},
        {"number value read as text", text, 7, "7"},
        {"object value is no name", text, 5, "<unknown>"},
        {"type not in the table", text, 999, "<unknown>"},
        {"argument is not masked", text, 0x04190019, "<unknown>"},
        {"graphic name", graphic, 201, "Portrait"},
        {"graphic names are apart from text names", graphic, 1, "<unknown>"},
        {"language name", language, 1049, "Russian"},
        {"language not in the table", language, 1037, "<unknown>"},
    };
    {
        // Two tables serve all three lookups, since the graphic names are read from one of them as
        // well. The enclosing block ends their service before the second pass.
        ServedTables const served(
            {{textTable, fixtureTable(textTable)}, {lcidTable, fixtureTable(lcidTable)}});
        for (Case const& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(c.lookUp(c.key), c.expected);
        }
    }
    // The tables are no longer served: every name comes from the caches filled above.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.lookUp(c.key), c.expected);
    }
}

// A failed search must not be remembered. The lookup fails with nothing served, fails again with
// only the other table present, and succeeds as soon as its own table appears.
TEST_F(FieldNames, MissingTableIsLookedForOnEveryCall) {
    EXPECT_EQ(lcidName(1049), "<unknown>");
    {
        ServedTables const served({{textTable, fixtureTable(textTable)}});
        EXPECT_EQ(lcidName(1049), "<unknown>");
    }
    {
        ServedTables const served({{lcidTable, fixtureTable(lcidTable)}});
        EXPECT_EQ(lcidName(1049), "Russian") << "looked for again, now found";
    }
    // Language 2049 was not asked for while the table was served. Its name is known now because
    // the first successful lookup stores the whole table, not just the requested entry.
    EXPECT_EQ(lcidName(2049), "Arabic (Iraq)") << "found once, then kept";
}

// Unusable content must count as not loaded. If a failed read were stored as a finished, empty
// cache, the second half of each round would still get "<unknown>" after the good table arrives.
TEST_F(FieldNames, UnusableTablesNameNothingAndAreLookedForAgain) {
    struct Case {
        char const* name;
        std::string content;
    };
    // Two cases are valid JSON and easy to accept by mistake: the array root holds the right
    // object one level too deep, and the empty member has the right name and kind but no entries.
    // Both must leave the table open to another search.
    Case const cases[] = {
        {"empty file", ""},
        {"not JSON", "TextFieldName"},
        {"broken JSON", "{\"TextFieldName\": {\"25\": }"},
        {"array root", "[{\"TextFieldName\": {\"25\": \"Surname\"}}]"},
        {"member missing", "{\"GraphicFieldName\": {\"201\": \"Portrait\"}}"},
        {"member not an object", "{\"TextFieldName\": 25}"},
        {"empty member", "{\"TextFieldName\": {}}"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round ends with the good table cached, so the next one needs a fresh store.
        // Otherwise its bad content would never be read and "Surname" would come back at once.
        global::resetGlobalStore();
        {
            ServedTables const served({{textTable, c.content}});
            EXPECT_EQ(textFieldName(visual(25)), "<unknown>");
        }
        ServedTables const served({{textTable, fixtureTable(textTable)}});
        EXPECT_EQ(textFieldName(visual(25)), "Surname");
    }
}

TEST_F(FieldNames, ResetEmptiesTheCaches) {
    {
        ServedTables const served({{lcidTable, fixtureTable(lcidTable)}});
        EXPECT_EQ(lcidName(1049), "Russian");
    }
    // No table is served at this point, so after the reset there is nothing left to answer from.
    // Without the reset the name would still be "Russian".
    global::resetGlobalStore();
    EXPECT_EQ(lcidName(1049), "<unknown>");
}

TEST_F(FieldNames, FirstLookupsFromManyThreadsAgree) {
    // Declared before the threads and destroyed after they are joined, so the tables stay
    // available for as long as a worker may look for them.
    ServedTables const served({{textTable, fixtureTable(textTable)}, {lcidTable, fixtureTable(lcidTable)}});
    constexpr int threads = 8;
    std::atomic<int> wrong{0};
    // Holds the workers back until all of them have been created. Otherwise the first thread could
    // fill the caches before the last one starts, and the first lookups would not overlap.
    std::atomic<bool> go{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // The thread number is captured by value because the loop changes it while workers are
        // already running. The two atomics can be captured by reference, since they outlive the
        // joins.
        workers.emplace_back([&wrong, &go, t] {
            while (!go.load()) {
                std::this_thread::yield();
            }
            for (int i = 0; i < 50; ++i) {
                // Even threads ask for a text name and odd ones for a language name, so four
                // compete for each table while both tables load side by side. The first of the 50
                // rounds may meet an unfilled cache, and later ones exercise reading from it.
                bool const right =
                    t % 2 == 0 ? textFieldName(visual(25)) == "Surname" : lcidName(1049) == "Russian";
                if (!right) {
                    ++wrong;
                }
            }
        });
    }
    go = true;
    // Joining comes before the counter is read, so no late mismatch is missed. Destroying a thread
    // that is still joinable would also terminate the program.
    for (std::thread& worker : workers) {
        worker.join();
    }
    EXPECT_EQ(wrong.load(), 0);
}

// One field object is reused throughout, so each step also shows what a call overwrites and what
// it leaves from the call before.
TEST_F(FieldNames, SetFieldTypeStoresTheTypeAndItsName) {
    TDocVisualExtendedField field{};
    {
        ServedTables const served({{textTable, fixtureTable(textTable)}});
        setFieldType(field, visual(1), "Given");
        EXPECT_EQ(field.FieldType, 1);
        EXPECT_STREQ(field.FieldName, "Given");
    }
    // The table was available during the call above. Had setFieldType read it despite the given
    // name, it would be cached and this lookup would return "Surname".
    EXPECT_EQ(textFieldName(visual(25)), "<unknown>") << "a given name read no table, so none was kept";

    ServedTables const served({{textTable, fixtureTable(textTable)}});
    // The name now comes from the table. 0x04190019 splits into 0x0019, which is 25, and 0x0419,
    // which is 1049. Only the low half is used to find the name, because the table has no entry
    // for the full number.
    setFieldType(field, visual(0x04190019), "");
    EXPECT_EQ(field.FieldType, 0x04190019);
    EXPECT_EQ(field.wFieldType, 25);
    EXPECT_EQ(field.wLCID, 1049);
    EXPECT_STREQ(field.FieldName, "Surname") << "named after the low 16 bits";

    // With the terminating zero, 255 characters are the most that FieldName takes.
    std::string const longest(255, 'n');
    setFieldType(field, visual(2), longest);
    EXPECT_EQ(std::string(field.FieldName), longest);
    // One character more is refused as a whole, not cut short. The type is stored all the same, so
    // the field ends up with type 3 beside the name given for type 2.
    setFieldType(field, visual(3), std::string(256, 'm'));
    EXPECT_EQ(field.FieldType, 3);
    EXPECT_EQ(std::string(field.FieldName), longest) << "a name that does not fit leaves the old one";

    TDocGraphicField graphic{};
    setFieldType(graphic, static_cast<eGraphicFieldType>(204));
    EXPECT_EQ(graphic.FieldType, 204);
    EXPECT_STREQ(graphic.FieldName, "Signature");
    // Type 205 has no entry in the table, and the placeholder replaces "Signature". An unknown
    // type therefore doesn't keep the previous name, unlike a name that is too long.
    setFieldType(graphic, static_cast<eGraphicFieldType>(205));
    EXPECT_STREQ(graphic.FieldName, "<unknown>");
}

// The language is shifted up by 16 bits and joined with the low 16 bits of the type: 1049 is
// 0x0419 and 25 is 0x0019, which gives 0x04190019. Splitting reverses this.
TEST(FullFieldType, PacksTheLanguageAboveTheType) {
    struct Case {
        int type;
        int lcid;
        int full;
    };
    // In the last case the language fills the sign bit and the packed number is -1. Splitting must
    // still return 65535 for the language, where a plain signed shift would give -1.
    Case const cases[] = {
        {25, 1049, 0x04190019},
        {0x12340019, 1049, 0x04190019},  // bits above the low 16 are dropped
        {0, 0, 0},
        {0xFFFF, 0xFFFF, static_cast<int>(0xFFFFFFFFu)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.full);
        EXPECT_EQ(getFullFieldType(visual(c.type), static_cast<eLcids>(c.lcid)), c.full);
        std::pair<int, int> const split = splitFullFieldType(c.full);
        // The type is masked here because packing has already dropped its high bits, so splitting
        // can't bring back 0x12340019.
        EXPECT_EQ(split.first, c.type & 0xFFFF) << "field type first";
        EXPECT_EQ(split.second, c.lcid) << "the language read without sign";
    }
}

// The type decides first, so {1, 5} sorts before {2, 0} despite its larger language, which counts
// only between equal types. An unsigned comparison would put type -1 last instead of first. The
// extra parentheses keep the commas inside the braces from splitting the macro arguments.
TEST(TypeLcid, OrdersByTypeThenLanguageAsSignedNumbers) {
    using common::typeLcid;
    EXPECT_TRUE((typeLcid{1, 5} < typeLcid{2, 0}));
    EXPECT_TRUE((typeLcid{1, 4} < typeLcid{1, 5}));
    EXPECT_FALSE((typeLcid{1, 5} < typeLcid{1, 4}));
    EXPECT_TRUE((typeLcid{-1, 9} < typeLcid{0, 0}));
    EXPECT_TRUE((typeLcid{3, 1049} == typeLcid{3, 1049}));
    EXPECT_FALSE((typeLcid{3, 1049} == typeLcid{3, 1033}));
}

// The classes overlap: the Urdu and Farsi identifiers listed here also count as Arabic, while the
// Hebrew and Korean ones belong to no other class. Code that branches on them must test the
// narrower class before isArabic.
TEST(ScriptClasses, FollowTheLanguageIdentifiers) {
    struct Case {
        int lcid;
        bool hebrew;
        bool korean;
        bool urdu;
        bool farsi;
        bool arabic;
    };
    // The low ten bits of an identifier, its primary language, are not enough to decide. They are
    // zero for both 4096 and 0, yet 4096 counts as Arabic and 0 does not.
    Case const cases[] = {
        {1037, true, false, false, false, false},  {1042, false, true, false, false, false},
        {1056, false, false, true, false, true},   {1065, false, false, false, true, true},
        {1123, false, false, false, true, true},   {2137, false, false, false, true, true},
        {1025, false, false, false, false, true},  {9217, false, false, false, false, true},
        {16385, false, false, false, false, true}, {4096, false, false, false, false, true},
        {1049, false, false, false, false, false}, {0, false, false, false, false, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.lcid);
        EXPECT_EQ(isHebrew(c.lcid), c.hebrew);
        EXPECT_EQ(isKorean(c.lcid), c.korean);
        EXPECT_EQ(isUrdu(c.lcid), c.urdu);
        EXPECT_EQ(isFarsi(c.lcid), c.farsi);
        EXPECT_EQ(isArabic(c.lcid), c.arabic);
    }
}

TEST(CheckDigits, PairEachCheckDigitTypeWithItsChecksumType) {
    // Each pair gives the check-digit type first and its checksum type second. The distance is not
    // constant: 81 goes to 41, 55 to 54 and 150 to 153, so the conversion can't be a fixed offset.
    std::array<std::array<int, 2>, 21> const pairs{
        {{81, 41},   {82, 42},   {55, 54},   {80, 40},   {84, 44},   {376, 375}, {86, 46},
         {150, 153}, {151, 154}, {152, 155}, {467, 466}, {195, 194}, {85, 45},   {83, 43},
         {361, 360}, {156, 157}, {148, 149}, {88, 48},   {87, 47},   {198, 197}, {89, 49}}};
    for (auto const& [digit, sum] : pairs) {
        SCOPED_TRACE(digit);
        EXPECT_TRUE(isCheckdigitFieldType(visual(digit)));
        // isChecksumFieldType accepts both halves of a pair, while isCheckdigitFieldType accepts
        // the first half only. To tell the two apart, a caller has to use the latter.
        EXPECT_TRUE(isChecksumFieldType(visual(digit)));
        EXPECT_EQ(convertTypeCheckdigitToChecksum(visual(digit)), sum);
        EXPECT_FALSE(isCheckdigitFieldType(visual(sum)));
        EXPECT_TRUE(isChecksumFieldType(visual(sum)));
        // The conversion runs one way. A checksum type gives -1, just like type 25, which belongs
        // to no pair, so callers must check for -1 before using the result as a type.
        EXPECT_EQ(convertTypeCheckdigitToChecksum(visual(sum)), -1);
    }
    EXPECT_FALSE(isChecksumFieldType(visual(25)));
    EXPECT_EQ(convertTypeCheckdigitToChecksum(visual(25)), -1);
}

TEST(CodeMaps, PortraitKindsAndBarcodeTypes) {
    struct Portrait {
        int kind;
        int resultType;
    };
    // Kinds 3 and 4 share result type 32, so a kind can't be recovered from its result type. The
    // values 0, -1, 6 and 7 all give 6, the same as kind 1.
    Portrait const portraits[] = {{1, 6}, {2, 103}, {3, 32}, {4, 32}, {5, 35},
                                  {6, 6}, {7, 6},   {0, 6},  {-1, 6}};
    for (Portrait const& p : portraits) {
        SCOPED_TRACE(p.kind);
        EXPECT_EQ(getContTypeFromPortraitType(static_cast<eInputFaceType>(p.kind)), p.resultType);
    }
    struct Barcode {
        int type;
        char const* code;
    };
    // The codes are compared as text because they include letters: type 13 gives "A" and type 15
    // gives "L". They also don't follow the order of the types, since 1 gives "7" and 2 gives "3".
    Barcode const barcodes[] = {{1, "7"},  {2, "3"},  {3, ""},   {4, "0"},  {5, "6"}, {6, "9"},
                                {13, "A"}, {14, "5"}, {15, "L"}, {16, "4"}, {17, ""}, {0, ""}};
    for (Barcode const& b : barcodes) {
        SCOPED_TRACE(b.type);
        EXPECT_EQ(convertBarcodeTypeToIATA(b.type), b.code);
    }
}

}  // namespace
