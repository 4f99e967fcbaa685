// Recognised text as JSON: the short candidate form, the whole base-line word against its halves,
// the chip form of a field and its negative origin words, names, texts, line and field counts held
// to their arrays, the second name of the field array, and write-read-write round trips.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "common/container/copy_conventions.h"
#include "common/container/json/records_text_json.h"
#include "common/container/records_text.h"
#include "common/container/records_text_copy.h"

namespace {

using namespace common::container::json;

// The check is non-fatal because an ASSERT cannot be used in a function that returns a value. A
// bad text is reported and the test goes on.
rapidjson::Document parse(const std::string& text) {
    rapidjson::Document document;
    document.Parse(text.data(), text.size());
    EXPECT_FALSE(document.HasParseError()) << text;
    return document;
}

// Members appear in the order in which they were added, so comparing the string also fixes the
// member order.
std::string compact(const rapidjson::Value& value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return buffer.GetString();
}

// The optional flag is passed on to ToJson, where it picks the short candidate form or the chip
// form of a field. The document only lends its allocator, and the value is turned into a string
// before the document is destroyed.
template <class Record, class... Flag>
std::string written(const Record& record, Flag... flag) {
    rapidjson::Document document;
    return compact(ToJson(record, document.GetAllocator(), flag...));
}

// Releases what a reader allocated inside an element record.
struct FieldOwner {
    // Held by value, so the reference form of Delete in the destructor frees only what the field
    // points to. The destructor also runs when an ASSERT leaves the test early, and a zeroed field
    // releases nothing.
    TDocVisualExtendedField field{};
    ~FieldOwner() { common::container::Delete(field); }
};

TEST(TextJson, CandidateLongAndShortForms) {
    // The record stores SubClass before Class, while the JSON names Class first: 3 is the subclass
    // and 4 the class.
    const TSymbolCandidate candidate{65, 90, 3, 4};
    EXPECT_EQ(written(candidate, false),
              R"({"SymbolCode":65,"SymbolProbability":90,"Class":4,"SubClass":3})");
    EXPECT_EQ(written(candidate, true), R"({"SymbolCode":65,"SymbolProbability":90})");
    rapidjson::Document document = parse(R"({"SymbolCode":66,"Class":70000,"SubClass":-1})");
    // The starting values show what the reader leaves alone. SymbolProbability is absent and keeps
    // 2, SubClass is refused and keeps 3, and Class 70000 is stored as 70000 - 65536 = 4464.
    TSymbolCandidate back{1, 2, 3, 4};
    ASSERT_TRUE(FromJson(document, back));
    EXPECT_EQ(back.SymbolCode, 66u);
    EXPECT_EQ(back.SymbolProbability, 2u);
    EXPECT_EQ(back.Class, 4464) << "the low 16 bits";
    EXPECT_EQ(back.SubClass, 3) << "a negative number is not unsigned";
}

TEST(TextJson, SymbolWritesAtMostFourCandidates) {
    TSymbolResult symbol{};
    symbol.SymbolRect = {1, 2, 3, 4};
    // The count exceeds the four slots on purpose. It is written as it stands, while the list ends
    // after four entries.
    symbol.CandidatesCount = 6;
    for (uint32_t i = 0; i < 4; ++i) {
        symbol.ListOfCandidates[i] = {60 + i, 10 * i, 0, 1};
    }
    // Top 7 and bottom 9 share storage with Reserved, which therefore reads 7 * 65536 + 9 =
    // 458761.
    symbol.BaseLineTop = 7;
    symbol.BaseLineBottom = 9;
    const std::string text = written(symbol, true);
    EXPECT_EQ(
        text,
        R"({"SymbolRect":{"bottom":4,"left":1,"right":3,"top":2},"CandidatesCount":6,"ListOfCandidates":[)"
        R"({"SymbolCode":60,"SymbolProbability":0},{"SymbolCode":61,"SymbolProbability":10},)"
        R"({"SymbolCode":62,"SymbolProbability":20},{"SymbolCode":63,"SymbolProbability":30}],)"
        R"("Reserved":458761,"BaseLineTop":7,"BaseLineBottom":9})");
    // Reading back keeps the count of 6 but fills four slots, so the reader needs its own limit
    // besides the one in the writer.
    rapidjson::Document document = parse(text);
    TSymbolResult back{};
    ASSERT_TRUE(FromJson(document, back));
    EXPECT_EQ(back.CandidatesCount, 6u);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(back.ListOfCandidates[i].SymbolCode, 60 + i);
    }
    EXPECT_EQ(back.Reserved, 458761u);
    EXPECT_EQ(back.SymbolRect.bottom, 4);
}

