// GIF reading and writing over giflib 5. The reader walks the records itself rather than
// letting giflib keep every frame: the first image's raster is decoded (bounded by the decoder
// pixel cap before it is allocated) and later frames are read past without decoding. The first
// image lands at its place on the logical screen; screen parts it does not cover and indices
// beyond the colour map are black.
#include "imaging/gif_image_codec.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <new>
#include <string>

#include "common/strings/unicode_utils.h"
#include "imaging/decoded_image.h"
#include "imaging/thread_resources.h"

namespace imaging {

namespace {

// Decodes a GIF's first image into a 24-bit bottom-up bitmap and encodes bitmaps as single-image
// GIFs with a fixed palette. Reads from memory and from files share withReadHandle, which opens
// and closes the giflib handle around a body that either reports the screen size or decodes.
// Decoding checks the screen size, walks the records and then paints the first raster through a
// colour map. Writing turns pixels into indices, lets giflib encode them into a growing
// GifBufferOut and copies the finished bytes into a block for the caller.
constexpr uint64_t writeHeadroom = 102400;
constexpr int signatureLength = 6;

// giflib's user data for reading from memory.
struct InputRecord {
    // Borrowed from the caller; the record lives on the reader's stack and must outlast the handle
    // that points to it.
    const uint8_t* data;
    uint64_t size;
    // Moves forward by what was really copied, so it does not pass size.
    uint64_t offset;
};

// Red and green levels of the fixed palette come from 3 bits, blue from 2.
constexpr uint8_t redGreenLevels = 8;
constexpr uint8_t blueLevels = 4;

// Reads the raster of the image whose descriptor was just read, row by row in the order it is
// stored (interlaced images in their four passes), into `raster` of width x height bytes.
bool readRaster(GifFileType* gif, uint8_t* raster, int width, int height, bool interlaced) {
    if (!interlaced) {
        for (int row = 0; row < height; ++row) {
            if (DGifGetLine(gif, raster + static_cast<std::size_t>(row) * width, width) != GIF_OK) {
                return false;
            }
        }
        return true;
    }
    // With 10 rows the passes store rows 0 and 8, then 4, then 2 and 6, then 1, 3, 5, 7 and 9.
    // Each line goes straight to its display row, so the raster ends up top-down either way.
    constexpr int starts[4] = {0, 4, 2, 1};
    constexpr int steps[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        for (int row = starts[pass]; row < height; row += steps[pass]) {
            if (DGifGetLine(gif, raster + static_cast<std::size_t>(row) * width, width) != GIF_OK) {
                return false;
            }
        }
    }
    return true;
}

// Reads past the compressed raster of the image whose descriptor was just read.
bool skipRaster(GifFileType* gif) {
    // Needed by the call, but its value is not used.
    int codeSize = 0;
    GifByteType* block = nullptr;
    if (DGifGetCode(gif, &codeSize, &block) != GIF_OK) {
        return false;
    }
    // giflib sets block to null at the end of the data. Stopping earlier would leave the stream
    // inside the raster, and the next record type would be read from the wrong byte.
    while (block != nullptr) {
        if (DGifGetCodeNext(gif, &block) != GIF_OK) {
            return false;
        }
    }
    return true;
}

// Reads all sub-blocks and drops them. Graphic control data goes the same way, so transparency and
// frame delays have no effect on the decoded picture.
bool skipExtension(GifFileType* gif) {
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) != GIF_OK) {
        return false;
    }
    while (block != nullptr) {
        if (DGifGetExtensionNext(gif, &block) != GIF_OK) {
            return false;
        }
    }
    return true;
}

