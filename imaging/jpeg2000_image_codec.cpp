// JPEG 2000 decoding and encoding over OpenJPEG, on memory only. Decoding skips the fewest
// resolution levels that make the image fit the maximum side (no more than the code-stream has),
// refuses outsized images, and tile grids and pictures far larger than the bytes could describe,
// before OpenJPEG allocates for them, and brings samples of more than 8 bits down to 8 by shifting;
// encoding writes into one block sized for the requested ratio.
#include "imaging/jpeg2000_image_codec.h"

#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "common/log/logger.h"
#include "imaging/decoded_image.h"
#include "imaging/image_format.h"
#include "imaging/imaging_parameters.h"
#include "imaging/thread_resources.h"

namespace imaging {

namespace {

constexpr const char* logTag = "Imaging";
constexpr int codecJ2k = OPJ_CODEC_J2K;
constexpr int codecJp2 = OPJ_CODEC_JP2;
// Decoded images carry this density on both axes.
constexpr int decodedPelsPerMeter = 96;
// Room in the output block beyond the code-stream limit, for the JP2 boxes.
constexpr uint64_t outputHeadroom = 1024;
// OpenJPEG keeps every decoded sample as a 32-bit integer: at most 2^28 of them (1 GiB).
constexpr uint64_t maxDecodedSamples = uint64_t{1} << 28;
// Every tile has at least one tile-part: a start-of-tile segment (12 bytes) and the start-of-data
// marker (2 bytes). OpenJPEG sets up every tile while it reads the main header, so a grid the bytes
// cannot hold is refused before.
constexpr uint64_t minimumTileBytes = 14;
// A tile-part names its tile by a 16-bit index below 65535.
constexpr uint64_t maxTiles = 65535;
// The largest number of components a picture of the raw-image model can take.
constexpr uint32_t maxComponents = 4;

struct CodecDeleter {
    void operator()(opj_codec_t* codec) const { opj_destroy_codec(codec); }
};
struct StreamDeleter {
    void operator()(opj_stream_t* stream) const { opj_stream_destroy(stream); }
};
struct ImageDeleter {
    void operator()(opj_image_t* image) const { opj_image_destroy(image); }
};
struct InfoDeleter {
    void operator()(opj_codestream_info_v2_t* info) const { opj_destroy_cstr_info(&info); }
};
using CodecPtr = std::unique_ptr<opj_codec_t, CodecDeleter>;
using StreamPtr = std::unique_ptr<opj_stream_t, StreamDeleter>;
using ImagePtr = std::unique_ptr<opj_image_t, ImageDeleter>;
using InfoPtr = std::unique_ptr<opj_codestream_info_v2_t, InfoDeleter>;

// A decompressor and input stream over the data with its header read; `image` is null when
// the codec, the stream or the header fails.
struct OpenedStream {
    opj_memory_stream memory;
    CodecPtr codec;
    StreamPtr stream;
    ImagePtr image;
};

uint32_t bigEndian32(const uint8_t* data) {
    return uint32_t{data[0]} << 24 | uint32_t{data[1]} << 16 | uint32_t{data[2]} << 8 | data[3];
}

// The code-stream of the data: all of it for a bare code-stream, the contents of the first
// contiguous code-stream box of a JP2 file; empty when there is none.
std::pair<const uint8_t*, uint64_t> codestreamOf(const uint8_t* data, uint32_t length) {
    if (length >= 2 && data[0] == 0xFF && data[1] == 0x4F) {
        return {data, length};
    }
    constexpr uint32_t codestreamBox = 0x6A703263;  // "jp2c"
    uint64_t at = 0;
    while (at + 8 <= length) {
        uint64_t box = bigEndian32(data + at);
        uint64_t header = 8;
        if (box == 1 && at + 16 <= length) {
            box = uint64_t{bigEndian32(data + at + 8)} << 32 | bigEndian32(data + at + 12);
            header = 16;
        }
        // A box of length 0 runs to the end of the file; a longer one than the file is cut there.
        if (box == 0 || box > length - at) {
            box = length - at;
        }
        if (box < header) {
            break;
        }
        if (bigEndian32(data + at + 4) == codestreamBox) {
            return {data + at + header, box - header};
        }
        at += box;
    }
    return {nullptr, 0};
}

struct ImageAndTiles {
    uint64_t tiles = 0;
    uint32_t components = 0;
};

// The tile count and components of the code-stream's image and tile size segment (SIZ, right after
// the start of the code-stream), when it is there and consistent; OpenJPEG refuses the rest.
std::optional<ImageAndTiles> readImageAndTiles(const uint8_t* data, uint32_t length) {
    auto const [codestream, size] = codestreamOf(data, length);
    constexpr uint64_t fixedPart = 42;
    if (codestream == nullptr || size < fixedPart || codestream[0] != 0xFF || codestream[1] != 0x4F ||
        codestream[2] != 0xFF || codestream[3] != 0x51) {
        return std::nullopt;
    }
    uint64_t const width = bigEndian32(codestream + 8);
    uint64_t const height = bigEndian32(codestream + 12);
    uint64_t const tileWidth = bigEndian32(codestream + 24);
    uint64_t const tileHeight = bigEndian32(codestream + 28);
    uint64_t const tileLeft = bigEndian32(codestream + 32);
    uint64_t const tileTop = bigEndian32(codestream + 36);
    if (tileWidth == 0 || tileHeight == 0 || tileLeft >= width || tileTop >= height) {
        return std::nullopt;
    }
    uint64_t const across = (width - tileLeft + tileWidth - 1) / tileWidth;
    uint64_t const down = (height - tileTop + tileHeight - 1) / tileHeight;
    ImageAndTiles read;
    // Either count alone above the largest grid keeps the product from wrapping.
    read.tiles = across > maxTiles || down > maxTiles ? maxTiles + 1 : across * down;
    read.components = uint32_t{codestream[40]} << 8 | codestream[41];
    return read;
}

bool openStream(uint8_t* data, uint32_t length, OpenedStream& opened) {
    int const format = CJpg2KImageCodec::GetCodecFormat(data, length);
    if (format < 0) {
        return false;
    }
    if (std::optional<ImageAndTiles> const grid = readImageAndTiles(data, length);
        grid.has_value() && (grid->components > maxComponents || grid->tiles > maxTiles ||
                             grid->tiles * minimumTileBytes > length)) {
        return false;
    }
    opened.memory = opj_memory_stream{data, length, 0};
    opened.codec.reset(opj_create_decompress(static_cast<OPJ_CODEC_FORMAT>(format)));
    if (opened.codec == nullptr) {
        return false;
    }
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    if (opj_setup_decoder(opened.codec.get(), &parameters) == OPJ_FALSE) {
        return false;
    }
    opened.stream.reset(CJpg2KImageCodec::opj_stream_create_default_memory_stream(&opened.memory, true));
    if (opened.stream == nullptr) {
        return false;
    }
    opj_image_t* image = nullptr;
    if (opj_read_header(opened.stream.get(), opened.codec.get(), &image) == OPJ_FALSE) {
        opj_image_destroy(image);
        return false;
    }
    opened.image.reset(image);
    return true;
}

// The fewest levels r for which the longer side, halved r times (rounding up), fits the side;
// never more than the code-stream's resolution levels allow.
uint32_t reductionFor(uint64_t largest, uint32_t side, uint32_t resolutions) {
    uint32_t const most = resolutions > 0 ? resolutions - 1 : 0;
    uint32_t factor = 0;
    while (factor < most && factor < 32 && ((largest + (uint64_t{1} << factor) - 1) >> factor) > side) {
        ++factor;
    }
    return factor;
}

// One sample brought to 8 bits: signed samples are moved to the unsigned range, samples of more
// than 8 bits lose their low bits, and what is left outside 0..255 saturates.
uint8_t toByte(int32_t value, uint32_t precision, bool isSigned) {
    int64_t sample = value;
    if (isSigned && precision > 0 && precision < 32) {
        sample += int64_t{1} << (precision - 1);
    }
    if (precision > 8 && precision < 40) {
        sample >>= (precision - 8);
    }
    return static_cast<uint8_t>(std::clamp<int64_t>(sample, 0, 255));
}

// Writes the component planes into the raw image's bottom-up rows: grey, or blue, green, red
// (and the fourth component) from components 2, 1, 0 (and 3).
void mergeComponents(const opj_image_t& image, TRawImageContainer& raw, uint32_t width, uint32_t height,
                     uint32_t stride) {
    uint32_t const count = image.numcomps;
    static constexpr uint32_t order[4] = {2, 1, 0, 3};
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = raw.bits + std::size_t{height - 1 - y} * stride;
        for (uint32_t position = 0; position < count; ++position) {
            uint32_t const component = count == 1 ? 0 : order[position];
            opj_image_comp_t const& plane = image.comps[component];
            const OPJ_INT32* samples = plane.data + std::size_t{y} * width;
            for (uint32_t x = 0; x < width; ++x) {
                row[std::size_t{x} * count + position] = toByte(samples[x], plane.prec, plane.sgnd != 0);
            }
        }
    }
}

template <class... Args>
void logInfo(fmt::string_view format, Args&&... args) {
    common::log::logger::instance()->log_internal(logTag, common::log::level::Info, format,
                                                  std::forward<Args>(args)...);
}

}  // namespace

