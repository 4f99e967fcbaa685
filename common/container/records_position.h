// Position records: where the document, the machine-readable zone, a barcode (result types
// 61, 62, 85), the document corners (86), the photo (99) and detected faces (97) lie on the
// page, and the small flat payloads of result types 55 and 59.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/container/geometry.h"

#pragma pack(push, 4)

// Flat. The unnamed gaps of the library's record are kept as reserved bytes and copied.
struct TBoundsResult {
    int32_t docFormat;
    int32_t Width;
    int32_t Height;
    tagPOINT Center;
    float Angle;
    tagPOINT LeftTop;
    tagPOINT LeftBottom;
    tagPOINT RightTop;
    tagPOINT RightBottom;
    int32_t Inverse;
    uint8_t PerspectiveTr;
    uint8_t ResultStatus;
    uint8_t reserved1[2];
    uint8_t ObjArea;
    uint8_t ObjIntAngleDev;
    uint8_t reserved2[2];
    int32_t Dpi;
    int32_t PpmOriginal;
};

// Flat.
struct POSITIONDOCUMENT {
    _POINTFLOAT corners[4];
    float ugol;  // angle
    float area;
    int32_t docType;
    float rezerv2;
};

// Flat.
struct TFieldPosCorrectorResult {
    tagRECT FieldRect;
    int32_t Quad[12];
    tagRECT Side_status;
    uint32_t Error_status;
    uint32_t Reserved2;
    uint32_t Reserved3;
};

// One detected face. Flat.
struct ResultList {
    uint32_t LightType;
    int32_t Probability;
    tagRECT FaceRect;
    tagPOINT Landmarks[5];
    int32_t CoincidenceToPhotoArea;
    tagRECT FieldRect;
    int32_t Orientation;
    int32_t GraphFieldNumber;
};

struct CRectCandidats {
    int32_t Count;
    ResultList* Res;  // owned array of Count, may be null
    int32_t CountFalseDetection;
    int32_t Reserved1;
    int32_t Reserved2;
};

// Payload of result type 55, copied whole; its fields are the library's business.
struct GetPointPosRequest {
    uint32_t data[6];
};

// Payload of result type 59, copied whole; its fields are the library's business.
struct TLetterScreenParams {
    uint32_t data[4];
};

#pragma pack(pop)

static_assert(sizeof(TBoundsResult) == 76);
static_assert(offsetof(TBoundsResult, Inverse) == 56);
static_assert(offsetof(TBoundsResult, ObjArea) == 64);
static_assert(offsetof(TBoundsResult, Dpi) == 68);
static_assert(sizeof(POSITIONDOCUMENT) == 48);
static_assert(sizeof(TFieldPosCorrectorResult) == 92);
static_assert(sizeof(ResultList) == 92);
static_assert(offsetof(ResultList, FieldRect) == 68);
static_assert(sizeof(CRectCandidats) == 24);
static_assert(sizeof(GetPointPosRequest) == 24);
static_assert(sizeof(TLetterScreenParams) == 16);
