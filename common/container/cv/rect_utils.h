// Small geometry beside the matrix views: the strong-overlap test and the area of result
// rectangles, and float pairs read as OpenCV points.
#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core/types.hpp>

#include "common/container/geometry.h"

namespace common::QCVRect {

// True when both rectangles are the same, or when their overlap is larger than `ratio` times
// the area of either of them.
bool rectsOverlapStrongly(tagRECT const& first, tagRECT const& second, float ratio);
// |right - left| * |bottom - top|.
int64_t rectArea(tagRECT rect);

}  // namespace common::QCVRect

namespace common::utils {

// Replaces `points` with one point per inner vector of exactly two values (first, second),
// truncated toward zero; other inner vectors are skipped.
void convert(std::vector<std::vector<float>> const& pairs, std::vector<cv::Point_<int>>& points);
void convert(std::vector<std::vector<float>> const& pairs, std::vector<cv::Point_<float>>& points);

}  // namespace common::utils
