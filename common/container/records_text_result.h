// The two merged views of a document's text: the text result (result type 36), every field
// once with its value from each source, and the verified fields (result types 15 and 22),
// the text of four sources per field type and language with their comparison matrix.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/container/geometry.h"

#pragma pack(push, 4)

// Where in the chip a value was read: data group, its tag, tag entry, entry view.
struct TRfidOrigin {
    int32_t dg;
    int32_t dgTag;
    int32_t tagEntry;
    int32_t entryView;
};

struct TTextSymbol {
    uint32_t code;
    tagRECT rect;
    uint32_t probability;
};

struct TTextValidity {
    char* source;  // owned string, may be null
    uint32_t status;
};

struct TTextComparison {
    char* sourceLeft;   // owned string, may be null
    char* sourceRight;  // owned string, may be null
    uint32_t status;
};

struct TTextSource {
    char* source;  // owned string, may be null
    uint32_t containerType;
    uint32_t validityStatus;
};

// The value of a field as one source delivered it. Strings are owned, may be null.
struct TTextFieldValue {
    char* value;
    char* originalValue;
    uint32_t originalValidity;
    char* source;
    uint32_t containerType;
    uint32_t pageIndex;
    tagRECT fieldRect;
    TRfidOrigin rfidOrigin;
    uint32_t probability;
    uint32_t originalSymbolsCount;
    TTextSymbol* originalSymbols;  // owned array, may be null
};

// One text field. Strings and arrays are owned (array new) and may be null.
struct TTextField {
    uint16_t fieldType;  // two padding bytes follow
    char* fieldName;
    uint16_t lcid;  // two padding bytes follow
    char* lcidName;
    uint32_t status;
    char* value;
    uint32_t valueCount;
    TTextFieldValue* valueList;
    uint32_t validityStatus;
    uint32_t validityCount;
    TTextValidity* validityList;
    uint32_t comparisonStatus;
    uint32_t comparisonCount;
    TTextComparison* comparisonList;
};

struct TTextResult {
    uint32_t status;
    uint32_t validityStatus;
    uint32_t comparisonStatus;
    char* dateFormat;  // owned string, may be null
    uint32_t fieldCount;
    TTextField* fieldList;  // owned array, may be null
    uint32_t availableSourceCount;
    TTextSource* availableSourceList;  // owned array, may be null
};

// The text of one field type and language from each source. Strings are owned, may be null.
struct TVerifiedFieldMap {
    union {
        uint32_t FieldType;
        struct {
            uint16_t wFieldType;
            uint16_t wLCID;
        };
    };
    char* Field_MRZ;
    char* Field_RFID;
    char* Field_Visual;
    char* Field_Barcode;
    uint8_t Matrix[10];  // comparison results between the sources; two padding bytes follow
};

struct TListVerifiedFields {
    uint32_t Count;
    TVerifiedFieldMap* pFieldMaps;  // owned array of Count, may be null
    char* pDateFormat;              // owned string, may be null
};

#pragma pack(pop)

static_assert(sizeof(TRfidOrigin) == 16);
static_assert(sizeof(TTextSymbol) == 24);
static_assert(sizeof(TTextValidity) == 12);
static_assert(sizeof(TTextComparison) == 20);
static_assert(sizeof(TTextSource) == 16);
static_assert(sizeof(TTextFieldValue) == 84);
static_assert(offsetof(TTextFieldValue, originalSymbols) == 76);
static_assert(sizeof(TTextField) == 80);
static_assert(offsetof(TTextField, fieldName) == 4);
static_assert(offsetof(TTextField, comparisonList) == 72);
static_assert(sizeof(TTextResult) == 44);
static_assert(offsetof(TTextResult, availableSourceList) == 36);
static_assert(sizeof(TVerifiedFieldMap) == 48);
static_assert(offsetof(TVerifiedFieldMap, Field_MRZ) == 4);
static_assert(offsetof(TVerifiedFieldMap, Field_RFID) == 12);
static_assert(offsetof(TVerifiedFieldMap, Field_Visual) == 20);
static_assert(offsetof(TVerifiedFieldMap, Field_Barcode) == 28);
static_assert(offsetof(TVerifiedFieldMap, Matrix) == 36);
static_assert(sizeof(TListVerifiedFields) == 20);
