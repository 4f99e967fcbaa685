// Deep copy and release of the text result and verified field records, with the sort of the
// verified maps and the statuses a release leaves.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/container/copy_test_support.h"
#include "common/container/records_text_result_copy.h"

namespace {

using namespace common::container;
using paravon::test::expectBlockBytes;
using paravon::test::expectOwnFlatArray;
using paravon::test::expectOwnString;
using paravon::test::heapArray;
using paravon::test::heapText;
using paravon::test::value;

// Exercises Duplicate and Delete on nested records whose strings and arrays live on the heap. The
// make functions build source records that own their memory, and the expect functions walk a copy
// beside its source, from result to field to value, checking that contents match while lists and
// strings are separate blocks. A typed null target makes Duplicate allocate, while a reference
// target is filled in place. Delete given a TTextResult or TListVerifiedFields pointer frees the
// object too and returns null. For the element types it clears the content and returns the same
// address, so heap elements still need a plain delete afterwards.
TTextFieldValue makeValue(char const* text, char const* source, uint32_t symbols) {
    TTextFieldValue value{};
    value.value = heapText(text);
    // A second allocation of the same text, because value and originalValue are released
    // separately and must not share a block.
    value.originalValue = heapText(text);
    value.originalValidity = 1;
    value.source = heapText(source);
    value.containerType = 3;
    value.pageIndex = 1;
    value.fieldRect = tagRECT{1, 2, 3, 4};
    value.rfidOrigin = TRfidOrigin{1, 0x5F0E, 2, 3};
    value.probability = 95;
    value.originalSymbolsCount = symbols;
    // With symbols at 0 the pointer stays null from the value initialisation, which is the case
    // expectValueCopy checks in its first branch.
    if (symbols != 0) {
        value.originalSymbols = new TTextSymbol[symbols]();
        // Each entry differs, so a shifted or repeated element shows up in the comparison. For i =
        // 2 the entry holds 'C', a rectangle starting at 2 and the number 92.
        for (uint32_t i = 0; i < symbols; ++i) {
            value.originalSymbols[i] =
                TTextSymbol{'A' + i, tagRECT{static_cast<int32_t>(i), 0, 5, 9}, 90 + i};
        }
    }
    return value;
}

// The returned field owns its strings and its three lists, so a caller must end with Delete on it
// or hand it to a record that will be deleted. The same text goes to the field and to both of its
// values, each as its own heap string.
TTextField makeField(uint16_t type, char const* name, char const* value) {
    TTextField field{};
    field.fieldType = type;
    field.fieldName = heapText(name);
    field.lcid = 1049;
    field.lcidName = heapText("Russian");
    field.status = 1;
    field.value = heapText(value);
    field.valueCount = 2;
    // One value with three symbols and one with none, so a single field covers both branches of
    // the symbol check in expectValueCopy.
    field.valueList = heapArray({makeValue(value, "MRZ", 3), makeValue(value, "VISUAL", 0)});
    field.validityStatus = 1;
    field.validityCount = 2;
    // The second entry has a null source, so copying and releasing must cope with a list element
    // that has no string.
    field.validityList = heapArray({TTextValidity{heapText("MRZ"), 1}, TTextValidity{nullptr, 0}});
    field.comparisonStatus = 1;
    field.comparisonCount = 1;
    field.comparisonList = heapArray({TTextComparison{heapText("MRZ"), heapText("VISUAL"), 1}});
    return field;
}

// Builds a result with two fields and two sources, all on the heap, to be released with one Delete
// on the pointer. The second field passes null as the text for itself and for both its values.
TTextResult* makeResult() {
    auto* result = new TTextResult();
    result->status = 1;
    result->validityStatus = 0;
    result->comparisonStatus = 1;
    result->dateFormat = heapText("dd.mm.yyyy");
    result->fieldCount = 2;
    result->fieldList =
        heapArray({makeField(2, "Document number", "AB123"), makeField(3, "Surname", nullptr)});
    result->availableSourceCount = 2;
    result->availableSourceList =
        heapArray({TTextSource{heapText("MRZ"), 3, 1}, TTextSource{heapText("RFID"), 102, 0}});
    return result;
}

void expectValueCopy(TTextFieldValue const& copy, TTextFieldValue const& source) {
    expectOwnString(copy.value, source.value);
    expectOwnString(copy.originalValue, source.originalValue);
    expectOwnString(copy.source, source.source);
    EXPECT_EQ(copy.originalValidity, source.originalValidity);
    EXPECT_EQ(copy.containerType, source.containerType);
    EXPECT_EQ(copy.pageIndex, source.pageIndex);
    EXPECT_EQ(std::memcmp(&copy.fieldRect, &source.fieldRect, sizeof(tagRECT)), 0);
    EXPECT_EQ(std::memcmp(&copy.rfidOrigin, &source.rfidOrigin, sizeof(TRfidOrigin)), 0);
    EXPECT_EQ(copy.probability, source.probability);
    EXPECT_EQ(copy.originalSymbolsCount, source.originalSymbolsCount);
    // No symbols are expected in the copy if either the count is 0 or the array is missing. The
    // count itself must still match, as checked just above.
    if (source.originalSymbolsCount == 0 || source.originalSymbols == nullptr) {
        EXPECT_EQ(value(copy.originalSymbols), nullptr);
    } else {
        expectOwnFlatArray<TTextSymbol>(copy.originalSymbols, source.originalSymbols,
                                        source.originalSymbolsCount);
    }
}

// Needs a source whose three lists are present, since each copied list is asserted to be non-null.
// A field with missing or empty lists has to be checked directly, as
// FieldListsWithoutEntriesKeepTheirCount does.
void expectFieldCopy(TTextField const& copy, TTextField const& source) {
    EXPECT_EQ(copy.fieldType, source.fieldType);
    EXPECT_EQ(copy.lcid, source.lcid);
    EXPECT_EQ(copy.status, source.status);
    EXPECT_EQ(copy.validityStatus, source.validityStatus);
    EXPECT_EQ(copy.comparisonStatus, source.comparisonStatus);
    expectOwnString(copy.fieldName, source.fieldName);
    expectOwnString(copy.lcidName, source.lcidName);
    expectOwnString(copy.value, source.value);

    EXPECT_EQ(copy.valueCount, source.valueCount);
    // A failed ASSERT leaves only this helper, not the calling test. It stops the loop below from
    // indexing a null list, and it requires the function to return void.
    ASSERT_NE(value(copy.valueList), nullptr);
    // Equal addresses would mean a shallow copy, and the array would then be released twice.
    EXPECT_NE(value(copy.valueList), value(source.valueList));
    for (uint32_t i = 0; i < source.valueCount; ++i) {
        SCOPED_TRACE("value " + std::to_string(i));
        expectValueCopy(copy.valueList[i], source.valueList[i]);
    }
    EXPECT_EQ(copy.validityCount, source.validityCount);
    ASSERT_NE(value(copy.validityList), nullptr);
    EXPECT_NE(value(copy.validityList), value(source.validityList));
    for (uint32_t i = 0; i < source.validityCount; ++i) {
        expectOwnString(copy.validityList[i].source, source.validityList[i].source);
        EXPECT_EQ(copy.validityList[i].status, source.validityList[i].status);
    }
    EXPECT_EQ(copy.comparisonCount, source.comparisonCount);
    ASSERT_NE(value(copy.comparisonList), nullptr);
    EXPECT_NE(value(copy.comparisonList), value(source.comparisonList));
    for (uint32_t i = 0; i < source.comparisonCount; ++i) {
        expectOwnString(copy.comparisonList[i].sourceLeft, source.comparisonList[i].sourceLeft);
        expectOwnString(copy.comparisonList[i].sourceRight, source.comparisonList[i].sourceRight);
        EXPECT_EQ(copy.comparisonList[i].status, source.comparisonList[i].status);
    }
}

void expectResultCopy(TTextResult const& copy, TTextResult const& source) {
    EXPECT_EQ(copy.status, source.status);
    EXPECT_EQ(copy.validityStatus, source.validityStatus);
    EXPECT_EQ(copy.comparisonStatus, source.comparisonStatus);
    expectOwnString(copy.dateFormat, source.dateFormat);
    EXPECT_EQ(copy.fieldCount, source.fieldCount);
    // Checked before the loop because the entries are dereferenced there. As in expectFieldCopy,
    // the source must have both of its lists.
    ASSERT_NE(value(copy.fieldList), nullptr);
    EXPECT_NE(value(copy.fieldList), value(source.fieldList));
    for (uint32_t i = 0; i < source.fieldCount; ++i) {
        SCOPED_TRACE("field " + std::to_string(i));
        expectFieldCopy(copy.fieldList[i], source.fieldList[i]);
    }
    EXPECT_EQ(copy.availableSourceCount, source.availableSourceCount);
    ASSERT_NE(value(copy.availableSourceList), nullptr);
    EXPECT_NE(value(copy.availableSourceList), value(source.availableSourceList));
    for (uint32_t i = 0; i < source.availableSourceCount; ++i) {
        expectOwnString(copy.availableSourceList[i].source, source.availableSourceList[i].source);
        EXPECT_EQ(copy.availableSourceList[i].containerType, source.availableSourceList[i].containerType);
        EXPECT_EQ(copy.availableSourceList[i].validityStatus, source.availableSourceList[i].validityStatus);
    }
}

TEST(TextResultCopy, ResultCopiesDeeplyAndBothSidesRelease) {
    TTextResult* source = makeResult();
    // The cast gives the null a type, which selects the form taking a target pointer. With null
    // there is no object to reuse, so a new one is returned.
    TTextResult* copy = Duplicate(source, static_cast<TTextResult*>(nullptr));
    expectResultCopy(*copy, *source);

    TTextResult* replaced = Duplicate(copy, makeResult());  // the given target is freed
    // Compared with the first source rather than with copy, so a copy made from a copy must still
    // match the original content.
    expectResultCopy(*replaced, *source);

    TTextResult held{};
    Duplicate(source, held);
    Duplicate(replaced, held);  // releases what the first copy made
    expectResultCopy(held, *source);

    EXPECT_EQ(Delete(copy), nullptr);
    EXPECT_EQ(Delete(replaced), nullptr);
    EXPECT_EQ(Delete(source), nullptr);
    // held is a local, so it cannot go to the Delete form that frees the object itself. Its
    // pointers are moved into a heap object that takes over ownership, and held must not be used
    // or released after this line.
    EXPECT_EQ(Delete(new TTextResult(held)), nullptr);
    EXPECT_EQ(Delete(static_cast<TTextResult*>(nullptr)), nullptr);
}

// Pins the rule for the lists of a TTextResult: the copy gets a non-null array whatever the source
// has. Lists inside a TTextField follow a different rule, tested next.
TEST(TextResultCopy, ResultListsAlwaysGetAnArray) {
    struct Case {
        char const* name;
        uint32_t count;
        bool sourceArray;
    } const cases[] = {
        {"an empty list gets an empty array", 0, true},
        {"no list at all gets an empty array", 0, false},
        {"a count without its list gets zero entries", 2, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        TTextResult source{};
        source.fieldCount = c.count;
        // One element is allocated although the count is 0, just to make the pointer non-null. The
        // null cases leave the delete[] at the end of the loop with nothing to do.
        source.fieldList = c.sourceArray ? new TTextField[1]() : nullptr;
        // The source list stays null in all three cases, so the last one has a count of 2 without
        // an array here as well.
        source.availableSourceCount = c.count;
        TTextResult* copy = Duplicate(&source, static_cast<TTextResult*>(nullptr));
        EXPECT_EQ(copy->fieldCount, c.count);
        ASSERT_NE(value(copy->fieldList), nullptr);
        // The expected block follows the count: 2 gives room for two TTextField entries, while 0
        // gives a block of zero bytes that still has an address.
        expectBlockBytes(copy->fieldList, c.count * sizeof(TTextField));
        ASSERT_NE(value(copy->availableSourceList), nullptr);
        for (uint32_t i = 0; i < c.count; ++i) {
            // Entries made up for a missing list are entirely zero, including validityStatus. That
            // differs from a released field, whose validityStatus is 2.
            EXPECT_TRUE(paravon::test::allZero(copy->fieldList[i]));
        }
        Delete(copy);
        delete[] source.fieldList;
    }
}

// Inside a field, a list without an array or with a count of 0 becomes null in the copy, and the
// count is carried over unchanged. A count above 0 is therefore no proof that the copied list
// exists.
TEST(TextResultCopy, FieldListsWithoutEntriesKeepTheirCount) {
    TTextField source = makeField(2, "Number", "1");
    // Keeps the only pointer to the two values while the field pretends to have none, so they can
    // be put back and released at the end.
    TTextFieldValue* const values = source.valueList;
    source.valueList = nullptr;  // count 2, no array
    TTextValidity* const validities = source.validityList;
    source.validityCount = 0;  // an array, count 0

    TTextField* copy = Duplicate(&source, static_cast<TTextField*>(nullptr));
    EXPECT_EQ(copy->valueCount, 2u);
    EXPECT_EQ(value(copy->valueList), nullptr);
    EXPECT_EQ(copy->validityCount, 0u);
    EXPECT_EQ(value(copy->validityList), nullptr);
    EXPECT_EQ(copy->comparisonCount, 1u);
    EXPECT_NE(value(copy->comparisonList), nullptr);
    // The reference form releases what the field owns and returns its address, which the plain
    // delete then uses to free the structure.
    delete Delete(*copy);

    source.valueList = values;
    // The true count must be back before the release, because with 0 the strings of the validity
    // entries would not be reached.
    source.validityCount = 2;
    source.validityList = validities;
    Delete(source);
}

TEST(TextResultCopy, ReleasedStatuses) {
    TTextField field = makeField(2, "Number", "1");
    TTextField other = makeField(4, "Other", "2");
    // Unlike the result form, which frees a given target, this returns the same address, so a
    // field on the stack is a valid target.
    EXPECT_EQ(Duplicate(&other, &field), &field);  // the element pointer form reuses the target
    expectFieldCopy(field, other);

    EXPECT_EQ(Delete(field), &field);
    EXPECT_EQ(field.validityStatus, 2u);
    // A released field is all zero apart from validityStatus. Comparing whole structures covers
    // the counts and list pointers as well as the plain members.
    TTextField expected{};
    expected.validityStatus = 2;
    EXPECT_EQ(std::memcmp(&field, &expected, sizeof(TTextField)), 0);

    TTextSource source{heapText("MRZ"), 3, 0};
    EXPECT_EQ(Delete(source), &source);
    EXPECT_EQ(value(source.source), nullptr);
    EXPECT_EQ(source.containerType, 0u);
    // The status started at 0, so the 2 is written by the release and not left over from before.
    EXPECT_EQ(source.validityStatus, 2u);

    TTextFieldValue fieldValue = makeValue("x", "MRZ", 2);
    EXPECT_EQ(Delete(fieldValue), &fieldValue);
    EXPECT_TRUE(paravon::test::allZero(fieldValue));

    // Starts with status 4 to show that this type is cleared to 0, not set to 2 like TTextField
    // and TTextSource. The comparison below follows the same rule.
    TTextValidity validity{heapText("MRZ"), 4};
    Delete(validity);
    EXPECT_TRUE(paravon::test::allZero(validity));
    TTextComparison comparison{heapText("a"), heapText("b"), 4};
    Delete(comparison);
    EXPECT_TRUE(paravon::test::allZero(comparison));
    // A symbol holds no heap memory here, so its release amounts to zeroing the structure.
    TTextSymbol symbol{'A', tagRECT{1, 2, 3, 4}, 9};
    Delete(symbol);
    EXPECT_TRUE(paravon::test::allZero(symbol));
    Delete(other);
}

TEST(TextResultCopy, SmallElementCopies) {
    TTextFieldValue const fieldValue = makeValue("abc", "MRZ", 2);
    TTextFieldValue valueCopy{};
    EXPECT_EQ(Duplicate(&fieldValue, valueCopy), &valueCopy);
    expectValueCopy(valueCopy, fieldValue);

    TTextSource const source{heapText("RFID"), 102, 1};
    TTextSource* sourceCopy = Duplicate(&source, static_cast<TTextSource*>(nullptr));
    expectOwnString(sourceCopy->source, source.source);
    EXPECT_EQ(sourceCopy->containerType, 102u);

    // One side is null, so the copy must keep a missing string as null while still copying the
    // other side and the status.
    TTextComparison const comparison{heapText("MRZ"), nullptr, 3};
    TTextComparison comparisonCopy{};
    Duplicate(&comparison, comparisonCopy);
    expectOwnString(comparisonCopy.sourceLeft, comparison.sourceLeft);
    EXPECT_EQ(value(comparisonCopy.sourceRight), nullptr);
    EXPECT_EQ(comparisonCopy.status, 3u);

    TTextValidity const validity{heapText("MRZ"), 7};
    TTextValidity* validityCopy = Duplicate(&validity, static_cast<TTextValidity*>(nullptr));
    expectOwnString(validityCopy->source, validity.source);

    TTextSymbol const symbol{'Z', tagRECT{1, 2, 3, 4}, 80};
    TTextSymbol symbolCopy{};
    Duplicate(&symbol, symbolCopy);
    EXPECT_EQ(std::memcmp(&symbolCopy, &symbol, sizeof(symbol)), 0);

    for (TTextFieldValue* v : {&valueCopy, const_cast<TTextFieldValue*>(&fieldValue)}) {
        Delete(*v);
    }
    delete Delete(*sourceCopy);
    Delete(const_cast<TTextSource&>(source));
    Delete(comparisonCopy);
    Delete(const_cast<TTextComparison&>(comparison));
    delete Delete(*validityCopy);
    Delete(const_cast<TTextValidity&>(validity));
}

// Fills only the MRZ and visual texts, leaving Field_RFID and Field_Barcode null so that tests can
// check that missing texts stay missing. The map owns both strings.
TVerifiedFieldMap makeMap(uint16_t type, uint16_t lcid, char const* text) {
    TVerifiedFieldMap map{};
    map.wFieldType = type;
    map.wLCID = lcid;
    map.Field_MRZ = heapText(text);
    map.Field_Visual = heapText(text);
    for (uint8_t i = 0; i < 10; ++i) {
        // The bytes depend on the type, so a matrix left behind when maps of different types
        // change places is noticed. Type 5 gives 5 to 14, and type 0x8000 keeps only the low byte,
        // giving 0 to 9.
        map.Matrix[i] = static_cast<uint8_t>(type + i);
    }
    return map;
}

// The copy is sorted by type ascending and, within one type, by language descending. In the first
// case type 2 goes before 5, and 1049 before 1033, so a, b, c comes out as c, b, a.
TEST(VerifiedFieldsCopy, MapsComeOutSorted) {
    struct Key {
        uint16_t type;
        uint16_t lcid;
        char const* text;
    };
    // The case of unsigned halves would fail with signed comparison: 0x8000 would count as
    // negative, putting a first and c ahead of b. With equal keys, c changes places with a in the
    // first pass, and b and a then compare equal and stay, giving c, b, a. A stable sort would
    // give c, a, b.
    struct Case {
        char const* name;
        std::vector<Key> maps;
        std::vector<char const*> order;  // Field_MRZ of the copy's maps
    } const cases[] = {
        {"type ascending, language descending",
         {{5, 0, "a"}, {2, 1033, "b"}, {2, 1049, "c"}},
         {"c", "b", "a"}},
        {"already sorted", {{1, 9, "a"}, {1, 0, "b"}, {7, 0, "c"}}, {"a", "b", "c"}},
        // Types and languages compare as unsigned 16-bit numbers.
        {"unsigned halves", {{0x8000, 1, "a"}, {1, 0x8000, "b"}, {1, 2, "c"}}, {"b", "c", "a"}},
        // Equal keys come out in the order the exchange sort leaves them, not the source order.
        {"equal keys", {{3, 1, "a"}, {3, 1, "b"}, {1, 0, "c"}}, {"c", "b", "a"}},
        {"one map", {{4, 4, "a"}}, {"a"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        TListVerifiedFields source{};
        source.Count = static_cast<uint32_t>(c.maps.size());
        source.pFieldMaps = new TVerifiedFieldMap[c.maps.size()]();
        for (size_t i = 0; i < c.maps.size(); ++i) {
            source.pFieldMaps[i] = makeMap(c.maps[i].type, c.maps[i].lcid, c.maps[i].text);
        }
        source.pDateFormat = heapText("yyyy-mm-dd");

        TListVerifiedFields* copy = Duplicate(&source, static_cast<TListVerifiedFields*>(nullptr));
        // Fatal on purpose, since the loop below indexes the copied maps by the expected order.
        ASSERT_EQ(copy->Count, source.Count);
        expectOwnString(copy->pDateFormat, source.pDateFormat);
        for (size_t i = 0; i < c.order.size(); ++i) {
            SCOPED_TRACE(i);
            TVerifiedFieldMap const& map = copy->pFieldMaps[i];
            EXPECT_STREQ(map.Field_MRZ, c.order[i]);
            // The whole map moved with its key.
            size_t from = 0;
            // Finds the source map by its label, which is unique within a case. The search has no
            // bound, so each label in order must also appear in maps. It uses the expected label,
            // not the copied one, so a wrong copy cannot make it run past the end.
            while (std::strcmp(source.pFieldMaps[from].Field_MRZ, c.order[i]) != 0) {
                ++from;
            }
            TVerifiedFieldMap const& original = source.pFieldMaps[from];
            EXPECT_EQ(map.FieldType, original.FieldType);
            expectOwnString(map.Field_MRZ, original.Field_MRZ);
            expectOwnString(map.Field_Visual, original.Field_Visual);
            EXPECT_EQ(value(map.Field_RFID), nullptr);
            EXPECT_EQ(value(map.Field_Barcode), nullptr);
            EXPECT_EQ(std::memcmp(map.Matrix, original.Matrix, 10), 0);
        }
        // The source keeps its order.
        EXPECT_STREQ(source.pFieldMaps[0].Field_MRZ, c.maps[0].text);
        Delete(copy);
        // Moves the pointers of the local list into a heap object, because Delete on a list
        // pointer frees the list itself. The maps and the format belong to heapSource from here
        // on.
        TListVerifiedFields* const heapSource = new TListVerifiedFields(source);
        Delete(heapSource);
    }
}

TEST(VerifiedFieldsCopy, ListForms) {
    // For this type a count without maps is copied as it stands, with a null array. A TTextResult
    // would get zeroed entries instead.
    TListVerifiedFields source{3, nullptr, nullptr};  // a count without maps
    TListVerifiedFields target{1, heapArray({makeMap(1, 1, "old")}), heapText("dd")};
    EXPECT_EQ(Duplicate(&source, target), &target);  // releases the old map and format
    EXPECT_EQ(target.Count, 3u);
    EXPECT_EQ(value(target.pFieldMaps), nullptr);
    EXPECT_EQ(value(target.pDateFormat), nullptr);

    TListVerifiedFields* fromHeap = new TListVerifiedFields{1, heapArray({makeMap(1, 1, "x")}), nullptr};
    TListVerifiedFields* replaced = Duplicate(&source, fromHeap);  // frees the given list
    // Only non-null is checked, as fromHeap no longer points to a live list and the allocator may
    // hand out the same address again.
    EXPECT_NE(replaced, nullptr);
    // This list still says 3 with no maps, so the release must not walk the array on the strength
    // of the count alone.
    EXPECT_EQ(Delete(replaced), nullptr);
    EXPECT_EQ(Delete(static_cast<TListVerifiedFields*>(nullptr)), nullptr);
}

TEST(VerifiedFieldsCopy, MapElementForms) {
    TVerifiedFieldMap source{};
    // The high half is 0x0419, which is 1049, and the low half is 5. Both are non-zero, so losing
    // either in the copy would fail the check below.
    source.FieldType = 0x04190005;
    source.Field_RFID = heapText("RFID text");
    source.Matrix[9] = 3;
    TVerifiedFieldMap* copy = Duplicate(&source, static_cast<TVerifiedFieldMap*>(nullptr));
    EXPECT_EQ(copy->FieldType, 0x04190005u);
    expectOwnString(copy->Field_RFID, source.Field_RFID);
    EXPECT_EQ(value(copy->Field_MRZ), nullptr);
    EXPECT_EQ(value(copy->Field_Visual), nullptr);
    EXPECT_EQ(value(copy->Field_Barcode), nullptr);
    EXPECT_EQ(copy->Matrix[9], 3);

    // The target starts with MRZ and visual texts that the source lacks. Finding Field_MRZ null
    // afterwards shows that old content is replaced and not merged.
    TVerifiedFieldMap reused = makeMap(9, 9, "old");
    EXPECT_EQ(Duplicate(&source, &reused), &reused);
    expectOwnString(reused.Field_RFID, source.Field_RFID);
    EXPECT_EQ(value(reused.Field_MRZ), nullptr);

    // For a single map even the pointer form leaves the structure allocated and returns it. That
    // is why it can still be read on the next line and needs its own delete.
    EXPECT_EQ(Delete(copy), copy);
    EXPECT_TRUE(paravon::test::allZero(*copy));
    delete copy;
    Delete(reused);
    Delete(source);
    EXPECT_EQ(Delete(static_cast<TVerifiedFieldMap*>(nullptr)), nullptr);
}

}  // namespace
