// Deep copy and release of the barcode records: fields with their decoded data modules,
// masks and PDF417 geometry.
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "common/container/copy_test_support.h"
#include "common/container/records_barcode_copy.h"

namespace {

using namespace common::container;
using paravon::test::allZero;
using paravon::test::expectBlockBytes;
using paravon::test::expectOwnFlatArray;
using paravon::test::expectOwnString;
using paravon::test::heapArray;
using paravon::test::heapText;
using paravon::test::value;

// The caller owns the returned mData buffer. Bytes count up from 0xC0, so length 3 gives C0, C1,
// C2 and a shifted or truncated copy shows. Length 0 still runs new[], which returns a non-null
// pointer to no elements; the zero-byte test relies on that.
TIP_DECODE_MODULE makeModule(int32_t length, int32_t type) {
    TIP_DECODE_MODULE module{type, length, new unsigned char[length](), 11, 12};
    for (int32_t i = 0; i < length; ++i) {
        module.mData[i] = static_cast<unsigned char>(0xC0 + i);
    }
    return module;
}

// Only bcCodeResult carries the seed, so it is what tells two fields apart. The count stays 2 even
// when modules is false, which produces the case of a count with a null array. The field owns the
// module array, each module's buffer and the mask text, so each result has to go through Delete.
TDocBarCodeField makeField(int32_t seed, bool modules) {
    TDocBarCodeField field{};
    field.bcCodeResult = seed;
    field.bcType_DETECT = 3;
    field.bcROI_DETECT = tagRECT{10, 20, 300, 80};
    field.bcAngle_DETECT = 1.5f;
    field.bcType_DECODE = 7;
    field.bcCountModule = 2;
    field.bcDataModule = modules ? heapArray({makeModule(3, 1), makeModule(0, 2)}) : nullptr;
    field.bcPDF417INFO = TIP_PDF417_INFO{6, 20, 3, 0.5f, 1.5f, 2.5f};
    field.bcTextFieldType = 0x4F;
    field.bcTextDecoderTypes = 2;
    field.bcFieldMask = heapText("AAA999");
    return field;
}

// Scalars must match, while the data must be equal in content yet held in a separate array, with
// the length taken from the source.
void expectModuleCopy(TIP_DECODE_MODULE const& copy, TIP_DECODE_MODULE const& source) {
    EXPECT_EQ(copy.mType, source.mType);
    EXPECT_EQ(copy.mLength, source.mLength);
    EXPECT_EQ(copy.mReserved1, source.mReserved1);
    EXPECT_EQ(copy.mReserved2, source.mReserved2);
    expectOwnFlatArray<unsigned char>(copy.mData, source.mData, static_cast<size_t>(source.mLength));
}

// Raw bytes are compared in two spans that step around the owning pointers, since those must
// differ in a deep copy: from the start up to bcDataModule, then from bcPDF417INFO up to
// bcFieldMask. This depends on the members being declared in that order; a new pointer member
// inside either span would make the comparison fail.
void expectFieldCopy(TDocBarCodeField const& copy, TDocBarCodeField const& source) {
    size_t const modules = offsetof(TDocBarCodeField, bcDataModule);
    EXPECT_EQ(std::memcmp(&copy, &source, modules), 0);
    size_t const rest = offsetof(TDocBarCodeField, bcPDF417INFO);
    EXPECT_EQ(std::memcmp(reinterpret_cast<char const*>(&copy) + rest,
                          reinterpret_cast<char const*>(&source) + rest,
                          offsetof(TDocBarCodeField, bcFieldMask) - rest),
              0);
    expectOwnString(copy.bcFieldMask, source.bcFieldMask);
    TIP_DECODE_MODULE const* const data = source.bcDataModule;
    if (data == nullptr) {
        EXPECT_EQ(value(copy.bcDataModule), nullptr);
        return;
    }
    // A fatal check, because the loop below indexes the copied array.
    ASSERT_NE(value(copy.bcDataModule), nullptr);
    EXPECT_NE(value(copy.bcDataModule), data);
    for (int32_t i = 0; i < source.bcCountModule; ++i) {
        SCOPED_TRACE("module " + std::to_string(i));
        expectModuleCopy(copy.bcDataModule[i], data[i]);
    }
}

// The info release keeps the record (the container release frees it).
TEST(BarcodeCopy, InfoCopiesDeeplyAndBothSidesRelease) {
    // One field with modules and one without, so a single copy takes both paths. The record comes
    // from new because it is deleted separately at the end.
    auto* source = new TDocBarCodeInfo{2, heapArray({makeField(1, true), makeField(2, false)})};
    // A null target makes Duplicate allocate the record, which the caller then owns.
    TDocBarCodeInfo* copy = Duplicate(source, static_cast<TDocBarCodeInfo*>(nullptr));
    ASSERT_EQ(copy->nFields, 2u);
    EXPECT_NE(value(copy->pArrayFields), value(source->pArrayFields));
    for (uint32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        expectFieldCopy(copy->pArrayFields[i], source->pArrayFields[i]);
    }

    // Copying into a target that holds barcodes releases its modules and masks first.
    auto* target = new TDocBarCodeInfo{1, heapArray({makeField(9, true)})};
    // The target held one field and the source has two, so index 1 exists only if the array was
    // replaced rather than overwritten in place.
    EXPECT_EQ(Duplicate(source, target), target);
    expectFieldCopy(target->pArrayFields[1], source->pArrayFields[1]);
    TDocBarCodeInfo held{1, heapArray({makeField(8, true)})};
    // Copies from the copy through the reference overload, then compares with the first source, so
    // a loss in either step would show.
    Duplicate(copy, held);
    expectFieldCopy(held.pArrayFields[0], source->pArrayFields[0]);

    // held lives on the stack and the other three on the heap. Delete must therefore free only
    // what the record owns; the fields are read after it and the heap records are deleted
    // afterwards.
    for (TDocBarCodeInfo* info : {source, copy, target, &held}) {
        EXPECT_EQ(Delete(info), info);
        EXPECT_EQ(info->nFields, 0u);
        EXPECT_EQ(value(info->pArrayFields), nullptr);
    }
    delete source;
    delete copy;
    delete target;
    EXPECT_EQ(Delete(static_cast<TDocBarCodeInfo*>(nullptr)), nullptr);
}

TEST(BarcodeCopy, ModulesOfThreeAndZeroBytes) {
    TDocBarCodeField source = makeField(1, true);
    TDocBarCodeField* copy = Duplicate(&source, static_cast<TDocBarCodeField*>(nullptr));
    ASSERT_EQ(copy->bcCountModule, 2);
    expectModuleCopy(copy->bcDataModule[0], source.bcDataModule[0]);
    expectBlockBytes(copy->bcDataModule[0].mData, 3);
    EXPECT_EQ(copy->bcDataModule[1].mLength, 0);
    ASSERT_NE(value(copy->bcDataModule[1].mData), nullptr);  // an empty array of its own
    EXPECT_NE(value(copy->bcDataModule[1].mData), value(source.bcDataModule[1].mData));
    // Delete returns its argument, so the contents are released first and the outer delete then
    // frees the record itself.
    delete Delete(copy);
    Delete(source);
}

TEST(BarcodeCopy, FieldWithoutModules) {
    TDocBarCodeField source = makeField(1, false);
    TDocBarCodeField copy{};
    // The null array has to be carried over as null, with the count of 2 copied unchanged.
    Duplicate(&source, copy);
    EXPECT_EQ(copy.bcCountModule, 2);
    EXPECT_EQ(value(copy.bcDataModule), nullptr);
    Delete(copy);  // a count without modules walks none
    Delete(source);
}

TEST(BarcodeCopy, ReleasedFieldKeepsItsRegion) {
    TDocBarCodeField field = makeField(5, true);
    EXPECT_EQ(Delete(field), &field);
    // Everything is zero except the region, so the whole-record comparison proves both that the
    // pointers were cleared and that bcROI_DETECT survived.
    TDocBarCodeField expected{};
    expected.bcROI_DETECT = tagRECT{10, 20, 300, 80};
    EXPECT_EQ(std::memcmp(&field, &expected, sizeof(field)), 0);
    EXPECT_EQ(Delete(&field), &field);  // again: harmless
    EXPECT_EQ(Delete(static_cast<TDocBarCodeField*>(nullptr)), nullptr);
}

TEST(BarcodeCopy, NegativeModuleCountThrows) {
    TDocBarCodeField source = makeField(1, true);
    source.bcCountModule = -1;
    TDocBarCodeField target = makeField(2, true);
    // The exception has to come before the target is touched: its seed of 2 and its first module's
    // 3 bytes are checked next.
    EXPECT_THROW(Duplicate(&source, target), std::bad_alloc);
    EXPECT_EQ(target.bcCodeResult, 2);  // unchanged
    expectBlockBytes(target.bcDataModule[0].mData, 3);
    // The array still holds two modules, so the true count goes back before the release has to
    // free their buffers.
    source.bcCountModule = 2;
    Delete(source);
    Delete(target);
}

TEST(BarcodeCopy, ModuleAndGeometryForms) {
    TIP_DECODE_MODULE source = makeModule(4, 9);
    TIP_DECODE_MODULE* copy = Duplicate_DECODE_MODULE(&source, static_cast<TIP_DECODE_MODULE*>(nullptr));
    expectModuleCopy(*copy, source);
    // Two bytes are held here against four in the source, so the old buffer is too small to be
    // reused.
    TIP_DECODE_MODULE reused = makeModule(2, 1);
    EXPECT_EQ(Duplicate_DECODE_MODULE(&source, &reused), &reused);  // frees the old data
    expectModuleCopy(reused, source);

    // A length without data: the copy gets that many zero bytes instead of reading null.
    TIP_DECODE_MODULE const dataless{1, 3, nullptr, 0, 0};
    Duplicate_DECODE_MODULE(&dataless, reused);
    EXPECT_EQ(reused.mLength, 3);
    ASSERT_NE(value(reused.mData), nullptr);
    // The OR is 0 only if all three bytes are 0.
    EXPECT_EQ(reused.mData[0] | reused.mData[1] | reused.mData[2], 0);

    EXPECT_EQ(Delete_DECODE_MODULE(copy), copy);
    // The release clears the scalars too, including the reserved values 11 and 12 set by
    // makeModule.
    EXPECT_TRUE(allZero(*copy));
    delete copy;
    Delete_DECODE_MODULE(reused);
    Delete_DECODE_MODULE(source);
    EXPECT_EQ(Delete_DECODE_MODULE(static_cast<TIP_DECODE_MODULE*>(nullptr)), nullptr);

    // The geometry holds plain numbers and no pointers, so a byte comparison covers the entire
    // copy.
    TIP_PDF417_INFO const info{6, 20, 3, 0.5f, 1.5f, 2.5f};
    TIP_PDF417_INFO* infoCopy = Duplicate_PDF417_INFO(&info, static_cast<TIP_PDF417_INFO*>(nullptr));
    EXPECT_EQ(std::memcmp(infoCopy, &info, sizeof(info)), 0);
    TIP_PDF417_INFO target{};
    EXPECT_EQ(Duplicate_PDF417_INFO(&info, target), &target);
    EXPECT_EQ(std::memcmp(&target, &info, sizeof(info)), 0);
    // With nothing owned inside, release amounts to zeroing the structure; a heap copy still needs
    // its own delete.
    EXPECT_EQ(Delete_PDF417_INFO(target), &target);
    EXPECT_TRUE(allZero(target));
    EXPECT_EQ(Delete_PDF417_INFO(infoCopy), infoCopy);
    delete infoCopy;
    EXPECT_EQ(Delete_PDF417_INFO(static_cast<TIP_PDF417_INFO*>(nullptr)), nullptr);
}

}  // namespace
