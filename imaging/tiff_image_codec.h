// The TIFF codec over libtiff. It reads the first image of a file or buffer through libtiff's
// RGBA interface, so any photometric interpretation and compression libtiff decodes is read,
// and writes single-image Deflate-compressed files and buffers. Buffers go through libtiff's
// client I/O over a memory record.
#pragma once

#include <tiffio.h>

#include <cstdarg>
#include <cstdint>
#include <vector>

#include "imaging/image_codec.h"

namespace imaging {

class CTiffImageCodec : public CImageCodec {
public:
    // Where a memory handle reads or writes. A read record looks at the caller's bytes and never
    // grows: a seek past their end only moves the position and reads there give nothing. A write
    // record grows on writes and on seeks past its end; `size` is the largest position written
    // or sought to, which is the length of the file.
    struct MemoryIo {
        uint8_t* buffer = nullptr;
        uint64_t size = 0;
        uint64_t position = 0;
        std::vector<uint8_t>* storage = nullptr;  // the growing bytes of a write record
    };

    // Installs empty libtiff error and warning handlers: libtiff prints nothing in the process.
    CTiffImageCodec();

    // 2 for a null argument, 1 when libtiff cannot open the file, else the decode's result.
    eQI_Results ReadFile(const wchar_t* path, TResultContainer* container) override;
    eQI_Results ReadBuffer(uint8_t* data, uint32_t length, TResultContainer* container) override;
    // The quality is ignored. 2 for a null argument, 3 when the file cannot be created; the
    // file's folder is created when missing.
    eQI_Results WriteFile(const wchar_t* path, int quality, TRawImageContainer* image) override;
    // The same bytes as WriteFile, in a new registered block; 7 when it cannot be allocated.
    eQI_Results WriteBuffer(uint8_t** out, uint32_t* length, int quality, TRawImageContainer* image) override;
    eQI_Results GetFileImageInfo(const wchar_t* path, QI_ImageInfo* info) override;
    eQI_Results GetBufferImageInfo(uint8_t* data, uint32_t length, QI_ImageInfo* info) override;
    // QI_Format_Tiff for more than 8 bytes starting "II" 2A 00 or "MM" 00 2A.
    eQI_ImageFormats QuickDetectFormat(uint8_t* data, uint32_t length) override;

    // TIFFOpen on the UTF-8 form of a wide path.
    static TIFF* _TIFFOpen(const wchar_t* path, const char* mode);
    // Size, depth, resolution and format of the opened image: 0, 2 for a null argument, 4 when
    // libtiff's RGBA interface refuses it.
    eQI_Results ReadInfoHelper(TIFF* tiff, QI_ImageInfo* info);
    // Decodes the opened image into a new raw image: 8-bit grey for one sample, 24-bit for three
    // samples and for palette images, 32-bit for four; 2 for a null argument, an image the RGBA
    // interface refuses or a raster that cannot be allocated; 4 for other layouts (16 bits per
    // sample, two samples), for more than maxDecodedPixels pixels, for a picture the file is too
    // short for (PictureFitsInput) and for undecodable data.
    eQI_Results ReadFileHelper(TIFF* tiff, TResultContainer* container);
    // Writes the image top row first as 8-bit samples: 0, 2 for a missing image, 1 when libtiff
    // refuses a row.
    eQI_Results WriteFileHelper(TIFF* tiff, TRawImageContainer* image);

    // libtiff's client I/O over a MemoryIo record.
    static tmsize_t tiff_Read(thandle_t record, void* dst, tmsize_t n);
    static tmsize_t tiff_Write(thandle_t record, void* src, tmsize_t n);
    static toff_t tiff_Seek(thandle_t record, toff_t offset, int whence);
    static int tiff_Close(thandle_t record);
    static toff_t tiff_Size(thandle_t record);
    // A read record maps its bytes (1, with their address and length); nothing else is mapped (0).
    static int tiff_Map(thandle_t record, void** base, toff_t* size);
    static void tiff_Unmap(thandle_t record, void* base, toff_t size);
    // Grows a write record to n bytes when it is smaller; the record's size afterwards (0 for
    // no record).
    static uint64_t reallocateBuffer(MemoryIo* record, uint64_t n);

    static void ErrorHandler(const char* module, const char* format, va_list arguments);
    static void ErrorHandlerExt(thandle_t handle, const char* module, const char* format, va_list arguments);
    static void WarningHandler(const char* module, const char* format, va_list arguments);
    static void WarningHandlerExt(thandle_t handle, const char* module, const char* format,
                                  va_list arguments);
};

}  // namespace imaging
