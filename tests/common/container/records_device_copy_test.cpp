// Deep copy and release of the device, status and chip data records: strings and blocks of
// their own in every copy, the device configuration copied through its own assignment, and
// counts that come without their arrays.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include <gtest/gtest.h>

#include "common/container/copy_test_support.h"
#include "common/container/records_device_copy.h"

namespace {

using namespace common::container;
using paravon::test::allZero;
using paravon::test::expectBlockBytes;
using paravon::test::expectOwnFlatArray;
using paravon::test::expectOwnString;
using paravon::test::heapArray;
using paravon::test::heapText;
using paravon::test::value;

// Runs Duplicate and Delete over device property, device type, status, number array and chip data
// records. Builders fill a source with distinct values; the tests copy it to new, given heap and
// stack records, then compare plain fields by value and owned blocks by content and address.
// Source and copy are released separately, which would free a shared block twice. A stack record
// that owns blocks can be handed to Delete as a heap copy of itself and is not used after that;
// TDeviceType frees its block in its destructor instead. name may be null here, so a missing
// string is tested beside filled ones.
TQuorvexDeviceProperties* makeProperties(char const* name) {
    auto* properties = new TQuorvexDeviceProperties();
    properties->DeviceType = 0x3A;
    properties->Lights = 0x8000006;
    properties->SerialNumber = 0xDEADBEEF;
    properties->Features = 5;
    properties->DeviceCtrl = 6;
    properties->DirectShowName = heapText("Camera 0");
    properties->SystemUID = heapText("usb:1-2");
    properties->Name = heapText(name);
    properties->AvailableVideoModes = 3;
    properties->LabelSerialNumber = 0x0123456789ABCDEFull;
    properties->LabelSerialNumberStr = heapText("0123456789abcdef");
    properties->CameraSerialNumber = 0xFEDCBA9876543210ull;
    properties->CameraGuid = _GUID{0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
    for (size_t i = 0; i < sizeof(properties->Reserved); ++i) {
        properties->Reserved[i] = static_cast<uint8_t>(0xA0 + i);
    }
    return properties;
}

// Numbers, GUID and trailing block byte for byte; every string a copy of its own.
void expectPropertiesCopy(TQuorvexDeviceProperties const& copy, TQuorvexDeviceProperties const& source) {
    // Takes the whole record and then nulls the four string pointers, whose addresses differ
    // between source and copy. The rest can be compared as raw bytes, so a plain field added later
    // is covered without a change here, but a new pointer to an owned block would have to be
    // nulled too.
    auto numbersOnly = [](TQuorvexDeviceProperties const& properties) {
        TQuorvexDeviceProperties numbers;
        std::memcpy(static_cast<void*>(&numbers), &properties, sizeof(numbers));
        numbers.DirectShowName = nullptr;
        numbers.SystemUID = nullptr;
        numbers.Name = nullptr;
        numbers.LabelSerialNumberStr = nullptr;
        return numbers;
    };
    TQuorvexDeviceProperties const left = numbersOnly(copy);
    TQuorvexDeviceProperties const right = numbersOnly(source);
    EXPECT_EQ(std::memcmp(&left, &right, sizeof(left)), 0);
    expectOwnString(copy.DirectShowName, source.DirectShowName);
    expectOwnString(copy.SystemUID, source.SystemUID);
    expectOwnString(copy.Name, source.Name);
    expectOwnString(copy.LabelSerialNumberStr, source.LabelSerialNumberStr);
}

TEST(DevicePropertiesCopy, CopiesDeeply) {
    struct Case {
        char const* name;
        char const* deviceName;
    } const cases[] = {
        {"a null Name stays null, the other strings are duplicated", nullptr},
        {"an empty Name", ""},
        {"a Name", "Reader 7017"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        TQuorvexDeviceProperties* source = makeProperties(c.deviceName);
        TQuorvexDeviceProperties* copy = Duplicate(source, makeProperties("old"));  // frees the target
        expectPropertiesCopy(*copy, *source);

        TQuorvexDeviceProperties held{};
        // Only Name is set, so the copy has to replace one string the target owns and fill three
        // that are null.
        held.Name = heapText("held");
        EXPECT_EQ(Duplicate(source, held), &held);
        expectPropertiesCopy(held, *source);
        Delete(new TQuorvexDeviceProperties(held));

        EXPECT_EQ(Duplicate(static_cast<TQuorvexDeviceProperties*>(nullptr), copy), copy);
        EXPECT_EQ(Delete(copy), nullptr);
        EXPECT_EQ(Delete(source), nullptr);
    }
    EXPECT_EQ(Delete(static_cast<TQuorvexDeviceProperties*>(nullptr)), nullptr);
}

// Block bytes count up from the seed and wrap at 256, so different seeds give different blocks.
// devId is 1000 plus the seed, 1030 for seed 30. Without a block the pointer keeps the null it got
// from construction.
TDeviceType* makeDevice(bool withBlock, unsigned char seed) {
    auto* device = new TDeviceType();
    device->devType = seed;
    device->flip = 2;
    device->lightOVDLevel = 9;
    device->devId = 1000u + seed;
    device->uvBackgroundCompensated = true;
    device->calibrationVersion = 4;
    if (withBlock) {
        device->reservedBlock = new unsigned char[deviceTypeBlockSize];
        for (size_t i = 0; i < deviceTypeBlockSize; ++i) {
            device->reservedBlock[i] = static_cast<unsigned char>(seed + i);
        }
    }
    return device;
}

// Compares two runs of bytes, up to reservedBlock and from devId to the end, because the pointer
// between them differs when there is a block. A new field placed between the two would go
// unchecked, and a pointer moved behind devId would make correct copies fail.
void expectDeviceCopy(TDeviceType const& copy, TDeviceType const& source) {
    EXPECT_EQ(std::memcmp(&copy, &source, offsetof(TDeviceType, reservedBlock)), 0);
    size_t const after = offsetof(TDeviceType, devId);
    EXPECT_EQ(std::memcmp(reinterpret_cast<char const*>(&copy) + after,
                          reinterpret_cast<char const*>(&source) + after, sizeof(TDeviceType) - after),
              0);
    unsigned char const* const block = source.reservedBlock;
    if (block == nullptr) {
        EXPECT_EQ(value(copy.reservedBlock), nullptr);
    } else {
        expectOwnFlatArray<unsigned char>(copy.reservedBlock, block, deviceTypeBlockSize);
    }
}

TEST(DeviceTypeCopy, Forms) {
    struct Case {
        char const* name;
        bool sourceBlock;
        bool targetBlock;
    } const cases[] = {
        {"block over block", true, true},
        {"no block over a block: the old block goes", false, true},
        {"block over no block", true, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        TDeviceType* source = makeDevice(c.sourceBlock, 10);

        TDeviceType held;
        // The old block is zeroed while the source's block starts at 10, so a block left over from
        // the target cannot pass for the copy. held is not given to Delete, because its destructor
        // frees whatever block it ends up with.
        held.reservedBlock = c.targetBlock ? new unsigned char[deviceTypeBlockSize]() : nullptr;
        EXPECT_EQ(Duplicate(source, held), &held);
        expectDeviceCopy(held, *source);

        // The pointer form frees a given target and returns a new record.
        TDeviceType* copy = Duplicate(source, makeDevice(c.targetBlock, 20));
        expectDeviceCopy(*copy, *source);

        EXPECT_EQ(Delete(copy), nullptr);
        EXPECT_EQ(Delete(source), nullptr);
    }

    // A null source, or the record itself as the source, changes nothing.
    TDeviceType* device = makeDevice(true, 30);
    unsigned char* const block = device->reservedBlock;
    // With one record as source and target, freeing the target would free the source too and leave
    // the caller's pointer dangling, so the call has to return device as it is.
    EXPECT_EQ(Duplicate(device, device), device);
    EXPECT_EQ(Duplicate(device, *device), device);
    EXPECT_EQ(Duplicate(static_cast<TDeviceType*>(nullptr), device), device);
    EXPECT_EQ(Duplicate(static_cast<TDeviceType*>(nullptr), *device), device);
    // The address is compared as well as the contents: a block replaced by an equal one would
    // still be a change.
    EXPECT_EQ(value(device->reservedBlock), block);
    EXPECT_EQ(device->reservedBlock[0], 30);
    EXPECT_EQ(device->devId, 1030u);

    TDeviceType* fresh = Duplicate(device, static_cast<TDeviceType*>(nullptr));
    expectDeviceCopy(*fresh, *device);
    EXPECT_EQ(Delete(fresh), nullptr);
    EXPECT_EQ(Delete(device), nullptr);
    EXPECT_EQ(Delete(static_cast<TDeviceType*>(nullptr)), nullptr);
}

TEST(StatusCopy, Forms) {
    TStatus source{};
    source.overallStatus = 1;
    source.detailsOptical = TDetailsOptical{1, 0, 1, 2, 1, 1, 0, 2, 1};
    source.optical = 1;
    source.detailsRFID = TDetailsRFID{2, 1, 2, 2, 0, 1, 2};
    source.rfid = 2;
    source.portrait = 0;
    source.stopList = -1;

    TStatus* copy = Duplicate(&source, new TStatus());  // frees the given record
    // The record has no pointer to skip, so one comparison of raw bytes covers it; source and held
    // go out of scope without a Delete.
    EXPECT_EQ(std::memcmp(copy, &source, sizeof(TStatus)), 0);
    TStatus held{};
    EXPECT_EQ(Duplicate(&source, held), &held);
    EXPECT_EQ(std::memcmp(&held, &source, sizeof(TStatus)), 0);
    EXPECT_EQ(Duplicate(static_cast<TStatus*>(nullptr), copy), copy);
    EXPECT_EQ(Delete(copy), nullptr);
    EXPECT_EQ(Delete(static_cast<TStatus*>(nullptr)), nullptr);
}

// The count is copied as it stands even when List is null: 3 without values stays 3, so a reader
// must check List before looping to Count. Both targets start with an array of their own, of one
// and two values, which the copy has to replace.
TEST(DwordArrayCopy, Forms) {
    struct Case {
        char const* name;
        uint32_t count;
        bool values;
    } const cases[] = {
        {"three values", 3, true},
        {"count 3 with no values copies as count 3 and no values", 3, false},
        {"no values at all", 0, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto* source =
            new TDwordArray{c.count, c.values ? heapArray<uint32_t>({25, 0xFFFFFFFFu, 7}) : nullptr};
        TDwordArray* copy = Duplicate(source, new TDwordArray{1, heapArray<uint32_t>({1})});
        EXPECT_EQ(copy->Count, c.count);
        if (c.values) {
            expectOwnFlatArray<uint32_t>(copy->List, source->List, c.count);
        } else {
            EXPECT_EQ(value(copy->List), nullptr);
        }
        TDwordArray held{2, heapArray<uint32_t>({1, 2})};
        Duplicate(source, held);
        EXPECT_EQ(held.Count, c.count);
        Delete(new TDwordArray(held));
        EXPECT_EQ(Delete(copy), nullptr);
        EXPECT_EQ(Delete(source), nullptr);
    }
    EXPECT_EQ(Delete(static_cast<TDwordArray*>(nullptr)), nullptr);
}

// The returned record carries the buffer pointer out by value, so whoever stores it owns the
// buffer. Null bytes with a length give that length and no buffer. Non-null bytes with length 0
// still allocate, and new[] of zero elements gives a non-null pointer.
TBinaryData chipData(int32_t group, char const* name, int32_t length, unsigned char const* bytes) {
    TBinaryData data{};
    data.FieldType = group;
    std::strcpy(data.FieldName, name);
    data.FieldName[255] = 'z';  // the name is copied as its 256 bytes, whatever they hold
    data.Buf_Length = length;
    if (bytes != nullptr) {
        data.Buffer = new unsigned char[length];
        std::memcpy(data.Buffer, bytes, static_cast<size_t>(length));
    }
    return data;
}

TEST(ChipDataCopy, EntriesGetExactlyTheirLength) {
    unsigned char const group1[] = {0x61, 0x5B, 0x5F, 0x1F, 0x58};
    // Only the address counts: being non-null, it makes chipData allocate a buffer, and with
    // length 0 no byte is read from it.
    unsigned char const empty[] = {0};
    auto* source =
        new TDocBinaryInfo{3, heapArray({chipData(1, "DG1", 5, group1), chipData(2, "DG2", 0, empty),
                                         chipData(14, "DG14", 4, nullptr)})};
    TDocBinaryInfo* copy = Duplicate(source, static_cast<TDocBinaryInfo*>(nullptr));
    ASSERT_EQ(copy->nFields, 3);
    ASSERT_NE(value(copy->pArrayFields), nullptr);
    EXPECT_NE(value(copy->pArrayFields), value(source->pArrayFields));
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        TBinaryData const& copied = copy->pArrayFields[i];
        TBinaryData const& original = source->pArrayFields[i];
        EXPECT_EQ(copied.FieldType, original.FieldType);
        // Covers the bytes after the terminator too: a copy made as text would stop after DG1 and
        // lose the z at index 255.
        EXPECT_EQ(std::memcmp(copied.FieldName, original.FieldName, sizeof(copied.FieldName)), 0);
        EXPECT_EQ(copied.Buf_Length, original.Buf_Length);
    }
    expectOwnFlatArray<unsigned char>(copy->pArrayFields[0].Buffer, group1, 5);
    // Length 0: an empty buffer of its own.
    expectBlockBytes(copy->pArrayFields[1].Buffer, 0);
    EXPECT_NE(value(copy->pArrayFields[1].Buffer), value(source->pArrayFields[1].Buffer));
    // A length without a buffer gets that many zero bytes instead of a read from null.
    unsigned char const zeros[4] = {};
    expectOwnFlatArray<unsigned char>(copy->pArrayFields[2].Buffer, zeros, 4);

    // Into a target that holds entries: they are released first.
    TDocBinaryInfo held{1, heapArray({chipData(3, "DG3", 5, group1)})};
    EXPECT_EQ(Duplicate(source, held), &held);
    EXPECT_EQ(held.nFields, 3);
    Delete(new TDocBinaryInfo(held));

    // An entry released in place is zero-filled; its element copy reuses a given entry.
    TBinaryData entry = chipData(7, "DG7", 5, group1);
    // entry is on the stack, so the pointer form can be used on it only because, for an element,
    // it fills the given record instead of freeing it. FieldType goes from 7 to 1, the value in
    // the first copied entry.
    EXPECT_EQ(Duplicate(&copy->pArrayFields[0], &entry), &entry);
    EXPECT_EQ(entry.FieldType, 1);
    EXPECT_EQ(Delete(entry), &entry);
    EXPECT_TRUE(allZero(entry));
    EXPECT_EQ(Delete(static_cast<TBinaryData*>(nullptr)), nullptr);

    EXPECT_EQ(Delete(Duplicate(source, copy)), nullptr);  // frees the given record
    EXPECT_EQ(Delete(source), nullptr);
    EXPECT_EQ(Delete(static_cast<TDocBinaryInfo*>(nullptr)), nullptr);
}

TEST(ChipDataCopy, CountsAndArrays) {
    // A count without its entries copies as the count with no entries.
    TDocBinaryInfo const arrayless{2, nullptr};
    TDocBinaryInfo* copy = Duplicate(&arrayless, static_cast<TDocBinaryInfo*>(nullptr));
    EXPECT_EQ(copy->nFields, 2);
    EXPECT_EQ(value(copy->pArrayFields), nullptr);
    EXPECT_EQ(Delete(copy), nullptr);

    // A negative count with entries fails the allocation and leaves the target as it was.
    TDocBinaryInfo negative{-1, heapArray({TBinaryData{}})};
    TDocBinaryInfo target{};
    EXPECT_THROW(Duplicate(&negative, target), std::bad_alloc);
    // target began as zeros, so this shows that the failing allocation comes before any write; an
    // nFields written first would read -1.
    EXPECT_TRUE(allZero(target));
    // negative is a stack record, so it must not go to the pointer form of Delete. Its one entry
    // has no buffer, and freeing the array is enough.
    delete[] negative.pArrayFields;
}

}  // namespace
