// Graphic field and image records: images cut out of a document (result types 6, 19, 32,
// 35, 38, 103), the images result (37), undecoded chip images (105), calibration images (65),
// the plain image list and the opaque source-image info (78). Images are TRawImageContainer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/container/geometry.h"
#include "common/container/records_text_result.h"
#include "common/container/result_container.h"

#pragma pack(push, 4)

struct TDocGraphicField {
    int32_t FieldType;
    tagRECT FieldRect;
    char FieldName[256];
    TRawImageContainer image;  // owns its header and pixel blocks
};

struct TDocGraphicsInfo {
    uint32_t nFields;
    TDocGraphicField* pArrayFields;  // owned array, may be null
};

// One image of a graphic field in the images result. Strings are owned, may be null.
struct TImageFieldValue {
    char* value;
    char* originalValue;
    char* source;
    uint32_t containerType;
    uint32_t pageIndex;
    uint32_t lightIndex;
    tagRECT fieldRect;
    TRfidOrigin rfidOrigin;
    uint32_t originalPageIndex;
};

struct TImageField {
    uint32_t fieldType;
    char* fieldName;  // owned string, may be null
    uint32_t valueCount;
    TImageFieldValue* valueList;  // owned array, may be null
};

struct TImageSource {
    char* source;  // owned string, may be null
    uint32_t containerType;
};

struct TImagesResult {
    uint32_t fieldCount;
    TImageField* fieldList;  // owned array, may be null
    uint32_t availableSourceCount;
    TImageSource* availableSourceList;  // owned array, may be null
};

// One image as stored in a chip data group, as encoded bytes.
struct TOriginalRFIDGraphics {
    int32_t FieldType;
    int32_t GraphicsType;
    int32_t RFID_OriginDG;
    int32_t RFID_OriginDGTag;
    int32_t RFID_OriginTagEntry;
    int32_t RFID_OriginEntryView;
    uint32_t Buf_Length;
    unsigned char* Buffer;  // owned, exactly Buf_Length bytes
};

struct TOriginalRFIDGraphicsInfo {
    uint32_t nFields;
    TOriginalRFIDGraphics* pArrayFields;  // owned array
};

struct TRawImageContainerList {
    int32_t Count;
    TRawImageContainer* Images;  // owned array; each image owns its blocks
};

struct _TRawCalibrateImages {
    uint32_t Reserved;  // copied, never read
    TRawImageContainer Images[3];
};

// Copied whole; its fields are the library's business.
struct TSourceImagesInfo {
    uint32_t data[2];
};

#pragma pack(pop)

static_assert(sizeof(TDocGraphicField) == 292);
static_assert(offsetof(TDocGraphicField, FieldName) == 20);
static_assert(offsetof(TDocGraphicField, image) == 276);
static_assert(sizeof(TDocGraphicsInfo) == 12);
static_assert(sizeof(TImageFieldValue) == 72);
static_assert(offsetof(TImageFieldValue, originalPageIndex) == 68);
static_assert(sizeof(TImageField) == 24);
static_assert(sizeof(TImageSource) == 12);
static_assert(sizeof(TImagesResult) == 24);
static_assert(sizeof(TOriginalRFIDGraphics) == 36);
static_assert(offsetof(TOriginalRFIDGraphics, Buffer) == 28);
static_assert(sizeof(TOriginalRFIDGraphicsInfo) == 12);
static_assert(sizeof(TRawImageContainerList) == 12);
static_assert(sizeof(_TRawCalibrateImages) == 52);
static_assert(sizeof(TSourceImagesInfo) == 8);
