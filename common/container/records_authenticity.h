// Authenticity check records (result types 20, 34, 39; 58 carries one TIdentResult): a list
// of check results, one per check type, each with an array of element records whose type
// depends on the check type (authenticityElementOf).
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/container/geometry.h"
#include "common/container/records_graphics.h"
#include "common/container/result_container.h"

#pragma pack(push, 4)

struct TPointArraySDK {
    int32_t PointCount;
    tagPOINT* PointsList;  // owned array, may be null
};

struct TAreaArray {
    int32_t Count;
    tagRECT* List;           // owned array of Count, may be null
    TPointArraySDK* Points;  // owned array of Count, may be null
};

// Element records begin with a result word: ElementResult in the low half, ElementDiagnose
// in the high half.
struct TSecurityFeatureCheck {
    union {
        uint32_t Result;
        struct {
            uint16_t ElementResult;
            uint16_t ElementDiagnose;
        };
    };
    int32_t ElementType;
    tagRECT ElementRect;
    uint32_t Visibility;
    uint32_t CriticalFlag;
    TAreaArray* AreaList;  // owned (plain new), may be null
    uint32_t Reserved2;
};

struct TIdentResult {
    union {
        uint32_t Result;
        struct {
            uint16_t ElementResult;
            uint16_t ElementDiagnose;
        };
    };
    uint32_t LightIndex;
    tagRECT Area;
    TRawImageContainer Image;
    TRawImageContainer EtalonImage;
    uint32_t PercentValue;
    TAreaArray* AreaList;  // owned (plain new), may be null
    uint16_t ElementType;
    uint16_t ElementID;
};

struct TFibersType {
    union {
        uint32_t ErrorCode;
        struct {
            uint16_t ElementResult;
            uint16_t ElementDiagnose;
        };
    };
    uint32_t RectCount;
    tagRECT* RectArray;  // the four arrays: owned, RectCount entries, may be null
    uint32_t* Width;
    uint32_t* Length;
    uint32_t* Area;
    uint8_t ColorValues[3];  // one padding byte follows
    uint32_t ExpectedCount;
};

struct TPhotoIdentResult {
    union {
        uint32_t Result;
        struct {
            uint16_t ElementResult;
            uint16_t ElementDiagnose;
        };
    };
    int32_t LightIndex;
    tagRECT Area;
    TRawImageContainer SourceImage;
    TRawImageContainerList ResultImages;
    uint32_t FieldTypesCount;
    int32_t* FieldTypesList;  // owned array, may be null
    int32_t Step;
    int32_t Angle;
    int32_t Reserved3;
};

// Flat; owns nothing.
struct TOCRSecurityTextResult {
    union {
        uint32_t ResultCode;
        struct {
            uint16_t ElementResult;
            uint16_t ElementDiagnose;
        };
    };
    uint32_t CriticalFlag;
    uint32_t LightType;
    tagRECT FieldRect;
    uint32_t EtalonResultType;
    uint32_t EtalonFieldType;
    uint32_t EtalonLightType;
    tagRECT EtalonFieldRect;
    char SecurityTextResultOCR[256];
    char EtalonResultOCR[256];
    uint32_t Reserved1;
    uint32_t Reserved2;
};

struct TAuthenticityCheckResult {
    int32_t Type;  // one bit of the authenticity check mask
    int32_t Result;
    int32_t Count;
    void** List;  // owned array of Count owned element pointers; entries may be null
};

struct TAuthenticityCheckList {
    int32_t Count;
    TAuthenticityCheckResult** List;  // owned array of Count owned pointers; entries may be null
};

#pragma pack(pop)

namespace common::container {

// The element record of a check result, by its Type.
enum class AuthenticityElement : uint8_t {
    opaque,           // a type whose elements this library neither copies nor releases
    securityFeature,  // TSecurityFeatureCheck
    ident,            // TIdentResult
    fibers,           // TFibersType
    ocrSecurityText,  // TOCRSecurityTextResult
    photoIdent,       // TPhotoIdentResult
};

constexpr AuthenticityElement authenticityElementOf(int32_t type) {
    switch (static_cast<uint32_t>(type)) {
        case 1:
        case 2:
        case 8:
        case 0x200:
        case 0x1000:
        case 0x2000:
        case 0x10000:
        case 0x400000:
        case 0x800000:
        case 0x80000000:
            return AuthenticityElement::securityFeature;
        case 4:
        case 32:
        case 0x400:
        case 0x800:  // IR luminescence: ident elements, as the JSON and XML layouts write them
        case 0x8000:
        case 0x20000:
        case 0x40000:
        case 0x80000:
        case 0x100000:
        case 0x200000:
            return AuthenticityElement::ident;
        case 16:
        case 0x4000:
            return AuthenticityElement::fibers;
        case 64:
        case 0x1000000:
            return AuthenticityElement::ocrSecurityText;
        case 0x80:
        case 0x100:
            return AuthenticityElement::photoIdent;
        default:
            return AuthenticityElement::opaque;
    }
}

}  // namespace common::container

static_assert(sizeof(TPointArraySDK) == 12);
static_assert(sizeof(TAreaArray) == 20);
static_assert(offsetof(TAreaArray, Points) == 12);
static_assert(sizeof(TSecurityFeatureCheck) == 44);
static_assert(offsetof(TSecurityFeatureCheck, ElementDiagnose) == 2);
static_assert(offsetof(TSecurityFeatureCheck, ElementRect) == 8);
static_assert(offsetof(TSecurityFeatureCheck, Visibility) == 24);
static_assert(offsetof(TSecurityFeatureCheck, CriticalFlag) == 28);
static_assert(offsetof(TSecurityFeatureCheck, AreaList) == 32);
static_assert(offsetof(TSecurityFeatureCheck, Reserved2) == 40);
static_assert(sizeof(TIdentResult) == 72);
static_assert(offsetof(TIdentResult, Image) == 24);
static_assert(offsetof(TIdentResult, EtalonImage) == 40);
static_assert(offsetof(TIdentResult, PercentValue) == 56);
static_assert(offsetof(TIdentResult, AreaList) == 60);
static_assert(offsetof(TIdentResult, ElementType) == 68);
static_assert(offsetof(TIdentResult, ElementID) == 70);
static_assert(sizeof(TFibersType) == 48);
static_assert(offsetof(TFibersType, ColorValues) == 40);
static_assert(offsetof(TFibersType, ExpectedCount) == 44);
static_assert(sizeof(TPhotoIdentResult) == 76);
static_assert(offsetof(TPhotoIdentResult, SourceImage) == 24);
static_assert(offsetof(TPhotoIdentResult, ResultImages) == 40);
static_assert(offsetof(TPhotoIdentResult, FieldTypesCount) == 52);
static_assert(offsetof(TPhotoIdentResult, FieldTypesList) == 56);
static_assert(offsetof(TPhotoIdentResult, Step) == 64);
static_assert(offsetof(TPhotoIdentResult, Angle) == 68);
static_assert(offsetof(TPhotoIdentResult, Reserved3) == 72);
static_assert(sizeof(TOCRSecurityTextResult) == 576);
static_assert(sizeof(TAuthenticityCheckResult) == 20);
static_assert(offsetof(TAuthenticityCheckResult, List) == 12);
static_assert(sizeof(TAuthenticityCheckList) == 12);