// The reader fills as many slots as the smallest of the count, the array length and four. Count 3
// with one element fills one slot, and count 9 with five elements fills four.
TEST(TextJson, CandidatesReadUpToCountAndArray) {
    struct Case {
        const char* name;
        const char* json;
        // The count is stored as given and not corrected to the number of candidates read; without
        // a count member it stays 0 and nothing is read.
        uint32_t count;
        int filled;  // leading candidates holding code 5
    };
    const Case cases[] = {
        {"count above the array", R"({"CandidatesCount":3,"ListOfCandidates":[{"SymbolCode":5}]})", 3, 1},
        {"count below the array",
         R"({"CandidatesCount":1,"ListOfCandidates":[{"SymbolCode":5},{"SymbolCode":5}]})", 1, 1},
        {"count above the capacity",
         R"({"CandidatesCount":9,"ListOfCandidates":[{"SymbolCode":5},{"SymbolCode":5},{"SymbolCode":5},)"
         R"({"SymbolCode":5},{"SymbolCode":5}]})",
         9, 4},
        {"no count", R"({"ListOfCandidates":[{"SymbolCode":5}]})", 0, 0},
        {"not an array", R"({"CandidatesCount":2,"ListOfCandidates":{"SymbolCode":5}})", 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document document = parse(c.json);
        // Starting from zeros makes an unfilled slot show up as code 0 in the loop below.
        TSymbolResult symbol{};
        ASSERT_TRUE(FromJson(document, symbol));
        EXPECT_EQ(symbol.CandidatesCount, c.count);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(symbol.ListOfCandidates[i].SymbolCode, i < c.filled ? 5u : 0u) << i;
        }
    }
}

// Whether the halves are read depends on Reserved being present, not on its being usable. A
// Reserved of a wrong type still blocks them, and the record then keeps its old word.
TEST(TextJson, WholeBaseLineWordAgainstItsHalves) {
    struct Case {
        const char* name;
        const char* json;
        uint32_t reserved;
    };
    const Case cases[] = {
        {"whole word", R"({"Reserved":65537})", 65537},
        {"halves", R"({"BaseLineTop":7,"BaseLineBottom":9})", 458761},
        {"whole word wins", R"({"Reserved":3,"BaseLineTop":7,"BaseLineBottom":9})", 3},
        {"a text blocks the halves", R"({"Reserved":"3","BaseLineTop":7,"BaseLineBottom":9})", 0x00110022},
        {"null blocks the halves", R"({"Reserved":null,"BaseLineTop":7})", 0x00110022},
        {"negative blocks the halves", R"({"Reserved":-1,"BaseLineTop":7})", 0x00110022},
        {"one half", R"({"BaseLineTop":7})", 0x00070022},
        {"halves keep the low 16 bits", R"({"BaseLineTop":65543,"BaseLineBottom":65545})", 458761},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document document = parse(c.json);
        TSymbolResult symbol{};
        // The starting word is top 17 and bottom 34. Reading only BaseLineTop 7 replaces the high
        // half and gives 0x00070022.
        symbol.Reserved = 0x00110022;
        ASSERT_TRUE(FromJson(document, symbol));
        // Halves beyond 16 bits are cut: 65543 and 65545 become 7 and 9, and together they give
        // 458761 again.
        EXPECT_EQ(symbol.Reserved, c.reserved);
    }
    // 65537 is 1 * 65536 + 1, so the whole word sets both halves to 1.
    rapidjson::Document document = parse(R"({"Reserved":65537})");
    TSymbolResult symbol{};
    ASSERT_TRUE(FromJson(document, symbol));
    EXPECT_EQ(symbol.BaseLineTop, 1);
    EXPECT_EQ(symbol.BaseLineBottom, 1);
}