int CJpg2KImageCodec::GetCodecFormat(uint8_t* data, uint32_t length) {
    if (!IsJpeg2000Signature(data, length)) {
        return -1;
    }
    return data[0] == 0xFF ? codecJ2k : codecJp2;
}

eQI_ImageFormats CJpg2KImageCodec::QuickDetectFormat(uint8_t* data, uint32_t length) {
    return IsJpeg2000Signature(data, length) ? QI_Format_Jpeg2000 : QI_Format_Unknown;
}

eQI_Results CJpg2KImageCodec::GetBufferImageInfo(uint8_t* data, uint32_t length, QI_ImageInfo* info) {
    if (data == nullptr || length == 0 || info == nullptr) {
        return QI_Result_BadParameter;
    }
    if (GetCodecFormat(data, length) < 0) {
        return QI_Result_UnknownFormat;
    }
    OpenedStream opened;
    if (!openStream(data, length, opened)) {
        return QI_Result_BadParameter;
    }
    opj_image_t const& image = *opened.image;
    info->width = static_cast<int32_t>(image.x1);
    info->height = image.y1;
    info->bitCount = 8 * image.numcomps;
    info->xPelsPerMeter = 11811;
    info->yPelsPerMeter = 11811;
    info->format = QI_Format_Jpeg2000;
    return QI_Result_Ok;
}

