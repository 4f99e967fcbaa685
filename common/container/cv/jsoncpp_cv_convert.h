// jsoncpp converters of OpenCV rectangles and sizes, in the shapes the image-analysis settings and
// reports use. Beside the other matrix code so that only OpenCV users include OpenCV; the converters
// of vendor records are in common/container/jsoncpp_values.h.
#pragma once

#include <utility>
#include <vector>

#include <json/value.h>
#include <opencv2/core/types.hpp>

namespace common::jsoncpp {

// {"x", "y", "width", "height"}. The writers replace whatever the value held by these four members.
void convert(cv::Rect_<int> const& rect, Json::Value& value);
void convert(cv::Rect_<float> const& rect, Json::Value& value);
// Readers: each member 0 when absent or not convertible.
void convert(Json::Value const& value, cv::Rect_<int>& rect);
void convert(Json::Value const& value, cv::Rect_<float>& rect);

// Arrays of rectangles; a rectangle with probability carries "prob" as well.
void convert(std::vector<cv::Rect_<int>> const& rects, Json::Value& value);
void convert(std::vector<cv::Rect_<float>> const& rects, Json::Value& value);
void convert(std::vector<std::pair<cv::Rect_<int>, float>> const& rects, Json::Value& value);
// Empty the vector, then read each element of an array (false for a value that is not an array).
bool convert(Json::Value const& value, std::vector<cv::Rect_<int>>& rects);
bool convert(Json::Value const& value, std::vector<cv::Rect_<float>>& rects);
bool convert(Json::Value const& value, std::vector<std::pair<cv::Rect_<int>, float>>& rects);

// {"w", "h"}: the writer sets the two members and keeps the value's others.
void convert(cv::Size_<int>& size, Json::Value& value);
void convert(Json::Value& value, cv::Size_<int>& size);

}  // namespace common::jsoncpp
