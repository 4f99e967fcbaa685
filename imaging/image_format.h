// How the imaging library learns the format of an image: from a file name's extension, from a
// quick look at the first bytes of a buffer, and from a full header probe by each codec in turn,
// which also yields the image's size, depth and resolution.
#pragma once

#include <array>
#include <cstdint>

#include "common/container/vendor_enums.h"
#include "imaging/image_codec.h"
#include "imaging/imaging_parameters.h"
#include "imaging/imaging_types.h"

namespace imaging {

struct SupportedExtension {
    const wchar_t* extension;
    eQI_ImageFormats format;
};

// The known extensions in search order, flattened from the codec table's rows; for writing, the
// first row of a format gives its extension.
extern const std::array<SupportedExtension, 13> supportedExtensionsArray;

// The format of the first known extension found anywhere in the lower-cased text (".tif" is
// found before ".tiff"); 255 for a null or unmatched text.
eQI_ImageFormats GetFormatFromFileExtension(const wchar_t* text);
// The format of the path's extension (from the last "." of the file name on); 255 for a null
// path or a name without one.
eQI_ImageFormats GetFormatFromFileName(const wchar_t* path);

// The quick signature test: BMP, JFIF JPEG, then the PNG, TIFF, WebP, WSQ and GIF codecs' own
// tests, then the JPEG 2000 signatures; 255 when none matches.
eQI_ImageFormats GuessImageFormat(uint8_t* data, int length);
// The JPEG 2000 signatures: at least 13 bytes starting with the signature box, its last four
// bytes, or a codestream's first two markers.
bool IsJpeg2000Signature(const uint8_t* data, uint32_t length);

// The full probe of a buffer by the codecs in order (JPEG, BMP, TIFF, PNG, JPEG 2000, WSQ, GIF,
// WebP): 0 with the info of the first that recognises it, 8 with a reset info when none does,
// 2 for a missing argument or a length that is not positive.
eQI_Results GetFileBufferImageInfo(uint8_t* data, int length, QI_ImageInfo* info);
// The same over the parameters' buffer; the length must fit a positive 32-bit signed count.
eQI_Results GetFileBufferImageInfo(QI_LoadFileBufferParameters* parameters, QI_ImageInfo* info);
// The full probe of a file: first by the codec of its extension, then by the codecs in order
// (JPEG, TIFF, BMP, PNG, JPEG 2000, WSQ, GIF, WebP).
eQI_Results GetFileImageInfo(const wchar_t* path, QI_ImageInfo* info);
// The probe by one codec; 8 for a format without a codec.
eQI_Results GetFileImageInfo(const wchar_t* path, QI_ImageInfo* info, eQI_ImageFormats format);

// The format the full probe finds, 255 when it finds none or an argument is missing; the forms
// with an info fill it.
eQI_ImageFormats GetImageFormat(const wchar_t* path);
eQI_ImageFormats GetImageFormat(const wchar_t* path, QI_ImageInfo* info);
eQI_ImageFormats GetImageFormat(uint8_t* data, int length);
eQI_ImageFormats GetImageFormat(uint8_t* data, int length, QI_ImageInfo* info);

// True for the lights whose images are grey: any bit of 0x1300A158.
bool IsGrayscaleLight(eZAVO_Lights light);

// The process-wide codec object of a format; null for 5, 6, 255 and any other unknown code.
CImageCodec* GetCodec(eQI_ImageFormats format);
// Sizes, densities and bit count 0, format 255.
void ResetImageInfo(QI_ImageInfo& info);

}  // namespace imaging
