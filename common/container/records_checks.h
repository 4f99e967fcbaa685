// Three smaller result families: the input image quality checks (result type 30), the answer
// of a database look-up (28, 40, 41) and the binding of the page to its template layers (70).
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/container/geometry.h"
#include "common/container/records_authenticity.h"
#include "common/container/vendor_enums.h"

#pragma pack(push, 4)

struct TImageQualityCheck {
    uint32_t type;
    uint32_t result;
    uint32_t featureType;
    TAreaArray* areas;  // owned (plain new), may be null
    float mean;
    float std_dev;
    int32_t probability;
};

struct TImageQualityCheckList {
    uint32_t Count;
    uint32_t result;
    TImageQualityCheck** List;  // owned array of Count owned pointers; entries may be null
};

// Strings are owned, may be null.
struct TDatabaseCheck {
    uint32_t recordsCount;
    char* recordsJson;
    char* sqlRequest;  // only ever copied, never run
    char* recordsXml;
};

// Flat.
struct TBindingPosition {
    int32_t shiftX;
    int32_t shiftY;
    float probability;
    tagRECT rect;
};

struct TBindingResult {
    int32_t shiftX;
    int32_t shiftY;
    int32_t Reserved1;  // the two reserved words are carried over, never read
    int32_t Reserved2;
    int32_t countPosition;
    TBindingPosition* position;  // owned array, may be null
};

struct TBindingResultsList {
    int32_t nLayers;
    TBindingResult* pArrayResults;  // owned array, may be null
    uint32_t Reserved;              // carried over, never read
};

#pragma pack(pop)

static_assert(sizeof(TImageQualityCheck) == 32);
static_assert(offsetof(TImageQualityCheck, areas) == 12);
static_assert(sizeof(TImageQualityCheckList) == 16);
static_assert(sizeof(TDatabaseCheck) == 28);
static_assert(sizeof(TBindingPosition) == 28);
static_assert(sizeof(TBindingResult) == 28);
static_assert(offsetof(TBindingResult, countPosition) == 16);
static_assert(offsetof(TBindingResult, position) == 20);
static_assert(sizeof(TBindingResultsList) == 16);