eQI_Results CJpg2KImageCodec::ReadBuffer(uint8_t* data, uint32_t length, TResultContainer* container) {
    if (data == nullptr || length == 0 || container == nullptr) {
        return QI_Result_BadParameter;
    }
    OpenedStream opened;
    if (!openStream(data, length, opened)) {
        return QI_Result_BadParameter;
    }
    opj_image_t& header = *opened.image;
    uint32_t const count = header.numcomps;
    if (count != 1 && count != 3 && count != 4) {
        return QI_Result_BadParameter;
    }

    bool const fullSize = (container->light & highResolutionLight) != 0;
    uint64_t const largest = std::max(header.x1, header.y1);
    uint32_t factor = 0;
    if (largest > getMaxImageSide() && !fullSize) {
        InfoPtr const info(opj_get_cstr_info(opened.codec.get()));
        uint32_t const resolutions = info != nullptr
                                         ? info->m_default_tile_info.tccp_info != nullptr
                                               ? info->m_default_tile_info.tccp_info[0].numresolutions
                                               : 1
                                         : 1;
        factor = reductionFor(largest, getMaxImageSide(), resolutions);
        if (factor > 0 && opj_set_decoded_resolution_factor(opened.codec.get(), factor) == OPJ_FALSE) {
            return QI_Result_BadParameter;
        }
    }
    // Refused before the decode allocates its planes: the reduced area must be a decodable image.
    uint64_t const width = (uint64_t{header.x1} - header.x0 + (uint64_t{1} << factor) - 1) >> factor;
    uint64_t const height = (uint64_t{header.y1} - header.y0 + (uint64_t{1} << factor) - 1) >> factor;
    // Empty code-blocks cost a code-stream next to nothing: the picture must fit its bytes.
    if (DecodableBitmapSize(static_cast<int64_t>(width), static_cast<int64_t>(height), count * 8) == 0 ||
        width * height * count > maxDecodedSamples || !PictureFitsInput(width * height, length)) {
        return QI_Result_BadParameter;
    }
    if (opj_decode(opened.codec.get(), opened.stream.get(), opened.image.get()) == OPJ_FALSE ||
        opj_end_decompress(opened.codec.get(), opened.stream.get()) == OPJ_FALSE) {
        return QI_Result_BadParameter;
    }

    opj_image_t const& image = *opened.image;
    opj_image_comp_t const& first = image.comps[0];
    uint32_t const decodedWidth = first.w;
    uint32_t const decodedHeight = first.h;
    uint32_t const imageSize = DecodableBitmapSize(decodedWidth, decodedHeight, count * 8);
    if (imageSize == 0) {
        return QI_Result_BadParameter;
    }
    // Sub-sampled components (planes of another size) have no place in the raw pixel layout.
    for (uint32_t i = 0; i < count; ++i) {
        if (image.comps[i].w != decodedWidth || image.comps[i].h != decodedHeight ||
            image.comps[i].data == nullptr) {
            return QI_Result_BadParameter;
        }
    }

    TRawImageContainer* raw =
        AllocateRawImageContainer(count, 8, static_cast<int>(decodedWidth), static_cast<int>(decodedHeight),
                                  static_cast<int>(imageSize), decodedPelsPerMeter, decodedPelsPerMeter);
    if (raw == nullptr) {
        return QI_Result_BadParameter;
    }
    AttachDecodedImage(*container, raw);
    try {
        mergeComponents(image, *raw, decodedWidth, decodedHeight, imageSize / decodedHeight);
    } catch (const std::exception& exception) {
        // The image stays in the container, but a picture that was not filled is no success.
        logInfo("CJpg2KImageCodec::ReadBuffer() EXCEPTION: {}", exception.what());
        return QI_Result_BadParameter;
    }
    if (!fullSize) {
        // When the code-stream has too few levels to reach the side, the rest is a resize.
        DownScaleImageIfTooBig(*container);
    }
    return QI_Result_Ok;
}

