// Deep copy and release of the device, status and chip data records (records_device.h). All
// are top-level payloads except the chip data entries, which are elements of their list.
#pragma once

#include "common/container/records_device.h"

namespace common::container {

TQuorvexDeviceProperties* Duplicate(TQuorvexDeviceProperties const* src, TQuorvexDeviceProperties& dst);
TQuorvexDeviceProperties* Duplicate(TQuorvexDeviceProperties const* src, TQuorvexDeviceProperties* dst);
TQuorvexDeviceProperties* Delete(TQuorvexDeviceProperties* properties);

// Copies go through the record's own assignment; copying a record onto itself changes nothing.
TDeviceType* Duplicate(TDeviceType const* src, TDeviceType& dst);
TDeviceType* Duplicate(TDeviceType const* src, TDeviceType* dst);
TDeviceType* Delete(TDeviceType* device);

TStatus* Duplicate(TStatus const* src, TStatus& dst);
TStatus* Duplicate(TStatus const* src, TStatus* dst);
TStatus* Delete(TStatus* status);

// A count without its values copies as the count with no values.
TDwordArray* Duplicate(TDwordArray const* src, TDwordArray& dst);
TDwordArray* Duplicate(TDwordArray const* src, TDwordArray* dst);
TDwordArray* Delete(TDwordArray* array);

// An nFields without its entries copies as the count with no entries.
TDocBinaryInfo* Duplicate(TDocBinaryInfo const* src, TDocBinaryInfo& dst);
TDocBinaryInfo* Duplicate(TDocBinaryInfo const* src, TDocBinaryInfo* dst);
TDocBinaryInfo* Delete(TDocBinaryInfo* info);

// The copy gets exactly Buf_Length bytes of its own (zeros where the source has no buffer).
// Release frees Buffer and zero-fills the entry.
TBinaryData* Duplicate(TBinaryData const* src, TBinaryData& dst);
TBinaryData* Duplicate(TBinaryData const* src, TBinaryData* dst);
TBinaryData* Delete(TBinaryData& data);
TBinaryData* Delete(TBinaryData* data);

}  // namespace common::container
