// The four records at the boundary with the recognition and RFID libraries: one result
// container, the counted list of containers, the counted list of container pointers and the
// raw image. Their binary layout is the library's and must not change.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/container/bitmap_info.h"
#include "common/container/vendor_enums.h"

#pragma pack(push, 4)

// One uncompressed image: a 1064-byte header block (header and 256-entry palette) and the
// pixel rows, `biHeight` rows of getImageStride() bytes each, both allocated with array new
// and owned by the record. Its layout is two pointers either way; it is packed to 4 so that
// the copies embedded in packed records (at offsets such as 276) are properly aligned.
struct TRawImageContainer {
    tagBITMAPINFO* bmi;
    unsigned char* bits;
};

// One result of the library. The payload that `buffer` holds depends on `result_type` (see
// result_types.h); `light` is an eZAVO_Lights mask with four flag bits on top. `XML_length`
// also carries the exposure of image results. A page index of 255 marks a result that
// belongs to no page.
struct TResultContainer {
    int32_t result_type;  // eZAVO_ResultType
    uint32_t light;       // eZAVO_Lights
    uint32_t buf_length;
    void* buffer;
    uint32_t XML_length;
    char* XML_buffer;
    int32_t list_idx;
    int32_t page_idx;
};

// A counted array of containers; empty when `Count` is 0 or `List` is null. Owns nothing.
struct TResultContainerList {
    uint32_t Count;
    TResultContainer* List;
};

// A counted array of container pointers; null entries are skipped. Owns nothing.
struct TResultContainerPointersList {
    uint32_t Count;
    TResultContainer** List;
};

#pragma pack(pop)

static_assert(sizeof(TRawImageContainer) == 16);
static_assert(alignof(TRawImageContainer) == 4, "embedded at 4-aligned offsets of packed records");
static_assert(offsetof(TRawImageContainer, bits) == 8);

static_assert(sizeof(TResultContainer) == 40);
static_assert(offsetof(TResultContainer, light) == 4);
static_assert(offsetof(TResultContainer, buf_length) == 8);
static_assert(offsetof(TResultContainer, buffer) == 12);
static_assert(offsetof(TResultContainer, XML_length) == 20);
static_assert(offsetof(TResultContainer, XML_buffer) == 24);
static_assert(offsetof(TResultContainer, list_idx) == 32);
static_assert(offsetof(TResultContainer, page_idx) == 36);

static_assert(sizeof(TResultContainerList) == 12);
static_assert(offsetof(TResultContainerList, List) == 4);
static_assert(sizeof(TResultContainerPointersList) == 12);
static_assert(offsetof(TResultContainerPointersList, List) == 4);
