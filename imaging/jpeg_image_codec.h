// The JPEG codec over libjpeg-turbo. Decoding honours the request: a grey light makes the decoder
// deliver 8-bit grey, and a large image is reduced by the decoder's own DCT scaling to the
// maximum image side unless the light carries the high-resolution bit.
#pragma once

#include <cstdint>

#include "imaging/image_codec.h"

struct jpeg_common_struct;
struct jpeg_compress_struct;
struct jpeg_decompress_struct;

namespace imaging {

// The text of the last message the JPEG library reported (the library's longest message fits).
// Writes are serialised, so it always holds one whole message.
inline constexpr std::size_t jpegLastErrorMsgLength = 200;
extern char jpegLastErrorMsg[jpegLastErrorMsgLength];

class CJpegImageCodec : public CImageCodec {
public:
    // Decoders: 4 for data the library refuses, 1 for a picture of no supported depth, 2 for a
    // raw image in the container that does not fit the picture.
    eQI_Results ReadFile(const wchar_t* path, TResultContainer* container) override;
    eQI_Results ReadBuffer(uint8_t* data, uint32_t length, TResultContainer* container) override;
    // Encoders take 8- and 24-bit raw images (1 for other depths) and give 4 when the library
    // fails; no partial output is handed out.
    eQI_Results WriteFile(const wchar_t* path, int quality, TRawImageContainer* image) override;
    eQI_Results WriteBuffer(uint8_t** out, uint32_t* length, int quality, TRawImageContainer* image) override;
    eQI_Results GetFileImageInfo(const wchar_t* path, QI_ImageInfo* info) override;
    eQI_Results GetBufferImageInfo(uint8_t* data, uint32_t length, QI_ImageInfo* info) override;
    // JPEG when the data starts with a JFIF segment (FF D8 FF E0) and has at least 5 bytes.
    eQI_ImageFormats QuickDetectFormat(uint8_t* data, uint32_t length) override;

    // The header read over a decoder whose source is set and whose header is not read yet.
    eQI_Results GetJpegImageInfo(jpeg_decompress_struct* decoder, QI_ImageInfo* info);
    // The decode and encode bodies, run under the caller's error handling.
    eQI_Results ReadJpegHelper(jpeg_decompress_struct* decoder, TResultContainer* container);
    eQI_Results WriteJpegHelper(jpeg_compress_struct* encoder, int quality, TRawImageContainer* image);

    // A message hook that turns warnings into std::runtime_error with the library's text; no
    // decoder installs it.
    static void wasm_warning_handler(jpeg_common_struct* decoder, int level);
};

}  // namespace imaging
