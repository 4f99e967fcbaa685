// The workers behind the imaging load commands: one file or one buffer into a result container,
// a folder of page images into a result list (each image's light read from its file name), and
// the conversion that normalises decoded images to 24-bit colour or 8-bit grey.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "common/container/result_container.h"
#include "imaging/imaging_parameters.h"
#include "imaging/imaging_types.h"

namespace imaging {

struct FileNameLight {
    const wchar_t* name;
    uint32_t light;  // eZAVO_Lights
};

// Light names in file names, searched in this order (so "WHITE_GRAY" is found before "WHITE").
extern const std::array<FileNameLight, 31> fileNameToLightArray;

// A buffer that no decoder accepts at its start is searched at every later offset only when it
// is at most this long.
inline constexpr uint64_t maxSearchedBufferLength = 0x100001;
// Decode attempts one buffer search makes at most; the quick test picks the offsets worth one.
inline constexpr int maxBufferDecodeAttempts = 32;

// A new array of `count` (at least 1) zeroed containers, and a new list record with such an array
// (none for 0), recorded in the block registry for the calling thread.
TResultContainer* AllocateResultContainers(uint32_t count);
TResultContainerList* AllocateResultContainerList(uint32_t count);

// The light named in the file name (without folder and extension, letter case ignored; ".HR"
// adds highResolutionLight), or -1 when the name names none.
int GetLightFromFileName(const wchar_t* path);
// The file name of a light, ".HR" appended for highResolutionLight; empty when it has none.
std::wstring GetFileNameFromLight(eZAVO_Lights light);

// Reads a file found by the full probe into the container, with the light of its name (6 when it
// names none): as its bytes (result type 2) or decoded (result type 1, then normalised when
// `convert` is set). 1 when the file is no image of a known format.
eQI_Results read_file(const wchar_t* path, TResultContainer* container, bool asBytes, bool convert);
// Decodes the bytes as `format` into the container, which keeps its light; 1 for an unknown
// format, else the decoder's result.
eQI_Results read_buffer(uint8_t* data, int length, eQI_ImageFormats format, TResultContainer* container,
                        bool convert);
// Decodes the parameters' buffer into *container, created (with the parameters' light) when
// null. A buffer that fails at its start is searched for an image at later offsets (see
// maxSearchedBufferLength and maxBufferDecodeAttempts).
eQI_Results OpenBufferToResultContainer(QI_LoadFileBufferParameters* parameters, TResultContainer** container,
                                        bool convert);
// Loads every file of the folder whose extension names a format and whose name a light, in name
// order, into a new list stored in *list. 1 when the folder is missing or holds no such file;
// the first failing read stops the loading, and the list keeps its full count.
eQI_Results OpenDirToResultContainerList(const wchar_t* folder, TResultContainerList** list, bool asBytes,
                                         bool convert);

// The depth ConvertTo24or8bpp turns the container's raw image into (8 or 24), or 0 when it
// leaves it alone.
uint32_t ConvertTo24or8bppDepth(const TResultContainer& container);
// 24-bit images and 8-bit grey ones stay; grey-paletted images under a grey light become 8-bit
// grey; everything else becomes 24-bit. Failures leave the image as it was.
void ConvertTo24or8bpp(TResultContainer* container);
// A new 8-bit grey image with the picture of `image` (whose palette a 1- or 4-bit image has
// rewritten to a grey ramp), or null when it has no header or pixels or a side is not positive.
TRawImageContainer* MakeGrayscaleImage(TRawImageContainer* image);
// Replaces the container's raw image by an 8-bit grey one: 1 when the container holds no raw
// image or the conversion fails; an 8-bit image stays as it is.
eQI_Results MakeGrayscale(TResultContainer* container);
// Replaces the container's raw image by a 24-bit one; nothing changes when that fails.
void Make24bit(TResultContainer* container);

}  // namespace imaging
