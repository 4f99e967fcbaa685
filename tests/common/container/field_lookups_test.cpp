// Graphic, chip-graphic and verified-field lookups, and the merge of graphic fields found twice.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "common/container/fields/field_lookups.h"
#include "support/result_records.h"

namespace {

using namespace common::field;

// The empty braces zero each member first, so fields built here differ in nothing but the type and
// rectangle passed in.
TDocGraphicField graphicField(int type, tagRECT rect) {
    TDocGraphicField field{};
    field.FieldType = type;
    field.FieldRect = rect;
    return field;
}

using paravon_test::resultRecord;

// The result holds pointers into the caller's array, not copies, so the expected values are
// element addresses. Both fields of type 201 are listed, which shows that this step removes no
// duplicates.
TEST(ObtainGraphicFields, PointsAtEveryFieldAndWalksNoMissingArray) {
    TDocGraphicField fields[3]{graphicField(201, {}), graphicField(204, {}), graphicField(201, {})};
    std::vector<TDocGraphicField*> const all = obtainGraphicFields(TDocGraphicsInfo{3, fields});
    EXPECT_EQ(all, (std::vector<TDocGraphicField*>{&fields[0], &fields[1], &fields[2]}));
    // A count of 3 with a null array must give an empty list, because following the count alone
    // would read through the null pointer.
    EXPECT_TRUE(obtainGraphicFields(TDocGraphicsInfo{3, nullptr}).empty());
}

// Only the first record of result type 6 is searched. Type 205 is present in the record of type
// 103 before it and in the second record of type 6, yet the lookup must return null.
TEST(FindGraphicField, LooksInTheFirstGraphicsResultOnly) {
    TDocGraphicField first[2]{graphicField(204, {}), graphicField(201, {})};
    TDocGraphicField second[1]{graphicField(205, {})};
    TDocGraphicsInfo firstInfo{2, first};
    TDocGraphicsInfo secondInfo{1, second};
    std::vector<TResultContainer> records{resultRecord(103, &secondInfo), resultRecord(6, &firstInfo),
                                          resultRecord(6, &secondInfo)};
    TResultContainerList const list = paravon_test::listOf(records);
    EXPECT_EQ(findGraphicField(list, static_cast<eGraphicFieldType>(201)), &first[1]);
    EXPECT_EQ(findGraphicField(list, static_cast<eGraphicFieldType>(205)), nullptr);

    // Record 2 still holds a field of type 205. The null result shows that a first graphics record
    // without payload ends the search instead of passing it on to the next one.
    records[1].buffer = nullptr;
    EXPECT_EQ(findGraphicField(list, static_cast<eGraphicFieldType>(205)), nullptr)
        << "the first graphics result has no payload";
    EXPECT_EQ(findGraphicField(TResultContainerList{}, static_cast<eGraphicFieldType>(201)), nullptr);
}

// Unlike findGraphicField, this lookup goes on through later records of its result type, 105,
// until both type and data group match. Data group 0 matches an image from any group.
TEST(FindGraphicFieldRfid, MatchesTypeAndDataGroup) {
    auto image = [](int type, int dataGroup) {
        TOriginalRFIDGraphics graphics{};
        graphics.FieldType = type;
        graphics.RFID_OriginDG = dataGroup;
        return graphics;
    };
    // Each type occurs once in either array with a different data group, so the returned address
    // tells exactly which record and which image matched.
    TOriginalRFIDGraphics firstImages[2]{image(204, 7), image(201, 2)};
    TOriginalRFIDGraphics secondImages[2]{image(201, 5), image(204, 3)};
    TOriginalRFIDGraphicsInfo empty{0, nullptr};
    TOriginalRFIDGraphicsInfo countWithoutArray{2, nullptr};
    TOriginalRFIDGraphicsInfo first{2, firstImages};
    TOriginalRFIDGraphicsInfo second{2, secondImages};
    // The three unusable records of type 105 come first, so stopping at any of them would fail the
    // cases that expect a hit. The record of type 103 stands before the one holding firstImages:
    // if it were searched too, type 201 with any data group would give secondImages[0] instead of
    // firstImages[1].
    std::vector<TResultContainer> records{
        resultRecord(105, nullptr), resultRecord(105, &empty), resultRecord(105, &countWithoutArray),
        resultRecord(103, &second), resultRecord(105, &first), resultRecord(105, &second)};
    TResultContainerList const list = paravon_test::listOf(records);

    struct Case {
        char const* name;
        int type;
        unsigned dataGroup;
        TOriginalRFIDGraphics* expected;
    };
    // Type and group must match in the same image. Type 204 with group 3 passes over
    // firstImages[0], which is 204 with group 7, and ends at secondImages[1]. Type 201 with group
    // 3 finds nothing, although an image of type 204 has that group.
    Case const cases[] = {
        {"any data group", 201, 0, &firstImages[1]},
        {"that data group", 201, 5, &secondImages[0]},
        {"type in a later record", 204, 3, &secondImages[1]},
        {"no such data group", 201, 3, nullptr},
        {"no such type", 210, 0, nullptr},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(findGraphicFieldRfid(list, static_cast<eGraphicFieldType>(c.type),
                                       static_cast<eRFID_DataFile_Type>(c.dataGroup)),
                  c.expected);
    }
}

TEST(FindField, FindsTheFirstVerifiedFieldOfTheType) {
    TVerifiedFieldMap maps[3]{};
    maps[0].FieldType = 25;
    maps[1].FieldType = 0x04190019;
    // This repeats the type of maps[1], so getting &maps[1] proves that the earliest match wins.
    // The low 16 bits of 0x04190019 are 25, the type of maps[0], so the lookup must compare the
    // whole value or it would stop there.
    maps[2].FieldType = 0x04190019;
    TListVerifiedFields fields{3, maps, nullptr};
    EXPECT_EQ(findField(&fields, static_cast<eVisualFieldType>(0x04190019)), &maps[1]);
    EXPECT_EQ(findField(&fields, static_cast<eVisualFieldType>(26)), nullptr);
    EXPECT_EQ(findField(nullptr, static_cast<eVisualFieldType>(25)), nullptr);
    // The array still holds type 25 in its first element. Null is expected because the count, not
    // the array pointer, limits the walk.
    fields.Count = 0;
    EXPECT_EQ(findField(&fields, static_cast<eVisualFieldType>(25)), nullptr);
    TListVerifiedFields const withoutArray{3, nullptr, nullptr};
    EXPECT_EQ(findField(&withoutArray, static_cast<eVisualFieldType>(25)), nullptr);
}

// Order is preserved, so comparing the returned list checks the sequence of the fields as well as
// their types.
std::vector<int> typesOf(std::vector<TDocGraphicField> const& fields) {
    std::vector<int> types;
    for (TDocGraphicField const& field : fields) {
        types.push_back(field.FieldType);
    }
    return types;
}

TEST(FindUniqueFields, DropsCandidatesAKeptFieldOfTheSameTypeCovers) {
    TDocGraphicField kept = graphicField(201, {0, 0, 10, 10});
    // The kept field spans 0 to 10 and this one 4 to 14, so they share 6 by 10. The next field
    // shares 5 by 10 and survives, which puts the limit at half or more but below 60 of 100. Both
    // rectangles have an area of 100, so these numbers don't show which area the share is measured
    // against.
    TDocGraphicField overlapping = graphicField(201, {4, 0, 14, 10});      // 60 of 100: dropped
    TDocGraphicField halfOverlapping = graphicField(201, {5, 0, 15, 10});  // 50 of 100: kept
    // The rectangle equals that of the kept field, so only the different type saves this
    // candidate.
    TDocGraphicField otherType = graphicField(204, {0, 0, 10, 10});
    TDocGraphicField apart = graphicField(201, {20, 20, 30, 30});
    TDocGraphicField apartToo = graphicField(205, {21, 20, 30, 30});

    // The null candidate must be skipped without leaving an entry. The other survivors follow the
    // kept field in the order they were passed.
    std::vector<TDocGraphicField> const unique =
        findUniqueFields({&overlapping, &halfOverlapping, &otherType, &apart, nullptr}, {&kept});
    EXPECT_EQ(typesOf(unique), (std::vector<int>{201, 201, 204, 201}));
    // An assertion that ends the test is needed here, because the lines below index into the
    // vector.
    ASSERT_EQ(unique.size(), 4u);
    EXPECT_EQ(std::memcmp(&unique[0], &kept, sizeof(kept)), 0) << "kept fields come first, copied whole";
    // Three of the four results have type 201, so the left edges are what tell the
    // half-overlapping field from the one that lies apart.
    EXPECT_EQ(unique[1].FieldRect.left, 5);
    EXPECT_EQ(unique[3].FieldRect.left, 20);

    std::vector<TDocGraphicField> const candidatesOnly = findUniqueFields({&apart, &apartToo}, {});
    EXPECT_EQ(typesOf(candidatesOnly), (std::vector<int>{201, 205}))
        << "candidates are not compared with each other";
}

}  // namespace
