// The special members of TDeviceType, the one vendor record that owns a block through its
// own constructors, destructor and assignment. The leak checker proves the frees.
#include <cstring>

#include <gtest/gtest.h>

#include "common/container/record_test_support.h"
#include "common/container/records_device.h"

namespace {

using paravon::test::value;

// Checks what happens to the block of a TDeviceType when the device is constructed, copied,
// assigned and assigned to itself. The tests perform the operation on devices with and without a
// block, then compare fields, block contents and block addresses. Blocks are released by the
// destructors at the end of scope, where two devices sharing one would free it twice. The
// builder's bytes count up from the seed and wrap at 256, which tells blocks apart.
unsigned char* makeBlock(unsigned char seed) {
    auto* block = new unsigned char[deviceTypeBlockSize];
    for (size_t i = 0; i < deviceTypeBlockSize; ++i) {
        block[i] = static_cast<unsigned char>(seed + i);
    }
    return block;
}

// The block belongs to the returned device, which frees it on going out of scope. Its first byte
// is 100, which the self-assignment test relies on.
TDeviceType deviceWithBlock() {
    TDeviceType device;
    device.devType = 7;
    device.devId = 42;
    device.colorCalibrated = true;
    device.calibrationVersion = 3;
    device.reservedBlock = makeBlock(100);
    return device;
}

TEST(DeviceType, DefaultConstructionZeroesEveryByte) {
    alignas(TDeviceType) unsigned char storage[sizeof(TDeviceType)];
    // Filling the storage first exposes any byte the constructor leaves unset; memory that
    // happened to be zero would hide it.
    std::memset(storage, 0xAB, sizeof(storage));
    auto* device = new (storage) TDeviceType();
    unsigned char const zeros[sizeof(TDeviceType)] = {};
    EXPECT_EQ(std::memcmp(storage, zeros, sizeof(TDeviceType)), 0);
    device->~TDeviceType();
}

TEST(DeviceType, CopyConstructionDuplicatesTheBlock) {
    TDeviceType const source = deviceWithBlock();
    TDeviceType const copy(source);
    EXPECT_EQ(copy.devType, 7u);
    EXPECT_EQ(copy.devId, 42u);
    EXPECT_TRUE(copy.colorCalibrated);
    EXPECT_EQ(copy.calibrationVersion, 3u);
    ASSERT_NE(value(copy.reservedBlock), nullptr);
    EXPECT_NE(value(copy.reservedBlock), value(source.reservedBlock));
    EXPECT_EQ(std::memcmp(copy.reservedBlock, source.reservedBlock, deviceTypeBlockSize), 0);
    if (auto const size = paravon::test::allocatedSize(copy.reservedBlock)) {
        EXPECT_EQ(*size, deviceTypeBlockSize);
    }

    TDeviceType const withoutBlock;
    TDeviceType const copyWithoutBlock(withoutBlock);
    EXPECT_EQ(value(copyWithoutBlock.reservedBlock), nullptr);
}

TEST(DeviceType, AssignmentLeavesABlockExactlyWhenTheSourceHasOne) {
    struct Case {
        char const* name;
        bool targetHasBlock;
        bool sourceHasBlock;
    } const cases[] = {
        {"block over block", true, true},
        {"no block over block", true, false},
        {"block over no block", false, true},
        {"no block over no block", false, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        TDeviceType source = c.sourceHasBlock ? deviceWithBlock() : TDeviceType();
        source.devClass = 5;
        TDeviceType target;
        // devClass differs on the two sides, 9 against 5, so the assignment shows even in the case
        // where neither has a block.
        target.devClass = 9;
        if (c.targetHasBlock) {
            target.reservedBlock = makeBlock(1);  // freed by the assignment (leak checker)
        }

        EXPECT_EQ(&(target = source), &target);
        EXPECT_EQ(target.devClass, 5u);
        EXPECT_EQ(target.reservedBlock != nullptr, c.sourceHasBlock);
        if (c.sourceHasBlock) {
            EXPECT_NE(value(target.reservedBlock), value(source.reservedBlock));
            EXPECT_EQ(std::memcmp(target.reservedBlock, source.reservedBlock, deviceTypeBlockSize), 0);
        }
    }
}

TEST(DeviceType, SelfAssignmentChangesNothing) {
    TDeviceType device = deviceWithBlock();
    unsigned char* const block = device.reservedBlock;
    TDeviceType& alias = device;
    device = alias;
    // Both sides are one device, so freeing the old block before copying would read freed memory.
    // The unchanged address also rules out a needless new block.
    EXPECT_EQ(value(device.reservedBlock), block);
    EXPECT_EQ(device.reservedBlock[0], 100);
    EXPECT_EQ(device.devId, 42u);
}

}  // namespace
