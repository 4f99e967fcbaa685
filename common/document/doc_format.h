// The document format code that result records, bounds results and document descriptions store
// and compare: only the numbers are exchanged, the names are ours. Kept apart from the size
// tables so that low layers can name the type without pulling in OpenCV.
#pragma once

#include <cstdint>

enum CDocFormat : std::int32_t {
    dfID1 = 0,
    dfID2 = 1,
    dfID3 = 2,
    // No format is known: what format detection answers when nothing matches.
    dfUnknown = 3,
    dfA4 = 4,
    // An ID-3 booklet opened on two pages.
    dfID3Spread = 5,
    dfSize6 = 6,
    dfID1Standing = 10,
    dfID1Like = 11,
    dfID1Standing2 = 12,
    dfID2Like = 13,
    dfID3Like = 14,
    // Image-based detection found no format; the caller supplies the size.
    dfDetectedCustom = 1000,
    dfPhoto = 1001,
    // A format whose size the caller supplies.
    dfCustom = 1002,
};
