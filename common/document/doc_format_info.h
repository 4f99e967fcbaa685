// Physical sizes of the document formats and the conversions between pixels, millimetres and
// resolution (pixels per metre). Two tables with their own orientation of format 5: the
// detection table (`docformatinfo`) and the wider table of `common::docsize`.
#pragma once

#include <opencv2/core/types.hpp>

#include "common/container/geometry.h"
#include "common/document/doc_format.h"

namespace docformatinfo {

// Formats outside 0..6 and format 3 are sizeless: zero sizes, ratios and resolutions.
float docWidthMM(int format);
float docHeightMM(int format);
int docSizeMM(int format, float& width, float& height);
cv::Size_<float> docSizeMM(int format);
// The card without its laminate border: ID-1 and ID-2 only.
int docSizeMMLaminate(int format, float& width, float& height);
cv::Size_<float> docSizeMMLaminate(int format);
// Width / height.
float dockWH(int format);

// The best format for a measured size; no orientation is tried, so a lying document needs its
// longer side as width. `defaultFormat` when none fits within the tolerance (a relative error).
CDocFormat getDocFormatByMM(float widthMM, float heightMM, float tolerance, int defaultFormat);
// ID-1 or ID-3 by aspect ratio, else `defaultFormat`. `resolution` gets width / table width of
// the answer in pixels per metre (0 for a sizeless answer), reading the width as pixels.
CDocFormat getDocFormatByProportion(float width, float height, int& resolution, float tolerance,
                                    int defaultFormat);

// Pixels per metre when the image's larger side spans the document's larger side.
int getPpmForImageSize(cv::Size_<float> imageSize, int format);
int getPpmForImageSize(cv::Size_<float> imageSize, cv::Size_<float> docSizeMM);
cv::Size_<float> getImageSizeForPpm(int resolution, int format);
cv::Size_<float> getImageSizeForPpm(int resolution, cv::Size_<float> docSizeMM);

// Whether the image is an A4 sheet, lying or standing, within the relative tolerance.
bool isA4Size(tagSIZE imageSize, int resolution, float tolerance);

}  // namespace docformatinfo

namespace common::docsize {

// 0 for formats the table does not list.
float widthMM(int format);
float heightMM(int format);
float kWH(int format);
// The mean of the two resolutions the image's sides give; 0 when the format has no height.
int resolution(int format, int width, int height);

}  // namespace common::docsize
