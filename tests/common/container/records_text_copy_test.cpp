// Deep copy, release and coordinate scaling of the text field records. Every fixture is
// copied and both sides released, so the leak checker proves that nothing is lost or freed
// twice; the comparisons prove the copy is equal and shares no block with its source.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "common/container/copy_test_support.h"
#include "common/container/records_text_copy.h"

namespace {

using namespace common::container;
using paravon::test::expectBlockBytes;
using paravon::test::expectOwnString;
using paravon::test::heapArray;
using paravon::test::heapText;
using paravon::test::value;

void expectRect(tagRECT const& actual, tagRECT const& expected) {
    EXPECT_EQ(actual.left, expected.left);
    EXPECT_EQ(actual.top, expected.top);
    EXPECT_EQ(actual.right, expected.right);
    EXPECT_EQ(actual.bottom, expected.bottom);
}

// Fills all four candidate slots whatever the count says. With count 2 and first code 'A' the
// slots hold A, B, C, D with probabilities 90 to 87, so slots 2 and 3 are leftovers a copy has to
// zero.
TSymbolResult symbol(tagRECT rect, uint32_t candidates, uint32_t firstCode) {
    TSymbolResult result{};
    result.SymbolRect = rect;
    result.CandidatesCount = candidates;
    // The two base lines are the halves of Reserved: bottom 3 is the low word and top 40 the high
    // one, so Reserved reads 40 * 65536 + 3 = 2621443. Comparing Reserved therefore compares both.
    result.BaseLineBottom = 3;
    result.BaseLineTop = 40;
    for (uint32_t i = 0; i < 4; ++i) {
        // Entries past the count hold leftovers that a copy must not carry over.
        result.ListOfCandidates[i] = TSymbolCandidate{firstCode + i, 90 - i, static_cast<uint16_t>(i + 1), 7};
    }
    return result;
}

// Two fields: a zone field with a text, a mask and two lines (the second without symbols),
// and a chip field whose rectangle holds the chip origin, with neither text nor lines.
TDocVisualExtendedInfo* makeInfo() {
    // The record itself is on the heap because Delete on an info pointer frees the record as well
    // as its contents. The caller owns the result and has to pass it to Delete or to Duplicate as
    // a target.
    auto* info = new TDocVisualExtendedInfo();
    info->nFields = 2;
    info->pArrayFields = new TDocVisualExtendedField[2]();

    TDocVisualExtendedField& zone = info->pArrayFields[0];
    // The type and the language are the low and high halves of FieldType, so comparing FieldType
    // alone covers both.
    zone.wFieldType = 25;
    zone.wLCID = 1049;
    // The odd edges 21 and 41 make a scaling by one half truncate, which ScalingFieldsAndSymbols
    // relies on.
    zone.FieldRect = tagRECT{10, 21, 30, 41};
    std::strcpy(zone.FieldName, "Document number");
    // The length counts the five characters without the terminator; the block of a copy has to be
    // one byte larger.
    zone.Buf_Length = 5;
    zone.Buf_Text = heapText("AB123");
    zone.FieldMask = heapText("AA999");
    zone.Validity = 1;
    zone.InComparison = 2;
    zone.Reserved2 = 0xDEADBEEF;
    zone.Reserved3 = 9;
    zone.StringsCount = 2;
    // The parentheses zero the array, so the second line keeps a count of 0 and a null symbol
    // pointer.
    zone.StringsResult = new TStringResultSDK[2]();
    zone.StringsResult[0].Reserved = 77;
    zone.StringsResult[0].SymbolsCount = 2;
    zone.StringsResult[0].StringResult =
        heapArray({symbol(tagRECT{10, 21, 15, 41}, 2, 'A'), symbol(tagRECT{15, 21, 20, 41}, 4, 'B')});
    zone.StringsResult[1].Reserved = 78;

    TDocVisualExtendedField& chip = info->pArrayFields[1];
    // The four origin words occupy the storage of FieldRect in the order left, top, right, bottom.
    // Setting a rectangle on this field as well would overwrite them, and comparing rectangles
    // compares the origin too.
    chip.wFieldType = 5;
    chip.OriginDG = 1;
    chip.OriginDGTag = 0x5F1F;
    chip.OriginTagEntry = 2;
    chip.OriginEntryView = 3;
    std::strcpy(chip.FieldName, "Chip");
    return info;
}

// The copy is not bit for bit: slots at or past the source's count have to be zero. For a count of
// 2, slots 0 and 1 must match the source and slots 2 and 3 must equal an empty candidate, though
// the source holds leftovers there.
void expectSymbolCopy(TSymbolResult const& copy, TSymbolResult const& source) {
    expectRect(copy.SymbolRect, source.SymbolRect);
    EXPECT_EQ(copy.CandidatesCount, source.CandidatesCount);
    EXPECT_EQ(copy.Reserved, source.Reserved);
    for (uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE("candidate " + std::to_string(i));
        TSymbolCandidate const expected =
            i < source.CandidatesCount ? source.ListOfCandidates[i] : TSymbolCandidate{};
        EXPECT_EQ(copy.ListOfCandidates[i].SymbolCode, expected.SymbolCode);
        EXPECT_EQ(copy.ListOfCandidates[i].SymbolProbability, expected.SymbolProbability);
        EXPECT_EQ(copy.ListOfCandidates[i].SubClass, expected.SubClass);
        EXPECT_EQ(copy.ListOfCandidates[i].Class, expected.Class);
    }
}

// A line without symbols must copy to a null pointer while its count is still carried over, so the
// count is checked before the early return.
void expectLineCopy(TStringResultSDK const& copy, TStringResultSDK const& source) {
    EXPECT_EQ(copy.Reserved, source.Reserved);
    EXPECT_EQ(copy.SymbolsCount, source.SymbolsCount);
    TSymbolResult const* const symbols = source.StringResult;
    if (symbols == nullptr) {
        EXPECT_EQ(value(copy.StringResult), nullptr);
        return;
    }
    // ASSERT macros return from the helper only, not from the calling test, and they need a void
    // function. Here the return prevents the loop below from reading a null array.
    ASSERT_NE(value(copy.StringResult), nullptr);
    // A shared block would be freed twice once both sides are released.
    EXPECT_NE(value(copy.StringResult), symbols);
    expectBlockBytes(copy.StringResult, source.SymbolsCount * sizeof(TSymbolResult));
    for (uint32_t i = 0; i < source.SymbolsCount; ++i) {
        SCOPED_TRACE("symbol " + std::to_string(i));
        expectSymbolCopy(copy.StringResult[i], symbols[i]);
    }
}

// Expects an equal field whose text, mask and lines are blocks of its own. It suits sources with a
// valid length: a text with length 0 or below is dropped by the copy, which FieldText checks
// separately.
void expectFieldCopy(TDocVisualExtendedField const& copy, TDocVisualExtendedField const& source) {
    EXPECT_EQ(copy.FieldType, source.FieldType);
    expectRect(copy.FieldRect, source.FieldRect);
    // Compares the whole array, so the bytes behind the terminator have to be copied too.
    EXPECT_EQ(std::memcmp(copy.FieldName, source.FieldName, sizeof(copy.FieldName)), 0);
    EXPECT_EQ(copy.Buf_Length, source.Buf_Length);
    expectOwnString(copy.Buf_Text, source.Buf_Text);
    expectOwnString(copy.FieldMask, source.FieldMask);
    EXPECT_EQ(copy.Validity, source.Validity);
    EXPECT_EQ(copy.InComparison, source.InComparison);
    EXPECT_EQ(copy.Reserved2, source.Reserved2);
    EXPECT_EQ(copy.Reserved3, source.Reserved3);
    EXPECT_EQ(copy.StringsCount, source.StringsCount);
    TStringResultSDK const* const lines = source.StringsResult;
    if (lines == nullptr) {
        EXPECT_EQ(value(copy.StringsResult), nullptr);
        return;
    }
    ASSERT_NE(value(copy.StringsResult), nullptr);
    EXPECT_NE(value(copy.StringsResult), lines);
    for (int32_t i = 0; i < source.StringsCount; ++i) {
        SCOPED_TRACE("line " + std::to_string(i));
        expectLineCopy(copy.StringsResult[i], lines[i]);
    }
}

void expectInfoCopy(TDocVisualExtendedInfo const& copy, TDocVisualExtendedInfo const& source) {
    EXPECT_EQ(copy.nFields, source.nFields);
    // The source must have a field array, even if the count is right without one; infos with a
    // null array are checked in CountsWithoutArrays instead.
    ASSERT_NE(value(copy.pArrayFields), nullptr);
    EXPECT_NE(value(copy.pArrayFields), value(source.pArrayFields));
    for (uint32_t i = 0; i < source.nFields; ++i) {
        SCOPED_TRACE("field " + std::to_string(i));
        expectFieldCopy(copy.pArrayFields[i], source.pArrayFields[i]);
    }
}

TEST(TextRecordsCopy, InfoCopiesDeeplyAndBothSidesRelease) {
    TDocVisualExtendedInfo* source = makeInfo();

    // A null target asks for a new record. The cast gives the null pointer a record type, which
    // the overloads need to tell the records apart.
    TDocVisualExtendedInfo* copy = Duplicate(source, static_cast<TDocVisualExtendedInfo*>(nullptr));
    ASSERT_NE(copy, nullptr);
    expectInfoCopy(*copy, *source);
    // "AB123" is five characters, so the copied block has six bytes with the terminator.
    expectBlockBytes(copy->pArrayFields[0].Buf_Text, 6);

    // A given target is freed and replaced.
    TDocVisualExtendedInfo* replaced = Duplicate(source, makeInfo());
    expectInfoCopy(*replaced, *source);

    // The reference form releases what the target held.
    TDocVisualExtendedInfo held{};
    Duplicate(copy, held);
    expectInfoCopy(held, *source);
    // At this point held owns the arrays from the first copy. They have to be freed before the new
    // ones take their place, or the leak checker reports them.
    Duplicate(replaced, held);
    expectInfoCopy(held, *source);
    Duplicate(&held, held);  // onto itself: unchanged
    expectInfoCopy(held, *source);

    EXPECT_EQ(Delete(copy), nullptr);
    EXPECT_EQ(Delete(replaced), nullptr);
    EXPECT_EQ(Delete(source), nullptr);
    // The record held is on the stack, while Delete on an info pointer also frees the record. A
    // member-wise copy on the heap takes over the array pointer, so one call frees everything.
    // After it held points to freed memory and must not be used or released.
    TDocVisualExtendedInfo* const heldCopy = new TDocVisualExtendedInfo(held);
    EXPECT_EQ(Delete(heldCopy), nullptr);
}

TEST(TextRecordsCopy, NullSourcesAndRecords) {
    TDocVisualExtendedInfo* const nullInfo = nullptr;
    TDocVisualExtendedInfo target{};
    // A null source hands back the target as it is. The target is on the stack, so the pointer
    // form must not free it here as it does when it has a real source.
    EXPECT_EQ(Duplicate(nullInfo, target), &target);
    EXPECT_EQ(Duplicate(nullInfo, &target), &target);
    EXPECT_EQ(Delete(nullInfo), nullptr);
    EXPECT_EQ(Delete(static_cast<TDocVisualExtendedField*>(nullptr)), nullptr);
    EXPECT_EQ(Delete(static_cast<TStringResultSDK*>(nullptr)), nullptr);
    EXPECT_EQ(Delete(static_cast<TSymbolResult*>(nullptr)), nullptr);
    EXPECT_EQ(Delete(static_cast<TSymbolCandidate*>(nullptr)), nullptr);
    // Null records are skipped; there is nothing to compare, and the calls only have to return.
    UpdateCoordinates(nullInfo, 2.0f);
    UpdateCoordinates(static_cast<TDocVisualExtendedField*>(nullptr), 2.0f);
    UpdateCoordinates(static_cast<tagRECT*>(nullptr), 2.0f);
}

TEST(TextRecordsCopy, FieldText) {
    // The source length excludes the terminator. A null copiedText means that the copy holds no
    // text at all, and its length is then 0 whatever the source said.
    struct Case {
        char const* name;
        int32_t length;
        char const* text;
        int32_t copiedLength;
        char const* copiedText;
    } const cases[] = {
        {"three characters in a 4-byte buffer", 3, "abc", 3, "abc"},
        {"length 0 with a text pointer", 0, "abc", 0, nullptr},
        {"a length without a text", 4, nullptr, 0, nullptr},
        // A negative length would make the copy read before the text; it counts as no text.
        {"a negative length", -1, "abc", 0, nullptr},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        TDocVisualExtendedField source{};
        source.Buf_Length = c.length;
        source.Buf_Text = heapText(c.text);
        TDocVisualExtendedField* copy = Duplicate(&source, static_cast<TDocVisualExtendedField*>(nullptr));
        EXPECT_EQ(copy->Buf_Length, c.copiedLength);
        if (c.copiedText == nullptr) {
            EXPECT_EQ(value(copy->Buf_Text), nullptr);
        } else {
            ASSERT_NE(value(copy->Buf_Text), nullptr);
            // Compares one byte more than the length so that the terminator is included: four
            // bytes for "abc".
            EXPECT_EQ(std::string(copy->Buf_Text, c.copiedLength + 1),
                      std::string(c.copiedText, c.copiedLength + 1));
            expectBlockBytes(copy->Buf_Text, c.copiedLength + 1);
        }
        Delete(copy);
        delete copy;  // an element record: Delete releases, the owner frees
        // The source is a local variable, so the reference form frees only the blocks it points
        // to.
        Delete(source);
    }
}

// The number of candidates copied is the smaller of the count and the four slots, while the count
// itself is carried over unchanged.
TEST(TextRecordsCopy, SymbolCopiesOnlyItsCandidates) {
    struct Case {
        char const* name;
        uint32_t count;
        uint32_t copied;
    } const cases[] = {
        {"two of four", 2, 2},
        {"none", 0, 0},
        {"all four", 4, 4},
        {"a count above the capacity stops at four", 9, 4},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        TSymbolResult const source = symbol(tagRECT{1, 2, 3, 4}, c.count, 'x');
        TSymbolResult copy = symbol(tagRECT{}, 4, 'q');  // a target with candidates of its own
        Duplicate(&source, copy);
        // A count of 9 stays 9 although four slots exist, so code that walks the candidates has to
        // limit the index itself.
        EXPECT_EQ(copy.CandidatesCount, c.count);
        for (uint32_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            // With a count of 2 the codes are x, y, 0, 0. The zeros also prove that the target's
            // earlier codes q to t are gone.
            EXPECT_EQ(copy.ListOfCandidates[i].SymbolCode, i < c.copied ? 'x' + i : 0u);
            EXPECT_EQ(copy.ListOfCandidates[i].Class, i < c.copied ? 7 : 0);
        }
        EXPECT_EQ(copy.BaseLineTop, 40);

        // Release zeroes the candidates, the count and the base lines, and keeps the rectangle.
        EXPECT_EQ(Delete(copy), &copy);
        EXPECT_EQ(copy.CandidatesCount, 0u);
        // Reserved overlaps both base lines, so one comparison shows that both are cleared.
        EXPECT_EQ(copy.Reserved, 0u);
        for (uint32_t i = 0; i < c.copied; ++i) {
            EXPECT_EQ(copy.ListOfCandidates[i].SymbolCode, 0u);
        }
        expectRect(copy.SymbolRect, tagRECT{1, 2, 3, 4});
    }
}

TEST(TextRecordsCopy, ElementPointerFormsReuseAGivenTarget) {
    TStringResultSDK source{
        2, 5, heapArray({symbol(tagRECT{1, 1, 2, 2}, 1, 'a'), symbol(tagRECT{2, 1, 3, 2}, 3, 'b')})};
    TStringResultSDK target{1, 9, heapArray({symbol(tagRECT{}, 2, 'z')})};
    // Unlike the info record, an element record passed by pointer is filled in place and its
    // address comes back. That is why a stack variable can be a target here.
    EXPECT_EQ(Duplicate(&source, &target), &target);  // the old symbols are freed
    expectLineCopy(target, source);

    TStringResultSDK* fresh = Duplicate(&source, static_cast<TStringResultSDK*>(nullptr));
    expectLineCopy(*fresh, source);

    // For an element record the pointer form of Delete releases the contents and returns the same
    // address instead of null, because the record may sit in an array or on the stack.
    EXPECT_EQ(Delete(&target), &target);
    EXPECT_EQ(value(target.StringResult), nullptr);
    EXPECT_EQ(target.SymbolsCount, 0u);
    EXPECT_EQ(target.Reserved, 0u);
    // Delete hands back the record it has emptied, and the outer delete frees the record itself.
    delete Delete(fresh);
    Delete(source);

    TSymbolCandidate const candidate{'A', 99, 2, 3};
    TSymbolCandidate* copied = Duplicate(&candidate, static_cast<TSymbolCandidate*>(nullptr));
    EXPECT_EQ(copied->SymbolCode, 'A');
    EXPECT_EQ(copied->SubClass, 2);
    // A candidate owns no blocks, so releasing it only zeroes it and the heap record still has to
    // be deleted.
    EXPECT_EQ(Delete(copied), copied);
    EXPECT_TRUE(paravon::test::allZero(*copied));
    delete copied;
}

TEST(TextRecordsCopy, ReleasedFieldKeepsItsName) {
    TDocVisualExtendedInfo* info = makeInfo();
    TDocVisualExtendedField& field = info->pArrayFields[0];
    // Only the first element is released; the info keeps its array and its count of 2.
    EXPECT_EQ(Delete(field), &field);
    EXPECT_STREQ(field.FieldName, "Document number");
    EXPECT_EQ(field.FieldType, 0);
    expectRect(field.FieldRect, tagRECT{});
    EXPECT_EQ(field.StringsCount, 0);
    EXPECT_EQ(value(field.StringsResult), nullptr);
    EXPECT_EQ(field.Buf_Length, 0);
    EXPECT_EQ(value(field.Buf_Text), nullptr);
    EXPECT_EQ(value(field.FieldMask), nullptr);
    EXPECT_EQ(field.Validity, 0);
    EXPECT_EQ(field.InComparison, 0);
    EXPECT_EQ(field.Reserved2, 0u);
    EXPECT_EQ(field.Reserved3, 0u);
    Delete(info);  // the released field releases again harmlessly
}

// Counts are kept when their arrays are missing; nothing walks such a count.
TEST(TextRecordsCopy, CountsWithoutArrays) {
    TDocVisualExtendedInfo source{5, nullptr};
    TDocVisualExtendedInfo* copy = Duplicate(&source, static_cast<TDocVisualExtendedInfo*>(nullptr));
    EXPECT_EQ(copy->nFields, 5u);
    EXPECT_EQ(value(copy->pArrayFields), nullptr);
    // The walk has to test the array pointer and not just the count, or it would read five fields
    // through a null pointer.
    UpdateCoordinates(copy, 0.5f);
    Delete(copy);

    TDocVisualExtendedField field{};
    TStringResultSDK line{4, 0, nullptr};
    field.StringsResult = heapArray({line});
    field.StringsCount = 1;
    TDocVisualExtendedField fieldCopy{};
    Duplicate(&field, fieldCopy);
    // The same rule holds one level down: the line keeps its count of 4 with a null symbol array,
    // and scaling and release both have to pass over it.
    EXPECT_EQ(fieldCopy.StringsResult[0].SymbolsCount, 4u);
    EXPECT_EQ(value(fieldCopy.StringsResult[0].StringResult), nullptr);
    UpdateCoordinates(&fieldCopy, 2.0f);
    Delete(fieldCopy);
    Delete(field);
}

// A negative line count cannot be allocated: the copy throws, leaves its target as it was,
// and keeps nothing it made (the leak checker sees the blocks made before the failure).
TEST(TextRecordsCopy, NegativeLineCountThrowsAndChangesNothing) {
    TDocVisualExtendedField source{};
    source.Buf_Length = 3;
    source.Buf_Text = heapText("abc");
    source.FieldMask = heapText("999");
    source.StringsCount = -1;
    // One real line exists, so it is the count of -1 that makes the allocation fail and not a
    // missing array.
    source.StringsResult = new TStringResultSDK[1]();

    TDocVisualExtendedInfo* info = makeInfo();
    // The target lives inside a complete info, whose release at the end would stumble over a
    // half-replaced field.
    TDocVisualExtendedField& target = info->pArrayFields[0];
    char* const oldText = target.Buf_Text;
    EXPECT_THROW(Duplicate(&source, target), std::bad_alloc);
    // The same address and the same content show that the new blocks are made before the old ones
    // are given up.
    EXPECT_EQ(value(target.Buf_Text), oldText);
    EXPECT_STREQ(target.Buf_Text, "AB123");
    EXPECT_THROW(Duplicate(&source, static_cast<TDocVisualExtendedField*>(nullptr)), std::bad_alloc);

    // The holder borrows a stack field, so it must not be passed to Delete. The failure now occurs
    // inside the field array, and the new info and its array have to be freed on the way out.
    TDocVisualExtendedInfo holder{1, &source};
    EXPECT_THROW(Duplicate(&holder, static_cast<TDocVisualExtendedInfo*>(nullptr)), std::bad_alloc);

    Delete(info);
    delete[] source.StringsResult;  // a negative count walks no lines
    // The array is already freed. Without the null pointer Delete would free it a second time; now
    // it releases only the text and the mask.
    source.StringsResult = nullptr;
    Delete(source);
}

TEST(TextRecordsCopy, ScaleCoordinate) {
    float const nan = std::numeric_limits<float>::quiet_NaN();
    int32_t const top = std::numeric_limits<int32_t>::max();
    int32_t const bottom = std::numeric_limits<int32_t>::min();
    // Converting a NaN or a float outside the int32_t range to an integer is undefined in C++, so
    // those inputs need results of their own: the nearer limit for an overflow and 0 for NaN.
    struct Case {
        int32_t value;
        float factor;
        int32_t scaled;
    } const cases[] = {
        {10, 0.5f, 5},
        {21, 0.5f, 10},
        {-3, 0.5f, -1},  // toward zero, not down
        {7, 1.5f, 10},
        {1000, 0.333f, 333},
        {16777217, 1.0f, 16777216},  // the product is taken in single precision
        {top, 2.0f, top},
        {bottom, 2.0f, bottom},
        {bottom, 1.0f, bottom},
        {5, nan, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " * " + std::to_string(c.factor));
        // In-range products lose their fraction: 7 * 1.5 is 10.5 and gives 10, and -3 * 0.5 is
        // -1.5 and gives -1.
        EXPECT_EQ(scaleCoordinate(c.value, c.factor), c.scaled);
    }
}

TEST(TextRecordsCopy, ScalingFieldsAndSymbols) {
    TDocVisualExtendedInfo* info = makeInfo();
    UpdateCoordinates(info, 0.5f);
    TDocVisualExtendedField const& zone = info->pArrayFields[0];
    // 21 and 41 halve to 10.5 and 20.5 and are cut to 10 and 20.
    expectRect(zone.FieldRect, tagRECT{5, 10, 15, 20});
    expectRect(zone.StringsResult[0].StringResult[0].SymbolRect, tagRECT{5, 10, 7, 20});
    // The edge 15 shared by the two symbols becomes 7 in both, so neighbours still touch after
    // scaling.
    expectRect(zone.StringsResult[0].StringResult[1].SymbolRect, tagRECT{7, 10, 10, 20});
    // The chip origin in the rectangle's place is scaled too: scaling does not look at it.
    TDocVisualExtendedField const& chip = info->pArrayFields[1];
    EXPECT_EQ(chip.OriginDG, 0);
    // 0x5F1F is 24351; half of it is 12175.5, which is cut just like the integer division here.
    EXPECT_EQ(chip.OriginDGTag, 0x5F1F / 2);
    EXPECT_EQ(chip.OriginTagEntry, 1);
    EXPECT_EQ(chip.OriginEntryView, 1);

    tagRECT rect{-3, 4, 9, 11};
    UpdateCoordinates(&rect, 2.5f);
    // The products are -7.5, 10, 22.5 and 27.5, each cut toward zero.
    expectRect(rect, tagRECT{-7, 10, 22, 27});
    Delete(info);
}

}  // namespace
