// Text field records: the recognised text of one source (machine-readable zone, visual zone,
// barcode, magnetic stripe, chip) as a list of fields with their lines, symbols and symbol
// candidates. Payload of result types 3, 17, 18, 26 and 102.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/container/geometry.h"

#pragma pack(push, 4)

struct TSymbolCandidate {
    uint32_t SymbolCode;
    uint32_t SymbolProbability;
    uint16_t SubClass;
    uint16_t Class;
};

// One recognised symbol with up to four candidates.
struct TSymbolResult {
    tagRECT SymbolRect;
    uint32_t CandidatesCount;  // valid entries of ListOfCandidates, at most 4
    TSymbolCandidate ListOfCandidates[4];
    union {
        uint32_t Reserved;
        struct {
            uint16_t BaseLineBottom;
            uint16_t BaseLineTop;
        };
    };
};

// One text line.
struct TStringResultSDK {
    uint32_t SymbolsCount;
    uint32_t Reserved;
    TSymbolResult* StringResult;  // owned array of SymbolsCount, may be null
};

struct TDocVisualExtendedField {
    union {
        int32_t FieldType;
        struct {
            uint16_t wFieldType;  // field type code
            uint16_t wLCID;       // language of the text
        };
    };
    // Result type 102 (text read from the chip) keeps the chip origin in the rectangle's place.
    union {
        tagRECT FieldRect;
        struct {
            int32_t OriginDG;
            int32_t OriginDGTag;
            int32_t OriginTagEntry;
            int32_t OriginEntryView;
        };
    };
    char FieldName[256];
    int32_t StringsCount;
    TStringResultSDK* StringsResult;  // owned array of StringsCount lines, may be null
    int32_t Buf_Length;               // text length without the terminator
    char* Buf_Text;                   // owned, Buf_Length + 1 bytes, or null
    char* FieldMask;                  // owned zero-terminated mask, or null
    int32_t Validity;
    int32_t InComparison;
    uint32_t Reserved2;
    uint32_t Reserved3;
};

struct TDocVisualExtendedInfo {
    uint32_t nFields;
    TDocVisualExtendedField* pArrayFields;  // owned array of nFields, or null
};

#pragma pack(pop)

static_assert(sizeof(TSymbolCandidate) == 12);
static_assert(offsetof(TSymbolCandidate, SubClass) == 8);
static_assert(sizeof(TSymbolResult) == 72);
static_assert(offsetof(TSymbolResult, CandidatesCount) == 16);
static_assert(offsetof(TSymbolResult, ListOfCandidates) == 20);
static_assert(offsetof(TSymbolResult, Reserved) == 68);
static_assert(offsetof(TSymbolResult, BaseLineTop) == 70);
static_assert(sizeof(TStringResultSDK) == 16);
static_assert(offsetof(TStringResultSDK, StringResult) == 8);
static_assert(sizeof(TDocVisualExtendedField) == 324);
static_assert(offsetof(TDocVisualExtendedField, wLCID) == 2);
static_assert(offsetof(TDocVisualExtendedField, FieldRect) == 4);
static_assert(offsetof(TDocVisualExtendedField, OriginEntryView) == 16);
static_assert(offsetof(TDocVisualExtendedField, FieldName) == 20);
static_assert(offsetof(TDocVisualExtendedField, StringsCount) == 276);
static_assert(offsetof(TDocVisualExtendedField, StringsResult) == 280);
static_assert(offsetof(TDocVisualExtendedField, Buf_Length) == 288);
static_assert(offsetof(TDocVisualExtendedField, Buf_Text) == 292);
static_assert(offsetof(TDocVisualExtendedField, FieldMask) == 300);
static_assert(offsetof(TDocVisualExtendedField, Validity) == 308);
static_assert(offsetof(TDocVisualExtendedField, InComparison) == 312);
static_assert(offsetof(TDocVisualExtendedField, Reserved2) == 316);
static_assert(offsetof(TDocVisualExtendedField, Reserved3) == 320);
static_assert(sizeof(TDocVisualExtendedInfo) == 12);
static_assert(offsetof(TDocVisualExtendedInfo, pArrayFields) == 4);
