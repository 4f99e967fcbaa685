// Orientation codes of a page turned into degrees and back, and the small turns of angles, sizes
// and object corners that follow a quarter, half or three-quarter turn of the page.
#pragma once

#include "common/container/geometry.h"
#include "common/container/vendor_enums.h"

namespace common::rotate {

// Adds the turn's degrees and keeps the remainder of a signed division by 360; other codes
// leave the angle.
void rotateAngle(int& angle, eZAVO_Orientation orientation);
// Quarter turns exchange width and height.
void rotateSize(tagSIZE& size, eZAVO_Orientation orientation);
// Turns the top-left corner of an object of size `object` on a page of size `image` (both taken
// before the turn) into the top-left corner of the turned object.
void rotatePoint(tagPOINT& point, eZAVO_Orientation orientation, const tagSIZE& image, const tagSIZE& object);

// Degrees of a code: 180 for 2, 270 for 4, 90 for 8, 0 for anything else.
int convert(eZAVO_Orientation orientation);
// The code of a number of degrees: 8 for 90, 2 for 180, 4 for 270, 1 for anything else.
eZAVO_Orientation convert(int degrees);

}  // namespace common::rotate
