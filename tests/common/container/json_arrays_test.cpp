// The array readers of the result JSON in each output form (pointer, counted, fixed buffer, vector,
// slot), the enumeration and object-member readers and the alphabet writer. The counted and slot
// forms have no element type among the geometry records, so a small record of this test stands in
// for the record families that use them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "common/container/json/json_arrays.h"
#include "common/container/json/records_geometry_json.h"
#include "common/container/records_document.h"

namespace paravon_test {

// An element record of the counted and slot forms.
struct Pair {
    // Signed, so the tests can store -1 here.
    int32_t a;
    uint32_t b;
};

}  // namespace paravon_test

namespace common::container::json {

// Argument-dependent lookup searches paravon_test and rapidjson, not this namespace. An
// unqualified call from a template in json_arrays_impl.h therefore finds this overload only if it
// is declared before that header is included, so the order of the two must stay.
bool FromJson(rapidjson::Value& value, paravon_test::Pair& pair) {
    // An empty object counts as a refusal, just like a value of another kind.
    if (!value.IsObject() || value.MemberCount() == 0) {
        return false;
    }
    // The results of both member readers are dropped: a record with one member absent or of the
    // wrong kind is still taken, and that field keeps what it had. {"b": 3} therefore leaves a at
    // the zero it started with.
    int32FromJson(value, pair.a, "a");
    uintFromJson(value, pair.b, "b");
    return true;
}

}  // namespace common::container::json

#include "common/container/json/json_arrays_impl.h"

