// The rest of the imaging command interface: the buffer commands (resize, crop, flip, turn) and
// their free-function forms, the parameter command with its maximum image side, the rotation
// code conversions, and decoding straight into an OpenCV matrix.
#pragma once

#include <cstdint>

#include "common/container/geometry.h"
#include "common/container/vendor_enums.h"
#include "imaging/imaging_parameters.h"
#include "imaging/imaging_types.h"

namespace cv {
class Mat;
}

namespace imaging {

// Sets the longest side every codec object decodes to (0xFFFFFFFF: no limit).
void SetMaxImageSide(uint32_t side);
// Command 20: the JSON text's unsigned member "maxImageSide", when present, becomes every codec's
// maximum image side. Any other text changes nothing; 0 unless the text is null.
eQI_Results SetParameters(const char* json);

// The raw buffer operations (common::images), under the library's names. The results are those
// of the operations: 0, 2, or 10 when an in-place result would not fit.
eQI_Results ResizeImage(const uint8_t* src, int bitCount, int width, int height, const uint8_t* dst,
                        int dstWidth, int dstHeight, bool linear);
// The cropped size is not passed back.
eQI_Results CropImage(const uint8_t* buffer, int bitCount, int width, int height, tagRECT rect);
eQI_Results FlipImage(const uint8_t* buffer, int bitCount, int width, int height, eQI_FlipModes mode);

// Decodes the bytes (command 10 under White_Full) into a copy in `image`: rows bottom-up as the
// raw image holds them, top-down with `flip`; with `grayscale` first made 8-bit grey. 2 for null
// or empty data, else the decode's (or the grey conversion's) result.
eQI_Results imdecode(const uint8_t* data, uint64_t size, cv::Mat& image, bool grayscale, bool flip);

namespace angle {

// 90, 180 and 270 degrees to their turns; anything else gives 0 (no turn).
eQI_Rotations convert(int degrees);
eQI_Rotations convert(eZAVO_Orientation orientation);
// A turn to the page orientation it corrects; anything else gives upright.
eZAVO_Orientation convert(eQI_Rotations rotation);

}  // namespace angle

namespace detail {

// The commands the load half of ExecuteCommand does not serve: writing (3, 7, 9), the buffer
// commands (13 to 16) and the parameters (20); 2 for any other number.
eQI_Results runWriteAndBufferCommand(eQI_Commands command, QI_Parameters& parameters);

}  // namespace detail

}  // namespace imaging
