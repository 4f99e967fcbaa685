// The PNG codec over libpng. It reads and writes files and memory buffers itself, so that a file
// is streamed through libpng rather than mapped whole, and it decodes every PNG colour type and
// depth to 24-bit blue-green-red or 8-bit grey with transparency composited over white.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include "imaging/image_codec.h"

// libpng's structures, declared here so that only the codec's own source includes png.h.
struct png_struct_def;
struct png_info_def;

namespace imaging {

class CPngImageCodec : public CImageCodec {
public:
    // Where a memory read or write stands: reading starts after the 8 signature bytes, and a
    // write must fit the buffer's fixed capacity.
    struct MemoryIo {
        uint8_t* buffer = nullptr;
        uint64_t size = 0;  // capacity
        uint64_t offset = 0;
    };

    // 2 for a null argument, 3 when the file cannot be opened, 4 when it is not a PNG or libpng
    // fails on it. The file is read through libpng, not mapped.
    eQI_Results ReadFile(const wchar_t* path, TResultContainer* container) override;
    // 2 for a null argument or no bytes, 4 for anything that is not a whole, valid PNG.
    eQI_Results ReadBuffer(uint8_t* data, uint32_t length, TResultContainer* container) override;
    // Writes an sCAL chunk besides pHYs; creates the file's folder when missing.
    eQI_Results WriteFile(const wchar_t* path, int quality, TRawImageContainer* image) override;
    // The quality is ignored. 8-bit images are written as grey, every other depth as RGB.
    eQI_Results WriteBuffer(uint8_t** out, uint32_t* length, int quality, TRawImageContainer* image) override;
    eQI_Results GetFileImageInfo(const wchar_t* path, QI_ImageInfo* info) override;
    // 1 (not 2) for bad arguments and for data that is not PNG.
    eQI_Results GetBufferImageInfo(uint8_t* data, uint32_t length, QI_ImageInfo* info) override;
    // QI_Format_Png when more than 8 bytes are given and the first 8 are the PNG signature.
    eQI_ImageFormats QuickDetectFormat(uint8_t* data, uint32_t length) override;

    // Decodes the image whose signature has already been read into a new raw image attached to
    // the container. 0, or 1 for a null argument; libpng errors leave through its jump buffer.
    // `inputLength`, the size of the whole PNG when known, bounds the image it accepts: rows
    // that could not inflate from that many bytes are refused before anything is allocated.
    int ReadPng(png_struct_def* png, png_info_def* info, TResultContainer* container,
                uint64_t inputLength = std::numeric_limits<uint64_t>::max());
    // 0 when at least 8 bytes are given and they are the PNG signature, else 1.
    static int ProbePng(uint8_t* data, uint32_t length);

    // libpng's read and write callbacks over a MemoryIo record. Both raise a libpng error ("PNG
    // Read Error", "PNG Write Error") rather than read past the data or grow the buffer.
    static void PNG_read_data(png_struct_def* png, uint8_t* dst, std::size_t n);
    static void PNG_write_data(png_struct_def* png, uint8_t* src, std::size_t n);
};

}  // namespace imaging