// Walks every record to the trailer. The first image gets its raster (refused beyond the pixel
// cap before allocation); each image descriptor read leaves its colour map as the handle's
// current one, as giflib's own full read does.
bool readAllRecords(GifFileType* gif, uint64_t inputLength) {
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    do {
        // A read error anywhere before the trailer fails the whole walk, even when the first image
        // is already decoded; a file cut off after that image is therefore refused.
        if (DGifGetRecordType(gif, &record) != GIF_OK) {
            return false;
        }
        switch (record) {
            case IMAGE_DESC_RECORD_TYPE: {
                if (DGifGetImageDesc(gif) != GIF_OK) {
                    return false;
                }
                // DGifGetImageDesc has just appended this entry and raised ImageCount, so the
                // newest image is at ImageCount - 1.
                SavedImage& saved = gif->SavedImages[gif->ImageCount - 1];
                int const width = saved.ImageDesc.Width;
                int const height = saved.ImageDesc.Height;
                // An empty first image is skipped as well, and no later one takes its place: its
                // raster stays null and tRawImageContFromGif returns null.
                if (gif->ImageCount > 1 || width <= 0 || height <= 0) {
                    if (!skipRaster(gif)) {
                        return false;
                    }
                    break;
                }
                // The sides are widened before multiplying, because 65535 x 65535 does not fit a
                // signed 32-bit int.
                uint64_t const pixels =
                    uint64_t{static_cast<uint32_t>(width)} * static_cast<uint32_t>(height);
                // The frame states its own size, independent of the screen size checked earlier,
                // so it needs its own test before memory is taken.
                if (pixels > CImageCodec::maxDecodedPixels ||
                    !CImageCodec::PictureFitsInput(pixels, inputLength)) {
                    return false;
                }
                // Allocated with calloc, not new, because giflib releases it with free.
                auto* raster =
                    static_cast<GifByteType*>(std::calloc(static_cast<std::size_t>(width), height));
                if (raster == nullptr) {
                    return false;
                }
                // giflib frees the raster with the handle.
                saved.RasterBits = raster;
                // The raster already belongs to the handle at this point, so a failed read needs
                // no cleanup here: closing the handle releases it.
                if (!readRaster(gif, raster, width, height, saved.ImageDesc.Interlace)) {
                    return false;
                }
                break;
            }
            case EXTENSION_RECORD_TYPE:
                if (!skipExtension(gif)) {
                    return false;
                }
                break;
            default:
                break;
        }
    } while (record != TERMINATE_RECORD_TYPE);
    return true;
}

