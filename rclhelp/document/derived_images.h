// Page images that a result should have but lacks (a grey image under the White_Gray light,
// images at a wanted size from high-resolution ones, images whose channels fit their light,
// images decoded from the images result), and OpenCV access to page images.
#pragma once

#include <opencv2/core/mat.hpp>

#include "common/container/geometry.h"
#include "common/container/records_graphics.h"
#include "common/container/result_container.h"
#include "common/container/vendor_enums.h"

namespace common::container {
class RclHolder;
}

namespace rclhelp {

// The record's raw image; null for a null record or payload, and with `check` also unless the
// image has both its header and its pixels.
TRawImageContainer* convertPointerToRawImage(TResultContainer* container, bool check);
// Adds to every page that has no White_Gray page image a grey copy of its white image, at the
// white image's resolution. Returns 0.
int generateWhiteGray(common::container::RclHolder& holder);
// Unless a page image of the light's group already has the size, adds page images of that size
// made from the group's high-resolution images. Returns 0.
int generateImageFromHiResolutionImage(tagSIZE size, eZAVO_Lights light,
                                       common::container::RclHolder& holder);

}  // namespace rclhelp

namespace rclhelp::image {

// Replaces colour page images under grey lights by grey ones and grey page images under colour
// lights by colour ones; the new records keep page, list index and exposure and come last.
void normalizeImages(common::container::RclHolder& holder);
// The first uncropped original image, upright (rows top first), as a copy; `image` stays as it
// was when there is none.
void getOriginalImage(common::container::RclHolder const& holder, cv::Mat& image);
// Adds an owned page image holding a copy of the matrix (resolution 0, light 0, page 0) and
// returns the stored record; an empty matrix adds nothing and gives null.
TResultContainer* add(common::container::RclHolder& holder, cv::Mat const& image);
// Adds an owned page image decoded from the value's base64 image, on its page and light and
// with its original page index as list index. A value that does not decode adds nothing.
void addToRcl(TImageFieldValue const& value, common::container::RclHolder& holder);
// A view (no copy) of the holder's first page image; empty when there is none.
void getByRef(common::container::RclHolder& holder, cv::Mat& image);
// Whether the page image of the page and light exists as a record, or is listed among the
// document images of the images result.
bool containAsContainerOrInImages(common::container::RclHolder const& holder, int page, int light);

}  // namespace rclhelp::image
