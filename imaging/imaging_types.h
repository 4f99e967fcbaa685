// Result codes, format codes and the small records shared by the imaging library's codecs,
// raw-buffer operations and command interface. The values are part of the library's C-style
// interface and must not change.
#pragma once

#include <cstdint>

namespace imaging {

enum eQI_Results : int32_t {
    QI_Result_Ok = 0,
    QI_Result_Failed = 1,
    QI_Result_BadParameter = 2,
    QI_Result_CannotOpen = 3,
    QI_Result_InvalidData = 4,
    QI_Result_NoImage = 5,
    QI_Result_NoDispatcher = 6,
    QI_Result_OutOfMemory = 7,
    QI_Result_UnknownFormat = 8,
};

// 5 and 6 are unassigned; every format switch treats them as unknown.
enum eQI_ImageFormats : int32_t {
    QI_Format_Bmp = 0,
    QI_Format_Jpeg = 1,
    QI_Format_Png = 2,
    QI_Format_Tiff = 3,
    QI_Format_Gif = 4,
    QI_Format_Wsq = 7,
    QI_Format_Jpeg2000 = 8,
    QI_Format_WebP = 9,
    QI_Format_Unknown = 255,
};

enum eQI_FlipModes : int32_t {
    QI_Flip_Vertical = 1,    // the row order is reversed
    QI_Flip_Horizontal = 2,  // each row's pixel order is reversed
    QI_Flip_Both = 3,
};

// Quarter and half turns; 0 means no turn. Turn 1 is clockwise as a bottom-up bitmap is shown.
enum eQI_Rotations : int32_t {
    QI_Rotation_90 = 1,
    QI_Rotation_180 = 2,
    QI_Rotation_270 = 3,
};

enum eQI_Density_Units : int32_t {
    QI_Density_None = 0,  // the value is taken as it is
    QI_Density_Inch = 1,
    QI_Density_Centimeter = 2,
};

// What an information probe learns about an encoded image. Probes reset it first: the sizes,
// densities and bit count to 0 and the format to QI_Format_Unknown.
struct QI_ImageInfo {
    int32_t width;
    uint32_t height;  // always positive, whatever the row order of the file
    uint32_t xPelsPerMeter;
    uint32_t yPelsPerMeter;
    uint32_t bitCount;  // bits per pixel of the encoded image
    int32_t format;     // eQI_ImageFormats of the codec that recognised the data
};

}  // namespace imaging
