// Corrections and measurements of page images taken under ultraviolet light: a gamma curve and
// blur for faint detail, the dull-paper test, removal of bright low-frequency deviations and of
// one other maker's lamp glare, and the colour of each printed test object against reference
// values. The corrections change the holder's images in place.
#pragma once

#include <json/value.h>
#include <opencv2/core/mat.hpp>

#include "common/container/rcl_holder.h"
#include "common/container/result_container.h"
#include "common/container/vendor_enums.h"

namespace imagemanipulation {

// The gamma table (exponent 0.6 in single precision) and a 9 x 9 Gaussian blur, in place.
// -1 for an empty image, else 0.
int enhancementContrastUV(cv::Mat& image);
// The same over the list's UV image (an EOS image first, else a page image); `image` becomes a
// view of that image's pixels. -1 when there is none.
int enhancementContrastUV(TResultContainerList* list, cv::Mat& image);

// Whether a UV page image is bright in its blue and green channels.
bool isUVDullPaper(common::container::RclHolder& holder);

// Subtracts from every page image of `light` its bright, low-frequency deviations from the mean
// colour. The last argument is not used.
void meanColorCorrection(common::container::RclHolder& holder, eZAVO_Lights light, double);

// Damps the lamp glare in a band of rows late in the stored order of the UV page images.
void uvLampsGlaresClearThirdParty(common::container::RclHolder& holder);

// Measures the colours of the test objects of the UV page, appends one object per test object to
// result["areas"] (with differences against reference["areas"] when given) and draws the figures
// on a copy of the page into `drawing`. 0 on success, -1 on failure (areas appended so far stay,
// `drawing` is not written).
int evaluateColorsUV(common::container::RclHolder& holder, Json::Value const& reference, Json::Value& result,
                     cv::Mat& drawing);

}  // namespace imagemanipulation

// `out` becomes a copy of `image` with one line of figures per area of `values`, drawn in the
// area's own colour.
void drawValues(cv::Mat const& image, Json::Value values, cv::Mat& out);