// SymbolsCount in the document is ignored and the array length decides. This differs from
// StringsCount and nFields, which are kept when they fit or when there is no array.
TEST(TextJson, LineCountIsTheArrayLength) {
    struct Case {
        const char* name;
        const char* json;
        uint32_t count;
        // Without elements no block is made, so a count of 0 goes with a null pointer, even for an
        // empty array.
        bool allocated;
    };
    const Case cases[] = {
        {"count above the array", R"({"SymbolsCount":5,"StringResult":[{"CandidatesCount":1},{}]})", 2, true},
        {"count below the array", R"({"SymbolsCount":1,"StringResult":[{},{},{}]})", 3, true},
        {"empty array", R"({"SymbolsCount":5,"StringResult":[]})", 0, false},
        {"no array", R"({"SymbolsCount":5,"Reserved":1})", 0, false},
        {"not an array", R"({"SymbolsCount":5,"StringResult":{"a":1}})", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document document = parse(c.json);
        TStringResultSDK line{};
        ASSERT_TRUE(FromJson(document, line));
        EXPECT_EQ(line.SymbolsCount, c.count);
        EXPECT_EQ(line.StringResult != nullptr, c.allocated);
        // The line is a local variable; this frees the symbols the reader allocated for it.
        common::container::Delete(line);
    }
    TStringResultSDK line{};
    // The count of 3 is written beside an empty list. Read back, such a line gets a count of 0, so
    // a count without symbols does not survive a round trip.
    line.SymbolsCount = 3;
    EXPECT_EQ(written(line), R"({"SymbolsCount":3,"StringResult":[],"Reserved":0})")
        << "a line without symbols writes none whatever its count";
}

TEST(TextJson, ChipFieldWritesOriginWordsAndReadsNegativeOnesBack) {
    TDocVisualExtendedField field{};
    // Type 25 and language 1 are the halves of FieldType, which is written as 1 * 65536 + 25 =
    // 65561.
    field.wFieldType = 25;
    field.wLCID = 1;
    field.OriginDG = 1;
    field.OriginDGTag = 0x5F0E;
    field.OriginTagEntry = 0;
    // A negative word is written as its 64-bit unsigned form, so -1 appears as 2^64 - 1 in the
    // text below.
    field.OriginEntryView = -1;
    std::strcpy(field.FieldName, "Surname");
    // The flag selects the chip form, which writes the four origin words in place of FieldRect.
    // Buf_Text and FieldMask are null here and their members are left out.
    const std::string text = written(field, true);
    EXPECT_EQ(
        text,
        R"({"FieldType":65561,"wFieldType":25,"wLCID":1,"OriginDG":1,"OriginDGTag":24334,"OriginTagEntry":0,)"
        R"("OriginEntryView":18446744073709551615,"FieldName":"Surname","StringsCount":0,"StringsResult":[],)"
        R"("Buf_Length":0,"Validity":0,"InComparison":0,"Reserved2":0,"Reserved3":0})");
    rapidjson::Document document = parse(text);
    FieldOwner back;
    // The value 77 shows whether the word was really read, since a refused number would leave it
    // in place.
    back.field.OriginEntryView = 77;
    ASSERT_TRUE(FromJson(document, back.field));
    EXPECT_EQ(back.field.OriginDG, 1);
    EXPECT_EQ(back.field.OriginDGTag, 0x5F0E);
    EXPECT_EQ(back.field.OriginEntryView, -1) << "the unsigned form of a negative word reads back";
    EXPECT_EQ(written(back.field, true), text);
}

// Two ranges are accepted: numbers that fit int32_t, and the top 2^31 values of the unsigned
// 64-bit range, which stand for the negative words. Between them nothing is taken, so 4294967295,
// the 32-bit form of -1, leaves the word as it was.
TEST(TextJson, OriginWordsTakeInt32AndTheNegativeUnsignedForm) {
    struct Case {
        const char* name;
        const char* number;
        int32_t word;
    };
    const Case cases[] = {
        {"signed", "-5", -5},
        {"largest int32", "2147483647", 2147483647},
        {"2^31 is no word", "2147483648", 77},
        {"2^32 - 1 is no word", "4294967295", 77},
        {"2^64 - 1", "18446744073709551615", -1},
        {"2^64 - 2^31", "18446744071562067968", std::numeric_limits<int32_t>::min()},
        {"just below 2^64 - 2^31", "18446744071562067967", 77},
        {"a fraction", "-1.0", 77},
        {"a text", "\"-1\"", 77},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The number is inserted as it stands, so the text case brings its own quotes. A wrong
        // value is skipped without making the whole read fail.
        rapidjson::Document document = parse(std::string(R"({"OriginTagEntry":)") + c.number + "}");
        FieldOwner owner;
        owner.field.OriginTagEntry = 77;
        ASSERT_TRUE(FromJson(document, owner.field));
        EXPECT_EQ(owner.field.OriginTagEntry, c.word);
    }
}

TEST(TextJson, VisualFieldWritesTheRectangleAndTheReaderPrefersIt) {
    TDocVisualExtendedField field{};
    field.FieldType = 3;
    field.FieldRect = {10, 20, 30, 40};
    // With the flag off the same four words are written as a rectangle, its members in the order
    // bottom, left, right, top.
    const std::string text = written(field, false);
    EXPECT_EQ(
        text,
        R"({"FieldType":3,"wFieldType":3,"wLCID":0,"FieldRect":{"bottom":40,"left":10,"right":30,"top":20},)"
        R"("FieldName":"","StringsCount":0,"StringsResult":[],"Buf_Length":0,"Validity":0,"InComparison":0,)"
        R"("Reserved2":0,"Reserved3":0})");
    struct Case {
        const char* name;
        const char* json;
        // The rectangle and the origin share these words, so one expected rectangle serves for
        // both forms: left is OriginDG and bottom is OriginEntryView.
        tagRECT words;
    };
    const Case cases[] = {
        {"rectangle", R"({"FieldRect":{"bottom":40,"left":10,"right":30,"top":20}})", {10, 20, 30, 40}},
        {"rectangle over origin",
         R"({"FieldRect":{"left":10},"OriginDG":5,"OriginEntryView":6})",
         {10, 0, 0, 0}},
        {"empty rectangle gives way", R"({"FieldRect":{},"OriginDG":5,"OriginEntryView":6})", {5, 0, 0, 6}},
        {"origin only",
         R"({"OriginDG":5,"OriginDGTag":6,"OriginTagEntry":7,"OriginEntryView":8})",
         {5, 6, 7, 8}},
    };
    // A rectangle with at least one member wins as a whole. For left 10 with OriginEntryView 6 the
    // bottom stays 0, so the two forms are not mixed. Only an empty or missing rectangle lets the
    // origin words through.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document document = parse(c.json);
        FieldOwner owner;
        ASSERT_TRUE(FromJson(document, owner.field));
        EXPECT_EQ(owner.field.FieldRect.left, c.words.left);
        EXPECT_EQ(owner.field.FieldRect.top, c.words.top);
        EXPECT_EQ(owner.field.FieldRect.right, c.words.right);
        EXPECT_EQ(owner.field.FieldRect.bottom, c.words.bottom);
    }
}

