// Visible digital seals in a result list: barcode results (type 5) whose first decoded module is a
// seal or needs a signature check, and the seal records the chip-reading library stores among the
// items of a chip binary-data result (type 104). Returned records belong to the list's owner.
#pragma once

#include "common/container/records_barcode.h"
#include "common/container/records_device.h"
#include "common/container/records_rfid.h"

namespace common::container {
class RclHolder;
}

namespace rclhelp::vds {

// Binary-data items of the seal records: field type and record length.
inline constexpr int32_t kVdsFieldType = 900;
inline constexpr int32_t kVdsLength = 352;
inline constexpr int32_t kVdsNcFieldType = 901;
inline constexpr int32_t kVdsNcLength = 372;

// False for a null module, null data or no bytes.
bool isVds(const TIP_DECODE_MODULE* module);
// Whether the first module of any barcode field is a seal.
bool isVds(const TDocBarCodeInfo* info);
bool isVds(const common::container::RclHolder& holder);
bool needBarcodeSignatureCheck(const common::container::RclHolder& holder);

// The record of the first item of type 900 and length 352 (901 and 372), or null.
TRF_VDS* findVds(TDocBinaryInfo info);
TRF_VDS_NC* findVdsNc(TDocBinaryInfo info);

}  // namespace rclhelp::vds
