// Shared steps of the page corrections that work on the page images of a holder: finding the raw
// image of a page-image record, reading its resolution, and writing a corrected matrix back over
// the record's own pixels only when the two have the same layout.
#pragma once

#include <opencv2/core/mat.hpp>

#include "common/container/result_container.h"

namespace imagemanipulation::pages {

// The record's raw image when the record is a page image with a payload; null otherwise.
TRawImageContainer* rawImageOf(TResultContainer const* container);

// The horizontal resolution (pixels per metre) of the record's image; 0 without a header.
int horizontalResolution(TResultContainer const* container);

// Copies the rows of `pixels` over the image's pixel rows (stored order, padding zeroed), the way
// a new raw image made from the matrix and copied over the old pixels would, and returns true.
// Nothing is written, and the answer is false, unless the matrix is 8-bit with the image's width,
// height and bytes per pixel; never more bytes are written than the image's pixel size
// (biSizeImage, or the padded stride times the height when that is 0).
bool writeBack(TRawImageContainer* image, cv::Mat const& pixels);

}  // namespace imagemanipulation::pages