eQI_Results CJpg2KImageCodec::WriteBuffer(uint8_t** out, uint32_t* length, int quality,
                                          TRawImageContainer* image) {
    if (out == nullptr || length == nullptr || image == nullptr) {
        return QI_Result_BadParameter;
    }
    return WriteHelper(out, length, quality, image);
}

eQI_Results CJpg2KImageCodec::WriteHelper(uint8_t** out, uint32_t* length, int quality,
                                          TRawImageContainer* image) {
    if (out == nullptr || length == nullptr || image == nullptr || image->bmi == nullptr ||
        image->bits == nullptr) {
        return QI_Result_BadParameter;
    }
    if (image->bmi->bmiHeader.biWidth <= 0 || image->bmi->bmiHeader.biHeight <= 0) {
        return QI_Result_Failed;
    }
    // Palette and 16-bit pixels have no component layout of their own: they are encoded as
    // 24-bit colour.
    struct ConvertedImage {
        TRawImageContainer* image = nullptr;
        ~ConvertedImage() { ReleaseRawImage(image); }
    } converted;
    uint16_t const depth = image->bmi->bmiHeader.biBitCount;
    if (depth != 8 && depth != 24 && depth != 32) {
        converted.image = Make24bits(image);
        if (converted.image == nullptr) {
            return QI_Result_Failed;
        }
        image = converted.image;
    }
    tagBITMAPINFOHEADER const& header = image->bmi->bmiHeader;
    uint32_t const count = header.biBitCount / 8u;
    auto const width = static_cast<uint32_t>(header.biWidth);
    auto const height = static_cast<uint32_t>(header.biHeight);
    int const clamped = std::clamp(quality, 10, 99);
    float const rate = static_cast<float>(1000 - 10 * clamped);

    std::vector<opj_image_cmptparm_t> parameters(count);
    for (opj_image_cmptparm_t& component : parameters) {
        component = opj_image_cmptparm_t{};
        component.dx = 1;
        component.dy = 1;
        component.w = width;
        component.h = height;
        component.prec = 8;
        component.sgnd = 0;
    }
    ImagePtr const picture(
        opj_image_create(count, parameters.data(), count == 1 ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB));
    if (picture == nullptr) {
        return QI_Result_Failed;
    }
    picture->x0 = 0;
    picture->y0 = 0;
    picture->x1 = width;
    picture->y1 = height;
    // Raw rows are bottom-up; the planes run top-down, red first.
    static constexpr uint32_t pixelByte[4] = {2, 1, 0, 3};
    uint32_t const stride = CalculateRowStride(width, header.biBitCount, 32);
    for (uint32_t row = 0; row < height; ++row) {
        const uint8_t* pixels = image->bits + std::size_t{row} * stride;
        std::size_t const planeRow = std::size_t{height - 1 - row} * width;
        for (uint32_t component = 0; component < count; ++component) {
            uint32_t const byte = count == 1 ? 0 : pixelByte[component];
            OPJ_INT32* plane = picture->comps[component].data + planeRow;
            for (uint32_t x = 0; x < width; ++x) {
                plane[x] = pixels[std::size_t{x} * count + byte];
            }
        }
    }

    opj_cparameters_t settings;
    opj_set_default_encoder_parameters(&settings);
    settings.tcp_numlayers = static_cast<int>(count);
    for (uint32_t layer = 0; layer < count; ++layer) {
        settings.tcp_rates[layer] = rate;
    }
    settings.cp_disto_alloc = 1;
    settings.irreversible = 1;
    settings.cod_format = 1;
    CodecPtr const codec(opj_create_compress(OPJ_CODEC_JP2));
    if (codec == nullptr || opj_setup_encoder(codec.get(), &settings, picture.get()) == OPJ_FALSE) {
        return QI_Result_Failed;
    }
    // The setup turns the ratio into the code-stream's byte limit.
    uint64_t limit = settings.max_cs_size > 0 ? static_cast<uint64_t>(settings.max_cs_size)
                                              : uint64_t{count} * width * height;
    uint64_t const capacity = limit + outputHeadroom;
    if (capacity > std::numeric_limits<uint32_t>::max()) {
        return QI_Result_Failed;
    }
    uint8_t* block = AllocateMemory(capacity);
    opj_memory_stream memory{block, capacity, 0};
    bool encoded = false;
    {
        StreamPtr const stream(opj_stream_create_default_memory_stream(&memory, false));
        encoded = stream != nullptr &&
                  opj_start_compress(codec.get(), picture.get(), stream.get()) != OPJ_FALSE &&
                  opj_encode(codec.get(), stream.get()) != OPJ_FALSE &&
                  opj_end_compress(codec.get(), stream.get()) != OPJ_FALSE;
    }
    if (!encoded || memory.offset == 0) {
        FreeMemory(block);
        return QI_Result_Failed;
    }
    *out = block;
    *length = static_cast<uint32_t>(memory.offset);
    return QI_Result_Ok;
}