namespace {

using namespace common::container::json;
using paravon_test::Pair;

// Gives the parser the length as well, so the text need not end at its first NUL. The check is
// EXPECT because ASSERT returns without a value and cannot stand in a function that returns a
// document; after a parse error the caller goes on with the document it gets.
rapidjson::Document parse(const std::string& text) {
    rapidjson::Document document;
    document.Parse(text.data(), text.size());
    EXPECT_FALSE(document.HasParseError()) << text;
    return document;
}

// Writer puts no white space between tokens, so the result can be compared with a literal. A NUL
// inside a string is written as an escape, so the conversion from the C string at the end does not
// cut the text.
std::string compact(const rapidjson::Value& value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return buffer.GetString();
}

// An address that is compared but not dereferenced. Being neither null nor a real array, it lets a
// test tell "left alone" from "set to null".
tagPOINT* const kUntouched = reinterpret_cast<tagPOINT*>(0x10);

TEST(JsonArrays, PointerFormHead) {
    struct Case {
        const char* name;
        const char* json;
        bool result;
        bool allocated;
        bool nulled;
    };
    // Three outcomes for the pointer: a new array, null, or left alone. Null comes when a
    // non-empty object has no array under the name. An empty object or a top-level array fails
    // earlier, before the pointer is written. An empty array succeeds without writing, so a true
    // result alone does not prove that there is something to free.
    const Case cases[] = {
        {"elements", R"({"a": [{"x": 1, "y": 2}, {"x": 3}]})", true, true, false},
        {"empty array allocates nothing", R"({"a": []})", true, false, false},
        {"object instead of array", R"({"a": {}})", false, false, true},
        {"number instead of array", R"({"a": 3})", false, false, true},
        {"missing member", R"({"b": []})", false, false, true},
        {"empty object", "{}", false, false, false},
        {"not an object", "[[1]]", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document document = parse(c.json);
        tagPOINT* points = kUntouched;
        EXPECT_EQ(ArrayFromJson<tagPOINT>(document, &points, "a"), c.result);
        if (c.allocated) {
            // The array becomes the caller's and is released with delete[].
            std::unique_ptr<tagPOINT[]> owned(points);
            ASSERT_NE(points, kUntouched);
            EXPECT_EQ(points[0].x, 1);
            EXPECT_EQ(points[0].y, 2);
            EXPECT_EQ(points[1].x, 3);
            EXPECT_EQ(points[1].y, 0) << "entries start zero-filled";
        } else if (c.nulled) {
            EXPECT_EQ(points, nullptr);
        } else {
            EXPECT_EQ(points, kUntouched);
        }
    }
    rapidjson::Document document = parse(R"({"a": []})");
    // A null output address or a null name is refused. The casts give the null arguments a type,
    // so that it is clear which overload is meant.
    EXPECT_FALSE(ArrayFromJson<tagPOINT>(document, static_cast<tagPOINT**>(nullptr), "a"));
    tagPOINT* points = kUntouched;
    EXPECT_FALSE(ArrayFromJson<tagPOINT>(document, &points, static_cast<const char*>(nullptr)));
    EXPECT_EQ(points, kUntouched);
}

TEST(JsonArrays, PointerFormElementsThatFailStayZero) {
    rapidjson::Document document = parse(R"({"n": [1, -1, "x", 4294967295, 2.0],
                                             "w": [18446744073709551615, -5, 7]})");
    unsigned int* numbers = nullptr;
    ASSERT_TRUE(ArrayFromJson<unsigned int>(document, &numbers, "n"));
    std::unique_ptr<unsigned int[]> owned(numbers);
    // A refused element still takes up its entry, so index i of the result matches index i of the
    // JSON array. -1 is negative, "x" is text, and 2.0 is a double to RapidJSON although its value
    // is whole; all three leave the zero fill.
    const unsigned int expected[] = {1, 0, 0, 4294967295U, 0};
    EXPECT_EQ(std::memcmp(numbers, expected, sizeof(expected)), 0);

    unsigned long* wide = nullptr;
    ASSERT_TRUE(ArrayFromJson<unsigned long>(document, &wide, "w"));
    std::unique_ptr<unsigned long[]> ownedWide(wide);
    // The largest 64-bit value arrives whole, so this element type is not held to 32 bits as
    // unsigned int is.
    EXPECT_EQ(wide[0], 18446744073709551615UL);
    EXPECT_EQ(wide[1], 0UL);
    EXPECT_EQ(wide[2], 7UL);

    // The number and the empty object in the middle are both refused, and reading goes on: the
    // fourth entry still gets its top.
    rapidjson::Document rects = parse(R"({"r": [{"left": 1}, 5, {}, {"top": 2}]})");
    tagRECT* list = nullptr;
    ASSERT_TRUE(ArrayFromJson<tagRECT>(rects, &list, "r"));
    std::unique_ptr<tagRECT[]> ownedList(list);
    EXPECT_EQ(list[0].left, 1);
    EXPECT_EQ(list[1].left, 0);
    EXPECT_EQ(list[2].left, 0);
    EXPECT_EQ(list[3].top, 2);
}

TEST(JsonArrays, CountedFormStoresTheLength) {
    struct Case {
        const char* name;
        const char* json;
        bool result;
        uint32_t count;
    };
    // On failure the count keeps its 77 while the pointer becomes null. An empty array does the
    // reverse: it stores 0 and leaves the pointer. A caller therefore has to look at the result
    // before using either of them.
    const Case cases[] = {
        {"two elements", R"({"a": [{"a": -1, "b": 2}, {"b": 3}]})", true, 2},
        {"empty array", R"({"a": []})", true, 0},
        {"not an array keeps the count", R"({"a": "x"})", false, 77},
        {"missing keeps the count", R"({"z": 1})", false, 77},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document document = parse(c.json);
        // A local object gives the pointer a recognisable start. It must not be freed, which is
        // why ownership is taken further down only for a successful read with a count other than
        // 0.
        Pair sentinel{};
        Pair* pairs = &sentinel;
        uint32_t count = 77;
        EXPECT_EQ(ArrayFromJson<Pair>(document, &pairs, &count, "a"), c.result);
        EXPECT_EQ(count, c.count);
        if (c.count != 0 && c.result) {
            std::unique_ptr<Pair[]> owned(pairs);
            EXPECT_EQ(pairs[0].a, -1);
            EXPECT_EQ(pairs[0].b, 2U);
            EXPECT_EQ(pairs[1].a, 0);
            EXPECT_EQ(pairs[1].b, 3U);
        } else if (c.result) {
            EXPECT_EQ(pairs, &sentinel) << "an empty array leaves the pointer as it was";
        } else {
            EXPECT_EQ(pairs, nullptr);
        }
    }
    rapidjson::Document document = parse(R"({"a": []})");
    Pair* pairs = nullptr;
    // Without a place for the count the read is refused, although the member is a proper array.
    EXPECT_FALSE(ArrayFromJson<Pair>(document, &pairs, static_cast<uint32_t*>(nullptr), "a"));
}

TEST(JsonArrays, FixedBufferForm) {
    rapidjson::Document document =
        parse(R"({"b": [1, 2, "x", 300, 5], "e": [], "p": [{"x": 1.5, "y": 2}, {}]})");
    // Filled with 9 because this form does not clear the buffer: a 9 that remains marks a byte
    // that was not written.
    unsigned char bytes[4] = {9, 9, 9, 9};
    EXPECT_TRUE(ArrayFromJson<unsigned char>(document, bytes, 4, "b"));
    // 300 keeps its low eight bits, 300 - 256 = 44. "x" is refused and leaves the 9, and the fifth
    // element falls outside the size of 4.
    const unsigned char expected[] = {1, 2, 9, 44};
    EXPECT_EQ(std::memcmp(bytes, expected, 4), 0) << "a refused element keeps its byte; only 4 are read";

    unsigned char wide[6] = {9, 9, 9, 9, 9, 9};
    EXPECT_TRUE(ArrayFromJson<unsigned char>(document, wide, 6, "b"));
    EXPECT_EQ(wide[4], 5);
    EXPECT_EQ(wide[5], 9) << "the rest of the buffer is untouched";

    // An empty array succeeds and writes nothing, so the bytes of the first read are still there.
    EXPECT_TRUE(ArrayFromJson<unsigned char>(document, bytes, 4, "e"));
    EXPECT_EQ(std::memcmp(bytes, expected, 4), 0);
    EXPECT_FALSE(ArrayFromJson<unsigned char>(document, bytes, 4, "missing"));
    EXPECT_FALSE(ArrayFromJson<unsigned char>(document, static_cast<unsigned char*>(nullptr), 4, "b"));

    // Elements are read into the records as they stand, so a coordinate that is refused keeps its
    // 7. In the pointer form it would be 0.
    _POINTFLOAT points[3] = {{7, 7}, {7, 7}, {7, 7}};
    EXPECT_TRUE(ArrayFromJson<_POINTFLOAT>(document, points, 3, "p"));
    EXPECT_EQ(points[0].x, 1.5F);
    EXPECT_EQ(points[0].y, 7.0F) << "an integer is not a float coordinate";
    EXPECT_EQ(points[1].x, 7.0F);
    EXPECT_EQ(points[2].x, 7.0F);

    // The same member read as integer points gives the opposite result: 1.5 is refused and x stays
    // 4, while 2 is taken for y. The size of 1 leaves the second element unread.
    tagPOINT fixed[1] = {{4, 4}};
    EXPECT_TRUE(ArrayFromJson<tagPOINT>(document, fixed, 1, "p"));
    EXPECT_EQ(fixed[0].y, 2);
    EXPECT_EQ(fixed[0].x, 4);
}

TEST(JsonArrays, VectorFormClearsFirst) {
    rapidjson::Document document = parse(R"({"l": [6, -1, "x", 128], "e": []})");
    // Starts with an entry that is not in the JSON, so that its removal can be seen.
    std::vector<eZAVO_Lights> lights = {ZAVO_Light_IR_Full};
    EXPECT_TRUE(ArrayFromJson<eZAVO_Lights>(document, lights, "l"));
    // One entry per element, in order: 6, then ZAVO_Light_OFF for each of the refused -1 and "x",
    // then 128. Refused elements are not skipped, so the length equals that of the array.
    const std::vector<eZAVO_Lights> expected = {ZAVO_Light_White_Full, ZAVO_Light_OFF, ZAVO_Light_OFF,
                                                static_cast<eZAVO_Lights>(128)};
    EXPECT_EQ(lights, expected);

    std::vector<eZAVO_ResultType> types = {ZAVO_ResultType_RawImage};
    EXPECT_FALSE(ArrayFromJson<eZAVO_ResultType>(document, types, "missing"));
    EXPECT_TRUE(types.empty()) << "the vector is cleared whatever happens next";
    types = {ZAVO_ResultType_RawImage};
    EXPECT_TRUE(ArrayFromJson<eZAVO_ResultType>(document, types, "e"));
    EXPECT_TRUE(types.empty());
    // The pointer form leaves its target alone on an empty object; the vector is emptied even
    // then.
    rapidjson::Document empty = parse("{}");
    types = {ZAVO_ResultType_RawImage};
    EXPECT_FALSE(ArrayFromJson<eZAVO_ResultType>(empty, types, "l"));
    EXPECT_TRUE(types.empty());

    std::vector<Pair> pairs;
    // The 3 cannot be a record, but it still gets a zero entry, which keeps {"b": 2} at index 2.
    rapidjson::Document records = parse(R"({"p": [{"a": 1}, 3, {"b": 2}]})");
    EXPECT_TRUE(ArrayFromJson<Pair>(records, pairs, "p"));
    ASSERT_EQ(pairs.size(), 3U);
    EXPECT_EQ(pairs[0].a, 1);
    EXPECT_EQ(pairs[1].a, 0);
    EXPECT_EQ(pairs[2].b, 2U);
}

TEST(JsonArrays, SlotFormFillsOnlyTheSlotsItHas) {
    struct Case {
        const char* name;
        const char* json;
        bool result;
        int filled;  // slots that receive a record
    };
    // A surplus element is dropped without failing the read, and slots beyond the last element are
    // null. On failure all the slots are null.
    const Case cases[] = {
        {"more elements than slots", R"({"s": [{"a": 1}, {"a": 2}, {"a": 3}, {"a": 4}]})", true, 3},
        {"fewer elements than slots", R"({"s": [{"a": 1}]})", true, 1},
        {"not an array", R"({"s": 1})", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rapidjson::Document document = parse(c.json);
        // The first slot starts at a local object. Finding a new record or null there shows that
        // the old pointer is overwritten and not read into or freed.
        Pair* slots[3] = {nullptr, nullptr, nullptr};
        Pair marker{};
        slots[0] = &marker;
        EXPECT_EQ(PtrArrayFromJson<Pair>(document, slots, 3, "s"), c.result);
        for (int i = 0; i < 3; ++i) {
            if (i < c.filled) {
                ASSERT_NE(slots[i], nullptr);
                EXPECT_NE(slots[i], &marker);
                EXPECT_EQ(slots[i]->a, i + 1);
                // Each slot holds a record allocated on its own, hence delete and not delete[].
                delete slots[i];
            } else {
                EXPECT_EQ(slots[i], nullptr);
            }
        }
    }
    rapidjson::Document document = parse(R"({"s": 1})");
    Pair* slot = nullptr;
    EXPECT_FALSE(PtrArrayFromJson<Pair>(document, &slot, 0, "s")) << "no slots: nothing is written";
}

TEST(JsonArrays, EnumAndObjectMembers) {
    rapidjson::Document document =
        parse(R"({"e": 4294967298, "neg": -1, "r": {"left": 5}, "empty": {}, "n": 3})");
    // 9 is neither 2 nor 0, so the stored value can be told from the old one. The member is
    // 4294967298 = 2^32 + 2, whose low 32 bits are 2.
    eZAVO_SecurityFeatureType type = static_cast<eZAVO_SecurityFeatureType>(9);
    EXPECT_FALSE(EnumFromJson(document, type, "e")) << "false even when it stored";
    EXPECT_EQ(static_cast<int32_t>(type), 2) << "the low 32 bits";
    // A negative number is not stored, so the 2 of the previous call remains. As the result is
    // false in both calls, it says nothing about whether a value was stored.
    EXPECT_FALSE(EnumFromJson(document, type, "neg"));
    EXPECT_EQ(static_cast<int32_t>(type), 2);

    // The record is not cleared first: only left appears in the JSON, so top keeps its 1. In the
    // array forms that allocate, an absent member reads as 0.
    tagRECT rect{1, 1, 1, 1};
    EXPECT_TRUE(StructFromJson(document, rect, "r"));
    EXPECT_EQ(rect.left, 5);
    EXPECT_EQ(rect.top, 1);
    EXPECT_TRUE(StructFromJson(document, rect, "empty")) << "an empty object is still an object";
    EXPECT_FALSE(StructFromJson(document, rect, "n"));
    EXPECT_FALSE(StructFromJson(document, rect, "missing"));
}

TEST(JsonArrays, AlphabetWriter) {
    rapidjson::Document document;
    Allocator& allocator = document.GetAllocator();
    TAlphabet alphabets[2]{};
    // Above the signed 32-bit maximum, so the text shows that the number is written as unsigned.
    alphabets[0].apName = 4000000000U;
    std::strcpy(alphabets[0].apValues, "ABC");
    // With no terminator in the field, the writer has to stop at the end of the array. The
    // expected text holds exactly 256 letters.
    std::memset(alphabets[1].apValues, 'z', sizeof(alphabets[1].apValues));  // no NUL at all
    // A count of 0, a null array and a negative count all give an empty JSON array, not null. The
    // count type is a signed int here, so -1 arrives as a negative number and not as a huge one.
    EXPECT_EQ(compact(ArrayToJson<TAlphabet, int>(alphabets, 0, allocator)), "[]");
    EXPECT_EQ(compact(ArrayToJson<TAlphabet, int>(nullptr, 2, allocator)), "[]");
    EXPECT_EQ(compact(ArrayToJson<TAlphabet, int>(alphabets, -1, allocator)), "[]");
    EXPECT_EQ(compact(ArrayToJson<TAlphabet, int>(alphabets, 1, allocator)),
              R"([{"apName":4000000000,"apValues":"ABC"}])");
    const std::string two = compact(ArrayToJson<TAlphabet, int>(alphabets, 2, allocator));
    EXPECT_EQ(two, R"([{"apName":4000000000,"apValues":"ABC"},{"apName":0,"apValues":")" +
                       std::string(256, 'z') + "\"}]");
    alphabets[1] = TAlphabet{};
    EXPECT_EQ(compact(ArrayToJson<TAlphabet, int>(alphabets + 1, 1, allocator)),
              R"([{"apName":0,"apValues":""}])")
        << "an empty text is written too";
}

}  // namespace
