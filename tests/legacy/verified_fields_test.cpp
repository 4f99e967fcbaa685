// The text-field verification model: source values and text fields with deep copies, the
// verified-field map laid out as the library's record with its source and pair statuses, the
// lists with their two growth rules, and the date format kept across growth.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "legacy/verified_fields.h"

namespace {

// Builds verified-field maps, text fields and their lists on the stack, changes them through their
// setters and compares getters, raw Matrix bytes, addresses and capacities with worked values. Two
// small casts let plain ints stand for the library's enums. Tests share no state, but the order
// inside a test matters: later expectations rest on the bytes, counts and texts that earlier calls
// left behind.
auto verification(int v) {
    return static_cast<eZAVO_FieldVerificationResult>(v);
}
auto compare(int v) {
    return static_cast<eCompareStatus>(v);
}

TEST(VerifiedFields, MapLayoutIsTheLibraryRecord) {
    EXPECT_EQ(sizeof(VerifiedFieldMap), 48u);
    VerifiedFieldMap map;
    auto const* bytes = reinterpret_cast<unsigned char const*>(&map);
    // Both addresses are cast to byte pointers so that the difference counts bytes. With 48 bytes
    // in the record and Matrix starting at 36, 12 bytes are left for it.
    EXPECT_EQ(reinterpret_cast<unsigned char const*>(&map.Matrix[0]) - bytes, 36);
    // One 32-bit value carries both parts: the low 16 bits (0x0007) become the field type and the
    // high 16 bits (0x0419) the language id.
    map.setType(0x04190007);
    EXPECT_EQ(map.wFieldType, 7);
    EXPECT_EQ(map.wLCID, 0x0419);
}

TEST(VerifiedFields, SourcesAndStatuses) {
    VerifiedFieldMapEx map;
    for (int source : {3, 102, 17, 18}) {
        EXPECT_EQ(map.getInComparison(source), 1) << source;
    }
    EXPECT_EQ(map.getInComparison(5), 0);
    EXPECT_EQ(map.status(), 0);

    // 0x102 is 258 and does not fit in a byte, so 258 - 256 = 2 is stored, and both getters below
    // return the cut value.
    EXPECT_EQ(map.setParam(102, verification(0x102)), 0);
    EXPECT_EQ(map.Matrix[1], 2) << "the low byte of the status, in byte 1";
    EXPECT_EQ(map.getParam(102), 2);
    EXPECT_EQ(map.getVerStatus(102), 2);
    map.setVerStatus(18, verification(7));
    EXPECT_EQ(map.Matrix[3], 7);
    EXPECT_EQ(map.getParam(5), 0);

    EXPECT_EQ(map.setField(102, "PETROV", 6), 0);
    // A local copy of the pointer gives the gtest macro, which takes its arguments by reference, a
    // plain variable instead of the record's own member.
    char* const rfid = map.Field_RFID;
    EXPECT_STREQ(rfid, "PETROV");
    EXPECT_EQ(map.getResult(102), "PETROV");
    // The return value 0 does not prove that a text was stored: an unknown source also gives 0,
    // while a zero length for a known source gives 1.
    EXPECT_EQ(map.setField(5, "X", 1), 0);
    EXPECT_EQ(map.getResult(5), "") << "a value that names no source stores nothing";
    EXPECT_EQ(map.setField(3, "ABC", 0), 1);
    EXPECT_EQ(map.getResult(3), "");
    // The length argument decides, not the terminator: three of the six characters are taken and
    // the stored text ends there.
    EXPECT_EQ(map.setField(3, "ABCDEF", 3), 0);
    EXPECT_EQ(map.getResult(3), "ABC");

    // Both orders of a pair reach the same byte (the pair 3/17 is byte 5).
    EXPECT_EQ(map.setComparisonStatus(17, 3, compare(2)), 0);
    EXPECT_EQ(map.Matrix[5], 2);
    // The return value is the byte as it was before the call. Setting 2, 1 and 3 in turn returns
    // 0, 2 and 2, while the byte goes 2, 2, 3.
    EXPECT_EQ(map.setComparisonStatus(3, 17, compare(1)), 2) << "a smaller status changes nothing";
    EXPECT_EQ(map.Matrix[5], 2);
    EXPECT_EQ(map.setComparisonStatus(3, 17, compare(3)), 2);
    EXPECT_EQ(map.Matrix[5], 3);
    // With 3/17 at byte 5, these pairs complete bytes 4 to 9. Several are written with the larger
    // source first, to cover both orders.
    struct Pair {
        int a, b, byte;
    } const pairs[] = {{3, 102, 4}, {18, 3, 6}, {102, 17, 7}, {18, 17, 8}, {102, 18, 9}};
    for (Pair const& p : pairs) {
        map.setComparisonStatus(p.a, p.b, compare(9));
        EXPECT_EQ(map.Matrix[p.byte], 9) << p.a << "/" << p.b;
    }
    // A source paired with itself has no byte of its own, so the call returns 0.
    EXPECT_EQ(map.setComparisonStatus(3, 3, compare(9)), 0);

    VerifiedFieldMapEx other;
    other.Matrix[7] = 4;
    // The loop above left 9 in both bytes, so they are overwritten directly. The merge then takes
    // the other map's 4 for byte 7, while its untouched byte 8 is 0 and leaves the 6.
    map.Matrix[7] = 1;
    map.Matrix[8] = 6;
    map.setSameComparisonStatus(other);
    EXPECT_EQ(map.Matrix[7], 4);
    EXPECT_EQ(map.Matrix[8], 6) << "pair bytes of 0 are not taken";

    unsigned char status = 3;
    setWorthStatus(status, compare(2));
    EXPECT_EQ(status, 3);
    setWorthStatus(status, compare(5));
    EXPECT_EQ(status, 5);
}

TEST(VerifiedFields, MapCopiesAreDeep) {
    VerifiedFieldMapEx map;
    map.setType(12);
    map.setField(17, "IVAN", 4);
    map.setField(18, "", 0);
    map.Matrix[9] = 3;
    // A new map has this flag at 1, so only a cleared flag can show that the copy took it over.
    // fullReset later brings it back to 1.
    map.setInComparison(17, static_cast<eInComparison>(0));
    VerifiedFieldMapEx copy(map);
    EXPECT_EQ(copy.type(), 12);
    EXPECT_EQ(copy.getResult(17), "IVAN");
    EXPECT_NE(static_cast<void*>(copy.Field_Visual), static_cast<void*>(map.Field_Visual));
    EXPECT_EQ(copy.Matrix[9], 3);
    EXPECT_EQ(copy.getInComparison(17), 0);
    // An assignment that freed the target's texts before reading the source would lose them here,
    // because both are the same object.
    copy = copy;
    EXPECT_EQ(copy.getResult(17), "IVAN") << "a map copied onto itself keeps its texts";
    copy.fullReset();
    EXPECT_EQ(copy.getResult(17), "");
    EXPECT_EQ(copy.getInComparison(17), 1);
}

TEST(VerifiedFields, SourcesAndTextFields) {
    ParamList related;
    int a = 0;
    int b = 0;
    related.add(&a);
    related.add(&b);
    EXPECT_EQ(related.count(), 2);
    EXPECT_EQ(*related[1], &b);
    EXPECT_EQ(related.resize(0), 1);
    EXPECT_EQ(related.count(), 2) << "kept";

    TextFieldSource source;
    source.setType(static_cast<eTextFieldSourceTypes>(17));
    source.setPriority(4);
    source.setContainerPoiner(&a);
    source.setRelatedFields(related);
    EXPECT_EQ(source.setData("Smith", 0), 1);
    EXPECT_EQ(source.setData("Smith", 5), 0);
    EXPECT_STREQ(source.data(), "Smith");
    EXPECT_EQ(source.lengthData(), 5);

    TextField field;
    field.setType(25);
    field.setCheckResult(1);
    field.add(source);
    // The argument refers to an element inside the list that is about to grow, so its contents
    // must be copied before the old storage goes away.
    field.add(field[0]);  // a copy of its own first source
    TextFieldSource* third = field.add();
    third->setType(static_cast<eTextFieldSourceTypes>(3));
    ASSERT_EQ(field.count(), 3);
    EXPECT_STREQ(field[1].data(), "Smith");
    EXPECT_NE(field[1].data(), field[0].data());
    EXPECT_EQ(field[1].relatedFields().count(), 2);
    // The sources now have types 17, 17 and 3. find returns the index of the first match, or -1
    // when there is none.
    EXPECT_EQ(field.find(3), 2);
    EXPECT_EQ(field.find(17), 0);
    EXPECT_EQ(field.find(102), -1);

    TextField copy;
    copy = field;
    EXPECT_EQ(copy.type(), 25);
    EXPECT_EQ(copy.checkResult(), 1);
    EXPECT_EQ(copy.count(), 3);
    EXPECT_STREQ(copy[0].data(), "Smith");
    EXPECT_EQ(copy[0].containerPoiner(), &a);
    copy = copy;
    EXPECT_EQ(copy.count(), 3);
    copy.reset();
    EXPECT_EQ(copy.count(), 0);
}

TEST(VerifiedFields, GrowthRulesOfTheLists) {
    ListTextField doubling;
    TextField field;
    field.setType(4);
    // Adding a given field doubles a full list (1, 2, 4), while add() without an argument grows it
    // by a single place (1, 2, 3).
    const int doubled[] = {1, 2, 4};
    for (int i = 0; i < 3; ++i) {
        doubling.add(field);
        EXPECT_EQ(doubling.capacity(), doubled[i]);
    }
    ListTextField byOne;
    for (int i = 0; i < 3; ++i) {
        byOne.add();
        EXPECT_EQ(byOne.capacity(), i + 1);
    }
    EXPECT_EQ(doubling.find(4), 0);
    EXPECT_EQ(doubling.find(5), -1);
    // No field of type 5 exists yet, so getField appends one and the count goes from 3 to 4. The
    // second call finds it and returns the same address.
    TextField* created = doubling.getField(5);
    EXPECT_EQ(created->type(), 5);
    EXPECT_EQ(doubling.count(), 4);
    EXPECT_EQ(doubling.getField(5), created);
    doubling.add(doubling[0]);  // a list's own field
    EXPECT_EQ(doubling.count(), 5);
    EXPECT_EQ(doubling[4].type(), 4);

    ListTextField copy;
    copy = doubling;
    EXPECT_EQ(copy.count(), 5);
    EXPECT_EQ(copy[3].type(), 5);
}

TEST(VerifiedFields, IncorrectFieldsCollectErrorBits) {
    TextField f1;
    f1.setType(8);
    TextField f2;
    f2.setType(9);
    IncorrectFields six;
    // 6 is binary 110 and so contains bit 4, while the 1 below does not. Adding 8 to that 1 makes
    // the result 1 | 8 = 9.
    six.add(&f1, 6);
    EXPECT_TRUE(six.isErrorPresent(4));
    IncorrectFields one;
    one.add(&f1, 1);
    EXPECT_FALSE(one.isErrorPresent(4));
    one.add(&f2, 8);
    EXPECT_EQ(one.result(), 9);
    // find looks for a field type, not for error bits: 9 is the type of f2 at index 1, and equals
    // the result above only by chance.
    EXPECT_EQ(one.find(9), 1);
    EXPECT_EQ(one.find(10), -1);
    EXPECT_EQ(*one[0], &f1);

    IncorrectFieldsList list;
    list.add(one);
    list.add(six);
    list.add(list[0]);
    EXPECT_EQ(list.count(), 3);
    EXPECT_EQ(list.capacity(), 4);
    EXPECT_EQ(list[2].count(), 2);
    EXPECT_EQ(list[2].result(), 9);
    IncorrectFields* empty = list.add();
    EXPECT_EQ(empty->count(), 0);
    EXPECT_EQ(list.count(), 4);
}

TEST(VerifiedFields, FieldLookupAndConversionKeepTheDateFormat) {
    ListVerifiedFieldsEx maps;
    VerifiedFieldMapEx* twelve = maps.getField(12);
    twelve->setField(3, "A", 1);
    EXPECT_EQ(maps.getField(12), twelve) << "the same map for the same type";
    VerifiedFieldMapEx* first50 = maps.getField(50);
    VerifiedFieldMapEx* second50 = maps.getField(50);
    EXPECT_NE(first50, second50) << "field type 50 gets a new map every time";
    // 1049 is 0x0419, placed in the upper half. The lower half is still 50, so this type too gets
    // a new map per call: 1 + 2 + 2 = 5 maps.
    const uint32_t russian50 = (1049u << 16) | 50u;
    maps.getField(russian50);
    maps.getField(russian50);
    EXPECT_EQ(maps.count(), 5);
    EXPECT_EQ(maps.find(12), 0);
    EXPECT_EQ(maps[0].getResult(3), "A");

    VerifiedFieldMapEx lone;
    lone.setField(17, "B", 1);
    lone.setInComparison(18, static_cast<eInComparison>(0));
    maps.add(lone);
    EXPECT_EQ(maps[5].getResult(17), "B");
    EXPECT_EQ(maps[5].getInComparison(18), 0);

    ListVerifiedFields out;
    out.setDateFormat("dd.mm.yyyy");
    // This record must disappear: the conversion replaces the contents of the list instead of
    // appending, so six maps give six records and not seven.
    out.add()->setField(3, "old", 3);
    EXPECT_EQ(maps.initListVerifiedFields(out, ""), 0);
    EXPECT_EQ(out.count(), 6);
    EXPECT_EQ(out.find(12), 0);
    char* const first = out[0].Field_MRZ;
    EXPECT_STREQ(first, "A");
    // Growing the records keeps the date format; only a new, non-empty one replaces it.
    EXPECT_STREQ(out.dateFormat(), "dd.mm.yyyy");
    EXPECT_EQ(maps.initListVerifiedFields(out, "yyyy-mm-dd"), 0);
    EXPECT_STREQ(out.dateFormat(), "yyyy-mm-dd");
    for (int i = 0; i < 10; ++i) {
        out.add();
    }
    EXPECT_STREQ(out.dateFormat(), "yyyy-mm-dd");
    out.setDateFormat("");
    EXPECT_STREQ(out.dateFormat(), "yyyy-mm-dd") << "an empty format changes nothing";
}

TEST(VerifiedFields, PlainListTakesOverTheTexts) {
    ListVerifiedFields list;
    const int capacities[] = {1, 2, 4};
    for (int i = 0; i < 3; ++i) {
        VerifiedFieldMap map;
        map.setType(20 + i);
        map.setField(102, "X", 1);
        // add copies the record with its text pointer, so two records briefly hold the same text.
        // zeroize makes the local one let go of it before it is destroyed.
        list.add(map);
        map.zeroize();  // the list owns the text now
        EXPECT_EQ(list.capacity(), capacities[i]);
    }
    EXPECT_EQ(list.find(22), 2);
    char* const kept = list[2].Field_RFID;
    EXPECT_STREQ(kept, "X") << "moved by byte copy on growth";
    list.reset();
    VerifiedFieldMap* reused = list.add();
    EXPECT_EQ(reused->type(), 0) << "a reused slot is reset, its old text freed";
    // resize sets the exact size: the capacity goes from 4 to 6, not to the doubled 8, and the
    // count rises with it.
    list.resize(6);
    EXPECT_EQ(list.count(), 6);
    EXPECT_EQ(list.capacity(), 6);
}

}  // namespace
