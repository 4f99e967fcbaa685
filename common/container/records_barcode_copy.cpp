// Deep copy and release of the barcode records.
#include "common/container/records_barcode_copy.h"

#include "common/container/copy_conventions.h"

namespace common::container {

namespace {

// Copies and releases barcode results as a tree: the info record holds an array of fields, and a
// field holds an array of decoded modules and a mask string. Each level has a copy routine and a
// release routine, and a parent hands its child's pair to duplicateArray, so copying the top
// record reaches down to the module bytes and gives the target memory of its own. The exported
// overloads pass a record's routines to a helper from copy_conventions.h. Release leaves the
// record itself allocated, in the pointer forms as well.
void copyModule(TIP_DECODE_MODULE const& src, TIP_DECODE_MODULE& dst) {
    dst.mType = src.mType;
    dst.mLength = src.mLength;
    // The size comes from mLength and not from a terminator, so zero bytes inside the data are
    // copied too.
    dst.mData = copyFlatToNewArray(src.mData, src.mLength);
    dst.mReserved1 = src.mReserved1;
    dst.mReserved2 = src.mReserved2;
}

void releaseModule(TIP_DECODE_MODULE& module) {
    // The buffer has to go before the reset, which sets mData to null; in the other order its
    // address would be lost.
    delete[] module.mData;
    module = TIP_DECODE_MODULE();
}

void copyBarcodeField(TDocBarCodeField const& src, TDocBarCodeField& dst) {
    dst.bcCodeResult = src.bcCodeResult;
    dst.bcType_DETECT = src.bcType_DETECT;
    dst.bcROI_DETECT = src.bcROI_DETECT;
    dst.bcAngle_DETECT = src.bcAngle_DETECT;
    dst.bcType_DECODE = src.bcType_DECODE;
    dst.bcCountModule = src.bcCountModule;
    dst.bcDataModule = duplicateArray(src.bcDataModule, src.bcCountModule, copyModule, releaseModule);
    dst.bcPDF417INFO = src.bcPDF417INFO;
    dst.bcTextFieldType = src.bcTextFieldType;
    dst.bcTextDecoderTypes = src.bcTextDecoderTypes;
    dst.bcFieldMask = Duplicate(src.bcFieldMask);
}

// Members are cleared one by one because a whole-record reset, as in releaseModule, would also
// wipe bcROI_DETECT.
void releaseBarcodeField(TDocBarCodeField& field) {
    field.bcCodeResult = 0;
    field.bcType_DETECT = 0;
    field.bcAngle_DETECT = 0;
    field.bcType_DECODE = 0;
    // Needs the old bcCountModule, so the count is cleared only afterwards. With 3 modules there
    // are three mData buffers to delete besides the array; a count zeroed first would hide them.
    field.bcDataModule = deleteArray(field.bcDataModule, field.bcCountModule, releaseModule);
    field.bcCountModule = 0;
    field.bcPDF417INFO = TIP_PDF417_INFO();
    field.bcTextFieldType = 0;
    field.bcTextDecoderTypes = 0;
    field.bcFieldMask = Delete(field.bcFieldMask);
}

void copyBarcodeInfo(TDocBarCodeInfo const& src, TDocBarCodeInfo& dst) {
    dst.nFields = src.nFields;
    dst.pArrayFields = duplicateArray(src.pArrayFields, src.nFields, copyBarcodeField, releaseBarcodeField);
}

void releaseBarcodeInfo(TDocBarCodeInfo& info) {
    info.pArrayFields = deleteArray(info.pArrayFields, info.nFields, releaseBarcodeField);
    info.nFields = 0;
}

}  // namespace

TDocBarCodeInfo* Duplicate(TDocBarCodeInfo const* src, TDocBarCodeInfo& dst) {
    return duplicateInto(src, dst, copyBarcodeInfo, releaseBarcodeInfo);
}

TDocBarCodeInfo* Duplicate(TDocBarCodeInfo const* src, TDocBarCodeInfo* dst) {
    return duplicateElement(src, dst, copyBarcodeInfo, releaseBarcodeInfo);
}

TDocBarCodeInfo* Delete(TDocBarCodeInfo* info) {
    return releaseInPlace(info, releaseBarcodeInfo);
}

TDocBarCodeField* Duplicate(TDocBarCodeField const* src, TDocBarCodeField& dst) {
    return duplicateInto(src, dst, copyBarcodeField, releaseBarcodeField);
}

TDocBarCodeField* Duplicate(TDocBarCodeField const* src, TDocBarCodeField* dst) {
    return duplicateElement(src, dst, copyBarcodeField, releaseBarcodeField);
}

TDocBarCodeField* Delete(TDocBarCodeField& field) {
    return releaseInPlace(&field, releaseBarcodeField);
}

TDocBarCodeField* Delete(TDocBarCodeField* field) {
    return releaseInPlace(field, releaseBarcodeField);
}

TIP_DECODE_MODULE* Duplicate_DECODE_MODULE(TIP_DECODE_MODULE const* src, TIP_DECODE_MODULE& dst) {
    return duplicateInto(src, dst, copyModule, releaseModule);
}

TIP_DECODE_MODULE* Duplicate_DECODE_MODULE(TIP_DECODE_MODULE const* src, TIP_DECODE_MODULE* dst) {
    return duplicateElement(src, dst, copyModule, releaseModule);
}

TIP_DECODE_MODULE* Delete_DECODE_MODULE(TIP_DECODE_MODULE& module) {
    return releaseInPlace(&module, releaseModule);
}

TIP_DECODE_MODULE* Delete_DECODE_MODULE(TIP_DECODE_MODULE* module) {
    return releaseInPlace(module, releaseModule);
}

// No release routine is passed: the record holds only numbers, so writing over it loses no memory.
TIP_PDF417_INFO* Duplicate_PDF417_INFO(TIP_PDF417_INFO const* src, TIP_PDF417_INFO& dst) {
    return duplicateOver(src, &dst, copyWhole<TIP_PDF417_INFO>);
}

TIP_PDF417_INFO* Duplicate_PDF417_INFO(TIP_PDF417_INFO const* src, TIP_PDF417_INFO* dst) {
    return duplicateOver(src, dst, copyWhole<TIP_PDF417_INFO>);
}

TIP_PDF417_INFO* Delete_PDF417_INFO(TIP_PDF417_INFO& info) {
    return zeroRecord(&info);
}

TIP_PDF417_INFO* Delete_PDF417_INFO(TIP_PDF417_INFO* info) {
    return zeroRecord(info);
}

}  // namespace common::container
