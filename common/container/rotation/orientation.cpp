// The degree form of orientation codes and the turns of angles, sizes and object corners.
#include "common/container/rotation/orientation.h"

#include <cstdint>

namespace common::rotate {

// The remainder keeps the sign of the sum: 300 turned by 90 gives 30, but -100 turned by 90 gives
// -10. With no turn, even 400 stays 400.
void rotateAngle(int& angle, eZAVO_Orientation orientation) {
    switch (orientation) {
        case ZAVO_Orientation_90:
        case ZAVO_Orientation_270:
        case ZAVO_Orientation_180:
            // In 64 bits so an angle near the int range cannot overflow before the remainder.
            angle = static_cast<int>((static_cast<int64_t>(angle) + convert(orientation)) % 360);
            break;
        default:
            break;
    }
}

void rotateSize(tagSIZE& size, eZAVO_Orientation orientation) {
    if (orientation == ZAVO_Orientation_270 || orientation == ZAVO_Orientation_90) {
        const int32_t cx = size.cx;
        size.cx = size.cy;
        size.cy = cx;
    }
}

// `image` must still hold the size before the turn, so call this before rotateSize on the same
// page size.
void rotatePoint(tagPOINT& point, eZAVO_Orientation orientation, const tagSIZE& image,
                 const tagSIZE& object) {
    if (orientation == ZAVO_Orientation_0 || image.cx <= 0 || image.cy <= 0) {
        return;
    }
    // Copies are needed because a case writes point.x before it computes point.y from the old x;
    // 64 bits keep the differences from overflowing.
    const int64_t x = point.x;
    const int64_t y = point.y;
    const int64_t w = image.cx;
    const int64_t h = image.cy;
    // For a 100 by 200 page and a 10 by 20 object at (5, 30), the results are (85, 150) for 180,
    // (30, 85) for 270 and (150, 5) for 90.
    switch (orientation) {
        case ZAVO_Orientation_180:
            point.x = static_cast<int32_t>(w - x - object.cx);
            point.y = static_cast<int32_t>(h - y - object.cy);
            break;
        case ZAVO_Orientation_270:
            point.x = static_cast<int32_t>(y);
            point.y = static_cast<int32_t>(w - x - object.cx);
            break;
        case ZAVO_Orientation_90:
            point.x = static_cast<int32_t>(h - y - object.cy);
            point.y = static_cast<int32_t>(x);
            break;
        default:
            break;
    }
}

int convert(eZAVO_Orientation orientation) {
    switch (orientation) {
        case ZAVO_Orientation_180:
            return 180;
        case ZAVO_Orientation_270:
            return 270;
        case ZAVO_Orientation_90:
            return 90;
        default:
            return 0;
    }
}

// Matches exact values without reducing them, so 450 and -90 both give ZAVO_Orientation_0; bring
// an angle into 0..359 first.
eZAVO_Orientation convert(int degrees) {
    switch (degrees) {
        case 90:
            return ZAVO_Orientation_90;
        case 180:
            return ZAVO_Orientation_180;
        case 270:
            return ZAVO_Orientation_270;
        default:
            return ZAVO_Orientation_0;
    }
}

}  // namespace common::rotate