struct GifReadCloser {
    void operator()(GifFileType* gif) const {
        // The close error is dropped because the caller already reports that opening failed.
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

// Runs `body` on a handle opened over memory or a file, then closes it. 3 when giflib cannot
// open the data; a close error after a good result gives 1.
template <class Open, class Body>
eQI_Results withReadHandle(Open open, Body body) {
    int error = 0;
    GifFileType* gif = open(&error);
    if (gif == nullptr) {
        return QI_Result_CannotOpen;
    }
    if (error != 0) {
        GifReadCloser{}(gif);
        return QI_Result_CannotOpen;
    }
    // The body must leave the handle open; it is closed just below.
    eQI_Results result = body(gif);
    int closeError = 0;
    // The close call stands first in the condition so that it runs for failed results too. An
    // error from the body is kept in preference to a close error.
    if (DGifCloseFile(gif, &closeError) != GIF_OK && result == QI_Result_Ok) {
        result = QI_Result_Failed;
    }
    return result;
}

}  // namespace

eQI_Results CGifImageCodec::ReadBuffer(uint8_t* data, uint32_t length, TResultContainer* container) {
    if (data == nullptr || length == 0 || container == nullptr) {
        return QI_Result_BadParameter;
    }
    InputRecord input{data, length, 0};
    // The handle is opened, used and closed within this call, which is what lets giflib hold the
    // address of the local input.
    return withReadHandle([&](int* error) { return DGifOpen(&input, readGifHandleFromBuffer, error); },
                          [&](GifFileType* gif) { return readEntireGifToContainer(gif, container, length); });
}

eQI_Results CGifImageCodec::ReadFile(const wchar_t* path, TResultContainer* container) {
    if (path == nullptr || container == nullptr) {
        return QI_Result_BadParameter;
    }
    std::string const name = common::UnicodeUtils::UncheckedWStrToUtf8(path);
    std::error_code unknown;
    uintmax_t const size = std::filesystem::file_size(name, unknown);
    // A size that cannot be read does not stop the call: the largest value stands in for it, and
    // opening the file then decides whether it is usable.
    uint64_t const inputLength = unknown ? std::numeric_limits<uint64_t>::max() : size;
    return withReadHandle(
        [&](int* error) { return DGifOpenFileName(name.c_str(), error); },
        [&](GifFileType* gif) { return readEntireGifToContainer(gif, container, inputLength); });
}

eQI_Results CGifImageCodec::GetBufferImageInfo(uint8_t* data, uint32_t length, QI_ImageInfo* info) {
    if (data == nullptr || length == 0 || info == nullptr) {
        return QI_Result_BadParameter;
    }
    InputRecord input{data, length, 0};
    // giflib reads the signature and the screen descriptor while opening, so no record is walked.
    // Information can therefore be returned for data whose raster ReadBuffer would refuse.
    return withReadHandle([&](int* error) { return DGifOpen(&input, readGifHandleFromBuffer, error); },
                          [&](GifFileType* gif) { return ImageHeaderToInfo(gif, info); });
}

eQI_Results CGifImageCodec::GetFileImageInfo(const wchar_t* path, QI_ImageInfo* info) {
    if (path == nullptr || info == nullptr) {
        return QI_Result_BadParameter;
    }
    std::string const name = common::UnicodeUtils::UncheckedWStrToUtf8(path);
    return withReadHandle([&](int* error) { return DGifOpenFileName(name.c_str(), error); },
                          [&](GifFileType* gif) { return ImageHeaderToInfo(gif, info); });
}

eQI_ImageFormats CGifImageCodec::QuickDetectFormat(uint8_t* data, uint32_t length) {
    // The length must exceed the signature, so data of exactly 6 bytes is unknown even when it
    // matches.
    if (data == nullptr || length <= signatureLength) {
        return QI_Format_Unknown;
    }
    bool const gif = std::memcmp(data, "GIF87a", signatureLength) == 0 ||
                     std::memcmp(data, "GIF89a", signatureLength) == 0;
    return gif ? QI_Format_Gif : QI_Format_Unknown;
}

eQI_Results CGifImageCodec::readEntireGifToContainer(GifFileType* gif, TResultContainer* container,
                                                     uint64_t inputLength) {
    if (gif == nullptr || container == nullptr) {
        return QI_Result_BadParameter;
    }
    // The screen is the image's size: a hostile one is refused before any raster is read.
    if (DecodableBitmapSize(gif->SWidth, gif->SHeight, 24) == 0 ||
        !PictureFitsInput(uint64_t{static_cast<uint32_t>(gif->SWidth)} * static_cast<uint32_t>(gif->SHeight),
                          inputLength) ||
        !readAllRecords(gif, inputLength)) {
        return QI_Result_InvalidData;
    }
    // This needs the raster and the colour maps that the walk left in the handle, so it must run
    // before the handle is closed.
    TRawImageContainer* image = tRawImageContFromGif(gif);
    if (image == nullptr) {
        return QI_Result_OutOfMemory;
    }
    AttachDecodedImage(*container, image);
    // Works on the container, so it comes after the image has been attached.
    DownScaleImageIfTooBig(*container);
    return QI_Result_Ok;
}

eQI_Results CGifImageCodec::ImageHeaderToInfo(const GifFileType* gif, QI_ImageInfo* info) {
    if (gif == nullptr || info == nullptr) {
        return QI_Result_BadParameter;
    }
    // These are the sides of the logical screen, not of the first frame, and so match the bitmap
    // that a full read paints before any downscaling.
    info->width = gif->SWidth;
    info->height = static_cast<uint32_t>(gif->SHeight);
    info->xPelsPerMeter = static_cast<uint32_t>(density);
    info->yPelsPerMeter = static_cast<uint32_t>(density);
    // Describes the stored indices; a full read produces 24-bit pixels.
    info->bitCount = 8;
    info->format = QI_Format_Gif;
    return QI_Result_Ok;
}

TRawImageContainer* CGifImageCodec::tRawImageContFromGif(const GifFileType* gif) {
    if (gif == nullptr || gif->ImageCount < 1 || gif->SavedImages == nullptr ||
        gif->SavedImages[0].RasterBits == nullptr) {
        return nullptr;
    }
    uint32_t const imageSize = DecodableBitmapSize(gif->SWidth, gif->SHeight, 24);
    if (imageSize == 0) {
        return nullptr;
    }
    int const width = gif->SWidth;
    int const height = gif->SHeight;
    TRawImageContainer* image =
        AllocateRawImageContainer(24, width, height, static_cast<int>(imageSize), density, density);

    // The global map when it has colours, else the map of the last image descriptor read.
    const ColorMapObject* map = gif->SColorMap;
    if (map == nullptr || map->ColorCount <= 0 || map->Colors == nullptr) {
        map = gif->Image.ColorMap;
    }
    // Without a usable map there are no colours to look up, so the image is returned with no pixel
    // painted.
    if (map == nullptr || map->ColorCount <= 0 || map->Colors == nullptr) {
        return image;
    }
    // Pixel indices are bytes, so entries past 256 could not be reached; the cap also bounds the
    // palette copy at the end.
    int const colours = std::min(map->ColorCount, 256);

    // The first image at its place, clipped to the screen. Screen row 0 is the top row and the
    // last raw row.
    SavedImage const& first = gif->SavedImages[0];
    GifImageDesc const& frame = first.ImageDesc;
    // The total size is whole rows, so dividing by the height gives the row length with its
    // padding.
    uint32_t const stride = imageSize / static_cast<uint32_t>(height);
    int const left = std::max(frame.Left, 0);
    int const top = std::max(frame.Top, 0);
    // The sum is made in 64 bits to rule out overflow. A frame at column 90, 20 wide, on a screen
    // of 100 covers columns 90 to 99; a frame wholly outside gives an empty range and paints
    // nothing.
    int const right = static_cast<int>(std::min<int64_t>(int64_t{frame.Left} + frame.Width, width));
    int const bottom = static_cast<int>(std::min<int64_t>(int64_t{frame.Top} + frame.Height, height));
    for (int y = top; y < bottom; ++y) {
        // Source rows and columns count from the frame's unclipped corner and use its full width,
        // so clipping on the left or top skips the right pixels.
        const GifByteType* source = first.RasterBits + static_cast<std::size_t>(y - frame.Top) * frame.Width;
        // On a screen of 100 rows, screen row 0 goes to raw row 99.
        uint8_t* target = image->bits + static_cast<std::size_t>(height - 1 - y) * stride;
        for (int x = left; x < right; ++x) {
            int const index = source[x - frame.Left];
            if (index < colours) {
                GifColorType const& colour = map->Colors[index];
                target[3 * x] = colour.Blue;
                target[3 * x + 1] = colour.Green;
                target[3 * x + 2] = colour.Red;
            }
        }
    }
    // The pixels already hold final colours; the map is copied into the header as well, reordered
    // from red, green, blue to blue, green, red.
    for (int i = 0; i < colours; ++i) {
        GifColorType const& colour = map->Colors[i];
        image->bmi->bmiColors[i] = tagRGBQUAD{colour.Blue, colour.Green, colour.Red, 0};
    }
    return image;
}

eQI_Results CGifImageCodec::WriteBuffer(uint8_t** out, uint32_t* length, int, TRawImageContainer* image) {
    // Both outputs must arrive as null and 0, so a block the caller still owns cannot be
    // overwritten and lost. The unnamed int is ignored.
    if (out == nullptr || length == nullptr || *out != nullptr || *length != 0 || image == nullptr) {
        return QI_Result_BadParameter;
    }
    GifBufferOut buffer;
    buffer.out = out;
    buffer.outLength = length;
    int error = 0;
    GifFileType* gif = EGifOpen(&buffer, writeGifHandleToBuffer, &error);
    if (gif == nullptr) {
        return QI_Result_CannotOpen;
    }
    if (error != 0) {
        EGifCloseFile(gif, &error);
        return QI_Result_CannotOpen;
    }
    eQI_Results result = convertRawContainerToGif(image, gif);
    // Closing writes the trailer and frees the handle whatever happened before.
    int closeError = 0;
    // Must come before the bytes are copied out: closing sends the trailer through
    // writeGifHandleToBuffer, and a copy made earlier would lack it. The call stands first in the
    // condition so that the handle is closed after a failure too.
    if (EGifCloseFile(gif, &closeError) != GIF_OK && result == QI_Result_Ok) {
        result = QI_Result_Failed;
    }
    if (result != QI_Result_Ok || buffer.written == 0) {
        *out = nullptr;
        *length = 0;
        return result != QI_Result_Ok ? result : QI_Result_Failed;
    }
    // The caller's length is 32-bit, so a larger result is refused instead of being cut.
    if (buffer.written > std::numeric_limits<uint32_t>::max()) {
        return QI_Result_Failed;
    }
    try {
        // The block has exactly the written size, without the spare room of the working buffer.
        // The outputs are set after the copy, and the block is the caller's from then on.
        uint8_t* block = AllocateMemory(buffer.written);
        std::memcpy(block, buffer.bytes.data(), buffer.written);
        *out = block;
        *length = static_cast<uint32_t>(buffer.written);
    } catch (const std::bad_alloc&) {
        *out = nullptr;
        *length = 0;
        return QI_Result_OutOfMemory;
    }
    return QI_Result_Ok;
}

eQI_Results CGifImageCodec::convertRawContainerToGif(const TRawImageContainer* image, GifFileType* gif) {
    if (image == nullptr || gif == nullptr || image->bmi == nullptr || image->bits == nullptr) {
        return QI_Result_BadParameter;
    }
    tagBITMAPINFOHEADER const& header = image->bmi->bmiHeader;
    // GIF sides are 16-bit.
    if (header.biWidth <= 0 || header.biHeight <= 0 || header.biWidth > 0xFFFF || header.biHeight > 0xFFFF) {
        return QI_Result_BadParameter;
    }
    // Rows arrive top-down and without padding, which is why row * width finds a line in the write
    // loop.
    std::vector<uint8_t> indices = getPalette256Indices(image);
    if (indices.empty()) {
        return QI_Result_BadParameter;
    }
    int const width = header.biWidth;
    int const height = header.biHeight;
    ColorMapObject* map = createColorMapObj256();
    if (map == nullptr) {
        return QI_Result_OutOfMemory;
    }
    // giflib keeps its own copy of the map.
    bool written = EGifPutScreenDesc(gif, width, height, 8, 0, map) == GIF_OK;
    // Freed before the result is looked at, so a failed screen descriptor does not leak it.
    GifFreeMapObject(map);
    // A null local map makes the image use the screen's global one. After a first failure the &&
    // chain and the loop condition skip the remaining writes.
    written = written && EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_OK;
    for (int row = 0; written && row < height; ++row) {
        written = EGifPutLine(gif, indices.data() + static_cast<std::size_t>(row) * width, width) == GIF_OK;
    }
    return written ? QI_Result_Ok : QI_Result_Failed;
}

int CGifImageCodec::readGifHandleFromBuffer(GifFileType* gif, uint8_t* dst, int n) {
    if (gif == nullptr || gif->UserData == nullptr || dst == nullptr || n <= 0) {
        return 0;
    }
    auto* input = static_cast<InputRecord*>(gif->UserData);
    uint64_t const left = input->offset < input->size ? input->size - input->offset : 0;
    // Near the end the count is shorter than asked: with 10 bytes left, a request for 256 returns
    // 10 and the next returns 0. giflib takes a short count as a read error.
    auto const count = static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(n), left));
    std::memcpy(dst, input->data + input->offset, static_cast<std::size_t>(count));
    input->offset += static_cast<uint64_t>(count);
    return count;
}

