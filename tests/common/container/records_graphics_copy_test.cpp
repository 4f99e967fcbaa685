// Deep copy and release of the graphic field and image records. Images are checked block by
// block; the graphics list copy keeps every field, those without an image too.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/container/copy_test_support.h"
#include "common/container/raw_image.h"
#include "common/container/records_graphics_copy.h"

namespace {

using namespace common::container;
using paravon::test::allZero;
using paravon::test::expectBlockBytes;
using paravon::test::expectOwnFlatArray;
using paravon::test::expectOwnImage;
using paravon::test::expectOwnString;
using paravon::test::heapArray;
using paravon::test::heapImage;
using paravon::test::heapText;
using paravon::test::value;

// Which parts of the image a test field holds: header and pixels, the header alone, the pixels
// alone, or neither.
enum class ImageState { whole, noPixels, noHeader, none };

// Builds a field that owns its image blocks, so whoever receives it must pass it to Delete. The
// rectangle is derived from the type, for example {2, 4, 6, 8} for type 2, which makes fields with
// different types distinguishable. The name must fit FieldName with its terminator, as strcpy does
// not check.
TDocGraphicField makeGraphicField(int type, char const* name, ImageState state) {
    TDocGraphicField field{};
    field.FieldType = type;
    field.FieldRect = tagRECT{type, 2 * type, 3 * type, 4 * type};
    std::strcpy(field.FieldName, name);
    if (state != ImageState::none) {
        field.image = heapImage(3, 2, static_cast<unsigned char>(type));
    }
    // A partial image starts out whole and then loses one block. Setting the pointer to null after
    // delete[] matters, since a later Delete of the field would otherwise free the block again.
    if (state == ImageState::noPixels) {
        delete[] field.image.bits;
        field.image.bits = nullptr;
    }
    if (state == ImageState::noHeader) {
        delete[] field.image.bmi;
        field.image.bmi = nullptr;
    }
    return field;
}

// The name is compared over its full array, including the bytes after the terminator. Those are
// zero in the source because makeGraphicField starts from a zeroed record, so the copy has to
// carry them over too.
void expectGraphicFieldCopy(TDocGraphicField const& copy, TDocGraphicField const& source) {
    EXPECT_EQ(copy.FieldType, source.FieldType);
    EXPECT_EQ(std::memcmp(&copy.FieldRect, &source.FieldRect, sizeof(tagRECT)), 0);
    EXPECT_EQ(std::memcmp(copy.FieldName, source.FieldName, sizeof(copy.FieldName)), 0);
    expectOwnImage(copy.image, source.image);
}

TEST(GraphicsCopy, ListKeepsEveryField) {
    struct Case {
        char const* name;
        std::vector<ImageState> fields;
        std::vector<size_t> kept;  // source indices, in copy order
    } const cases[] = {
        {"the second without pixels",
         {ImageState::whole, ImageState::noPixels, ImageState::whole},
         {0, 1, 2}},
        {"the first without a header", {ImageState::noHeader, ImageState::whole}, {0, 1}},
        {"all without images", {ImageState::none, ImageState::noPixels}, {0, 1}},
        {"all with images", {ImageState::whole, ImageState::whole}, {0, 1}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Record, array and image blocks come from the heap because the pointer form of Delete
        // releases them together. The parentheses after the array zero its entries before they are
        // filled.
        auto* source = new TDocGraphicsInfo();
        source->nFields = static_cast<uint32_t>(c.fields.size());
        source->pArrayFields = new TDocGraphicField[c.fields.size()]();
        for (size_t i = 0; i < c.fields.size(); ++i) {
            std::string const name = "field " + std::to_string(i);
            // Types start at 1, so the first field differs from a zeroed record, and its name
            // "field 0" still gives the index.
            source->pArrayFields[i] = makeGraphicField(static_cast<int>(i + 1), name.c_str(), c.fields[i]);
        }

        // The cast gives the null a type, which picks the overload for this record. A null target
        // asks for a new record.
        TDocGraphicsInfo* copy = Duplicate(source, static_cast<TDocGraphicsInfo*>(nullptr));
        ASSERT_EQ(copy->nFields, c.kept.size());
        ASSERT_NE(value(copy->pArrayFields), nullptr);
        expectBlockBytes(copy->pArrayFields, c.kept.size() * sizeof(TDocGraphicField));
        // Each copied field is matched with the source index listed in kept, so a dropped or
        // reordered field shows up as a mismatch in type, rectangle or name.
        for (size_t i = 0; i < c.kept.size(); ++i) {
            SCOPED_TRACE(i);
            expectGraphicFieldCopy(copy->pArrayFields[i], source->pArrayFields[c.kept[i]]);
        }

        // Into a target holding fields: the old ones are released.
        TDocGraphicsInfo held{1, heapArray({makeGraphicField(9, "old", ImageState::whole)})};
        Duplicate(source, held);
        EXPECT_EQ(held.nFields, c.kept.size());
        // The second call fills held from the first copy and has to release the fields that the
        // call before it put there.
        Duplicate(copy, held);
        EXPECT_EQ(held.nFields, c.kept.size());

        // Deleting the copy before the source works only if they share no block, because a shared
        // one would be freed twice. The pointer form returns null, so the result can be assigned
        // back to the pointer.
        EXPECT_EQ(Delete(copy), nullptr);
        EXPECT_EQ(Delete(source), nullptr);  // releases the image-less fields as well
        // This form of Delete frees the record too, and held is on the stack. A heap copy of it
        // takes over the array pointer and is deleted in its place, after which held must not be
        // used.
        Delete(new TDocGraphicsInfo(held));
    }
}

TEST(GraphicsCopy, ListWithoutArray) {
    TDocGraphicsInfo source{4, nullptr};
    TDocGraphicsInfo* copy = Duplicate(&source, static_cast<TDocGraphicsInfo*>(nullptr));
    // The count follows the array: the source claims 4 fields but has none, so the copy says 0 and
    // nobody walks a null array.
    EXPECT_EQ(copy->nFields, 0u);
    EXPECT_EQ(value(copy->pArrayFields), nullptr);
    // A list record passed as a pointer target is replaced, not refilled. From here on copy is
    // dangling and just the returned pointer may be used.
    TDocGraphicsInfo* replaced = Duplicate(&source, copy);  // frees the given record
    EXPECT_EQ(Delete(replaced), nullptr);
    // Releasing a record with a count of 4 and no array must not visit any entries.
    EXPECT_EQ(Delete(new TDocGraphicsInfo{4, nullptr}), nullptr);
    EXPECT_EQ(Delete(static_cast<TDocGraphicsInfo*>(nullptr)), nullptr);
}

TEST(GraphicsCopy, FieldElementForms) {
    TDocGraphicField source = makeGraphicField(6, "Portrait", ImageState::whole);
    TDocGraphicField target = makeGraphicField(7, "Signature", ImageState::whole);
    // For a single field the pointer target is refilled in place and its own address comes back,
    // unlike the list form, which frees the record it is given. The image that target held before
    // is replaced.
    EXPECT_EQ(Duplicate(&source, &target), &target);
    expectGraphicFieldCopy(target, source);

    TDocGraphicField* fresh = Duplicate(&source, static_cast<TDocGraphicField*>(nullptr));
    expectGraphicFieldCopy(*fresh, source);

    // An image without a header is not copied.
    TDocGraphicField headerless = makeGraphicField(8, "Finger", ImageState::noHeader);
    // Before this call target holds a copy of the whole image from source. Afterwards both image
    // pointers are null, although the headerless source still has pixels, while the name is copied
    // as usual.
    Duplicate(&headerless, target);
    EXPECT_EQ(value(target.image.bmi), nullptr);
    EXPECT_EQ(value(target.image.bits), nullptr);
    EXPECT_STREQ(target.FieldName, "Finger");

    // Delete on one field releases what it owns, zeroes it and returns the same address. The
    // record itself stays allocated, which is why a plain delete follows.
    EXPECT_EQ(Delete(fresh), fresh);
    EXPECT_TRUE(allZero(*fresh));
    delete fresh;
    for (TDocGraphicField* field : {&source, &target, &headerless}) {
        Delete(*field);
    }
    EXPECT_EQ(Delete(static_cast<TDocGraphicField*>(nullptr)), nullptr);
}

// Pass null for original to get a value without that string. The seed goes into pageIndex and seed
// + 1 into originalPageIndex, so seed 4 gives 4 and 5 and a mix-up of the two is noticed. Inside
// this function the local named value hides the helper of the same name.
TImageFieldValue makeImageValue(char const* original, uint32_t seed) {
    TImageFieldValue value{};
    value.value = heapText("base64 image");
    value.originalValue = heapText(original);
    value.source = heapText("VISUAL");
    value.containerType = 6;
    value.pageIndex = seed;
    value.lightIndex = 6;
    value.fieldRect = tagRECT{1, 2, 3, 4};
    value.rfidOrigin = TRfidOrigin{2, 0x75, 1, 0};
    value.originalPageIndex = seed + 1;
    return value;
}

// The strings are checked one by one because their addresses must differ. The rest is compared as
// one run of bytes from containerType to the end of the record. That works as long as no owned
// pointer sits after containerType; one added there would need its own check and a shorter run.
void expectImageValueCopy(TImageFieldValue const& copy, TImageFieldValue const& source) {
    expectOwnString(copy.value, source.value);
    expectOwnString(copy.originalValue, source.originalValue);
    expectOwnString(copy.source, source.source);
    size_t const numbers = offsetof(TImageFieldValue, containerType);
    EXPECT_EQ(
        std::memcmp(reinterpret_cast<char const*>(&copy) + numbers,
                    reinterpret_cast<char const*>(&source) + numbers, sizeof(TImageFieldValue) - numbers),
        0);
}

// The two fields cover both shapes: one with a name and two values, the second of which has no
// originalValue, and one with neither name nor values. All of it is on the heap so that Delete can
// release the whole tree.
TImagesResult* makeImagesResult() {
    auto* result = new TImagesResult();
    result->fieldCount = 2;
    result->fieldList = new TImageField[2]();
    result->fieldList[0] = TImageField{201, heapText("Portrait"), 2,
                                       heapArray({makeImageValue("a", 0), makeImageValue(nullptr, 1)})};
    result->fieldList[1] = TImageField{204, nullptr, 0, nullptr};
    result->availableSourceCount = 2;
    result->availableSourceList =
        heapArray({TImageSource{heapText("VISUAL"), 6}, TImageSource{heapText("RFID"), 103}});
    return result;
}

TEST(ImagesResultCopy, CopiesDeeplyAndBothSidesRelease) {
    TImagesResult* source = makeImagesResult();
    // The target is itself a full result, so its nested strings, values and sources have to be
    // released as well. The result to use is the returned one.
    TImagesResult* copy = Duplicate(source, makeImagesResult());  // the given target is freed
    ASSERT_EQ(copy->fieldCount, 2u);
    EXPECT_NE(value(copy->fieldList), value(source->fieldList));
    for (uint32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        TImageField const& field = copy->fieldList[i];
        TImageField const& original = source->fieldList[i];
        EXPECT_EQ(field.fieldType, original.fieldType);
        expectOwnString(field.fieldName, original.fieldName);
        EXPECT_EQ(field.valueCount, original.valueCount);
        ASSERT_NE(value(field.valueList), nullptr);  // an empty array for no values
        // The bound is the source's count, so the second field, with 0 values, runs no comparison
        // and its empty array is not read.
        for (uint32_t j = 0; j < original.valueCount; ++j) {
            expectImageValueCopy(field.valueList[j], original.valueList[j]);
        }
    }
    // A missing string stays null in the copy and does not turn into an empty one.
    EXPECT_EQ(value(copy->fieldList[0].valueList[1].originalValue), nullptr);
    ASSERT_EQ(copy->availableSourceCount, 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        expectOwnString(copy->availableSourceList[i].source, source->availableSourceList[i].source);
        EXPECT_EQ(copy->availableSourceList[i].containerType, source->availableSourceList[i].containerType);
    }

    // Filled first as an empty record, then again while it owns a complete tree, which must be
    // released before the second copy takes its place.
    TImagesResult held{};
    Duplicate(source, held);
    Duplicate(copy, held);
    EXPECT_EQ(held.fieldList[0].valueCount, 2u);
    // A heap copy of held carries its pointers into Delete, since that form also frees the record
    // and held is on the stack.
    Delete(new TImagesResult(held));
    EXPECT_EQ(Delete(copy), nullptr);
    EXPECT_EQ(Delete(source), nullptr);
    EXPECT_EQ(Delete(static_cast<TImagesResult*>(nullptr)), nullptr);
}

TEST(ImagesResultCopy, ElementForms) {
    TImageFieldValue const source = makeImageValue(nullptr, 4);
    TImageFieldValue* copy = Duplicate(&source, static_cast<TImageFieldValue*>(nullptr));
    expectImageValueCopy(*copy, source);
    EXPECT_EQ(value(copy->originalValue), nullptr);
    // The reference form releases the strings, zeroes the record and returns its address. The
    // memory from the Duplicate call above is still there, so the test frees it after checking the
    // zeroes.
    EXPECT_EQ(Delete(*copy), copy);
    EXPECT_TRUE(allZero(*copy));
    delete copy;

    TImageField field{201, heapText("Portrait"), 1, heapArray({makeImageValue("x", 0)})};
    TImageField fieldCopy{};
    // A reference target is filled in place, including its own value array, and is released
    // separately from field.
    Duplicate(&field, fieldCopy);
    EXPECT_EQ(fieldCopy.valueCount, 1u);
    expectImageValueCopy(fieldCopy.valueList[0], field.valueList[0]);
    EXPECT_EQ(Delete(fieldCopy), &fieldCopy);
    EXPECT_TRUE(allZero(fieldCopy));

    TImageSource const imageSource{heapText("RFID"), 103};
    TImageSource* sourceCopy = Duplicate(&imageSource, static_cast<TImageSource*>(nullptr));
    expectOwnString(sourceCopy->source, imageSource.source);
    EXPECT_EQ(sourceCopy->containerType, 103u);
    // The inner call frees the string and returns the record's address, which the outer delete
    // then frees.
    delete Delete(*sourceCopy);

    Delete(field);
    Delete(const_cast<TImageSource&>(imageSource));
    Delete(const_cast<TImageFieldValue&>(source));
}

// The buffer counts up from 0xA0, so length 5 gives A0 to A4. A length of 0 still calls new[],
// which returns a non-null pointer that has to be released like any other.
TOriginalRFIDGraphics makeRfidGraphics(uint32_t length) {
    TOriginalRFIDGraphics graphics{201, 3, 2, 0x75, 1, 0, length, new unsigned char[length]()};
    for (uint32_t i = 0; i < length; ++i) {
        graphics.Buffer[i] = static_cast<unsigned char>(0xA0 + i);
    }
    return graphics;
}

// The first comparison covers the members before Buffer, the length among them. The pointer is
// left out because the copy must have a buffer of its own, which the second check looks at.
void expectRfidGraphicsCopy(TOriginalRFIDGraphics const& copy, TOriginalRFIDGraphics const& source) {
    EXPECT_EQ(std::memcmp(&copy, &source, offsetof(TOriginalRFIDGraphics, Buffer)), 0);
    expectOwnFlatArray<unsigned char>(copy.Buffer, source.Buffer, source.Buf_Length);
}

TEST(RfidGraphicsCopy, CopiesEveryEntryWithItsOwnBuffer) {
    auto* source = new TOriginalRFIDGraphicsInfo{2, heapArray({makeRfidGraphics(5), makeRfidGraphics(0)})};
    TOriginalRFIDGraphicsInfo* copy = Duplicate(source, static_cast<TOriginalRFIDGraphicsInfo*>(nullptr));
    ASSERT_EQ(copy->nFields, 2u);
    expectRfidGraphicsCopy(copy->pArrayFields[0], source->pArrayFields[0]);
    // A length of 0 copies to an empty buffer of its own.
    EXPECT_EQ(copy->pArrayFields[1].Buf_Length, 0u);
    expectRfidGraphicsCopy(copy->pArrayFields[1], source->pArrayFields[1]);

    TOriginalRFIDGraphicsInfo held{1, heapArray({makeRfidGraphics(3)})};
    // The copy serves as the source here, and the result is compared with the original, so an
    // error in either step would be seen. The single entry held before is released.
    Duplicate(copy, held);
    expectRfidGraphicsCopy(held.pArrayFields[0], source->pArrayFields[0]);
    Delete(new TOriginalRFIDGraphicsInfo(held));
    // The record behind copy is gone after the inner call. Delete gets the new one that Duplicate
    // returned.
    EXPECT_EQ(Delete(Duplicate(source, copy)), nullptr);  // the given copy is freed first
    EXPECT_EQ(Delete(source), nullptr);
    EXPECT_EQ(Delete(static_cast<TOriginalRFIDGraphicsInfo*>(nullptr)), nullptr);
}

TEST(RfidGraphicsCopy, CountsWithoutArraysOrBuffers) {
    // The array is made even without a source array; its entries stay zero.
    TOriginalRFIDGraphicsInfo source{2, nullptr};
    TOriginalRFIDGraphicsInfo* copy = Duplicate(&source, static_cast<TOriginalRFIDGraphicsInfo*>(nullptr));
    // The count is kept here, unlike in the graphic field list, where a null array turns 4 into 0.
    // Since entries exist for it, walking the copy by its count is fine.
    EXPECT_EQ(copy->nFields, 2u);
    ASSERT_NE(value(copy->pArrayFields), nullptr);
    EXPECT_TRUE(allZero(copy->pArrayFields[1]));
    Delete(copy);

    // A length without a buffer: the copy gets that many zero bytes instead of reading null.
    TOriginalRFIDGraphics bufferless{201, 3, 0, 0, 0, 0, 4, nullptr};
    // The stated length is trusted for the allocation but not for reading: 4 bytes are allocated
    // and stay zero because there is nothing to copy from.
    TOriginalRFIDGraphics* entry = Duplicate(&bufferless, static_cast<TOriginalRFIDGraphics*>(nullptr));
    EXPECT_EQ(entry->Buf_Length, 4u);
    ASSERT_NE(value(entry->Buffer), nullptr);
    unsigned char const zeros[4] = {};
    EXPECT_EQ(std::memcmp(entry->Buffer, zeros, 4), 0);

    TOriginalRFIDGraphics other = makeRfidGraphics(2);
    EXPECT_EQ(Duplicate(&other, entry), entry);  // reuses the given record, frees its buffer
    expectRfidGraphicsCopy(*entry, other);
    // As with a single graphic field, the record is emptied and returned but not freed, so the
    // test deletes it afterwards.
    EXPECT_EQ(Delete(entry), entry);
    EXPECT_TRUE(allZero(*entry));
    delete entry;
    Delete(other);
    EXPECT_EQ(Delete(static_cast<TOriginalRFIDGraphics*>(nullptr)), nullptr);
}

TEST(RawImageListCopy, CopiesAndClears) {
    auto* source = new TRawImageContainerList{2, heapArray({heapImage(2, 2, 1), heapImage(4, 1, 50)})};
    TRawImageContainerList* copy = Duplicate(source, static_cast<TRawImageContainerList*>(nullptr));
    ASSERT_EQ(copy->Count, 2);
    ASSERT_NE(value(copy->Images), nullptr);
    EXPECT_NE(value(copy->Images), value(source->Images));
    expectOwnImage(copy->Images[0], source->Images[0]);
    expectOwnImage(copy->Images[1], source->Images[1]);

    // Clear releases the images and resets count and pointer but leaves the list record alive.
    // That is why copy is cleared a second time and still passed to Delete at the end.
    EXPECT_EQ(Clear(copy), copy);
    EXPECT_EQ(copy->Count, 0);
    EXPECT_EQ(value(copy->Images), nullptr);
    EXPECT_EQ(Clear(copy), copy);  // again: harmless
    EXPECT_EQ(Clear(static_cast<TRawImageContainerList*>(nullptr)), nullptr);

    TRawImageContainerList held{1, heapArray({heapImage(1, 1, 9)})};
    // The list grows from one image to two, so the old array cannot be reused. Checking the second
    // image proves that a new one was made.
    Duplicate(source, held);
    expectOwnImage(held.Images[1], source->Images[1]);
    Delete(new TRawImageContainerList(held));
    EXPECT_EQ(Delete(copy), nullptr);
    EXPECT_EQ(Delete(source), nullptr);
}

TEST(RawImageListCopy, CountsWithoutImages) {
    struct Case {
        char const* name;
        int32_t count;
        bool array;
    } const cases[] = {
        {"count 0", 0, true},
        {"a negative count", -2, true},
        {"no array", 3, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // With a count of 0 or -2 the source has an array of one zeroed entry, which must not be
        // copied. With a count of 3 it has no array at all.
        TRawImageContainerList source{c.count, c.array ? new TRawImageContainer[1]() : nullptr};
        TRawImageContainerList* copy = Duplicate(&source, static_cast<TRawImageContainerList*>(nullptr));
        // The count is copied as it is, even -2, while Images is null. Code that reads such a list
        // must check the pointer before it trusts the count.
        EXPECT_EQ(copy->Count, c.count);
        EXPECT_EQ(value(copy->Images), nullptr);
        Delete(copy);
        // The entry in this array is zeroed and owns nothing, so delete[] is enough, and it
        // accepts the null of the last case.
        delete[] source.Images;
    }
}

TEST(CalibrationImagesCopy, CopiesTheThreeImages) {
    // The images sit inside the record as a fixed array of three. The last is left empty to cover
    // a slot without blocks.
    auto* source =
        new _TRawCalibrateImages{77, {heapImage(2, 2, 1), heapImage(2, 2, 2), TRawImageContainer{}}};
    _TRawCalibrateImages* copy = Duplicate(source, static_cast<_TRawCalibrateImages*>(nullptr));
    EXPECT_EQ(copy->Reserved, 77u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        expectOwnImage(copy->Images[i], source->Images[i]);
    }
    _TRawCalibrateImages held{1, {heapImage(1, 1, 5), heapImage(1, 1, 6), heapImage(1, 1, 7)}};
    Duplicate(source, held);  // the old images are released
    // This slot held an image before the call and is empty in the source, so it shows that an old
    // image does not survive when there is nothing to replace it.
    expectOwnImage(held.Images[2], source->Images[2]);
    Delete(new _TRawCalibrateImages(held));
    EXPECT_EQ(Delete(Duplicate(source, copy)), nullptr);
    EXPECT_EQ(Delete(source), nullptr);
    EXPECT_EQ(Delete(static_cast<_TRawCalibrateImages*>(nullptr)), nullptr);
}

TEST(SourceImagesInfoCopy, CopiesItsEightBytes) {
    // All eight bytes differ, so a swapped, shifted or missing byte changes the comparison.
    TSourceImagesInfo const source{{0x01020304, 0xA0B0C0D0}};
    TSourceImagesInfo* copy = Duplicate(&source, static_cast<TSourceImagesInfo*>(nullptr));
    EXPECT_EQ(std::memcmp(copy, &source, 8), 0);
    TSourceImagesInfo held{};
    // The reference form fills the given record and returns its address, while the pointer form
    // used two lines further down replaces the record it gets.
    EXPECT_EQ(Duplicate(&source, held), &held);
    EXPECT_EQ(std::memcmp(&held, &source, 8), 0);
    EXPECT_EQ(Delete(Duplicate(&source, copy)), nullptr);
    EXPECT_EQ(Delete(static_cast<TSourceImagesInfo*>(nullptr)), nullptr);
}

}  // namespace
