// Plain geometry records of the recognition library's interface (rectangles, points, sizes).
// They are embedded in most result records, so they live apart from any record family and
// carry nothing but their members.
#pragma once

#include <cstdint>

#pragma pack(push, 4)

// A rectangle in pixels; edges lie between pixels.
struct tagRECT {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

struct tagRECTF {
    float left;
    float top;
    float right;
    float bottom;
};

struct tagPOINT {
    int32_t x;
    int32_t y;
};

struct _POINTFLOAT {
    float x;
    float y;
};
using POINTFLOAT = _POINTFLOAT;

// Width and height of a page image in pixels.
struct tagSIZE {
    int32_t cx;
    int32_t cy;
};

#pragma pack(pop)

static_assert(sizeof(tagRECT) == 16);
static_assert(sizeof(tagRECTF) == 16);
static_assert(sizeof(tagPOINT) == 8);
static_assert(sizeof(_POINTFLOAT) == 8);
static_assert(sizeof(tagSIZE) == 8);