int CGifImageCodec::writeGifHandleToBuffer(GifFileType* gif, const uint8_t* src, int n) {
    if (gif == nullptr || gif->UserData == nullptr || src == nullptr || n < 0) {
        return 0;
    }
    auto* buffer = static_cast<GifBufferOut*>(gif->UserData);
    uint64_t const needed = buffer->written + static_cast<uint64_t>(n);
    // The spare room saves a reallocation on small writes: a first write of 6 bytes grows the
    // buffer to 102406. From then on bytes.size() is capacity, and written tells how much is real
    // data.
    if (buffer->bytes.size() < needed && !resizeBuffer(buffer, needed + writeHeadroom)) {
        return 0;
    }
    // The address is taken after any growth, since resizing can move the bytes.
    std::memcpy(buffer->bytes.data() + buffer->written, src, static_cast<std::size_t>(n));
    buffer->written = needed;
    return n;
}

bool CGifImageCodec::resizeBuffer(GifBufferOut* buffer, uint64_t size) {
    if (buffer == nullptr) {
        return false;
    }
    // Grows but does not shrink, so bytes already written are kept.
    if (buffer->bytes.size() < size) {
        buffer->bytes.resize(size);
    }
    return true;
}

uint8_t CGifImageCodec::calcColor(uint8_t value, uint8_t levels) {
    if (levels == 0) {
        return value;
    }
    // Values below 128 go to the bottom of their step and the others to the top, so black stays 0
    // and white reaches 255. With 8 levels 96 stays 96, 128 gives 159 and 224 gives 255.
    int const step = 256 / levels;
    int const level = value < 128 ? (value / step) * step : (value / step + 1) * step - 1;
    // The cap matters when levels does not divide 256: 3 levels give a step of 85, and 255 would
    // become 339.
    return static_cast<uint8_t>(std::min(level, 255));
}

