// Geometric corrections and checks of page images: straightening slanted text, finding and
// cutting an even white frame, test distortions (borders added or cut by percentages, a half
// turn), the bright-peak check of a synthetic background, and the grid of square test objects
// that the UV colour evaluation measures.
#pragma once

#include <string>
#include <vector>

#include <json/value.h>
#include <opencv2/core/mat.hpp>

#include "common/container/rcl_holder.h"

namespace imagemanipulation {

// Warps the parallelogram over `area` whose top edge is shifted by the slant into an upright
// rectangle of the area's size. An area without width or height leaves `dst` untouched.
void removeTextSlant(cv::Mat const& src, cv::Rect const& area, float angleDeg, cv::Mat& dst);

// 0 and the rectangle inside an even white frame, one more line dropped on each side, or 1 when
// there is no such frame or the image is empty. The frame's sides are counted in white lines
// (mean above 250) from each edge; each must be at least 3 lines, below 3 % of the image, and
// within 2 lines of every other side.
int detectWhiteMargins(cv::Mat const& image, cv::Rect& inner);

// Crops, in place, every page image of each page whose first page image has an even white frame.
// Always 0.
int removeWhiteMargins(common::container::RclHolder const& holder);

// Borders of "l", "t", "r", "b" percent of the width or height (negative values cut), then a
// half turn with "turn", and the result scaled back to the source size. Without any of them
// `dst` shares the source's pixels. Always 0.
int applyDistortions(Json::Value const& params, cv::Mat const& src, cv::Mat& dst);

// The matrix form over every page image of `src`, each added to `dst` as a new owned page image;
// `dst` borrows the other records of `src`, which must outlive it. True when a page image without
// pixels stopped the work (what was added stays), false otherwise.
bool applyDistortions(Json::Value const& params, common::container::RclHolder& src,
                      common::container::RclHolder& dst);

// Whether the part of the white page image under `area` has a sharp peak of very bright values.
bool syntheticBackgroundCheck(common::container::RclHolder& holder, cv::Rect const& area);

}  // namespace imagemanipulation

// Finds the square test objects of about one square centimetre on the page (bright on dark in the
// first channel), appends them with the squares missing from their grid to `objects`, in row
// order, and grows `overall` (callers pass an all-zero rectangle) to cover the found ones.
// 0 when at least one object was found, -1 otherwise (also for a resolution below 100 pixels per
// metre, where a centimetre is less than a pixel).
int getTestObjectPosition(cv::Mat const& image, int ppm, cv::Rect& overall, std::vector<cv::Rect>& objects);

namespace saveDebugInfo {

// This system keeps no debug-image folder, so no file is ever written: -1 for every input.
int saveDebugImage(cv::Mat const& image, std::string name, bool save);

}  // namespace saveDebugInfo
