// One entry of a face-comparison answer: the two face types compared, an error and the scores.
#pragma once

#include <cstdint>
#include <string>

namespace common::container {

struct FaceComparisonResult {
    int32_t first = 0;   // the face type of the first image
    int32_t second = 0;  // the face type of the second image
    int32_t errorCode = 0;
    std::string errorMsg;
    float score = 0;
    float similarity = 0;  // 0 to 1
};

}  // namespace common::container