TEST(TextJson, FieldTypeHalvesOverrideTheWhole) {
    // 458753 is 7 * 65536 + 1. The whole word is stored first and wLCID then replaces the high
    // half, which gives 9 * 65536 + 1 = 589825. In the opposite order the 7 would win.
    rapidjson::Document document = parse(R"({"FieldType":458753,"wLCID":9})");
    FieldOwner owner;
    ASSERT_TRUE(FromJson(document, owner.field));
    EXPECT_EQ(owner.field.wFieldType, 1);
    EXPECT_EQ(owner.field.wLCID, 9);
    EXPECT_EQ(owner.field.FieldType, 589825);
    // All bits of -1 are set, so with no half in the document both halves read 0xFFFF.
    rapidjson::Document negative = parse(R"({"FieldType":-1})");
    FieldOwner all;
    ASSERT_TRUE(FromJson(negative, all.field));
    EXPECT_EQ(all.field.wFieldType, 0xFFFF);
    EXPECT_EQ(all.field.wLCID, 0xFFFF);
}

// A name that does not fit with its terminator is not cut; the old name stays. A missing name or
// one that is not a text empties the field instead.
TEST(TextJson, FieldNameFitsOrStays) {
    struct Case {
        const char* name;
        // A string object, because the long names are put together at run time; 255 bytes leave
        // room for the terminator and 256 do not.
        std::string json;
        std::string expected;
    };
    const Case cases[] = {
        {"missing empties", R"({"Validity":1})", ""},
        {"not a text empties", R"({"FieldName":5})", ""},
        {"fits", R"({"FieldName":"Given names"})", "Given names"},
        {"255 bytes fit", R"({"FieldName":")" + std::string(255, 'n') + "\"}", std::string(255, 'n')},
        {"256 bytes stay", R"({"FieldName":")" + std::string(256, 'n') + "\"}", "old"},
        {"300 bytes stay", R"({"FieldName":")" + std::string(300, 'n') + "\"}", "old"},
        {"up to the first zero", R"({"FieldName":"ab\u0000cd"})", "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document document = parse(c.json);
        FieldOwner owner;
        // Filling the array with x first makes bytes that the reader fails to clear visible behind
        // the new name.
        std::memset(owner.field.FieldName, 'x', sizeof(owner.field.FieldName));
        std::strcpy(owner.field.FieldName, "old");
        ASSERT_TRUE(FromJson(document, owner.field));
        EXPECT_EQ(std::string(owner.field.FieldName), c.expected);
        // A kept name is left out because the x bytes behind it are still there. For "ab" the loop
        // checks from byte 2 to the end of the array.
        if (c.expected != "old") {
            for (size_t i = c.expected.size(); i < sizeof(owner.field.FieldName); ++i) {
                ASSERT_EQ(owner.field.FieldName[i], '\0') << "a stored name is zero-filled, byte " << i;
            }
        }
    }
}

