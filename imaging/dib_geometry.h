// Geometric operations on DIBs, worked in place: quarter and half turns, mirroring, a byte shift
// of the pixel buffer, crop, zoom, resizes, canvas resize, fitting into a box and resampling.
// Pixels are handled through OpenCV matrices that wrap the DIB buffers (row 0 = the bottom row
// as displayed); depths below 8 bits have no such view.
#pragma once

#include <cstdint>

#include "common/container/bitmap_info.h"
#include "common/container/geometry.h"
#include "imaging/dib.h"

namespace cv {
class Mat;
}

// Turns source into target by a multiple of 90 degrees (90 and -270 a quarter turn counter-
// clockwise as a bottom-up DIB is displayed, 270 and -90 clockwise, 180 and -180 a half turn, 0 and
// 360 a copy). The target must already have the turned size; other angles do nothing.
void rotate_90n(cv::Mat& source, cv::Mat& target, int degrees);

// Turns the source pixels into the destination buffer, which has the turned size in its header;
// the destination gets the source's resolutions. Angles in tenths of a degree. False for null
// pointers, differing depths or depths other than 8, 24 and 32.
bool RotateDib(BITMAPINFO* srcHeader, BITMAPINFO* dstHeader, uint8_t* srcBits, uint8_t* dstBits, long angle);
// Turns a raw image in place by 0, 900, 1800, 2700, 3600, -900, -1800 or -2700: *bits is freed
// with delete[] and replaced by a new array, and the 40-byte header is rewritten (the palette that
// follows stays). Other angles and depths other than 8, 24 and 32 leave the image as it is.
// Always true.
bool RotateDib(BITMAPINFO* header, uint8_t** bits, long angle);
// The same on a DIB, which takes the turned image whole (an 8-bit DIB gets the grey ramp).
bool RotateDib(TDib* dib, long angle, bool unused);

// A half turn of an 8-, 16-, 24- or 32-bit image; false when biSizeImage is not stride x height.
bool Rotate180(BITMAPINFO* header, uint8_t* bits);
bool Rotate180(TDib* dib);

// Type 1 mirrors left to right, 2 turns upside down, 3 does both; other types change nothing.
// False for null pointers and depths without a matrix view.
bool MirrorDib(BITMAPINFO* header, uint8_t* bits, int type);

// Moves the whole buffer by shift pixels (shift * depth / 8 bytes) toward its end (positive) or
// its start (negative), ignoring rows and filling with zeros. Always true.
bool ShiftDib(BITMAPINFO* header, uint8_t** bits, long shift);

// Keeps the rectangle (displayed coordinates, row 0 at the top). A rectangle of the full width
// from the top keeps the top rows in the same buffer and may have its bottom cut to the height.
// Otherwise, unless keepRectSize, a rectangle larger than the image is cut to it; parts of the
// rectangle outside the image are black.
bool CropImage(TDib* dib, tagRECT* rect, bool keepRectSize);
// Scales by percent around the middle and keeps the image size.
bool ZoomImage(TDib* dib, float percent);
// Bicubic resizes of 8-, 24- and 32-bit images; resolutions scale with the size.
bool ResizeImage(TDib* dib, int width, int height);
bool ResizeImage(TDib* source, TDib* target, int width, int height);
// Scales an image taller than maxHeight down to that height, keeping its proportions.
bool ResizeImage(TDib* dib, int maxHeight);
// A canvas of the new size (8 or 24 bits) holding the image at its bottom-left corner as displayed
// or, when centre is set, in the middle of each side that grows.
bool ResizeCanvas(TDib* dib, int width, int height, bool centre);
// Scales the image to fit the box and puts it in the middle of a black box of that size.
bool ResizeCenterImage(TDib* dib, int boxWidth, int boxHeight);
// Resizes to the resolution (pixels per metre) and records it. Always true; nothing happens for
// a target of 0 or an image that records no resolution.
bool ResampleImage(TDib* dib, unsigned long target);

// OpenCV's legacy mapping of IPL image depths onto element depths.
int IPL2CV_DEPTH(int iplDepth);
