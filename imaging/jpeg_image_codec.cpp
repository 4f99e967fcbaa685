// JPEG decoding and encoding over libjpeg-turbo. The library reports errors through a callback
// that must not return, so every decode and encode sets a jump point first; the frames between
// the jump point and the library hold nothing that needs destroying, and what a jump abandons
// (the library objects, an opened file, an image not yet handed out) is released at the jump
// point.
#include "imaging/jpeg_image_codec.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string>

#include <sys/stat.h>

// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "common/strings/unicode_utils.h"
#include "imaging/decoded_image.h"
#include "imaging/imaging_parameters.h"
#include "imaging/raw_buffer_operations.h"
#include "imaging/thread_resources.h"

namespace imaging {

char jpegLastErrorMsg[jpegLastErrorMsgLength] = {};

namespace {

static_assert(jpegLastErrorMsgLength == JMSG_LENGTH_MAX);
static_assert(JPEG_LIB_VERSION == 62, "the codec is written for the libjpeg 6b interface");
// The two errors after which the decoder reads on: the library skips the segment.
static_assert(JERR_SOF_UNSUPPORTED == 60 && JERR_UNKNOWN_MARKER == 68);

// Guards the writes to jpegLastErrorMsg.
std::mutex lastErrorMutex;

// Scanlines handed to the library per call.
constexpr unsigned rowsPerCall = 16;
// libjpeg-turbo scales by 1/8 at most.
constexpr unsigned largestScaleDenominator = 8;

struct JpegErrorManager {
    jpeg_error_mgr pub;  // first: the library's error pointer is this record's address
    std::jmp_buf jumpPoint;
    // An image the decode made and has not handed to the container yet.
    TRawImageContainer* volatile pendingImage;
    // The bytes of the whole file or buffer being read.
    uint64_t inputLength;
};

void storeMessage(j_common_ptr info) {
    char text[JMSG_LENGTH_MAX] = {};
    info->err->format_message(info, text);
    std::lock_guard<std::mutex> lock(lastErrorMutex);
    std::memcpy(jpegLastErrorMsg, text, sizeof text);
}

void my_error_exit(j_common_ptr info) {
    storeMessage(info);
    int const code = info->err->msg_code;
    if (code == JERR_SOF_UNSUPPORTED || code == JERR_UNKNOWN_MARKER) {
        return;
    }
    std::longjmp(reinterpret_cast<JpegErrorManager*>(info->err)->jumpPoint, 1);
}

// Warnings are kept as the last message instead of going to standard error.
void storeOutputMessage(j_common_ptr info) {
    storeMessage(info);
}

jpeg_error_mgr* installErrorManager(JpegErrorManager& errors) {
    jpeg_std_error(&errors.pub);
    errors.pub.error_exit = my_error_exit;
    errors.pub.output_message = storeOutputMessage;
    errors.pendingImage = nullptr;
    errors.inputLength = std::numeric_limits<uint64_t>::max();
    return &errors.pub;
}

// The error manager of a decoder set up by this codec, or null for any other.
JpegErrorManager* ownErrorManager(j_decompress_ptr decoder) {
    if (decoder->err == nullptr || decoder->err->error_exit != my_error_exit) {
        return nullptr;
    }
    return reinterpret_cast<JpegErrorManager*>(decoder->err);
}

// Releases what a decode leaves behind, after it ended, jumped or threw.
void closeDecoder(jpeg_decompress_struct& decoder, JpegErrorManager& errors, std::FILE* file) {
    jpeg_destroy_decompress(&decoder);
    if (file != nullptr) {
        std::fclose(file);
    }
    if (TRawImageContainer* image = errors.pendingImage) {
        errors.pendingImage = nullptr;
        ReleaseRawImage(image);
    }
}

void reportCannotOpen(const wchar_t* path) {
    std::fprintf(stderr, "can't open %s\n", common::UnicodeUtils::UncheckedWStrToUtf8(path).c_str());
}

// Runs the decode or probe `body` over a decoder reading from `file`, or from memory when it is
// null. The file is closed in every case.
template <class Body>
eQI_Results decodeWith(std::FILE* file, const uint8_t* data, uint32_t length, Body body) {
    jpeg_decompress_struct decoder{};
    JpegErrorManager errors;
    decoder.err = installErrorManager(errors);
    if (setjmp(errors.jumpPoint) != 0) {
        closeDecoder(decoder, errors, file);
        return QI_Result_InvalidData;
    }
    jpeg_create_decompress(&decoder);
    if (file != nullptr) {
        jpeg_stdio_src(&decoder, file);
        struct stat status {};
        if (::fstat(fileno(file), &status) == 0 && status.st_size >= 0) {
            errors.inputLength = static_cast<uint64_t>(status.st_size);
        }
    } else {
        jpeg_mem_src(&decoder, data, length);
        errors.inputLength = length;
    }
    eQI_Results result = QI_Result_Failed;
    try {
        result = body(&decoder);
    } catch (...) {
        closeDecoder(decoder, errors, file);
        throw;
    }
    closeDecoder(decoder, errors, file);
    return result;
}

// decodeWith over the opened file; 3, with a line on standard error, when it cannot be opened.
template <class Body>
eQI_Results decodeFile(const wchar_t* path, Body body) {
    std::FILE* file = nullptr;
    if (_wfopen_s(&file, path, L"rb") != 0) {
        reportCannotOpen(path);
        return QI_Result_CannotOpen;
    }
    return decodeWith(file, nullptr, 0, body);
}

// Where a memory destination leaves the encoded bytes (malloc'ed by the library).
struct EncodedBytes {
    unsigned char* data = nullptr;
    unsigned long length = 0;
};

// Runs WriteJpegHelper over an encoder writing to `file`, or to `bytes` when it is null.
eQI_Results encodeWith(CJpegImageCodec& codec, std::FILE* file, EncodedBytes* bytes, int quality,
                       TRawImageContainer* image) {
    jpeg_compress_struct encoder{};
    JpegErrorManager errors;
    encoder.err = installErrorManager(errors);
    if (setjmp(errors.jumpPoint) != 0) {
        jpeg_destroy_compress(&encoder);
        return QI_Result_InvalidData;
    }
    jpeg_create_compress(&encoder);
    if (file != nullptr) {
        jpeg_stdio_dest(&encoder, file);
    } else {
        jpeg_mem_dest(&encoder, &bytes->data, &bytes->length);
    }
    eQI_Results const result = codec.WriteJpegHelper(&encoder, quality, image);
    jpeg_destroy_compress(&encoder);
    return result;
}

// Points `rows` at the raw image's rows of the next scanlines from `first` on (scanline k is the
// row height - 1 - k in memory); returns how many, at most rowsPerCall.
uint32_t scanlineRows(JSAMPROW* rows, const TRawImageContainer& image, uint32_t stride, uint32_t height,
                      uint32_t first) {
    uint32_t const count = std::min<uint32_t>(rowsPerCall, height - first);
    for (uint32_t i = 0; i < count; ++i) {
        rows[i] = image.bits + static_cast<size_t>(height - 1 - (first + i)) * stride;
    }
    return count;
}

int32_t scaledResolution(uint16_t density, uint8_t unit, double factor) {
    // A file that states no unit is read as dots per inch.
    auto const units = unit == 0 ? QI_Density_Inch : static_cast<eQI_Density_Units>(unit);
    return static_cast<int32_t>(CImageCodec::GetPPM(density, units) * factor);
}

// Every 8 x 8 block of every component starts with a Huffman code of its DC value, at least one
// bit long, in sequential and progressive files alike. A Huffman-coded file shorter than one bit
// per block cannot hold its picture: its header lies about the size. Arithmetic coding can spend
// far less than a bit on a block, and the library decodes missing data as flat blocks, so a
// header of 170 bytes could have it fill an image of hundreds of megabytes: an arithmetic-coded
// file is held to the bound of the other compressed formats instead.
bool tooShortForItsBlocks(const jpeg_decompress_struct& decoder, uint64_t inputLength) {
    if (decoder.arith_code) {
        return !CImageCodec::PictureFitsInput(uint64_t{decoder.image_width} * decoder.image_height,
                                              inputLength);
    }
    if (decoder.comp_info == nullptr) {
        return false;
    }
    uint64_t blocks = 0;
    for (int i = 0; i < decoder.num_components; ++i) {
        jpeg_component_info const& component = decoder.comp_info[i];
        blocks += uint64_t{component.width_in_blocks} * component.height_in_blocks;
    }
    return inputLength < (blocks + 7) / 8;
}

// The raw image of the container when it has header and pixels, else null.
TRawImageContainer* heldRawImage(const TResultContainer& container) {
    auto* image = static_cast<TRawImageContainer*>(container.buffer);
    bool const rawType = container.result_type == ZAVO_ResultType_RawImage ||
                         container.result_type == ZAVO_ResultType_RawUncroppedImage;
    return rawType && image != nullptr && image->bmi != nullptr && image->bits != nullptr ? image : nullptr;
}

}  // namespace

eQI_Results CJpegImageCodec::ReadFile(const wchar_t* path, TResultContainer* container) {
    if (path == nullptr || container == nullptr) {
        return QI_Result_BadParameter;
    }
    return decodeFile(path,
                      [&](jpeg_decompress_struct* decoder) { return ReadJpegHelper(decoder, container); });
}

eQI_Results CJpegImageCodec::ReadBuffer(uint8_t* data, uint32_t length, TResultContainer* container) {
    if (data == nullptr || container == nullptr) {
        return QI_Result_BadParameter;
    }
    return decodeWith(nullptr, data, length,
                      [&](jpeg_decompress_struct* decoder) { return ReadJpegHelper(decoder, container); });
}

eQI_Results CJpegImageCodec::GetFileImageInfo(const wchar_t* path, QI_ImageInfo* info) {
    if (path == nullptr || info == nullptr) {
        return QI_Result_BadParameter;
    }
    return decodeFile(path, [&](jpeg_decompress_struct* decoder) { return GetJpegImageInfo(decoder, info); });
}

eQI_Results CJpegImageCodec::GetBufferImageInfo(uint8_t* data, uint32_t length, QI_ImageInfo* info) {
    if (data == nullptr || info == nullptr) {
        return QI_Result_BadParameter;
    }
    return decodeWith(nullptr, data, length,
                      [&](jpeg_decompress_struct* decoder) { return GetJpegImageInfo(decoder, info); });
}

eQI_ImageFormats CJpegImageCodec::QuickDetectFormat(uint8_t* data, uint32_t length) {
    if (data == nullptr || length < 5 || data[0] != 0xFF || data[1] != 0xD8 || data[2] != 0xFF ||
        data[3] != 0xE0) {
        return QI_Format_Unknown;
    }
    return QI_Format_Jpeg;
}

eQI_Results CJpegImageCodec::GetJpegImageInfo(jpeg_decompress_struct* decoder, QI_ImageInfo* info) {
    if (decoder == nullptr || info == nullptr) {
        return QI_Result_BadParameter;
    }
    jpeg_read_header(decoder, TRUE);
    // Unlike the decoder, the probe takes a missing unit literally: the bare density values.
    auto const unit = static_cast<eQI_Density_Units>(decoder->density_unit);
    info->width = static_cast<int32_t>(decoder->image_width);
    info->height = decoder->image_height;
    info->bitCount = static_cast<uint32_t>(decoder->data_precision * decoder->num_components);
    info->xPelsPerMeter = static_cast<uint32_t>(GetPPM(decoder->X_density, unit));
    info->yPelsPerMeter = static_cast<uint32_t>(GetPPM(decoder->Y_density, unit));
    info->format = QI_Format_Jpeg;
    return QI_Result_Ok;
}

eQI_Results CJpegImageCodec::ReadJpegHelper(jpeg_decompress_struct* decoder, TResultContainer* container) {
    if (decoder == nullptr || container == nullptr) {
        return QI_Result_BadParameter;
    }
    JpegErrorManager* const errors = ownErrorManager(decoder);
    jpeg_read_header(decoder, TRUE);
    if (uint64_t{decoder->image_width} * decoder->image_height > maxDecodedPixels) {
        return QI_Result_InvalidData;
    }
    if (errors != nullptr && tooShortForItsBlocks(*decoder, errors->inputLength)) {
        return QI_Result_InvalidData;
    }

    decoder->dct_method = JDCT_ISLOW;
    bool const greyLight = common::images::IsGrayscale(static_cast<eZAVO_Lights>(container->light));
    // The library turns only three-component pictures into grey; four-component ones take the
    // colour road whatever the light.
    if (decoder->jpeg_color_space == JCS_GRAYSCALE || (greyLight && decoder->num_components == 3)) {
        decoder->out_color_space = JCS_GRAYSCALE;
    } else if (decoder->num_components == 3) {
        decoder->out_color_space = JCS_EXT_BGR;
    }

    bool const fullSize = (container->light & highResolutionLight) != 0;
    uint32_t const side = getMaxImageSide();
    uint32_t const longer = std::max(decoder->image_width, decoder->image_height);
    if (longer > side && !fullSize) {
        float const ratio = static_cast<float>(longer) / static_cast<float>(side);
        unsigned denominator = 1;
        while (static_cast<float>(denominator) < ratio && denominator < largestScaleDenominator) {
            denominator *= 2;
        }
        decoder->scale_num = 1;
        decoder->scale_denom = denominator;
    }

    jpeg_start_decompress(decoder);
    uint32_t const width = decoder->output_width;
    uint32_t const height = decoder->output_height;
    uint32_t const components = static_cast<uint32_t>(decoder->output_components);
    uint32_t const stride = CalculateRowStride(width, components * 8, 32);
    uint32_t const imageSize = stride * height;
    double const factor = static_cast<double>(width) / static_cast<double>(decoder->image_width);
    int32_t const xPelsPerMeter = scaledResolution(decoder->X_density, decoder->density_unit, factor);
    int32_t const yPelsPerMeter = scaledResolution(decoder->Y_density, decoder->density_unit, factor);

    TRawImageContainer* image = heldRawImage(*container);
    bool const intoHeldImage = image != nullptr;
    if (intoHeldImage) {
        tagBITMAPINFOHEADER& header = image->bmi->bmiHeader;
        if (header.biBitCount != static_cast<uint32_t>(decoder->data_precision) * components ||
            header.biWidth != static_cast<int32_t>(width) ||
            header.biHeight != static_cast<int32_t>(height) ||
            (header.biSizeImage != 0 && header.biSizeImage != imageSize)) {
            return QI_Result_BadParameter;
        }
        header.biXPelsPerMeter = xPelsPerMeter;
        header.biYPelsPerMeter = yPelsPerMeter;
    } else {
        image = AllocateRawImageContainer(components, static_cast<uint32_t>(decoder->data_precision),
                                          static_cast<int>(width), static_cast<int>(height),
                                          static_cast<int>(imageSize), xPelsPerMeter, yPelsPerMeter);
        if (image == nullptr) {
            return QI_Result_Failed;
        }
        if (errors != nullptr) {
            errors->pendingImage = image;
        }
    }

    // The rows go straight to their place: the first scanline is the last row in memory.
    JSAMPROW rows[rowsPerCall];
    while (decoder->output_scanline < height) {
        uint32_t const count = scanlineRows(rows, *image, stride, height, decoder->output_scanline);
        if (jpeg_read_scanlines(decoder, rows, count) == 0) {
            break;
        }
    }
    if (decoder->output_scanline == height) {
        jpeg_finish_decompress(decoder);
    } else {
        jpeg_abort_decompress(decoder);
    }

    if (components == 4) {
        // CMYK and YCCK pictures keep their first three channels, in swapped order.
        TRawImageContainer* converted = AllocateRawImageContainer(
            24, static_cast<int>(width), static_cast<int>(height),
            static_cast<int>(CalculateBitmapSize(width, height, 24, 32)), xPelsPerMeter, yPelsPerMeter);
        bool const made = Make24bits(image->bmi, image->bits, converted->bmi, converted->bits);
        if (errors != nullptr) {
            errors->pendingImage = nullptr;
        }
        ReleaseRawImage(image);
        if (intoHeldImage) {
            container->buffer = nullptr;
        }
        if (!made) {
            ReleaseRawImage(converted);
            return QI_Result_Failed;
        }
        SwapRedBlue(converted->bits, width, height, 24);
        image = converted;
    }

    if (intoHeldImage && image == heldRawImage(*container)) {
        container->result_type = ZAVO_ResultType_RawImage;
        container->buf_length = sizeof(TRawImageContainer);
    } else {
        AttachDecodedImage(*container, image);
    }
    if (errors != nullptr) {
        errors->pendingImage = nullptr;
    }
    if (!fullSize) {
        // Beyond the largest DCT reduction the picture is resized.
        DownScaleImageIfTooBig(*container);
    }
    return QI_Result_Ok;
}

eQI_Results CJpegImageCodec::WriteBuffer(uint8_t** out, uint32_t* length, int quality,
                                         TRawImageContainer* image) {
    if (out == nullptr || length == nullptr || image == nullptr) {
        return QI_Result_BadParameter;
    }
    EncodedBytes bytes;
    eQI_Results result = encodeWith(*this, nullptr, &bytes, quality, image);
    if (result == QI_Result_Ok) {
        if (bytes.length == 0) {
            result = QI_Result_Failed;
        } else if (bytes.length > UINT32_MAX) {
            result = QI_Result_InvalidData;
        } else {
            try {
                uint8_t* block = AllocateMemory(bytes.length);
                std::memcpy(block, bytes.data, bytes.length);
                *out = block;
                *length = static_cast<uint32_t>(bytes.length);
            } catch (...) {
                std::free(bytes.data);
                throw;
            }
        }
    }
    std::free(bytes.data);
    return result;
}

eQI_Results CJpegImageCodec::WriteFile(const wchar_t* path, int quality, TRawImageContainer* image) {
    if (path == nullptr || image == nullptr) {
        return QI_Result_BadParameter;
    }
    std::FILE* file = nullptr;
    if (_wfopen_s(&file, path, L"wb") != 0) {
        reportCannotOpen(path);
        return QI_Result_CannotOpen;
    }
    eQI_Results result = encodeWith(*this, file, nullptr, quality, image);
    if (std::fclose(file) != 0 && result == QI_Result_Ok) {
        result = QI_Result_Failed;
    }
    return result;
}

eQI_Results CJpegImageCodec::WriteJpegHelper(jpeg_compress_struct* encoder, int quality,
                                             TRawImageContainer* image) {
    if (encoder == nullptr || image == nullptr || image->bmi == nullptr || image->bits == nullptr) {
        return QI_Result_BadParameter;
    }
    tagBITMAPINFOHEADER const& header = image->bmi->bmiHeader;
    if (header.biBitCount != 8 && header.biBitCount != 24) {
        return QI_Result_Failed;
    }
    // A side of 0, a negative one or one above the format's limit makes the library refuse.
    encoder->image_width = static_cast<JDIMENSION>(header.biWidth);
    encoder->image_height = static_cast<JDIMENSION>(header.biHeight);
    encoder->input_components = header.biBitCount / 8;
    encoder->in_color_space = header.biBitCount == 8 ? JCS_GRAYSCALE : JCS_EXT_BGR;
    jpeg_set_defaults(encoder);
    encoder->density_unit = 1;
    encoder->X_density = static_cast<UINT16>(GetDensity(header.biXPelsPerMeter, QI_Density_Inch));
    encoder->Y_density = static_cast<UINT16>(GetDensity(header.biYPelsPerMeter, QI_Density_Inch));
    jpeg_set_quality(encoder, quality, TRUE);
    jpeg_start_compress(encoder, TRUE);

    uint32_t const height = encoder->image_height;
    uint32_t const stride = CalculateRowStride(encoder->image_width, header.biBitCount, 32);
    JSAMPROW rows[rowsPerCall];
    while (encoder->next_scanline < height) {
        jpeg_write_scanlines(encoder, rows,
                             scanlineRows(rows, *image, stride, height, encoder->next_scanline));
    }
    jpeg_finish_compress(encoder);
    return QI_Result_Ok;
}

void CJpegImageCodec::wasm_warning_handler(jpeg_common_struct* decoder, int level) {
    if (decoder == nullptr || decoder->err == nullptr || level >= 0) {
        return;
    }
    jpeg_error_mgr const& errors = *decoder->err;
    int const code = errors.msg_code;
    const char* text = "Bogus message code";
    if (code > 0 && code <= errors.last_jpeg_message && errors.jpeg_message_table != nullptr) {
        text = errors.jpeg_message_table[code];
    }
    throw std::runtime_error(text);
}

}  // namespace imaging