uint8_t CGifImageCodec::calcIndexFromColor(uint8_t red, uint8_t green, uint8_t blue) {
    // Three bits of red, three of green and two of blue, from high to low. Red 200, green 100,
    // blue 50 gives 192 + 12 + 0 = 204.
    return static_cast<uint8_t>((red & 0xE0) | ((green >> 3) & 0x1C) | (blue >> 6));
}

std::array<uint8_t, 768> CGifImageCodec::createPalette256() {
    std::array<uint8_t, 768> palette{};
    for (int index = 0; index < 256; ++index) {
        // Undoes the bit layout of calcIndexFromColor, and the two must change together. Index 204
        // splits into 6, 3 and 0, which become red 223, green 96 and blue 0.
        int const red = index >> 5;
        int const green = (index >> 2) & 7;
        int const blue = index & 3;
        palette[3 * index] = calcColor(static_cast<uint8_t>(red * 32), redGreenLevels);
        palette[3 * index + 1] = calcColor(static_cast<uint8_t>(green * 32), redGreenLevels);
        palette[3 * index + 2] = calcColor(static_cast<uint8_t>(blue * 64), blueLevels);
    }
    return palette;
}

ColorMapObject* CGifImageCodec::createColorMapObj256() {
    std::array<uint8_t, 768> const palette = createPalette256();
    GifColorType colours[256];
    for (int i = 0; i < 256; ++i) {
        colours[i] = GifColorType{palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
    }
    // giflib copies the colours, so the local array may go. The caller frees the map with
    // GifFreeMapObject; null means that it could not be allocated.
    return GifMakeMapObject(256, colours);
}

std::vector<uint8_t> CGifImageCodec::getPalette256Indices(const TRawImageContainer* image) {
    // Stays empty on failure, which the caller takes as a bad parameter.
    std::vector<uint8_t> indices;
    if (image == nullptr || image->bmi == nullptr || image->bits == nullptr) {
        return indices;
    }
    tagBITMAPINFOHEADER const& header = image->bmi->bmiHeader;
    if (header.biWidth <= 0 || header.biHeight <= 0) {
        return indices;
    }
    // Depths other than 8 and 24 bits are read through a 24-bit copy.
    TRawImageContainer* converted = nullptr;
    const TRawImageContainer* source = image;
    // An 8-bit value is used below as a grey level for all three channels; the image's own palette
    // is not consulted.
    if (header.biBitCount != 8 && header.biBitCount != 24) {
        converted = Make24bits(image);
        if (converted == nullptr) {
            return indices;
        }
        source = converted;
    }
    auto const width = static_cast<uint32_t>(header.biWidth);
    auto const height = static_cast<uint32_t>(header.biHeight);
    // Taken from the source actually read, which may be the 24-bit copy, and not from the original
    // header.
    uint32_t const bitCount = source->bmi->bmiHeader.biBitCount;
    uint32_t const stride = CalculateRowStride(width, bitCount, 32);
    indices.resize(std::size_t{width} * height);
    uint8_t* next = indices.data();
    // Raw rows run bottom-up and GIF rows top-down, so the last raw row is read first. Testing
    // before the decrement lets the unsigned counter reach 0 and stop.
    for (uint32_t row = height; row-- > 0;) {
        const uint8_t* pixels = source->bits + std::size_t{row} * stride;
        for (uint32_t x = 0; x < width; ++x) {
            if (bitCount == 24) {
                *next++ = calcIndexFromColor(pixels[3 * x + 2], pixels[3 * x + 1], pixels[3 * x]);
            } else {
                *next++ = calcIndexFromColor(pixels[x], pixels[x], pixels[x]);
            }
        }
    }
    // Concerns the temporary copy alone; the caller's image is left as it was.
    ReleaseRawImage(converted);
    return indices;
}

}  // namespace imaging
