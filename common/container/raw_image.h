// Making, copying and releasing raw images (TRawImageContainer): the row stride every image
// function uses, the sizes a bitmap header implies, a new grey-palette image, the owning pointer
// type, and the deep copy and release that result records and the JSON reader build on.
#pragma once

#include <cstdint>
#include <memory>

#include "common/container/result_container.h"

namespace common::container {

// Owns a raw image made with plain new whose blocks were made with array new; the deleter is
// Delete(TRawImageContainer*).
using RawImagePtr = std::unique_ptr<TRawImageContainer, TRawImageContainer* (*)(TRawImageContainer*)>;

// Size of every header block: the 40-byte header and 256 palette entries.
inline constexpr int rawImageHeaderBlockSize = sizeof(tagBITMAPINFO);

// Bytes of one row of `width` pixels of `bytesPerPixel` bytes, rounded up to a multiple of 4.
// Computed in 32-bit signed arithmetic; width * bytesPerPixel * 8 + 31 must fit in it.
int getImageStride(int width, int bytesPerPixel);

// Bytes of the pixel block of an uncompressed device-independent bitmap as its header describes
// it: |biHeight| rows of biWidth pixels of biBitCount bits, each row padded to a multiple of 4
// bytes. Worked out from the sides and the depth alone; 0 for a width below 1, a height of 0, a
// depth of 0, or a block too large for the 32-bit image-size word to describe.
uint64_t dibPixelBlockSize(tagBITMAPINFOHEADER const& header);

// Bytes of pixels a copy may read from a bitmap it did not allocate itself (a library's record): the
// header's image-size field, or the computed pixel block when the field is 0 (which uncompressed
// bitmaps may have), and never more than the computed block, whatever the field claims.
uint64_t dibPixelBytes(tagBITMAPINFOHEADER const& header);

// A new zero-filled image with a grey palette (entry i is i, i, i, 0) whatever the depth.
// Throws std::bad_alloc when memory runs out.
RawImagePtr createRic(int width, int height, int bytesPerPixel);

// Takes over `image` (null gives an empty owner).
RawImagePtr makeUnique(TRawImageContainer* image);

// Deep copy into `dst`, whose old blocks are freed. The pixel length is biSizeImage, or the
// stride times biHeight when that is 0; the header block is copied as its 1064 bytes. A null
// `src` or one without a header leaves `dst` untouched; a source without pixels leaves `dst`
// without pixels. Returns &dst.
TRawImageContainer* Duplicate(TRawImageContainer const* src, TRawImageContainer& dst);

// A new record holding a copy of `src`; a given `dst` is freed (blocks and record). A null
// `src` or one without a header returns `dst` unchanged.
TRawImageContainer* Duplicate(TRawImageContainer const* src, TRawImageContainer* dst);

// Frees both blocks and the record; null is accepted. Returns null.
TRawImageContainer* Delete(TRawImageContainer* image);

// Free both blocks and set both pointers to null; the record stays. Return the record (the
// pointer form returns null for null).
TRawImageContainer* Delete(TRawImageContainer& image);
TRawImageContainer* Clear(TRawImageContainer& image);
TRawImageContainer* Clear(TRawImageContainer* image);

// Size of a DIB header with its palette for a bit depth: 48 for 1, 104 for 4, 1064 for 8 and
// 40 for any other depth.
int GetHeaderSize(int bitCount);

}  // namespace common::container
