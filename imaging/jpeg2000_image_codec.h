// The JPEG 2000 codec over OpenJPEG. It decodes JP2 files and raw J2K code-streams from memory
// (skipping resolution levels to fit the maximum image side) and encodes raw images as lossy JP2
// files in memory; files go through the codec base, which maps them.
#pragma once

#include <openjpeg.h>

#include <cstddef>
#include <cstdint>

#include "imaging/image_codec.h"

namespace imaging {

// The user data of an OpenJPEG stream over memory: the caller's bytes, never grown.
struct opj_memory_stream {
    uint8_t* data = nullptr;
    uint64_t size = 0;  // capacity
    uint64_t offset = 0;
};

class CJpg2KImageCodec : public CImageCodec {
public:
    // 0, or 2 for a null argument, no bytes or any decoding failure. A failure after the raw
    // image was made leaves it in the container.
    eQI_Results ReadBuffer(uint8_t* data, uint32_t length, TResultContainer* container) override;
    // 2 for a null argument, else WriteHelper's result.
    eQI_Results WriteBuffer(uint8_t** out, uint32_t* length, int quality, TRawImageContainer* image) override;
    // The header only: 2 for a null argument, no bytes or an unreadable header, 8 for fewer than
    // 13 bytes or no JPEG 2000 signature; on 0 the image area's right and bottom edges, 8 bits per
    // component, 11811 pixels per metre and format 8.
    eQI_Results GetBufferImageInfo(uint8_t* data, uint32_t length, QI_ImageInfo* info) override;
    // QI_Format_Jpeg2000 for more than 12 bytes that start with a JPEG 2000 signature.
    eQI_ImageFormats QuickDetectFormat(uint8_t* data, uint32_t length) override;

    // Encodes a raw image as a JP2 file with the irreversible wavelet, one quality layer per
    // component at compression ratio 1000 - 10 x quality (quality clamped to 10..99); 8-bit images
    // give one component, 32-bit four, other depths three: 0 with a new registered block, 1 when
    // encoding fails, 2 for a null argument.
    eQI_Results WriteHelper(uint8_t** out, uint32_t* length, int quality, TRawImageContainer* image);
    // OpenJPEG's codec for the data: 2 (JP2) for a JP2 signature, 0 (J2K) for a code-stream, -1
    // otherwise or for fewer than 13 bytes.
    static int GetCodecFormat(uint8_t* data, uint32_t length);

    // OpenJPEG stream callbacks over an opj_memory_stream.
    static std::size_t opj_memory_stream_read(void* buffer, std::size_t n, void* stream);
    static std::size_t opj_memory_stream_write(void* buffer, std::size_t n, void* stream);
    static int opj_memory_stream_seek(int64_t position, void* stream);
    static int64_t opj_memory_stream_skip(int64_t n, void* stream);
    static void opj_memory_stream_do_nothing(void* stream);
    // A stream over the record for reading (input) or writing; null when OpenJPEG cannot
    // make one. The caller destroys it with opj_stream_destroy.
    static opj_stream_t* opj_stream_create_default_memory_stream(opj_memory_stream* stream, bool input);
};

}  // namespace imaging