TEST(TextJson, TextLengthComesFromTheText) {
    rapidjson::Document document = parse(R"({"Buf_Text":"abc","Buf_Length":99,"FieldMask":"###"})");
    FieldOwner owner;
    ASSERT_TRUE(FromJson(document, owner.field));
    // The 99 in the document is ignored. The length is taken from the text and includes the
    // terminator, 3 + 1 = 4.
    EXPECT_EQ(owner.field.Buf_Length, 4);
    const char* const text = owner.field.Buf_Text;
    ASSERT_NE(text, nullptr);
    // Comparing four bytes includes the terminator.
    EXPECT_EQ(std::memcmp(text, "abc", 4), 0);
    const char* const mask = owner.field.FieldMask;
    ASSERT_NE(mask, nullptr);
    EXPECT_STREQ(mask, "###");

    rapidjson::Document missing = parse(R"({"Buf_Length":99,"FieldMask":1})");
    FieldOwner none;
    // Without a text neither the old 12 nor the 99 of the document survives. A length left over
    // without a text would describe a block that does not exist.
    none.field.Buf_Length = 12;
    ASSERT_TRUE(FromJson(missing, none.field));
    EXPECT_EQ(none.field.Buf_Length, 0);
    const char* const noText = none.field.Buf_Text;
    const char* const noMask = none.field.FieldMask;
    EXPECT_EQ(noText, nullptr);
    EXPECT_EQ(noMask, nullptr);
}

// The count may exceed the array by a limited amount, and the extra lines are then zeroed. For one
// element, 1025 is kept, while 2000000000 falls back to the array length of 1; otherwise a short
// document could demand a huge allocation.
TEST(TextJson, LinesHeldToTheirArray) {
    struct Case {
        const char* name;
        const char* json;
        int32_t count;
        // Count 0 with an array still makes a block, though it has no lines, and that block has to
        // be released like the others. A negative count becomes 0 and makes none.
        bool allocated;
        int read;  // leading lines with Reserved 1
    };
    const Case cases[] = {
        {"count below the array",
         R"({"StringsCount":2,"StringsResult":[{"Reserved":1},{"Reserved":1},{"Reserved":1},{"Reserved":1},)"
         R"({"Reserved":1}]})",
         2, true, 2},
        {"count above the array", R"({"StringsCount":2,"StringsResult":[{"Reserved":1}]})", 2, true, 1},
        {"count 0 allocates an empty list", R"({"StringsCount":0,"StringsResult":[{"Reserved":1}]})", 0, true,
         0},
        {"negative count reads an empty list", R"({"StringsCount":-3,"StringsResult":[{"Reserved":1}]})", 0,
         false, 0},
        {"count far beyond the array", R"({"StringsCount":2000000000,"StringsResult":[{"Reserved":1}]})", 1,
         true, 1},
        {"count within the slack", R"({"StringsCount":1025,"StringsResult":[{"Reserved":1}]})", 1025, true,
         1},
        {"no array keeps the count", R"({"StringsCount":2})", 2, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document document = parse(c.json);
        FieldOwner owner;
        ASSERT_TRUE(FromJson(document, owner.field));
        EXPECT_EQ(owner.field.StringsCount, c.count);
        const TStringResultSDK* const lines = owner.field.StringsResult;
        ASSERT_EQ(lines != nullptr, c.allocated);
        // Index c.read is the first line the document did not supply, and from there on the lines
        // have to be zero. The pointer is tested because a count without an array is kept, and
        // walking it would read through null.
        for (int i = 0; lines != nullptr && i < c.count; ++i) {
            EXPECT_EQ(lines[i].Reserved, i < c.read ? 1u : 0u) << i;
        }
    }
    // Nothing here owns memory, so a plain field without an owner is enough.
    TDocVisualExtendedField counted{};
    counted.StringsCount = 4;
    EXPECT_NE(written(counted, false).find(R"("StringsCount":4,"StringsResult":[])"), std::string::npos)
        << "a field without lines writes none whatever its count";
}

// pArrayFields is preferred and RFID_TEXT_DATA is used only when the first is missing or not an
// array. Both follow the same count rules.
TEST(TextJson, FieldListAndItsSecondName) {
    TDocVisualExtendedInfo empty{};
    EXPECT_EQ(written(empty, false), R"({"nFields":0,"pArrayFields":[]})");
    struct Case {
        const char* name;
        const char* json;
        uint32_t count;
        // An empty list makes a non-null block here, unlike the symbols of a line, where an empty
        // array leaves the pointer null.
        bool allocated;
        uint32_t read;  // leading fields with Validity 1
    };
    const Case cases[] = {
        {"empty list allocates", R"({"nFields":0,"pArrayFields":[]})", 0, true, 0},
        {"second name", R"({"nFields":2,"RFID_TEXT_DATA":[{"Validity":1},{"Validity":1}]})", 2, true, 2},
        {"count above the second array", R"({"nFields":5,"RFID_TEXT_DATA":[{"Validity":1},{"Validity":1}]})",
         5, true, 2},
        {"first name wins",
         R"({"nFields":1,"pArrayFields":[{"Validity":1}],"RFID_TEXT_DATA":[{"Validity":2}]})", 1, true, 1},
        {"first name not an array", R"({"nFields":1,"pArrayFields":{},"RFID_TEXT_DATA":[{"Validity":1}]})", 1,
         true, 1},
        {"no array keeps the count", R"({"nFields":3})", 3, false, 0},
        {"count far beyond the array", R"({"nFields":4294967295,"pArrayFields":[{"Validity":1}]})", 1, true,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document document = parse(c.json);
        // On the heap because Delete on an info pointer frees the record along with its fields.
        auto* info = new TDocVisualExtendedInfo{};
        ASSERT_TRUE(FromJson(document, *info));
        EXPECT_EQ(info->nFields, c.count);
        const TDocVisualExtendedField* const fields = info->pArrayFields;
        ASSERT_EQ(fields != nullptr, c.allocated);
        for (uint32_t i = 0; fields != nullptr && i < c.count; ++i) {
            // Validity tells the sources apart: the array that must lose in the case with both
            // names holds 2. Fields past the array are zeroed, so count 5 with two elements gives
            // 1, 1, 0, 0, 0.
            EXPECT_EQ(fields[i].Validity, i < c.read ? 1 : 0) << i;
        }
        common::container::Delete(info);
    }
}

TEST(TextJson, ReadersRefuseWhatIsNoFilledObject) {
    // An empty object counts as nothing to read, just like the values of another type. A reader
    // has to return false before it writes to the record.
    for (const char* json : {"{}", "[]", "[{\"Validity\":1}]", "5", "\"x\"", "null"}) {
        SCOPED_TRACE(json);
        rapidjson::Document document = parse(json);
        // The records below start with values other than zero, so a reader that cleared its target
        // before refusing would be noticed.
        TSymbolCandidate candidate{1, 2, 3, 4};
        EXPECT_FALSE(FromJson(document, candidate));
        EXPECT_EQ(candidate.SymbolCode, 1u);
        TSymbolResult symbol{};
        symbol.Reserved = 9;
        EXPECT_FALSE(FromJson(document, symbol));
        EXPECT_EQ(symbol.Reserved, 9u);
        TStringResultSDK line{3, 4, nullptr};
        EXPECT_FALSE(FromJson(document, line));
        EXPECT_EQ(line.SymbolsCount, 3u);
        FieldOwner owner;
        std::strcpy(owner.field.FieldName, "kept");
        EXPECT_FALSE(FromJson(document, owner.field));
        EXPECT_STREQ(owner.field.FieldName, "kept");
        // The count has no array behind it, so this stack record needs no release.
        TDocVisualExtendedInfo info{7, nullptr};
        EXPECT_FALSE(FromJson(document, info));
        EXPECT_EQ(info.nFields, 7u);
    }
}

// Two fields of two lines each, symbols with candidates and base lines, texts and masks.
TDocVisualExtendedInfo* populatedInfo(bool chip) {
    // The caller owns the result and frees it with Delete, so the arrays, texts and masks below
    // have to be separate heap blocks.
    auto* info = new TDocVisualExtendedInfo{};
    info->nFields = 2;
    auto* fields = new TDocVisualExtendedField[2]();
    for (int f = 0; f < 2; ++f) {
        TDocVisualExtendedField& field = fields[f];
        field.wFieldType = static_cast<uint16_t>(8 + f);
        field.wLCID = 1049;
        // Only one of the two forms is set because they share storage; a rectangle written after
        // the origin would replace it.
        if (chip) {
            field.OriginDG = 11;
            field.OriginDGTag = 0x5F0E - f;
            field.OriginTagEntry = f;
            // The values -1 and -2 take the path of the negative words through their unsigned
            // 64-bit form.
            field.OriginEntryView = -1 - f;
        } else {
            field.FieldRect = {100 * f, 10, 100 * f + 90, 40};
        }
        std::snprintf(field.FieldName, sizeof(field.FieldName), "Field %d", f);
        field.Buf_Length = f == 0 ? 4 : 5;  // the text's size with its terminator
        // The second text is two characters of two UTF-8 bytes each, so its size is 4 + 1 = 5. The
        // length set above has to agree with this, because the reader derives it from the text and
        // the second writing would otherwise differ.
        field.Buf_Text = common::container::Duplicate(f == 0 ? "ABC" : "\xD0\x96\xD0\x96");
        // The second field has no mask, which covers the member being left out and read back as
        // null.
        field.FieldMask = f == 0 ? common::container::Duplicate("^[A-Z]+$") : nullptr;
        // Gives 1 and then -1, so a negative value passes through as well.
        field.Validity = 1 - 2 * f;
        field.InComparison = f;
        // Larger than the biggest int32_t, so it comes back intact only if it is written and read
        // as unsigned.
        field.Reserved2 = 4000000000u;
        field.Reserved3 = 3;
        field.StringsCount = 2;
        auto* lines = new TStringResultSDK[2]();
        for (int l = 0; l < 2; ++l) {
            lines[l].SymbolsCount = 2;
            lines[l].Reserved = static_cast<uint32_t>(l);
            auto* symbols = new TSymbolResult[2]();
            for (int s = 0; s < 2; ++s) {
                TSymbolResult& symbol = symbols[s];
                symbol.SymbolRect = {s * 10, l * 20, s * 10 + 9, l * 20 + 19};
                symbol.CandidatesCount = static_cast<uint32_t>(1 + s);
                // The counts are 1 and 2, and only counted slots are filled. The zeroed allocation
                // leaves the others empty, as they will be after reading.
                for (uint32_t k = 0; k < symbol.CandidatesCount; ++k) {
                    symbol.ListOfCandidates[k] = {65 + k, 99 - k, static_cast<uint16_t>(k), 2};
                }
                // Top and bottom differ within a symbol, 17 and 2 on the first line and 37 and 22
                // on the second, so swapped halves would change the text.
                symbol.BaseLineTop = static_cast<uint16_t>(l * 20 + 17);
                symbol.BaseLineBottom = static_cast<uint16_t>(l * 20 + 2);
            }
            lines[l].StringResult = symbols;
        }
        field.StringsResult = lines;
    }
    info->pArrayFields = fields;
    return info;
}

TEST(TextJson, PopulatedListsRoundTrip) {
    for (bool chip : {false, true}) {
        SCOPED_TRACE(chip ? "chip form" : "visual form");
        TDocVisualExtendedInfo* const info = populatedInfo(chip);
        const std::string text = written(*info, chip);
        rapidjson::Document document = parse(text);
        auto* back = new TDocVisualExtendedInfo{};
        ASSERT_TRUE(FromJson(document, *back));
        // Equal texts prove only that the written members come back. A value lost in both
        // directions would go unseen, so some of them are checked directly below.
        EXPECT_EQ(written(*back, chip), text);
        ASSERT_EQ(back->nFields, 2u);
        const TDocVisualExtendedField* const fields = back->pArrayFields;
        ASSERT_NE(fields, nullptr);
        EXPECT_EQ(fields[1].Buf_Length, 5);
        const TStringResultSDK* const lines = fields[1].StringsResult;
        ASSERT_NE(lines, nullptr);
        // The second symbol of a line has two candidates, so its last one is reached through all
        // the nested arrays.
        EXPECT_EQ(lines[1].StringResult[1].CandidatesCount, 2u);
        EXPECT_EQ(lines[1].StringResult[1].ListOfCandidates[1].Class, 2);
        if (chip) {
            // The word was written as 2^64 - 2 and has to return as -2.
            EXPECT_EQ(fields[1].OriginEntryView, -2);
        }
        // What the reader made is released by the container model's own release.
        common::container::Delete(back);
        common::container::Delete(info);
    }
}

}  // namespace
