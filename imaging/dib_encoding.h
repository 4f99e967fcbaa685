// Encoding DIBs into image-file bytes and files (in the current format of a TGraphicFormats,
// through a process-wide image helper), writing BMP files and reading them back into raw image
// records. Every byte array handed out here belongs to the caller, who frees it with delete[].
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "common/container/result_container.h"
#include "imaging/dib.h"
#include "imaging/image_helper.h"

namespace ImageIoDetail {
// Encodes for saveImageToMemory.
extern CImageHelperLib g_ih;
}  // namespace ImageIoDetail

namespace OrnaDibProcDetail {
// Writes the files of SaveBMPImage.
extern CImageHelperLib g_ih;
}  // namespace OrnaDibProcDetail

// Result codes of the DIB encoders besides 0.
constexpr uint32_t DIB_ERROR_MISSING_ARGUMENT = 12;
constexpr uint32_t DIB_ERROR_IMAGE_IO = 56;

using DibFileTime = std::chrono::time_point<std::chrono::system_clock, std::chrono::nanoseconds>;

// Encodes the image in the table's current format (quality 100 - 8 * compressionLevel). Images
// of up to 8 bits go as 8-bit grey, deeper ones as 24 bits; the caller's record is not changed.
// -1 when the encoding cannot start (no format code, a missing argument, no helper); otherwise 0,
// with the new array and its length in *out and *outLength, or null and 0 when it failed.
int saveImageToMemory(const TGraphicFormats& formats, TRawImageContainer* image, uint8_t** out,
                      uint32_t* outLength);

// Encodes the DIB into *out (an array held there before is freed first) and, given a path, writes
// the bytes to that file with the file time (when not zero). 0, 12 for a missing argument, 56
// when the encoding produced nothing or the file could not be written; after a failure *out is
// null and *outLength 0.
uint32_t SaveImage(TDib* dib, const std::wstring& path, const TGraphicFormats& formats, uint8_t** out,
                   uint32_t* outLength, const DibFileTime& fileTime);
// Writes the bytes to the file (creating or truncating it) and, when fileTime is not zero, sets the
// file's modification time to its whole seconds. 12 for null bytes or an empty path, 56 when the
// file cannot be written.
int SaveImage(const uint8_t* bytes, uint32_t length, const std::wstring& path, const DibFileTime& fileTime);
// The six-argument form with an output buffer of its own.
uint32_t SaveImage(TDib* dib, const std::wstring& path, const TGraphicFormats& formats,
                   const DibFileTime& fileTime);

// Writes the image as a BMP file: 0, 12 for a missing image or path, 56 when it cannot be written.
uint32_t SaveBMPImage(const TRawImageContainer* image, const std::wstring& path);
uint32_t SaveBMPImage(TDib* dib, const std::wstring& path);

// Reads a BMP file into new blocks stored in the record (what it held before is not freed): a
// 1064-byte header block (made with array new of one tagBITMAPINFO) holding the file's info header
// and palette (24-bit files: the info header and the 4 bytes after it) and the file's pixel bytes
// (biSizeImage of them, and at least the rows the header describes, zero where the file ends). 0,
// 12 for a null record, 56 when the file cannot be read or is not a BMP file.
uint32_t OpenBMPImage(const std::wstring& path, TRawImageContainer* image);

// A new zero-filled array of `size` bytes.
uint8_t* AllocateBuffer(uint32_t size);