std::size_t CJpg2KImageCodec::opj_memory_stream_read(void* buffer, std::size_t n, void* stream) {
    auto* memory = static_cast<opj_memory_stream*>(stream);
    if (memory == nullptr || memory->offset >= memory->size) {
        return static_cast<std::size_t>(-1);
    }
    uint64_t const count = std::min<uint64_t>(n, memory->size - memory->offset);
    std::memcpy(buffer, memory->data + memory->offset, count);
    memory->offset += count;
    return static_cast<std::size_t>(count);
}

std::size_t CJpg2KImageCodec::opj_memory_stream_write(void* buffer, std::size_t n, void* stream) {
    auto* memory = static_cast<opj_memory_stream*>(stream);
    if (memory == nullptr || memory->offset >= memory->size) {
        return static_cast<std::size_t>(-1);
    }
    uint64_t const count = std::min<uint64_t>(n, memory->size - memory->offset);
    std::memcpy(memory->data + memory->offset, buffer, count);
    memory->offset += count;
    return static_cast<std::size_t>(count);
}

int CJpg2KImageCodec::opj_memory_stream_seek(int64_t position, void* stream) {
    auto* memory = static_cast<opj_memory_stream*>(stream);
    if (memory == nullptr || position < 0 || static_cast<uint64_t>(position) > memory->size) {
        return OPJ_FALSE;
    }
    memory->offset = static_cast<uint64_t>(position);
    return OPJ_TRUE;
}

int64_t CJpg2KImageCodec::opj_memory_stream_skip(int64_t n, void* stream) {
    auto* memory = static_cast<opj_memory_stream*>(stream);
    if (memory == nullptr || n < 0) {
        return -1;
    }
    uint64_t const skipped =
        std::min<uint64_t>(static_cast<uint64_t>(n), memory->size - std::min(memory->offset, memory->size));
    memory->offset += skipped;
    return static_cast<int64_t>(skipped);
}

void CJpg2KImageCodec::opj_memory_stream_do_nothing(void*) {}

opj_stream_t* CJpg2KImageCodec::opj_stream_create_default_memory_stream(opj_memory_stream* memory,
                                                                        bool input) {
    if (memory == nullptr) {
        return nullptr;
    }
    opj_stream_t* stream = opj_stream_default_create(input ? OPJ_TRUE : OPJ_FALSE);
    if (stream == nullptr) {
        return nullptr;
    }
    if (input) {
        opj_stream_set_read_function(stream, opj_memory_stream_read);
    } else {
        opj_stream_set_write_function(stream, opj_memory_stream_write);
    }
    opj_stream_set_seek_function(stream, opj_memory_stream_seek);
    opj_stream_set_skip_function(stream, opj_memory_stream_skip);
    opj_stream_set_user_data(stream, memory, opj_memory_stream_do_nothing);
    opj_stream_set_user_data_length(stream, memory->size);
    return stream;
}

}  // namespace imaging
