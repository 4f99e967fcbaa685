// Document description records (result type 81): the recognised document type as the
// template database knows it, with one TVisualField per text field of the template. Large
// fixed blocks; the field array and each field's photo parameters are the only owned parts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/container/geometry.h"

#pragma pack(push, 4)

struct CFieldFont {
    int32_t m_Type;
    float m_HeightRel;  // height relative to the page
    int32_t m_HeightAbs;
    int32_t m_layer;
    int32_t m_Incline;
    uint16_t m_LCID;
    uint16_t m_LongSpace;
    uint8_t m_VarHeight;
    uint8_t m_emptyFieldToResult;
    uint8_t m_Reserv1;
    uint8_t m_Reserv2;
};

struct TAlphabet {
    uint32_t apName;
    char apValues[256];
};

struct TProcParams {
    uint32_t TypeResultColor;
    uint32_t Median_Execute;
    uint32_t Blur_Level;
    uint32_t Sharpness_Level;
    uint32_t brightness;
    uint32_t contrast;
    float Orientation;
    uint32_t Positive;
    uint32_t mirror;  // "Mirror_flip" in JSON
    uint32_t Layer;
    uint16_t FontHeight;
    uint16_t RemoveLines;
    uint16_t AutoSwitchIRtoWHITE;
    uint16_t IRtoWHITEThreshold;
};

struct TVocList {
    int32_t m_VocCount;
    int32_t m_VocIDList[16];
};

struct TPhotoParams {
    int32_t corner_type;
    int32_t searching_range_X;
    int32_t searching_range_Y;
    int32_t closeX;
    int32_t closeY;
    int32_t light_param;
};

struct TVisualField {
    union {
        uint32_t m_type;
        struct {
            uint16_t wFieldType;
            uint16_t wLCID;
        };
    };
    char m_pName[256];
    uint32_t m_lightType;
    tagRECTF m_RelRegion;
    tagRECT m_Region;
    CFieldFont m_Font;
    char m_Mask[256];
    TAlphabet m_Alphabet[4];
    TProcParams m_ProcParams;
    TVocList m_VocList;
    int32_t InComparison;
    uint16_t postProcessing;
    uint16_t status;
    TPhotoParams* m_ParamsFieldPhoto;  // owned (plain new), null unless the field is a photo
    int32_t docID;
};

struct TDocInfo {
    char m_pDocName[256];
    int32_t m_DocID;
    char m_DocTxtID[256];
    int32_t m_DocFormat;
    int32_t m_DocType;
    int32_t m_NeccessaryLights;
    int32_t m_RFID_Presence;
    int32_t m_CheckAuthenticity;
    int32_t m_UVExp;
    int32_t m_AuthLights;
    uint32_t m_Reserved2;
    int32_t m_nFields;
    TVisualField* m_pFields;  // owned array of m_nFields, may be null
};

// A template text field checked as a security text, with what it is compared against.
struct TSecurityTextField {
    TVisualField visualField;
    int32_t Critical;
    int32_t EtalonResultType;
    int32_t EtalonFieldType;
    int32_t EtalonLightType;
    int32_t Reserved1;
    int32_t reserved2;
};

struct TSecurityTextFieldList {
    int32_t Count;
    TSecurityTextField* Fields;  // owned array of Count, may be null
};

#pragma pack(pop)

static_assert(sizeof(CFieldFont) == 28);
static_assert(sizeof(TAlphabet) == 260);
static_assert(sizeof(TProcParams) == 48);
static_assert(sizeof(TVocList) == 68);
static_assert(sizeof(TPhotoParams) == 24);
static_assert(sizeof(TVisualField) == 1756);
static_assert(offsetof(TVisualField, m_Font) == 296);
static_assert(offsetof(TVisualField, m_Alphabet) == 580);
static_assert(offsetof(TVisualField, m_ProcParams) == 1620);
static_assert(offsetof(TVisualField, m_ParamsFieldPhoto) == 1744);
static_assert(offsetof(TVisualField, docID) == 1752);
static_assert(sizeof(TDocInfo) == 560);
static_assert(offsetof(TDocInfo, m_DocTxtID) == 260);
static_assert(offsetof(TDocInfo, m_nFields) == 548);
static_assert(offsetof(TDocInfo, m_pFields) == 552);
static_assert(sizeof(TSecurityTextField) == 1780);
static_assert(offsetof(TSecurityTextField, Critical) == 1756);
static_assert(sizeof(TSecurityTextFieldList) == 12);
