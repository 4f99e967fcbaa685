// The sub-field list and catalogue, variant matching, and the saved byte stream, which an
// independent struct reader decodes and which must never be read past its end.
#include "legacy/sub_field_catalogue.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/tools.h"

namespace {

using Candidates = CVisualSubFieldEx::Candidates;

// Replaces the variants of a sub-field. The old array is released first, while the record still
// points to it, and an empty list allocates nothing. Each text must fit in 255 bytes plus its NUL.
void setVariants(CVisualSubField& r, std::vector<std::string> const& texts) {
    r.free();
    r.variantCount = static_cast<int32_t>(texts.size());
    if (!texts.empty()) {
        // The trailing parentheses zero the slots. Whole 256-byte slots are saved and compared
        // later, so the bytes behind each text must be defined.
        r.variants = new char[texts.size()][256]();
        for (std::size_t i = 0; i < texts.size(); ++i) {
            std::strcpy(r.variants[i], texts[i].c_str());
        }
    }
}

// Name and mask are written before setVariants() calls free(), so this relies on free() leaving
// them alone. Leaving out the last argument removes earlier variants.
void fill(CVisualSubField& r, const char* name, const char* mask,
          std::vector<std::string> const& variants = {}) {
    std::strcpy(r.name, name);
    std::strcpy(r.mask, mask);
    setVariants(r, variants);
}

// Gives each character its own position with a single candidate, so the text is the only reading.
// Tests that need rival candidates or an empty position build the list by hand.
Candidates best(std::wstring const& text) {
    Candidates c;
    for (wchar_t ch : text) {
        c.push_back({{static_cast<int>(ch), 0}});
    }
    return c;
}

// The process-wide catalogue, emptied again after each test that builds it, so that every test
// of the suite finds it as the program starts, also when the tests run again in one process.
class SubFieldCatalogue : public ::testing::Test {
protected:
    // The list and the name map are emptied separately because a new init() replaces the list but
    // keeps the names of earlier builds.
    void TearDown() override {
        QSubFieldManager::subFields()->free();
        QSubFieldManager::getName2SubfieldMap().clear();
    }
};

// The catalogue has not been built.
TEST_F(SubFieldCatalogue, EmptyBeforeInit) {
    EXPECT_EQ(QSubFieldManager::subFields()->count(), 0);
    EXPECT_EQ(QSubFieldManager::subFields()->indexOf("MONTH"), -1);
    EXPECT_TRUE(QSubFieldManager::getName2SubfieldMap().empty());
}

// Each of the six entries exercises a different derivation, and the checks below follow the same
// order. The second init() at the end shows what outlives a rebuild.
TEST_F(SubFieldCatalogue, InitDerivesLengthsAlphabetsAndEntries) {
    ListSubField list;
    list.resize(6);
    fill(list[0], "SP", "SPACE");
    // The empty third variant brings the minimum length down to 0, and FEBR sets the maximum to 4.
    // The distinct letters of all variants, sorted, give the alphabet ABEFJNR.
    fill(list[1], "MONTH", "", {"JAN", "FEBR", ""});
    list[1].lcid = 1033;
    fill(list[2], "FIVE", "ABCDE");
    fill(list[3], "FREE", "WORD");
    // The qualified name is needed because the class has methods called minLen and maxLen, which
    // hide the data members of the base record.
    list[3].TVisualSubField::minLen = 7;
    list[3].TVisualSubField::maxLen = 9;
    fill(list[4], "DATE", "{DAY}-{MONTH}");
    fill(list[5], "CODE", "");
    list[5].alphabets[0].apName = 67;
    std::strcpy(list[5].alphabets[0].apValues, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    list[5].alphabets[2].apName = 68;
    std::strcpy(list[5].alphabets[2].apValues, "0123456789");

    QSubFieldManager::init(list);
    EXPECT_EQ(list[0].variantCount, 0);  // the caller's list stays as it was
    ListSubField& built = *QSubFieldManager::subFields();
    ASSERT_EQ(built.count(), 6);

    // The mask SPACE is turned into one variant holding a single blank, which is why both lengths
    // are 1 and not 5.
    ASSERT_EQ(built[0].variantCount, 1);
    EXPECT_STREQ(built[0].variants[0], " ");
    EXPECT_EQ(built[0].minLen(), 1);
    EXPECT_EQ(built[0].maxLen(), 1);

    EXPECT_EQ(built[1].minLen(), 0);
    EXPECT_EQ(built[1].maxLen(), 4);
    EXPECT_EQ(built[1].alphabets[0].apName, 67u);
    EXPECT_STREQ(built[1].alphabets[0].apValues, "ABEFJNR");
    EXPECT_EQ(built[1].alphabets[1].apName, 99u);
    EXPECT_STREQ(built[1].alphabets[1].apValues, "");

    // FIVE takes both lengths from its five mask characters. FREE counts as dynamic, so the four
    // letters of its mask are not counted and the given 7 and 9 stay.
    EXPECT_EQ(built[2].minLen(), 5);
    EXPECT_EQ(built[2].maxLen(), 5);
    EXPECT_EQ(built[3].minLen(), 7);
    EXPECT_EQ(built[3].maxLen(), 9);
    EXPECT_TRUE(CVisualSubFieldEx::isDynamic(built[3]));
    EXPECT_FALSE(CVisualSubFieldEx::isDynamic(built[2]));

    // This is a reference to the live map, so the checks after the second init() see what that
    // call added.
    auto& names = QSubFieldManager::getName2SubfieldMap();
    ASSERT_EQ(names.count(L"DATE"), 1u);
    // In the map entry the braces of {DAY}-{MONTH} are gone.
    EXPECT_EQ(names.at(L"DATE").getMask(), L"DAY-MONTH");
    const SubField& code = names.at(L"CODE");
    // Two alphabets were filled in, and the third, under W, is their union: 26 letters and 10
    // digits make 36.
    EXPECT_EQ(code.getAlphabets().size(), 3u);
    ASSERT_EQ(code.getAlphabets().count(L'W'), 1u);
    EXPECT_EQ(code.getAlphabets().at(L'W').size(), 36u);
    EXPECT_EQ(code.getAlphabets().at(L'W').count('7'), 1u);
    EXPECT_EQ(code.getAll().count('Q'), 1u);
    EXPECT_EQ(names.at(L"MONTH").getLCID(), 1033u);
    EXPECT_EQ(built.indexOf("FREE"), 3);
    EXPECT_EQ(built.indexOf("NONE"), -1);

    // A later build keeps the names the earlier one made.
    ListSubField other;
    other.resize(1);
    fill(other[0], "ONLY", "AB");
    QSubFieldManager::init(other);
    EXPECT_EQ(QSubFieldManager::subFields()->count(), 1);
    EXPECT_EQ(names.count(L"DATE"), 1u);
    EXPECT_EQ(names.count(L"ONLY"), 1u);
}

// Count and capacity are separate: resize() moves the count, and reserve() only ever raises the
// capacity here. Growth and copying must carry the variant arrays along.
TEST(ListSubField, CapacityAndCount) {
    ListSubField list;
    list.reserve(8);
    EXPECT_EQ(list.capacity(), 8);
    list.resize(4);
    for (int i = 0; i < 4; ++i) {
        fill(list[i], ("N" + std::to_string(i)).c_str(), "M", {"V" + std::to_string(i)});
    }
    // Asking for less than the present capacity changes nothing.
    list.reserve(5);
    EXPECT_EQ(list.capacity(), 8);
    list.resize(2);
    EXPECT_EQ(list.count(), 2);
    EXPECT_STREQ(list[3].variants[0], "V3");  // beyond the count, still allocated and kept
    // The search stops at the count, so the entry still held in slot 3 is not found.
    EXPECT_EQ(list.indexOf("N3"), -1);
    EXPECT_EQ(list.indexOf("N1"), 1);

    // Growing past the old capacity must keep the variants of the live entries.
    list.reserve(20);
    EXPECT_EQ(list.capacity(), 20);
    EXPECT_STREQ(list[1].variants[0], "V1");

    ListSubField copy;
    copy = list;
    EXPECT_EQ(copy.count(), 2);
    // The copy needs its own variant array, since both lists release theirs.
    EXPECT_NE(copy[1].variants, list[1].variants);
    EXPECT_STREQ(copy[1].variants[0], "V1");
    list.free();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.capacity(), 0);
}

// The return value is true when nothing was found. A variant must have as many letters as there
// are positions, so AB fails against three, while ABC fits by taking B from the two candidates in
// the middle.
TEST(SubFieldMatch, ExactVariant) {
    std::vector<std::wstring> variants = {L"AB", L"ABC"};
    Candidates c = {{{'A', 0}}, {{'B', 0}, {'8', 0}}, {{'C', 0}}};
    std::wstring result = L"old";
    EXPECT_FALSE(CVisualSubFieldEx::findResultInEnum(variants, c, result));
    EXPECT_EQ(result, L"ABC");

    Candidates gap = {{{'A', 0}}, {}, {{'C', 0}}};
    // An empty position rules out each variant, and the result is cleared and not left at ABC.
    EXPECT_TRUE(CVisualSubFieldEx::findResultInEnum(variants, gap, result));
    EXPECT_EQ(result, L"");
}

// Here 0 means found and 1 means not found, and a failed search leaves the result as it was. The
// last position may differ from the variant, but the ones before it must match.
TEST(SubFieldMatch, OneLetterFree) {
    struct Case {
        const wchar_t* candidates;
        std::vector<std::wstring> variants;
        int expected;
        const wchar_t* result;
    };
    // The match may lie inside a longer variant, and the whole variant is returned: ABX finds ABC
    // within ZABCZ. AB is too short and QQQ does not fit, so the fourth case goes on to the third
    // variant. The pair AB1 and AB2 shows that the free place does not accept everything.
    const Case cases[] = {
        {L"ABX", {L"ABC"}, 0, L"ABC"},
        {L"AB1", {L"AB2"}, 1, L"kept"},
        {L"ABX", {L"ZABCZ"}, 0, L"ZABCZ"},
        {L"ABX", {L"AB", L"QQQ", L"xABqx"}, 0, L"xABqx"},
        // Recognised characters stand for themselves, whatever they mean in a pattern.
        {L"A.X", {L"ABC"}, 1, L"kept"},
        {L"A.X", {L"A.C"}, 0, L"A.C"},
        {L"(*X", {L"(*C"}, 0, L"(*C"},
        {L"A+?X", {L"AAAC"}, 1, L"kept"},
        {L"[{X", {L"[{b"}, 0, L"[{b"},
        {L"\\=X", {L"\\=Z"}, 0, L"\\=Z"},
        {L"", {L"ABC"}, 1, L"kept"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "candidates " << std::string(c.candidates, c.candidates + wcslen(c.candidates)));
        // Fresh copies keep one case from influencing the next.
        std::vector<std::wstring> variants = c.variants;
        Candidates candidates = best(c.candidates);
        std::wstring result = L"kept";
        EXPECT_EQ(CVisualSubFieldEx::findResultInEnum2(variants, candidates, result), c.expected);
        EXPECT_EQ(result, c.result);
    }
    // A position without candidates stands as a space.
    std::vector<std::wstring> spaced = {L"A C"};
    Candidates gap = {{{'A', 0}}, {}, {{'X', 0}}};
    std::wstring result;
    // The exact search above fails on an empty position, while this one goes on and finds the
    // variant.
    EXPECT_EQ(CVisualSubFieldEx::findResultInEnum2(spaced, gap, result), 0);
    EXPECT_EQ(result, L"A C");
}

TEST(SubFieldMatch, VariantsAsWideText) {
    CVisualSubField r;
    // The escapes are UTF-8 and must be decoded, not widened byte by byte: D0 AF gives 0x10 * 64 +
    // 0x2F = 0x42F. Six bytes become three wide characters, and the stale entry in the output is
    // dropped.
    fill(r, "M", "", {"\xD0\xAF\xD0\x9D\xD0\x92", "FEB"});
    std::vector<std::wstring> out = {L"stale"};
    CVisualSubFieldEx::getVariantsFromSubField(r, out);
    EXPECT_EQ(out, (std::vector<std::wstring>{L"\x42F\x41D\x412", L"FEB"}));
}

// The first entry sets nearly every saved part and leaves alphabet slots 1 and 2 empty, so a shift
// between slots would show. The second has no variants, which covers a record with nothing behind
// it.
ListSubField sampleList() {
    ListSubField list;
    list.resize(2);
    fill(list[0], "MONTH", "{_@LEX@}M", {"JAN", "\xD0\xAF\xD0\x9D\xD0\x92"});
    list[0].fieldType = -3;
    list[0].lcid = 1049;
    list[0].TVisualSubField::minLen = 3;
    list[0].TVisualSubField::maxLen = 4;
    list[0].alphabets[0].apName = 67;
    std::strcpy(list[0].alphabets[0].apValues, "AJN");
    list[0].alphabets[3].apName = 83;
    std::strcpy(list[0].alphabets[3].apValues, "-");
    list[0].vocList.m_VocCount = 2;
    list[0].vocList.m_VocIDList[0] = 9;
    list[0].vocList.m_VocIDList[1] = 10;
    list[0].reserved1 = 1234;  // not part of the stream
    fill(list[1], "DAY", "DD");
    list[1].TVisualSubField::minLen = 2;
    list[1].TVisualSubField::maxLen = 2;
    return list;
}

// Checks the stream in two ways: a separate script decodes the bytes, and load() restores them.
// The round trip alone would miss an error that save() and load() share.
TEST(SubFieldStream, SavedBytesDecodeIndependentlyAndLoadBack) {
    ListSubField list = sampleList();
    std::vector<unsigned char> bytes;
    CVisualSubFieldEx::save(list, bytes);
    // Four bytes hold the count, each of the two records takes 1644, and the first record's two
    // variants take 256 each, 3804 in all.
    ASSERT_EQ(bytes.size(), 4u + 2 * 1644 + 2 * 256);

    // Without Python only the decoding by the script is left out, and the round trip below still
    // runs.
    if (paravon_test::haveTool("/usr/bin/python3")) {
        paravon_test::TempDir dir;
        std::string const path = dir.path() + "/list.bin";
        paravon_test::writeFile(path, bytes);
        auto const run = paravon_test::runTool(
            "/usr/bin/python3 '" PARAVON_SOURCE_DIR "/tests/legacy/sub_field_layout.py' '" + path + "'");
        ASSERT_TRUE(run.ok) << run.output;
        EXPECT_EQ(run.output,
                  "MONTH|-3|1049|3|4|{_@LEX@}M|2|9,10|67:AJN|0:|0:|83:-|JAN,\xD0\xAF\xD0\x9D\xD0\x92\n"
                  "DAY|0|0|2|2|DD|0||0:|0:|0:|0:|\n");
    }

    ListSubField loaded;
    // The target starts with more entries than the stream and with old content, so load() has to
    // replace both.
    loaded.resize(5);
    fill(loaded[0], "STALE", "X", {"old"});
    ASSERT_EQ(CVisualSubFieldEx::load(loaded, bytes), 0);
    ASSERT_EQ(loaded.count(), 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const CVisualSubField& a = list[i];
        const CVisualSubField& b = loaded[i];
        // The comparison ends just behind the variant count, because the variant pointers of two
        // separate lists differ.
        EXPECT_EQ(std::memcmp(&a, &b, offsetof(TVisualSubField, variantCount) + 4), 0);
        // This covers the 1040 bytes of alphabets and the 68 bytes after them.
        EXPECT_EQ(std::memcmp(&a.alphabets, &b.alphabets, 1040 + 68), 0);
        ASSERT_EQ(b.variantCount, a.variantCount);
        for (int v = 0; v < a.variantCount; ++v) {
            EXPECT_EQ(std::memcmp(a.variants[v], b.variants[v], 256), 0);
        }
        EXPECT_EQ(b.reserved1, 0);
    }
    EXPECT_EQ(loaded[1].variants, nullptr);

    std::vector<unsigned char> again;
    CVisualSubFieldEx::save(loaded, again);
    EXPECT_EQ(again, bytes);
}

// Damages a good stream in one place per case. load() must return 1 and leave the target empty,
// even though the target held entries before the call.
TEST(SubFieldStream, DamagedStreamsAreRefused) {
    ListSubField list = sampleList();
    std::vector<unsigned char> good;
    CVisualSubFieldEx::save(list, good);

    // Returns a patched copy with the value stored low byte first, leaving the good stream
    // untouched. The cast to unsigned makes the shifts well defined for negative values: -2
    // becomes FE FF FF FF.
    auto withInt = [&](std::size_t offset, int32_t value) {
        std::vector<unsigned char> b = good;
        for (int i = 0; i < 4; ++i) {
            b[offset + i] = static_cast<unsigned char>(static_cast<uint32_t>(value) >> (8 * i));
        }
        return b;
    };
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
    };
    // Offset 0 holds the record count, and 4 + 528 is the variant count of the first record. The
    // cut at 4 + 1644 + 300 falls 44 bytes into the second variant. The last case drops just the
    // final byte.
    std::vector<Case> cases = {
        {"empty", {}},
        {"three bytes", {1, 0, 0}},
        {"negative count", withInt(0, -1)},
        {"huge count", withInt(0, 0x7FFFFFFF)},
        {"count beyond the records", withInt(0, 3)},
        {"negative variant count", withInt(4 + 528, -2)},
        {"variant count beyond the end", withInt(4 + 528, 1000000)},
        {"cut inside a record", std::vector<unsigned char>(good.begin(), good.begin() + 4 + 1000)},
        {"cut inside a variant", std::vector<unsigned char>(good.begin(), good.begin() + 4 + 1644 + 300)},
        {"cut before the last record", std::vector<unsigned char>(good.begin(), good.end() - 1)},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListSubField target = sampleList();
        EXPECT_EQ(CVisualSubFieldEx::load(target, c.bytes), 1);
        EXPECT_EQ(target.count(), 0);
    }
    // A count of zero is a valid stream, so load() succeeds and still removes the old entries.
    std::vector<unsigned char> none = {0, 0, 0, 0};
    ListSubField target = sampleList();
    EXPECT_EQ(CVisualSubFieldEx::load(target, none), 0);
    EXPECT_EQ(target.count(), 0);
}

}  // namespace
