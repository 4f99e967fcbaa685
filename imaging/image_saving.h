// The workers behind the imaging write commands (a raw image into a file or into a new block, a
// list of page images into a folder named by their lights), sample saving, and the free
// functions that wrap them, including the JPEG encoder bounded in size that the base64 image
// texts use.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/container/result_container.h"
#include "imaging/imaging_command_records.h"
#include "imaging/imaging_types.h"

namespace imaging {

// The extension a written file of the format gets (".jpg", ".tif", ".jp2" and so on); empty for
// 5, 6, 255 and any other code that names no format.
std::wstring GetFileExtensionFromFormat(eQI_ImageFormats format);

// Command 3: writes the raw image (result type 1) as a file of the record's format and quality.
// The file's folder is created first when missing. An image the load conversion would change
// (see image_loading.h) is written from a converted copy; the caller's image is never changed.
eQI_Results SaveContainerToFile(QI_SaveFileParameters* parameters);
// Command 9: encodes the raw image (result type 1, or 16 which is never converted) into a new
// block stored through outBuffer and outLength; the block belongs to the caller and goes back
// through the library (command 0).
eQI_Results SaveContainerToBuffer(QI_SaveFileParameters* parameters);
// Command 7: writes every raw image of the list in `container` into the folder `fileName`, each
// named by its light and the format's extension; the result of the last write, 2 when the list
// held no raw image.
eQI_Results SaveContainerListToDir(QI_SaveFileParameters* parameters);

// Writes the raw images whose lights have file names into the folder (pages other than 0 in
// sub-folders "page<N>") at quality 75, ignoring write errors. 8 for a format that cannot be
// written (255 included), else 0.
eQI_Results SaveSample(const wchar_t* folder, TResultContainerList& list, eQI_ImageFormats format);
// The folder name is UTF-8; invalid sequences are replaced.
eQI_Results SaveSample(const std::string& folderUtf8, TResultContainerList& list, eQI_ImageFormats format);

// Command 3 at quality 75. Format 255 is taken from the path's extension, and JPEG when that
// names none; 2 for a null path.
eQI_Results WriteToFile(const wchar_t* path, eQI_ImageFormats format, const TResultContainer& container);
eQI_Results WriteToFile(const wchar_t* path, const TResultContainer& container);
// Stores the container in the record and runs command 3 (or 9).
eQI_Results WriteToFile(QI_SaveFileParameters& parameters, const TResultContainer& container);
eQI_Results WriteToBuffer(QI_SaveFileParameters* parameters, const TResultContainer& container);

// The raw image as a JPEG block at the quality (command 9).
eQI_Results WriteToBufferAsJpeg(const TRawImageContainer& image, uint8_t** out, uint32_t* length,
                                uint64_t quality);
// A JPEG block below `maxSize` bytes (0: no limit). The quality drops in steps of 5 down to
// `minQuality`; from there the image shrinks in steps of 5 percent of its size. 0 when a block
// fits, 4 when the quality steps miss `minQuality` (or `quality` starts below it), 2 when the
// image cannot shrink further. Whatever the result, the last block encoded stays in *out for the
// caller.
eQI_Results WriteToBufferAsJpeg(const TRawImageContainer& image, uint8_t** out, uint32_t* length,
                                uint64_t quality, uint64_t maxSize, uint64_t minQuality);

namespace detail {

// One encode of the size-bounded search.
using JpegPassEncoder = std::function<eQI_Results(const TRawImageContainer& image, uint8_t** out,
                                                  uint32_t* length, uint64_t quality)>;
// The size-bounded search over the given encoder (the public form passes WriteToBufferAsJpeg).
eQI_Results writeBoundedJpeg(const TRawImageContainer& image, uint8_t** out, uint32_t* length,
                             uint64_t quality, uint64_t maxSize, uint64_t minQuality,
                             const JpegPassEncoder& encode);

}  // namespace detail

}  // namespace imaging
