// The infrared visibility description shared with the recognition library: a counted list of
// element rectangles with their type, visibility and criticality flags and a threshold. The layout
// is the library's (packed to 4 bytes); the description owns its element array (array new).
#pragma once

#include <cstdint>

#include "common/container/geometry.h"

#pragma pack(push, 4)

struct IRVisibilityelementDesc {
    tagRECT elementRect;
    int32_t elementType;
    int32_t visibilityFlag;
    int32_t criticalyFlag;
    uint32_t threshold;
};

struct IRVisibilityDesc {
    int32_t Count;
    IRVisibilityelementDesc* List;  // owned array of Count elements, may be null
};

#pragma pack(pop)
