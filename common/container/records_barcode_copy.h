// Deep copy and release of the barcode records (records_barcode.h). The barcode info is a
// payload that Delete releases but keeps: the container release frees it afterwards.
#pragma once

#include "common/container/records_barcode.h"

namespace common::container {

// The pointer copy writes over a given target or into a new record.
TDocBarCodeInfo* Duplicate(TDocBarCodeInfo const* src, TDocBarCodeInfo& dst);
TDocBarCodeInfo* Duplicate(TDocBarCodeInfo const* src, TDocBarCodeInfo* dst);
TDocBarCodeInfo* Delete(TDocBarCodeInfo* info);

// Release of a field keeps bcROI_DETECT.
TDocBarCodeField* Duplicate(TDocBarCodeField const* src, TDocBarCodeField& dst);
TDocBarCodeField* Duplicate(TDocBarCodeField const* src, TDocBarCodeField* dst);
TDocBarCodeField* Delete(TDocBarCodeField& field);
TDocBarCodeField* Delete(TDocBarCodeField* field);

// The copy gets exactly mLength bytes of its own (zeros where the source has no data).
TIP_DECODE_MODULE* Duplicate_DECODE_MODULE(TIP_DECODE_MODULE const* src, TIP_DECODE_MODULE& dst);
TIP_DECODE_MODULE* Duplicate_DECODE_MODULE(TIP_DECODE_MODULE const* src, TIP_DECODE_MODULE* dst);
TIP_DECODE_MODULE* Delete_DECODE_MODULE(TIP_DECODE_MODULE& module);
TIP_DECODE_MODULE* Delete_DECODE_MODULE(TIP_DECODE_MODULE* module);

TIP_PDF417_INFO* Duplicate_PDF417_INFO(TIP_PDF417_INFO const* src, TIP_PDF417_INFO& dst);
TIP_PDF417_INFO* Duplicate_PDF417_INFO(TIP_PDF417_INFO const* src, TIP_PDF417_INFO* dst);
TIP_PDF417_INFO* Delete_PDF417_INFO(TIP_PDF417_INFO& info);
TIP_PDF417_INFO* Delete_PDF417_INFO(TIP_PDF417_INFO* info);

}  // namespace common::container
