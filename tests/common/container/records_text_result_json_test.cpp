// The merged text views and the images result's elements as JSON: the verified map's halves and
// matrix, the verified list's count against its array, list members that are always written,
// texts left out when null, the location members of text and image values, and round trips.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "common/container/copy_conventions.h"
#include "common/container/json/records_text_result_json.h"
#include "common/container/records_graphics.h"
#include "common/container/records_graphics_copy.h"
#include "common/container/records_text_result.h"
#include "common/container/records_text_result_copy.h"

namespace {

using namespace common::container::json;
using common::container::Duplicate;

// A syntax error is recorded as a non-fatal failure with the text in its message, and the caller
// still gets the document back. The length is passed along, so parsing does not depend on a
// terminating zero.
rapidjson::Document parse(const std::string& text) {
    rapidjson::Document document;
    document.Parse(text.data(), text.size());
    EXPECT_FALSE(document.HasParseError()) << text;
    return document;
}

// Serializes without whitespace and in the stored member order, so the expected strings in the
// tests pin the order of members as well as their values. The writer escapes control characters,
// so the C string taken from the buffer is not cut short by a zero inside a text.
std::string compact(const rapidjson::Value& value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return buffer.GetString();
}

// The local document serves only as the source of the allocator. The value built by ToJson uses
// that allocator's memory, so it is turned into a string in the same expression, before the
// document goes out of scope.
template <class Record>
std::string written(const Record& record) {
    rapidjson::Document document;
    return compact(ToJson(record, document.GetAllocator()));
}

// An element record whose owned blocks are released at the end of the scope.
template <class Record>
struct Owned {
    // Value initialization matters here: the destructor releases whatever the record points to, so
    // members that a test never fills must start as null pointers and zero counts.
    Record record{};
    // The record is part of this object, so it is passed by reference to release its blocks.
    // Records made with new are passed to Delete as pointers instead. A record that points to
    // stack arrays must not be wrapped in this type.
    ~Owned() { common::container::Delete(record); }
};

// FieldType and its two halves are views of the same 32 bits: 458753 is 7 * 65536 + 1, so the low
// half wFieldType reads 1 and the high half wLCID reads 7. Setting the first and last matrix
// entries shows that ten numbers are written, zeros included.
TEST(VerifiedFieldJson, MapWithoutTextsWritesTypeAndMatrixOnly) {
    TVerifiedFieldMap map{};
    map.FieldType = 458753;
    map.Matrix[0] = 1;
    map.Matrix[9] = 255;
    EXPECT_EQ(written(map),
              R"({"FieldType":458753,"wFieldType":1,"wLCID":7,"Matrix":[1,0,0,0,0,0,0,0,0,255]})");
    // These texts live on the stack, which is why the map is a plain local and is never handed to
    // Delete. The empty text must appear in the JSON as "", while the members that stay null are
    // left out.
    char empty[] = "";
    char mrz[] = "SMITH";
    map.Field_MRZ = mrz;
    map.Field_Barcode = empty;
    EXPECT_EQ(written(map),
              R"({"FieldType":458753,"wFieldType":1,"wLCID":7,"Field_MRZ":"SMITH","Field_Barcode":"",)"
              R"("Matrix":[1,0,0,0,0,0,0,0,0,255]})");
}

// The whole type is applied first and the halves after it. With FieldType 458753 (high half 7, low
// half 1) and wLCID 9, the high half is replaced and the result is 9 * 65536 + 1 = 589825.
TEST(VerifiedFieldJson, HalvesOverrideTheWholeType) {
    struct Case {
        const char* name;
        const char* json;
        uint32_t type;
    };
    // 70000 does not fit into 16 bits, so the low half takes 70000 - 65536 = 4464 and the high
    // half keeps 0x0011. Negative numbers leave the stored bits alone, yet the reader still
    // reports success because the object has a member.
    const Case cases[] = {
        {"whole then high half", R"({"FieldType":458753,"wLCID":9})", 589825},
        {"low half keeps 16 bits", R"({"wFieldType":70000})", 0x00110000u + 4464},
        {"negative half ignored", R"({"wFieldType":-1})", 0x00110022},
        {"negative whole ignored", R"({"FieldType":-1})", 0x00110022},
        {"whole as unsigned", R"({"FieldType":4294967295})", 4294967295u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document document = parse(c.json);
        Owned<TVerifiedFieldMap> map;
        // Both halves start non-zero and different from each other, so a reader that cleared or
        // overwrote the wrong half would give a visibly different number.
        map.record.FieldType = 0x00110022;
        ASSERT_TRUE(FromJson(document, map.record));
        EXPECT_EQ(map.record.FieldType, c.type);
    }
}

TEST(VerifiedFieldJson, TextsAreResetByTheReader) {
    rapidjson::Document document = parse(R"({"Field_MRZ":5,"Field_RFID":"","Field_Visual":"a\u0000b"})");
    Owned<TVerifiedFieldMap> map;
    ASSERT_TRUE(FromJson(document, map.record));
    const char* const mrz = map.record.Field_MRZ;
    const char* const rfid = map.record.Field_RFID;
    const char* const visual = map.record.Field_Visual;
    const char* const barcode = map.record.Field_Barcode;
    EXPECT_EQ(mrz, nullptr) << "a number is no text";
    // An empty JSON string must give a real, empty C string. Null is kept for a text that is
    // missing or of another type, and the writer relies on this difference when it decides whether
    // to write the member.
    ASSERT_NE(rfid, nullptr);
    EXPECT_EQ(rfid[0], '\0');
    ASSERT_NE(visual, nullptr);
    EXPECT_STREQ(visual, "a");
    EXPECT_EQ(barcode, nullptr);
}

// Array positions map directly to matrix entries. Numbers past the tenth are dropped, a shorter
// array leaves the remaining entries as they were, and an integer is cut to its low byte: 300 -
// 256 = 44, -1 becomes 255 and 256 becomes 0.
TEST(VerifiedFieldJson, MatrixTakesTheLowBytesOfIntegers) {
    struct Case {
        const char* name;
        const char* json;
        uint8_t matrix[10];
    };
    // A skipped element still uses up its position. In [1.5,"2",null,{},4] the first four are no
    // integers, so entries 0 to 3 keep the 9 and the 4 lands in entry 4 instead of moving to the
    // front.
    const Case cases[] = {
        {"twelve numbers", R"({"Matrix":[1,2,3,4,5,6,7,8,9,10,11,12]})", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"three numbers", R"({"Matrix":[1,2,3]})", {1, 2, 3, 9, 9, 9, 9, 9, 9, 9}},
        {"low 8 bits", R"({"Matrix":[300,-1,256]})", {44, 255, 0, 9, 9, 9, 9, 9, 9, 9}},
        {"non-integers keep their entry",
         R"({"Matrix":[1.5,"2",null,{},4]})",
         {9, 9, 9, 9, 4, 9, 9, 9, 9, 9}},
        {"empty", R"({"Matrix":[]})", {9, 9, 9, 9, 9, 9, 9, 9, 9, 9}},
        {"not an array", R"({"Matrix":{"0":1}})", {9, 9, 9, 9, 9, 9, 9, 9, 9, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document document = parse(c.json);
        Owned<TVerifiedFieldMap> map;
        // Filling with 9 rather than zero separates an entry that was left alone from one that was
        // written as 0, as 256 is.
        std::memset(map.record.Matrix, 9, sizeof(map.record.Matrix));
        ASSERT_TRUE(FromJson(document, map.record));
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(map.record.Matrix[i], c.matrix[i]) << i;
        }
    }
}

// The writer must give -1 as a signed number, because the reader takes only values in the signed
// 32-bit range. 4294967295 has the same bits as -1 in 32 bits but is not converted: the member
// keeps its earlier value and the read still succeeds.
TEST(VerifiedFieldJson, OriginIsSignedBothWays) {
    const TRfidOrigin origin{-1, 0x5F1F, 2, 3};
    EXPECT_EQ(written(origin), R"({"dg":-1,"dgTag":24351,"tagEntry":2,"entryView":3})");
    rapidjson::Document document = parse(written(origin));
    TRfidOrigin back{};
    ASSERT_TRUE(FromJson(document, back));
    EXPECT_EQ(back.dg, -1);
    EXPECT_EQ(back.dgTag, 0x5F1F);
    rapidjson::Document unsignedForm = parse(R"({"dg":4294967295,"entryView":18446744073709551615})");
    TRfidOrigin kept{7, 7, 7, 7};
    ASSERT_TRUE(FromJson(unsignedForm, kept));
    EXPECT_EQ(kept.dg, 7) << "outside the signed range";
    EXPECT_EQ(kept.entryView, 7);
}

// An object without members counts as nothing to read, just like an array, a number, a text or
// null. Each reader then returns false and leaves the record as it was, which the marker value 5
// makes visible.
TEST(VerifiedFieldJson, ReadersRefuseWhatIsNoFilledObject) {
    for (const char* json : {"{}", "[]", "[{\"dg\":1}]", "5", "\"x\"", "null"}) {
        SCOPED_TRACE(json);
        rapidjson::Document document = parse(json);
        Owned<TVerifiedFieldMap> map;
        map.record.FieldType = 5;
        map.record.Matrix[0] = 5;
        EXPECT_FALSE(FromJson(document, map.record));
        EXPECT_EQ(map.record.FieldType, 5u);
        EXPECT_EQ(map.record.Matrix[0], 5);
        TRfidOrigin origin{5, 5, 5, 5};
        EXPECT_FALSE(FromJson(document, origin));
        EXPECT_EQ(origin.dg, 5);
        // The count of 5 has no array behind it. It is just a marker for an untouched record, and
        // the list is a plain local that is not passed to Delete.
        TListVerifiedFields list{5, nullptr, nullptr};
        EXPECT_FALSE(FromJson(document, list));
        EXPECT_EQ(list.Count, 5u);
    }
}

// Count is the member the reader cannot do without: if it is missing or negative, the read fails
// and neither the maps nor the date format are taken over. With a usable Count but no array, the
// count is kept, the map pointer stays null and the date format is still read.
TEST(VerifiedFieldJson, ListCountAgainstItsArray) {
    struct Case {
        const char* name;
        const char* json;
        bool result;
        uint32_t count;
        bool allocated;
        uint32_t read;  // leading maps with FieldType 1
        const char* dateFormat;
    };
    // A Count of 2 with one element allocates two maps, and the second stays zero. A Count of 1
    // with two elements reads just the first. A Count of 4000000000 with one element is brought
    // down to 1 instead of being allocated, and a Count of 0 with an empty array still gives a
    // non-null pointer.
    const Case cases[] = {
        {"count above the array", R"({"Count":2,"pFieldMaps":[{"FieldType":1}],"pDateFormat":"dd.mm.yyyy"})",
         true, 2, true, 1, "dd.mm.yyyy"},
        {"count below the array", R"({"Count":1,"pFieldMaps":[{"FieldType":1},{"FieldType":1}]})", true, 1,
         true, 1, nullptr},
        {"count 0", R"({"Count":0,"pFieldMaps":[]})", true, 0, true, 0, nullptr},
        {"no array keeps the count", R"({"Count":3,"pDateFormat":"x"})", true, 3, false, 0, "x"},
        {"count far beyond the array", R"({"Count":4000000000,"pFieldMaps":[{"FieldType":1}]})", true, 1,
         true, 1, nullptr},
        {"no count reads nothing", R"({"pFieldMaps":[{"FieldType":1}],"pDateFormat":"x"})", false, 9, false,
         0, nullptr},
        {"negative count reads nothing", R"({"Count":-1,"pFieldMaps":[{"FieldType":1}]})", false, 9, false, 0,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document document = parse(c.json);
        auto* list = new TListVerifiedFields{};
        // No case expects 9 after a successful read, so finding it again proves that a refused
        // read did not touch the count.
        list->Count = 9;
        EXPECT_EQ(FromJson(document, *list), c.result);
        EXPECT_EQ(list->Count, c.count);
        const TVerifiedFieldMap* const maps = list->pFieldMaps;
        ASSERT_EQ(maps != nullptr, c.allocated);
        // The null check is needed for the case that keeps a count of 3 without an array. The loop
        // runs over the full count and not just the maps read, so it also checks that surplus maps
        // are zero.
        for (uint32_t i = 0; maps != nullptr && i < c.count; ++i) {
            EXPECT_EQ(maps[i].FieldType, i < c.read ? 1u : 0u) << i;
        }
        const char* const format = list->pDateFormat;
        if (c.dateFormat == nullptr) {
            EXPECT_EQ(format, nullptr);
        } else {
            ASSERT_NE(format, nullptr);
            EXPECT_STREQ(format, c.dateFormat);
        }
        // After a refused read the count is still the 9 set above, with no maps behind it. It is
        // brought back to zero so that count and pointer agree before the list is released.
        if (!c.result) {
            list->Count = 0;
        }
        common::container::Delete(list);
    }
}

// Lists and numbers are written even when empty or zero, so consumers can rely on those members.
// Texts depend on their pointer, and a symbol's rectangle on having a side that is not zero.
TEST(TextResultJson, ListsAreAlwaysWrittenAndNullTextsLeftOut) {
    TTextField field{};
    field.fieldType = 25;
    field.valueCount = 3;  // without an array: nothing to write
    EXPECT_EQ(written(field),
              R"({"fieldType":25,"lcid":0,"status":0,"valueList":[],"validityStatus":0,"validityList":[],)"
              R"("comparisonStatus":0,"comparisonList":[]})");
    EXPECT_EQ(written(TTextValidity{nullptr, 1}), R"({"status":1})");
    EXPECT_EQ(written(TTextComparison{nullptr, nullptr, 2}), R"({"status":2})");
    EXPECT_EQ(written(TTextSource{nullptr, 1, 0}), R"({"containerType":1,"validityStatus":0})");
    EXPECT_EQ(written(TImageSource{nullptr, 6}), R"({"containerType":6})");
    EXPECT_EQ(written(TTextSymbol{65, {0, 0, 0, 0}, 90}), R"({"code":65,"probability":90})");
    // One non-zero side is enough for the whole rectangle to be written, zeros included. The
    // initializer is in the order left, top, right, bottom, whereas the JSON members come in
    // alphabetical order.
    EXPECT_EQ(written(TTextSymbol{65, {0, 0, 0, 1}, 90}),
              R"({"code":65,"probability":90,"rect":{"bottom":1,"left":0,"right":0,"top":0}})");
    char empty[] = "";
    EXPECT_EQ(written(TTextValidity{empty, 1}), R"({"source":"","status":1})") << "an empty text is a text";
    TTextResult result{};
    result.validityStatus = 2;
    EXPECT_EQ(
        written(result),
        R"({"status":0,"validityStatus":2,"comparisonStatus":0,"fieldList":[],"availableSourceList":[]})");
    TImageField image{};
    image.fieldType = 201;
    EXPECT_EQ(written(image), R"({"fieldType":201,"valueList":[]})");
}

// Count and pointer are not always changed together. An empty array sets the count to 0 and leaves
// the pointer, while a missing or wrongly typed member sets the pointer to null and leaves the
// count at 7. The array kept is on the stack, so the reader has to replace the pointer without
// releasing the old block.
TEST(TextResultJson, ArrayMembersReadByTheirLength) {
    TTextValidity kept[1]{};
    struct Case {
        const char* name;
        const char* json;
        uint32_t count;
        const TTextValidity* pointer;  // null, kept, or (any new) the marker below
    };
    // Address 1 is a marker that is compared but never dereferenced. It stands for an array whose
    // address cannot be known beforehand.
    TTextValidity* const anyNew = reinterpret_cast<TTextValidity*>(1);
    const Case cases[] = {
        {"empty array sets the count", R"({"validityList":[]})", 0, kept},
        {"object sets the pointer to null", R"({"validityList":{}})", 7, nullptr},
        {"missing sets the pointer to null", R"({"status":1})", 7, nullptr},
        {"array of two", R"({"validityList":[{"status":1},{}]})", 2, anyNew},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document document = parse(c.json);
        TTextField field{};
        field.validityCount = 7;
        field.validityList = kept;
        ASSERT_TRUE(FromJson(document, field));
        EXPECT_EQ(field.validityCount, c.count);
        TTextValidity* const list = field.validityList;
        // Only this case leaves the field owning heap memory, so only here is it released. In the
        // first case the field still points to the stack array, which must not reach Delete.
        if (c.pointer == anyNew) {
            ASSERT_NE(list, nullptr);
            ASSERT_NE(list, kept);
            EXPECT_EQ(list[0].status, 1u);
            // The reader for a single element refuses an empty object, but the array reader keeps
            // its slot, so later elements do not shift and the count still equals the array's
            // length.
            EXPECT_EQ(list[1].status, 0u) << "an empty element stays a zero record";
            common::container::Delete(field);
        } else {
            EXPECT_EQ(list, c.pointer);
        }
    }
}

// The same JSON number fits one record and not the other. A text field holds its type in 16 bits,
// so 70000 becomes 70000 - 65536 = 4464, while an image field keeps the full value.
TEST(TextResultJson, FieldTypeWidthsDiffer) {
    rapidjson::Document document = parse(R"({"fieldType":70000})");
    TTextField text{};
    ASSERT_TRUE(FromJson(document, text));
    EXPECT_EQ(text.fieldType, 4464);
    TImageField image{};
    ASSERT_TRUE(FromJson(document, image));
    EXPECT_EQ(image.fieldType, 70000u);
}

// Each text fails in its own way: a negative number, a string, a number with a fraction part, and
// 4294967296, which is one more than 32 bits can hold. None is converted or cut, the old status 5
// stays, and the read succeeds because the object is not empty.
TEST(TextResultJson, StatusTakesOnlyUnsignedNumbers) {
    for (const char* json :
         {R"({"status":-1})", R"({"status":"3"})", R"({"status":3.0})", R"({"status":4294967296})"}) {
        SCOPED_TRACE(json);
        rapidjson::Document document = parse(json);
        TTextValidity validity{nullptr, 5};
        ASSERT_TRUE(FromJson(document, validity));
        EXPECT_EQ(validity.status, 5u);
        TTextResult result{};
        result.status = 5;
        ASSERT_TRUE(FromJson(document, result));
        EXPECT_EQ(result.status, 5u);
    }
}

// A member with a number or null leaves the old pointer in place, which is checked by address and
// not by content. Only a JSON string puts a new text in its place.
TEST(TextResultJson, TextsAreReplacedOnlyByTexts) {
    char old[] = "old";
    rapidjson::Document document = parse(R"({"fieldName":5,"lcidName":"Latvian","dateFormat":null})");
    TTextField field{};
    field.fieldName = old;
    ASSERT_TRUE(FromJson(document, field));
    const char* const name = field.fieldName;
    const char* const lcidName = field.lcidName;
    EXPECT_EQ(name, old);
    ASSERT_NE(lcidName, nullptr);
    EXPECT_STREQ(lcidName, "Latvian");
    // The name still points to the stack array, so it is detached before the field is released.
    // The release itself is needed because lcidName is now a block allocated by the reader.
    field.fieldName = nullptr;
    common::container::Delete(field);
    TTextResult result{};
    result.dateFormat = old;
    ASSERT_TRUE(FromJson(document, result));
    const char* const format = result.dateFormat;
    EXPECT_EQ(format, old);
}

// For a text value the container type plays no part in choosing the location: rectangle and origin
// are each written when one of their members is not zero. An entryView of -1 alone is enough for
// the origin.
TEST(TextResultJson, TextValueLocationMembersAreIndependent) {
    struct Case {
        const char* name;
        tagRECT rect;
        TRfidOrigin origin;
        bool hasRect;
        bool hasOrigin;
    };
    const Case cases[] = {
        {"neither", {0, 0, 0, 0}, {0, 0, 0, 0}, false, false},
        {"rectangle", {0, 0, 5, 0}, {0, 0, 0, 0}, true, false},
        {"origin", {0, 0, 0, 0}, {0, 0, 0, -1}, false, true},
        {"both", {1, 2, 3, 4}, {1, 0, 0, 0}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTextFieldValue value{};
        value.containerType = 102;
        value.fieldRect = c.rect;
        value.rfidOrigin = c.origin;
        const std::string text = written(value);
        EXPECT_EQ(text.find("\"fieldRect\"") != std::string::npos, c.hasRect) << text;
        EXPECT_EQ(text.find("\"rfidOrigin\"") != std::string::npos, c.hasOrigin) << text;
        rapidjson::Document document = parse(text);
        Owned<TTextFieldValue> back;
        ASSERT_TRUE(FromJson(document, back.record));
        // Comparing the bytes covers all four sides at once. For a rectangle that was not written,
        // this also checks that the record read back still holds zeros.
        EXPECT_EQ(std::memcmp(&back.record.fieldRect, &c.rect, sizeof(c.rect)), 0);
        EXPECT_EQ(std::memcmp(&back.record.rfidOrigin, &c.origin, sizeof(c.origin)), 0);
        EXPECT_EQ(written(back.record), text);
    }
    EXPECT_EQ(
        written(TTextFieldValue{}),
        R"({"originalValidity":0,"containerType":0,"pageIndex":0,"probability":0,"originalSymbols":[]})");
}

// An image value carries at most one location, chosen by container type: the listed chip types
// write the origin and the others the rectangle. In both branches an empty rectangle suppresses
// the location, even for a chip type whose origin is filled.
TEST(TextResultJson, ImageValueLocationByContainerType) {
    struct Case {
        const char* name;
        uint32_t containerType;
        tagRECT rect;
        const char* location;  // the text between "lightIndex":0, and "originalPageIndex"
    };
    // Every case gets this same non-zero origin, so when it is missing from the output the reason
    // is the container type or the empty rectangle, not an empty origin.
    const TRfidOrigin origin{2, 0x5F40, 1, 0};
    const Case cases[] = {
        {"chip type 101",
         101,
         {0, 0, 10, 10},
         R"("rfidOrigin":{"dg":2,"dgTag":24384,"tagEntry":1,"entryView":0},)"},
        {"chip type 48",
         48,
         {0, 0, 10, 10},
         R"("rfidOrigin":{"dg":2,"dgTag":24384,"tagEntry":1,"entryView":0},)"},
        {"chip type 102",
         102,
         {0, 0, 10, 10},
         R"("rfidOrigin":{"dg":2,"dgTag":24384,"tagEntry":1,"entryView":0},)"},
        {"chip type 103",
         103,
         {0, 0, 10, 10},
         R"("rfidOrigin":{"dg":2,"dgTag":24384,"tagEntry":1,"entryView":0},)"},
        {"chip type 104",
         104,
         {0, 0, 10, 10},
         R"("rfidOrigin":{"dg":2,"dgTag":24384,"tagEntry":1,"entryView":0},)"},
        {"chip type 105",
         105,
         {0, 0, 10, 10},
         R"("rfidOrigin":{"dg":2,"dgTag":24384,"tagEntry":1,"entryView":0},)"},
        {"chip type 109",
         109,
         {0, 0, 10, 10},
         R"("rfidOrigin":{"dg":2,"dgTag":24384,"tagEntry":1,"entryView":0},)"},
        {"chip type without rectangle", 101, {0, 0, 0, 0}, ""},
        {"page type", 1, {0, 0, 10, 10}, R"("fieldRect":{"bottom":10,"left":0,"right":10,"top":0},)"},
        {"type 106 is no chip type",
         106,
         {0, 0, 10, 10},
         R"("fieldRect":{"bottom":10,"left":0,"right":10,"top":0},)"},
        {"page type without rectangle", 1, {0, 0, 0, 0}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TImageFieldValue value{};
        value.containerType = c.containerType;
        value.fieldRect = c.rect;
        value.rfidOrigin = origin;
        // The location text brings its own trailing comma, so an empty one leaves a correct member
        // list with nothing between lightIndex and originalPageIndex.
        const std::string expected = R"({"containerType":)" + std::to_string(c.containerType) +
                                     R"(,"pageIndex":0,"lightIndex":0,)" + c.location +
                                     R"("originalPageIndex":0})";
        EXPECT_EQ(written(value), expected);
    }
}

// No case has a containerType, so the choice rests on the members alone. The origin is read only
// if the rectangle could not be, and an empty rectangle object counts as not read. A rectangle
// with just left and right is accepted, and its other sides stay zero.
TEST(TextResultJson, ImageValueReaderPrefersTheRectangle) {
    struct Case {
        const char* name;
        const char* json;
        tagRECT rect;
        TRfidOrigin origin;
    };
    const Case cases[] = {
        {"both", R"({"fieldRect":{"left":1,"right":2},"rfidOrigin":{"dg":3}})", {1, 0, 2, 0}, {0, 0, 0, 0}},
        {"origin only", R"({"rfidOrigin":{"dg":3,"entryView":-1}})", {0, 0, 0, 0}, {3, 0, 0, -1}},
        {"empty rectangle gives way",
         R"({"fieldRect":{},"rfidOrigin":{"dg":3}})",
         {0, 0, 0, 0},
         {3, 0, 0, 0}},
        {"rectangle only", R"({"fieldRect":{"top":4}})", {0, 4, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document document = parse(c.json);
        TImageFieldValue value{};
        ASSERT_TRUE(FromJson(document, value));
        EXPECT_EQ(std::memcmp(&value.fieldRect, &c.rect, sizeof(c.rect)), 0);
        EXPECT_EQ(std::memcmp(&value.rfidOrigin, &c.origin, sizeof(c.origin)), 0);
    }
}

TEST(TextResultJson, ReadersRefuseWhatIsNoFilledObject) {
    for (const char* json : {"{}", "[]", "[{\"status\":1}]", "5", "\"x\"", "null"}) {
        SCOPED_TRACE(json);
        rapidjson::Document document = parse(json);
        TTextSymbol symbol{5, {}, 5};
        EXPECT_FALSE(FromJson(document, symbol));
        TTextValidity validity{nullptr, 5};
        EXPECT_FALSE(FromJson(document, validity));
        TTextComparison comparison{nullptr, nullptr, 5};
        EXPECT_FALSE(FromJson(document, comparison));
        TTextFieldValue value{};
        value.probability = 5;
        EXPECT_FALSE(FromJson(document, value));
        TTextField field{};
        field.status = 5;
        EXPECT_FALSE(FromJson(document, field));
        TTextSource source{nullptr, 5, 5};
        EXPECT_FALSE(FromJson(document, source));
        TTextResult result{};
        result.status = 5;
        EXPECT_FALSE(FromJson(document, result));
        TImageFieldValue image{};
        image.lightIndex = 5;
        EXPECT_FALSE(FromJson(document, image));
        TImageField imageField{};
        imageField.fieldType = 5;
        EXPECT_FALSE(FromJson(document, imageField));
        TImageSource imageSource{nullptr, 5};
        EXPECT_FALSE(FromJson(document, imageSource));
        // Ten records each hold one 5, so the sum is 50 as long as none was changed by its refused
        // read. A new record type added to this test needs its own term here and 5 more in the
        // total.
        EXPECT_EQ(symbol.code + validity.status + comparison.status + value.probability + field.status +
                      source.containerType + result.status + image.lightIndex + imageField.fieldType +
                      imageSource.containerType,
                  50u);
    }
}

// Returns a heap array of two values whose texts and symbols are heap blocks too. The caller takes
// ownership by storing it in a field and must set valueCount to 2 itself. The first value has a
// rectangle and the second an origin, so both location forms pass through the round trip.
TTextFieldValue* populatedValues() {
    auto* values = new TTextFieldValue[2]();
    values[0].value = Duplicate("P<UTO");
    values[0].originalValue = Duplicate("P<UTQ");
    values[0].originalValidity = 1;
    values[0].source = Duplicate("MRZ");
    values[0].containerType = 3;
    values[0].pageIndex = 1;
    values[0].fieldRect = {10, 20, 300, 50};
    values[0].probability = 97;
    values[0].originalSymbolsCount = 2;
    // The second symbol has an empty rectangle, so its JSON has no rect member and reading must
    // bring back the zeros.
    values[0].originalSymbols = new TTextSymbol[2]{{80, {10, 20, 30, 50}, 99}, {60, {}, 95}};
    values[1].value = Duplicate("\xC3\x96STERREICH");
    values[1].source = Duplicate("RFID");
    values[1].containerType = 102;
    values[1].rfidOrigin = {1, 0x5F1F, 0, -1};
    values[1].probability = 100;
    return values;
}

// The two records hold different pointers, so they are compared by writing the one read back and
// matching the texts. The data mixes an empty text with null ones and full lists with a field that
// has none, because these are the places where a reader and a writer could disagree.
TEST(TextResultJson, PopulatedTextResultRoundTrips) {
    auto* result = new TTextResult{};
    result->status = 1;
    result->validityStatus = 0;
    result->comparisonStatus = 2;
    result->dateFormat = Duplicate("dd/mm/yyyy");
    result->fieldCount = 2;
    // The parentheses zero both fields. The second one is given only numbers below, so its texts
    // and lists must already be null when it is written and released.
    result->fieldList = new TTextField[2]();
    TTextField& first = result->fieldList[0];
    first.fieldType = 25;
    first.fieldName = Duplicate("Surname");
    first.lcid = 0;
    first.lcidName = Duplicate("");
    first.status = 1;
    first.value = Duplicate("UTO");
    first.valueCount = 2;
    first.valueList = populatedValues();
    first.validityStatus = 1;
    first.validityCount = 2;
    first.validityList = new TTextValidity[2]{{Duplicate("MRZ"), 1}, {nullptr, 2}};
    first.comparisonStatus = 0;
    first.comparisonCount = 1;
    first.comparisonList = new TTextComparison[1]{{Duplicate("MRZ"), Duplicate("RFID"), 0}};
    TTextField& second = result->fieldList[1];
    second.fieldType = 5;
    second.lcid = 1049;
    second.status = 4294967295u;
    result->availableSourceCount = 2;
    result->availableSourceList = new TTextSource[2]{{Duplicate("MRZ"), 3, 1}, {Duplicate("RFID"), 102, 2}};

    const std::string text = written(*result);
    rapidjson::Document document = parse(text);
    auto* back = new TTextResult{};
    ASSERT_TRUE(FromJson(document, *back));
    EXPECT_EQ(written(*back), text);
    // These checks stop the test before the fields are indexed, so a short or missing list gives a
    // failure message instead of a read outside the array.
    ASSERT_EQ(back->fieldCount, 2u);
    ASSERT_EQ(back->availableSourceCount, 2u);
    const TTextField* const fields = back->fieldList;
    ASSERT_NE(fields, nullptr);
    EXPECT_EQ(fields[0].valueCount, 2u);
    EXPECT_EQ(fields[0].valueList[1].rfidOrigin.entryView, -1);
    EXPECT_EQ(fields[0].valueList[0].originalSymbolsCount, 2u);
    EXPECT_EQ(fields[1].valueCount, 0u);
    // Reading made its own copies of the texts and arrays, so the two results share no block and
    // each is released separately.
    common::container::Delete(back);
    common::container::Delete(result);
}

TEST(TextResultJson, PopulatedVerifiedListRoundTrips) {
    auto* list = new TListVerifiedFields{};
    list->Count = 3;
    list->pFieldMaps = new TVerifiedFieldMap[3]();
    for (uint32_t i = 0; i < 3; ++i) {
        TVerifiedFieldMap& map = list->pFieldMaps[i];
        // Setting the halves also sets FieldType, which is written as well. For i = 1 they are 6
        // and 1049, so the whole type is 1049 * 65536 + 6 = 68747270, and the reader has to find
        // the three members in agreement.
        map.wFieldType = static_cast<uint16_t>(5 + i);
        map.wLCID = static_cast<uint16_t>(i == 1 ? 1049 : 0);
        map.Field_MRZ = Duplicate("UTOPIA");
        map.Field_Visual = i == 2 ? nullptr : Duplicate("\xD0\xA3\xD0\xA2\xD0\x9E");
        map.Field_RFID = i == 0 ? Duplicate("") : nullptr;
        for (uint32_t k = 0; k < 10; ++k) {
            // Each map gets its own pattern, so swapped maps or entries would show. The largest
            // value is 9 * 25 + 2 = 227, which still fits into a byte.
            map.Matrix[k] = static_cast<uint8_t>(k * 25 + i);
        }
    }
    list->pDateFormat = Duplicate("yyyy-mm-dd");
    const std::string text = written(*list);
    rapidjson::Document document = parse(text);
    auto* back = new TListVerifiedFields{};
    ASSERT_TRUE(FromJson(document, *back));
    EXPECT_EQ(written(*back), text);
    common::container::Delete(back);
    common::container::Delete(list);
}

// Unlike the other round trips, this one is not expected to give the same text twice: the chip
// value in the middle loses its rectangle in the first writing and its origin in the second.
TEST(TextResultJson, PopulatedImageFieldsRoundTrip) {
    Owned<TImageField> field;
    field.record.fieldType = 201;
    field.record.fieldName = Duplicate("Portrait");
    field.record.valueCount = 3;
    auto* values = new TImageFieldValue[3]();
    values[0] = {Duplicate("/9j/4AAQ"), nullptr, Duplicate("VISUAL"), 1, 0, 6, {10, 20, 110, 170}, {}, 0};
    values[1] = {Duplicate("/9j/4BBQ"),
                 Duplicate("AAAA"),
                 Duplicate("RFID"),
                 103,
                 1,
                 0,
                 {0, 0, 240, 320},
                 {2, 0x5F2E, 1, 0},
                 2};
    // This value has neither rectangle nor origin, so it checks that a value without a location
    // passes both writings unchanged.
    values[2] = {nullptr, nullptr, Duplicate("EXTERNAL"), 1, 2, 128, {}, {}, 2};
    field.record.valueList = values;
    const std::string text = written(field.record);
    rapidjson::Document document = parse(text);
    Owned<TImageField> back;
    ASSERT_TRUE(FromJson(document, back.record));
    ASSERT_EQ(back.record.valueCount, 3u);
    const TImageFieldValue* const read = back.record.valueList;
    EXPECT_EQ(read[1].rfidOrigin.dgTag, 0x5F2E);
    EXPECT_EQ(read[1].fieldRect.right, 0) << "a chip value carries its origin, not its rectangle";
    // The origin is written only beside a rectangle, and the chip value's rectangle did not travel,
    // so the second writing loses the origin; everything else is written again as it was.
    const std::string chipOrigin = R"("rfidOrigin":{"dg":2,"dgTag":24366,"tagEntry":1,"entryView":0},)";
    std::string withoutOrigin = text;
    // The search must succeed before the erase, since erasing at npos would throw. The removed
    // piece includes its trailing comma, which leaves exactly the text of a value without a
    // location.
    ASSERT_NE(withoutOrigin.find(chipOrigin), std::string::npos);
    withoutOrigin.erase(withoutOrigin.find(chipOrigin), chipOrigin.size());
    EXPECT_EQ(written(back.record), withoutOrigin);

    Owned<TImageSource> source;
    source.record = {Duplicate("RFID"), 103};
    rapidjson::Document sourceDocument = parse(written(source.record));
    Owned<TImageSource> sourceBack;
    ASSERT_TRUE(FromJson(sourceDocument, sourceBack.record));
    EXPECT_EQ(written(sourceBack.record), written(source.record));
}

}  // namespace
