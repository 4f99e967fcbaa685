// Machine-readable zone records beyond its text: the print-quality tests per line and symbol
// (result type 7) and the zone's position with the quadrangle of every symbol (result type
// 87). Both are single blocks with fixed capacities; neither points anywhere.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/container/geometry.h"

#pragma pack(push, 4)

struct TSingleRect {
    float Left;
    float Top;
    float Right;
    float Bottom;
};

struct TTestTextField {
    uint32_t TEST_RESULT;
    uint32_t FieldType;
    uint16_t FieldPos;  // first character of the field in the line
    uint16_t FieldLength;
    uint16_t ValidCheckSum;
    uint16_t reserved;
};

// One symbol of a tested line; three padding bytes follow CharSymbol.
struct TSymbolEstimation {
    char CharSymbol;
    tagRECT SymbolBounds;
    uint32_t SYMBOL_PARAM;
    uint32_t EMPTINESS;
    uint32_t EDGE;
    uint32_t STAIN;
    uint32_t CONTRAST_PRINT;
    uint32_t CONTRAST_SYMBOL;
    uint32_t ALIGNMENT_NEAREST_SYMBOLS;
    float SizeErrorAlignWithPrev;
    float SizeErrorAlignWithNext;
    uint32_t SYMBOLS_INTERVAL;
    float SizeErrorIntervWithPrev;
    float SizeErrorIntervWithNext;
    uint32_t SYMBOL_SIZE;
    float SizeErrorSymbolHeight;
    float SizeErrorSymbolWidth;
};

inline constexpr int mrzTestMaxLines = 3;
inline constexpr int mrzTestMaxFields = 12;
inline constexpr int mrzTestMaxSymbols = 44;

// One tested line of the zone.
struct TStrEstimation {
    int32_t SymbolsCount;  // valid entries of SymbolsEstimations, at most 44
    float StringAngle;
    tagRECT StringBorders;
    int32_t STRING_POSITION;
    TSingleRect ErrorPOSITION;
    int32_t STRINGS_DISTANCE;
    float SizeError_DISTANCE;
    int32_t STRINGS_INTERVAL;
    float SizeError_INTERVAL;
    int32_t ALIGNMENT_SYMBOLS_IN_STRING;
    float SizeError_ALIGNMENT;
    int32_t SYMBOLS_PARAM;
    int32_t STRING_FILLING;
    int32_t CHECK_SUMS;
    int32_t FieldCount;  // valid entries of Fields, at most 12
    TTestTextField Fields[mrzTestMaxFields];
    TSymbolEstimation SymbolsEstimations[mrzTestMaxSymbols];
};

struct TDocMRZTestQuality {
    int32_t DOC_FORMAT;
    int32_t MRZ_FORMAT;
    int32_t TEXTUAL_FILLING;
    int32_t CHECK_SUMS;
    int32_t CONTRAST_PRINT;
    int32_t STAIN_MRZ;
    int32_t PRINT_POSITION;
    int32_t SYMBOLS_PARAM;
    int32_t StrCount;  // valid entries of Strings, at most 3
    TStrEstimation Strings[mrzTestMaxLines];
};

// The four corners of a symbol as x, y pairs.
struct Symbol {
    float boundingRect[8];
};

inline constexpr int mrzDetectorMaxRows = 3;
inline constexpr int mrzDetectorMaxSymbols = 88;

struct SymbolRow {
    int32_t length;  // valid entries of symbols, at most 88
    Symbol symbols[mrzDetectorMaxSymbols];
};

struct TResultMRZDetector {
    uint32_t MRZFormat;
    float boundingQuadrangle[8];  // the zone's four corners as x, y pairs
    int32_t MRZRowsNum;           // valid entries of MRZRows, at most 3
    SymbolRow MRZRows[mrzDetectorMaxRows];
};

#pragma pack(pop)

static_assert(sizeof(TSingleRect) == 16);
static_assert(sizeof(TTestTextField) == 16);
static_assert(sizeof(TSymbolEstimation) == 80);
static_assert(offsetof(TSymbolEstimation, SymbolBounds) == 4);
static_assert(sizeof(TStrEstimation) == 3796);
static_assert(offsetof(TStrEstimation, Fields) == 84);
static_assert(offsetof(TStrEstimation, SymbolsEstimations) == 276);
static_assert(sizeof(TDocMRZTestQuality) == 11424);
static_assert(offsetof(TDocMRZTestQuality, Strings) == 36);
static_assert(sizeof(Symbol) == 32);
static_assert(sizeof(SymbolRow) == 2820);
static_assert(sizeof(TResultMRZDetector) == 8500);
static_assert(offsetof(TResultMRZDetector, MRZRows) == 40);
