// Raw images as OpenCV matrices: views laid over an image's own pixel rows without copying, and
// copies of matrices into new raw images. Kept apart from the container headers so that only
// code that works on matrices includes OpenCV.
#pragma once

#include <vector>

#include <opencv2/core/mat.hpp>

#include "common/container/raw_image.h"
#include "common/container/result_container.h"
#include "common/container/vendor_enums.h"

namespace common::container {

class RclHolder;

// A view of the image's pixels: biHeight rows of biWidth 8-bit pixels with biBitCount / 8
// channels, rows in storage order with the image's padded stride. The view does not own the
// pixels: it is valid while the image lives unchanged in size, and writing through it changes
// the image. An empty matrix when there is no image, no header or pixels, a zero side, or a
// layout a matrix cannot show (a depth that is not a whole number of bytes up to 4 per pixel, a
// negative side).
cv::Mat wrapByMat(TRawImageContainer const& image);
cv::Mat wrapByMat(TRawImageContainer const* image);
// The raw image that the record's buffer points to (none for image-file bytes, see
// holdsImageFile); the result type is not checked.
cv::Mat wrapByMat(TResultContainer const& container);
// The first page image (result type 1) of the holder, or of the non-null records.
cv::Mat wrapByMat(RclHolder const& holder);
cv::Mat wrapByMat(std::vector<TResultContainer*> const& containers);
// The first page image lit by one of the lights, the lights tried in order, each compared
// with the record's whole light word.
cv::Mat wrapByMat(RclHolder const& holder, std::vector<eZAVO_Lights> const& lights);
cv::Mat wrapByMat(TResultContainerList const& list, std::vector<eZAVO_Lights> const& lights);
// As above, and sets `resolution` to the mean of the image's two resolutions as soon as the
// found image has a header (0 when it has none); left unchanged when no image is found.
cv::Mat wrapByMat(RclHolder const& holder, std::vector<eZAVO_Lights> const& lights, int& resolution);

// A new raw image holding the matrix's rows top row first (no flip), each channel taken as one
// byte, rows padded with zeros to the stride, with a grey palette and the given resolutions. An
// empty matrix gives an empty owner. Throws std::bad_alloc when memory runs out.
RawImagePtr copyMatToRic(cv::Mat const& image, int xResolution, int yResolution);
RawImagePtr copyMatToRic(cv::Mat const& image, int resolution);
RawImagePtr copyMatToRic(cv::Mat const& image);

}  // namespace common::container
