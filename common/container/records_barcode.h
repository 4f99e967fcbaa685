// Barcode records (result type 5): one field per barcode found on the page, with where it
// was detected, how it was decoded, its decoded data modules and, for PDF417 symbols, the
// symbol's geometry.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/container/geometry.h"

#pragma pack(push, 4)

struct TIP_DECODE_MODULE {
    int32_t mType;
    int32_t mLength;
    unsigned char* mData;  // owned, exactly mLength bytes
    int32_t mReserved1;
    int32_t mReserved2;
};

struct TIP_PDF417_INFO {
    int32_t bcColumn;
    int32_t bcRow;
    int32_t bcErrorLevel;
    float minX;
    float minY;
    float Angle;
};

struct TDocBarCodeField {
    int32_t bcCodeResult;
    int32_t bcType_DETECT;
    tagRECT bcROI_DETECT;
    float bcAngle_DETECT;
    int32_t bcType_DECODE;
    int32_t bcCountModule;
    TIP_DECODE_MODULE* bcDataModule;  // owned array of bcCountModule, may be null
    TIP_PDF417_INFO bcPDF417INFO;
    int32_t bcTextFieldType;
    int32_t bcTextDecoderTypes;
    char* bcFieldMask;  // owned zero-terminated mask, may be null
};

struct TDocBarCodeInfo {
    uint32_t nFields;
    TDocBarCodeField* pArrayFields;  // owned array, may be null
};

#pragma pack(pop)

static_assert(sizeof(TIP_DECODE_MODULE) == 24);
static_assert(offsetof(TIP_DECODE_MODULE, mData) == 8);
static_assert(offsetof(TIP_DECODE_MODULE, mReserved1) == 16);
static_assert(sizeof(TIP_PDF417_INFO) == 24);
static_assert(sizeof(TDocBarCodeField) == 84);
static_assert(offsetof(TDocBarCodeField, bcROI_DETECT) == 8);
static_assert(offsetof(TDocBarCodeField, bcAngle_DETECT) == 24);
static_assert(offsetof(TDocBarCodeField, bcCountModule) == 32);
static_assert(offsetof(TDocBarCodeField, bcDataModule) == 36);
static_assert(offsetof(TDocBarCodeField, bcPDF417INFO) == 44);
static_assert(offsetof(TDocBarCodeField, bcTextFieldType) == 68);
static_assert(offsetof(TDocBarCodeField, bcTextDecoderTypes) == 72);
static_assert(offsetof(TDocBarCodeField, bcFieldMask) == 76);
static_assert(sizeof(TDocBarCodeInfo) == 12);
