// Deep copy and release of the image quality, database check and binding records, with the
// binding records' own pointer copy that answers a null source with null.
#include <cstdint>
#include <cstring>
#include <new>

#include <gtest/gtest.h>

#include "common/container/copy_test_support.h"
#include "common/container/records_authenticity_copy.h"
#include "common/container/records_checks_copy.h"

namespace {

using namespace common::container;
using paravon::test::allZero;
using paravon::test::expectOwnFlatArray;
using paravon::test::expectOwnString;
using paravon::test::heapArray;
using paravon::test::heapText;
using paravon::test::value;

// Exercises the Duplicate and Delete overloads of three record families. Builders make heap
// records with known contents; the tests copy them into a null, heap or stack target, compare
// values and addresses, then release source and copy separately. The pointer form of Duplicate
// frees a given target and returns a new record, so only the returned pointer may be used
// afterwards, while the reference form fills the caller's record and returns its address. This
// builder gives a check with areas two rectangles and two point arrays, of one point and of none,
// lengths that expectQualityCheckCopy repeats as literals.
TImageQualityCheck* makeQualityCheck(uint32_t type, bool withAreas) {
    auto* check = new TImageQualityCheck{type, 1, 7, nullptr, 0.25f, 1.5f, -3};
    if (withAreas) {
        check->areas = new TAreaArray{
            2, heapArray({tagRECT{1, 2, 3, 4}, tagRECT{5, 6, 7, 8}}),
            heapArray({TPointArraySDK{1, heapArray({tagPOINT{9, 9}})}, TPointArraySDK{0, nullptr}})};
    }
    return check;
}

// Fits only sources from makeQualityCheck, since the lengths 2 and 1 and the null second point
// array are written out here. A failed ASSERT ends just this helper, and the calling test goes on.
void expectQualityCheckCopy(TImageQualityCheck const& copy, TImageQualityCheck const& source) {
    EXPECT_EQ(copy.type, source.type);
    EXPECT_EQ(copy.result, source.result);
    EXPECT_EQ(copy.featureType, source.featureType);
    EXPECT_EQ(copy.mean, source.mean);
    EXPECT_EQ(copy.std_dev, source.std_dev);
    EXPECT_EQ(copy.probability, source.probability);
    TAreaArray const* const areas = source.areas;
    if (areas == nullptr) {
        EXPECT_EQ(value(copy.areas), nullptr);
        return;
    }
    ASSERT_NE(value(copy.areas), nullptr);
    EXPECT_NE(value(copy.areas), areas);
    ASSERT_EQ(copy.areas->Count, areas->Count);
    expectOwnFlatArray<tagRECT>(copy.areas->List, areas->List, 2);
    expectOwnFlatArray<tagPOINT>(copy.areas->Points[0].PointsList, areas->Points[0].PointsList, 1);
    EXPECT_EQ(value(copy.areas->Points[1].PointsList), nullptr);
}

// Null entries have to keep their position: check, null, check must come back as count 3 with the
// null still at index 1, not closed up to two checks.
TEST(QualityCopy, ListCopiesChecksAndKeepsNullEntries) {
    auto* source = new TImageQualityCheckList{
        3, 2,
        heapArray<TImageQualityCheck*>({makeQualityCheck(4, true), nullptr, makeQualityCheck(9, false)})};
    TImageQualityCheckList* copy = Duplicate(source, static_cast<TImageQualityCheckList*>(nullptr));
    EXPECT_EQ(copy->result, 2u);
    ASSERT_EQ(copy->Count, 3u);
    ASSERT_NE(value(copy->List), nullptr);
    EXPECT_NE(value(copy->List), value(source->List));
    EXPECT_EQ(copy->List[1], nullptr);
    for (size_t i : {0, 2}) {
        SCOPED_TRACE(i);
        ASSERT_NE(copy->List[i], nullptr);
        EXPECT_NE(copy->List[i], source->List[i]);
        expectQualityCheckCopy(*copy->List[i], *source->List[i]);
    }

    // Into a list that holds checks: they are released and freed first.
    TImageQualityCheckList held{1, 0, heapArray<TImageQualityCheck*>({makeQualityCheck(1, true)})};
    EXPECT_EQ(Duplicate(source, held), &held);
    EXPECT_EQ(held.Count, 3u);
    // The heap record takes over held's pointers by a memberwise copy, so the pointer form of
    // Delete can free the record with its array and checks. held keeps the old addresses and must
    // not be read or released again.
    Delete(new TImageQualityCheckList(held));

    // Without a pointer array: the count stays, no array.
    TImageQualityCheckList const arrayless{2, 1, nullptr};
    // copy is dangling after this call, so the test goes on with replaced. The count goes from 3
    // to 2 although no array exists: a count above zero does not promise a List to read.
    TImageQualityCheckList* replaced = Duplicate(&arrayless, copy);  // frees the given list
    EXPECT_EQ(replaced->Count, 2u);
    EXPECT_EQ(value(replaced->List), nullptr);

    EXPECT_EQ(Delete(replaced), nullptr);
    EXPECT_EQ(Delete(source), nullptr);
    EXPECT_EQ(Delete(static_cast<TImageQualityCheckList*>(nullptr)), nullptr);
}

TEST(QualityCopy, CheckForms) {
    TImageQualityCheck* source = makeQualityCheck(5, true);
    TImageQualityCheck* copy = Duplicate(source, makeQualityCheck(6, true));  // frees the given check
    expectQualityCheckCopy(*copy, *source);
    TImageQualityCheck held{};
    EXPECT_EQ(Duplicate(source, held), &held);
    expectQualityCheckCopy(held, *source);
    // A null source leaves the given check alone and hands it back, so copy still needs its own
    // Delete below. The binding records answer the same call with null.
    EXPECT_EQ(Duplicate(static_cast<TImageQualityCheck*>(nullptr), copy), copy);
    Delete(new TImageQualityCheck(held));
    EXPECT_EQ(Delete(copy), nullptr);
    EXPECT_EQ(Delete(source), nullptr);
}

// A null or empty text stands beside filled ones, so each pointer has to be copied on its own: a
// null sqlRequest must not keep recordsXml from being copied.
TEST(DatabaseCheckCopy, StringsAreDuplicated) {
    struct Case {
        char const* name;
        char const* json;
        char const* sql;
        char const* xml;
    } const cases[] = {
        {"a null query copies as null", "[{\"id\":1}]", nullptr, "<r/>"},
        {"all three texts", "[]", "SELECT 1; DROP TABLE x", ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto* source = new TDatabaseCheck{12, heapText(c.json), heapText(c.sql), heapText(c.xml)};
        TDatabaseCheck* copy = Duplicate(source, static_cast<TDatabaseCheck*>(nullptr));
        EXPECT_EQ(copy->recordsCount, 12u);
        expectOwnString(copy->recordsJson, c.json);
        expectOwnString(copy->sqlRequest, c.sql);
        expectOwnString(copy->recordsXml, c.xml);

        TDatabaseCheck held{1, heapText("old"), heapText("old"), nullptr};
        Duplicate(source, held);
        expectOwnString(held.sqlRequest, c.sql);
        Delete(new TDatabaseCheck(held));

        // The inner call frees copy and returns a new record, which the outer call releases at
        // once; source is untouched and needs its own Delete.
        EXPECT_EQ(Delete(Duplicate(source, copy)), nullptr);
        EXPECT_EQ(Delete(source), nullptr);
    }
    EXPECT_EQ(Delete(static_cast<TDatabaseCheck*>(nullptr)), nullptr);
}

TBindingPosition position(int32_t seed) {
    return TBindingPosition{seed, -seed, 0.5f, tagRECT{seed, 1, 2, 3}};
}

// A list of two layers: one with positions, one whose count comes without its array.
TBindingResultsList* makeBindingList() {
    auto* list = new TBindingResultsList();
    list->nLayers = 2;
    list->pArrayResults =
        heapArray({TBindingResult{3, -4, 0x11, 0x22, 2, heapArray({position(1), position(2)})},
                   TBindingResult{5, 6, 0x33, 0x44, 3, nullptr}});
    list->Reserved = 0xFEEDu;
    return list;
}

TEST(BindingCopy, ListCopiesLayersAndPositions) {
    TBindingResultsList* source = makeBindingList();
    // The given list has the same contents as the source, so equal values alone do not prove a
    // copy. The second layer does: its countPosition is 3 in the old target and must read 0 in the
    // result.
    TBindingResultsList* copy = Duplicate(source, makeBindingList());  // frees the given list
    EXPECT_EQ(copy->nLayers, 2);
    EXPECT_EQ(copy->Reserved, 0xFEEDu);
    ASSERT_NE(value(copy->pArrayResults), nullptr);
    EXPECT_NE(value(copy->pArrayResults), value(source->pArrayResults));

    TBindingResult const& layer = copy->pArrayResults[0];
    EXPECT_EQ(layer.shiftX, 3);
    EXPECT_EQ(layer.shiftY, -4);
    EXPECT_EQ(layer.Reserved1, 0x11);
    EXPECT_EQ(layer.Reserved2, 0x22);
    ASSERT_EQ(layer.countPosition, 2);
    expectOwnFlatArray<TBindingPosition>(layer.position, source->pArrayResults[0].position, 2);

    // countPosition 3 with no positions copies as no positions.
    TBindingResult const& empty = copy->pArrayResults[1];
    EXPECT_EQ(empty.shiftX, 5);
    EXPECT_EQ(empty.Reserved2, 0x44);
    EXPECT_EQ(empty.countPosition, 0);
    EXPECT_EQ(value(empty.position), nullptr);

    // The reference release zero-fills the whole record.
    TBindingResultsList held{};
    EXPECT_EQ(Duplicate(source, held), &held);
    EXPECT_EQ(Delete(held), &held);
    EXPECT_TRUE(allZero(held));

    EXPECT_EQ(Delete(copy), nullptr);
    EXPECT_EQ(Delete(source), nullptr);
    EXPECT_EQ(Delete(static_cast<TBindingResultsList*>(nullptr)), nullptr);
}

// A list whose layer count comes without its array copies as that count and no array, instead
// of reading the layers from null.
TEST(BindingCopy, ListWithoutLayerArray) {
    // The two levels treat a count without an array differently: nLayers stays 2 here, whereas a
    // layer's countPosition of 3 becomes 0. Code that walks a copied list must check pArrayResults
    // before using nLayers.
    TBindingResultsList const source{2, nullptr, 7};
    TBindingResultsList* copy = Duplicate(&source, static_cast<TBindingResultsList*>(nullptr));
    EXPECT_EQ(copy->nLayers, 2);
    EXPECT_EQ(value(copy->pArrayResults), nullptr);
    EXPECT_EQ(copy->Reserved, 7u);
    EXPECT_EQ(Delete(copy), nullptr);

    // A negative count with layers fails the allocation and leaves the target as it was.
    TBindingResultsList negative{-1, heapArray({TBindingResult{}}), 0};
    TBindingResultsList target{};
    EXPECT_THROW(Duplicate(&negative, target), std::bad_alloc);
    // target began as zeros, so this shows that the failing allocation comes before the first
    // write; an nLayers written earlier would read -1.
    EXPECT_TRUE(allZero(target));
    delete[] negative.pArrayResults;
}

// Null comes back while the target stays alive and owned by the caller. Writing the result over
// the only pointer to the target would leak it, so list, result and single are kept and read
// afterwards.
TEST(BindingCopy, NullSourceGivesNullAndKeepsTheTarget) {
    TBindingResultsList* list = makeBindingList();
    EXPECT_EQ(Duplicate(static_cast<TBindingResultsList*>(nullptr), list), nullptr);
    EXPECT_EQ(list->nLayers, 2);
    EXPECT_EQ(list->pArrayResults[0].position[1].shiftX, 2);

    auto* result = new TBindingResult{1, 2, 3, 4, 1, heapArray({position(8)})};
    EXPECT_EQ(Duplicate(static_cast<TBindingResult*>(nullptr), result), nullptr);
    EXPECT_EQ(result->position[0].shiftX, 8);

    auto* single = new TBindingPosition(position(9));
    EXPECT_EQ(Duplicate(static_cast<TBindingPosition*>(nullptr), single), nullptr);
    EXPECT_EQ(single->shiftX, 9);

    // With a source: the given target is released and freed, a new copy comes back.
    TBindingResult* resultCopy = Duplicate(&list->pArrayResults[0], result);
    ASSERT_EQ(resultCopy->countPosition, 2);
    expectOwnFlatArray<TBindingPosition>(resultCopy->position, list->pArrayResults[0].position, 2);
    TBindingPosition* positionCopy = Duplicate(&list->pArrayResults[0].position[0], single);
    EXPECT_EQ(std::memcmp(positionCopy, &list->pArrayResults[0].position[0], sizeof(TBindingPosition)), 0);

    // The reference forms release in place and zero-fill.
    EXPECT_EQ(Delete(list->pArrayResults[0]), &list->pArrayResults[0]);
    EXPECT_TRUE(allZero(list->pArrayResults[0]));
    EXPECT_EQ(Delete(*positionCopy), positionCopy);
    EXPECT_TRUE(allZero(*positionCopy));

    EXPECT_EQ(Delete(positionCopy), nullptr);
    EXPECT_EQ(Delete(resultCopy), nullptr);
    EXPECT_EQ(Delete(list), nullptr);
    EXPECT_EQ(Delete(static_cast<TBindingResult*>(nullptr)), nullptr);
    EXPECT_EQ(Delete(static_cast<TBindingPosition*>(nullptr)), nullptr);
}

}  // namespace
