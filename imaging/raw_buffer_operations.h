// Geometric operations on uncompressed pixel buffers (bottom-up DIB rows, each padded to a
// multiple of 4 bytes): stride and size arithmetic, resize, crop, flip, quarter and half turns,
// and the grey-light test. Each operation has a raw form over the bare rows and forms over a raw
// image, a result container and a whole container list; the pixel work is done by OpenCV over
// the caller's buffer.
#pragma once

#include "common/container/geometry.h"
#include "common/container/result_container.h"
#include "imaging/imaging_types.h"

namespace common::images {

// Returned by the in-place forms when the new image would not fit the caller's buffer.
inline constexpr int resultDoesNotFit = 10;

// ((width * bitsPerPixel + alignBits - 1) rounded down to a multiple of alignBits) / 8, in 32-bit
// unsigned arithmetic; alignBits is a power of two (32 for DIB rows).
unsigned CalculateRowStride(unsigned width, unsigned bitsPerPixel, unsigned alignBits);
unsigned CalculateBitmapSize(unsigned width, unsigned height, unsigned bitsPerPixel, unsigned alignBits);
// From biWidth, biHeight and biBitCount as they stand (a negative height is taken as unsigned);
// 0 for null.
unsigned CalculateBitmapSize(const tagBITMAPINFO* info, unsigned alignBits);
unsigned CalculateBitmapSize(const tagBITMAPINFOHEADER* header, unsigned alignBits);

// The raw forms process 8, 24 and 32 bits per pixel and answer 0, 2 (bad parameter) or
// resultDoesNotFit. Rows are taken in buffer order.

// Resizes `src` into the caller's `dst` (written despite its const), bilinear when `linear`,
// else bicubic.
int ResizeImage(const unsigned char* src, int bpp, int width, int height, const unsigned char* dst,
                int dstWidth, int dstHeight, bool linear);
// In place; the buffer is never reallocated, so an image whose new byte size exceeds the old one
// gives resultDoesNotFit and nothing changes.
int ResizeImage(unsigned char* buffer, int bpp, int& width, int& height, int newWidth, int newHeight,
                bool linear);
// In place, to the part of `rect` inside the image (top counts from the first stored row). A
// rectangle that covers the whole image, or none of it, gives 2 and nothing changes.
int CropImage(unsigned char* buffer, int bpp, int& width, int& height, const tagRECT& rect);
// In place. Another depth of 9 bits or more, or another mode, changes nothing and answers 0.
int FlipImage(unsigned char* buffer, int bpp, int width, int height, imaging::eQI_FlipModes mode);
// In place; width and height take the turned size. A quarter turn whose padded rows would need
// more bytes than the buffer holds gives resultDoesNotFit and nothing changes. Another depth of
// 9 bits or more, or another rotation code, changes nothing and answers 0.
int RotateImage(unsigned char* buffer, int bpp, int& width, int& height, imaging::eQI_Rotations rotation);

// True for the lights that give grey images: any bit of 0x1300A158.
bool IsGrayscale(eZAVO_Lights light);

// Raw-image forms: they need the header and keep biWidth, biHeight and biSizeImage up to date
// (written back even when the raw operation failed). The resize also rescales the densities and
// is always bilinear. The result-container forms take raw-image containers (result type 1; flip
// also 16; rotate the given type) with a non-zero length and a raw image. The list forms skip
// other result types and are true when every image they took succeeded.
bool ResizeImage(TRawImageContainer& image, int width, int height);
bool ResizeImage(TResultContainer& container, int width, int height);
bool ResizeImage(TResultContainerList& list, int width, int height);

bool CropImage(TRawImageContainer& image, const tagRECT& rect);
bool CropImage(TResultContainer& container, const tagRECT& rect);
bool CropImage(TResultContainerList& list, const tagRECT& rect);
// The copying crop: stores in `*out` a new raw image (grey palette, the source's densities, rows
// in the source's order) holding the pixels of x = left, y = top, width = right - left,
// height = bottom - top. False, with nothing stored, when `src`, its header, its pixels or `out`
// is null, `*out` is already set, the source is not a matrix of whole bytes per pixel, or the
// rectangle is empty, negative or reaches the last row or column. The caller releases the image
// with the raw-image Delete of the container model.
bool CropImage(const TRawImageContainer* src, const tagRECT& rect, TRawImageContainer** out);

bool FlipImage(TRawImageContainer& image, imaging::eQI_FlipModes mode);
bool FlipImage(TResultContainer& container, imaging::eQI_FlipModes mode);
bool FlipImage(TResultContainerList& list, imaging::eQI_FlipModes mode);

bool RotateImage(TRawImageContainer& image, imaging::eQI_Rotations rotation);
bool RotateImage(TResultContainer& container, imaging::eQI_Rotations rotation, eZAVO_ResultType type);
bool RotateImage(TResultContainerList& list, imaging::eQI_Rotations rotation, eZAVO_ResultType type);

}  // namespace common::images
