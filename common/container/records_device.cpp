// Special members of TDeviceType, the only vendor record that owns memory through its own
// constructors: the 48-byte block is duplicated on copy and freed on destruction.
#include "common/container/records_device.h"

#include <cstring>

namespace {

// A zero-filled copy of a device block, or null for none.
unsigned char* duplicateBlock(unsigned char const* block) {
    if (block == nullptr) {
        return nullptr;
    }
    auto* copy = new unsigned char[deviceTypeBlockSize]();
    std::memcpy(copy, block, deviceTypeBlockSize);
    return copy;
}

}  // namespace

TDeviceType::TDeviceType() {
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
}

TDeviceType::~TDeviceType() {
    delete[] reservedBlock;
    reservedBlock = nullptr;
}

TDeviceType::TDeviceType(TDeviceType const& other) : TDeviceType() {
    unsigned char* block = duplicateBlock(other.reservedBlock);
    std::memcpy(static_cast<void*>(this), &other, sizeof(*this));
    reservedBlock = block;
}

TDeviceType& TDeviceType::operator=(TDeviceType const& other) {
    if (this == &other) {
        return *this;
    }
    // The new block is made before the old one goes, so a failed allocation changes nothing.
    unsigned char* block = duplicateBlock(other.reservedBlock);
    delete[] reservedBlock;
    std::memcpy(static_cast<void*>(this), &other, sizeof(*this));
    reservedBlock = block;
    return *this;
}
