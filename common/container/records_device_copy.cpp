// Deep copy and release of the device, status and chip data records.
#include "common/container/records_device_copy.h"

#include <cstring>

#include "common/container/copy_conventions.h"

namespace common::container {

namespace {

// Copies member by member, so the target never holds one of the source's four string pointers. The
// target's own string pointers are overwritten without being freed, so it must own nothing when
// this runs.
void copyProperties(TQuorvexDeviceProperties const& src, TQuorvexDeviceProperties& dst) {
    dst.DeviceType = src.DeviceType;
    dst.Lights = src.Lights;
    dst.SerialNumber = src.SerialNumber;
    dst.Features = src.Features;
    dst.DeviceCtrl = src.DeviceCtrl;
    dst.AvailableVideoModes = src.AvailableVideoModes;
    dst.LabelSerialNumber = src.LabelSerialNumber;
    dst.CameraSerialNumber = src.CameraSerialNumber;
    dst.CameraGuid = src.CameraGuid;
    std::memcpy(dst.Reserved, src.Reserved, sizeof(dst.Reserved));
    dst.DirectShowName = Duplicate(src.DirectShowName);
    dst.SystemUID = Duplicate(src.SystemUID);
    dst.Name = Duplicate(src.Name);
    dst.LabelSerialNumberStr = Duplicate(src.LabelSerialNumberStr);
}

void releaseProperties(TQuorvexDeviceProperties& properties) {
    Delete(properties.DirectShowName);
    Delete(properties.SystemUID);
    Delete(properties.Name);
    Delete(properties.LabelSerialNumberStr);
    // The results of Delete are dropped above, so this reset is what takes the freed pointers out
    // of the record.
    properties = TQuorvexDeviceProperties();
}

void copyDwords(TDwordArray const& src, TDwordArray& dst) {
    dst.Count = src.Count;
    // A null List stays null while Count is kept: Count 3 without values copies as Count 3 and a
    // null List. Readers of a copy must test List and not rely on Count alone.
    dst.List = duplicateFlatArray(src.List, src.Count);
}

void releaseDwords(TDwordArray& array) {
    delete[] array.List;
    array = TDwordArray();
}

void copyBinaryData(TBinaryData const& src, TBinaryData& dst) {
    dst.FieldType = src.FieldType;
    std::memcpy(dst.FieldName, src.FieldName, sizeof(dst.FieldName));
    dst.Buf_Length = src.Buf_Length;
    // Unlike the value list above, a missing buffer becomes a real one: Buf_Length 4 with a null
    // Buffer gives four zero bytes, so length and buffer agree in the copy.
    dst.Buffer = copyFlatToNewArray(src.Buffer, src.Buf_Length);
}

void releaseBinaryData(TBinaryData& data) {
    delete[] data.Buffer;
    data = TBinaryData();
}

void copyBinaryInfo(TDocBinaryInfo const& src, TDocBinaryInfo& dst) {
    dst.nFields = src.nFields;
    dst.pArrayFields = duplicateArray(src.pArrayFields, src.nFields, copyBinaryData, releaseBinaryData);
}

void releaseBinaryInfo(TDocBinaryInfo& info) {
    // Needs nFields unchanged to reach the Buffer of each entry, so the record is zeroed only
    // afterwards.
    deleteArray(info.pArrayFields, info.nFields, releaseBinaryData);
    info = TDocBinaryInfo();
}

}  // namespace

TQuorvexDeviceProperties* Duplicate(TQuorvexDeviceProperties const* src, TQuorvexDeviceProperties& dst) {
    return duplicateInto(src, dst, copyProperties, releaseProperties);
}

TQuorvexDeviceProperties* Duplicate(TQuorvexDeviceProperties const* src, TQuorvexDeviceProperties* dst) {
    return duplicateTopLevel(src, dst, copyProperties, releaseProperties);
}

TQuorvexDeviceProperties* Delete(TQuorvexDeviceProperties* properties) {
    return deleteTopLevel(properties, releaseProperties);
}

// A null source leaves the target as it was, block included. The assignment handles a source that
// is the target itself.
TDeviceType* Duplicate(TDeviceType const* src, TDeviceType& dst) {
    if (src != nullptr) {
        dst = *src;
    }
    return &dst;
}

// A null source hands the given target back untouched. Otherwise the given target is freed and the
// caller must go on with the returned pointer.
TDeviceType* Duplicate(TDeviceType const* src, TDeviceType* dst) {
    if (src == nullptr || src == dst) {
        return dst;
    }
    auto* copy = new TDeviceType();
    *copy = *src;
    // Freed only once the copy is complete, so a failed allocation leaves the old record whole.
    delete dst;
    return copy;
}

// The destructor frees the 48-byte block. Null is accepted, and the null result lets a caller
// clear its pointer in the same statement.
TDeviceType* Delete(TDeviceType* device) {
    delete device;
    return nullptr;
}

TStatus* Duplicate(TStatus const* src, TStatus& dst) {
    // The status owns no memory, so writing over it needs no release function.
    return duplicateOver(src, &dst, copyWhole<TStatus>);
}

TStatus* Duplicate(TStatus const* src, TStatus* dst) {
    return duplicateTopLevel(src, dst, copyWhole<TStatus>, zeroWhole<TStatus>);
}

TStatus* Delete(TStatus* status) {
    return deleteTopLevel(status, zeroWhole<TStatus>);
}

TDwordArray* Duplicate(TDwordArray const* src, TDwordArray& dst) {
    return duplicateInto(src, dst, copyDwords, releaseDwords);
}

TDwordArray* Duplicate(TDwordArray const* src, TDwordArray* dst) {
    return duplicateTopLevel(src, dst, copyDwords, releaseDwords);
}

TDwordArray* Delete(TDwordArray* array) {
    return deleteTopLevel(array, releaseDwords);
}

TDocBinaryInfo* Duplicate(TDocBinaryInfo const* src, TDocBinaryInfo& dst) {
    return duplicateInto(src, dst, copyBinaryInfo, releaseBinaryInfo);
}

TDocBinaryInfo* Duplicate(TDocBinaryInfo const* src, TDocBinaryInfo* dst) {
    return duplicateTopLevel(src, dst, copyBinaryInfo, releaseBinaryInfo);
}

TDocBinaryInfo* Delete(TDocBinaryInfo* info) {
    return deleteTopLevel(info, releaseBinaryInfo);
}

TBinaryData* Duplicate(TBinaryData const* src, TBinaryData& dst) {
    return duplicateInto(src, dst, copyBinaryData, releaseBinaryData);
}

TBinaryData* Duplicate(TBinaryData const* src, TBinaryData* dst) {
    return duplicateElement(src, dst, copyBinaryData, releaseBinaryData);
}

TBinaryData* Delete(TBinaryData& data) {
    return releaseInPlace(&data, releaseBinaryData);
}

// Despite the pointer, the entry itself is not freed: its memory belongs to the array that holds
// it.
TBinaryData* Delete(TBinaryData* data) {
    return releaseInPlace(data, releaseBinaryData);
}

}  // namespace common::container
