// WSQ reading and writing through the kit's two entry points. The kit works on top-down rows of
// exactly `width` bytes, the raw images on bottom-up rows padded to 4 bytes, so both directions
// repack the rows. Encoding passes the image's own width, never the padded row length, so no
// padding columns end up in the file. A file without a resolution gives densities of 0.
#include "imaging/wsq_image_codec.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/decoded_image.h"
#include "imaging/raw_buffer_operations.h"
#include "imaging/thread_resources.h"
#include "imaging/wsq/wsq.h"

namespace imaging {

namespace {

constexpr float bitRate = 0.75f;

struct KitFree {
    void operator()(unsigned char* block) const { std::free(block); }
};
using KitBlock = std::unique_ptr<unsigned char, KitFree>;

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

// The kit reports -1 when the file records no resolution; that (or any other non-positive value)
// is no density, not 65535 dots per inch.
int32_t pelsPerMeter(int ppi) {
    return ppi > 0 ? CImageCodec::GetPPM(static_cast<uint16_t>(ppi), QI_Density_Inch) : 0;
}

}  // namespace

eQI_ImageFormats CWsqImageCodec::QuickDetectFormat(uint8_t* data, uint32_t length) {
    if (data == nullptr || length <= 4 || data[0] != 0xFF || data[1] != 0xA0 || data[2] != 0xFF) {
        return QI_Format_Unknown;
    }
    return QI_Format_Wsq;
}

eQI_Results CWsqImageCodec::GetBufferImageInfo(uint8_t* data, uint32_t length, QI_ImageInfo* info) {
    if (data == nullptr || length == 0 || info == nullptr) {
        return QI_Result_Failed;
    }
    int width = 0;
    int height = 0;
    int depth = 0;
    int ppi = 0;
    const int size = length > INT_MAX ? INT_MAX : static_cast<int>(length);
    if (wsq_decode_mem(nullptr, &width, &height, &depth, &ppi, nullptr, data, size, 1) != WSQ_OK) {
        return QI_Result_InvalidData;
    }
    info->format = QI_Format_Wsq;
    info->width = width;
    info->height = static_cast<uint32_t>(height);
    info->bitCount = static_cast<uint32_t>(depth);
    info->xPelsPerMeter = static_cast<uint32_t>(pelsPerMeter(ppi));
    info->yPelsPerMeter = info->xPelsPerMeter;
    return QI_Result_Ok;
}

eQI_Results CWsqImageCodec::GetFileImageInfo(const wchar_t* path, QI_ImageInfo* info) {
    if (path == nullptr || info == nullptr) {
        return QI_Result_BadParameter;
    }
    FILE* opened = nullptr;
    if (_wfopen_s(&opened, path, L"rb") != 0 || opened == nullptr) {
        return QI_Result_CannotOpen;
    }
    std::unique_ptr<FILE, FileCloser> file(opened);
    if (std::fseek(file.get(), 0, SEEK_END) != 0) {
        return QI_Result_InvalidData;
    }
    const long size = std::ftell(file.get());
    if (size < 0 || static_cast<unsigned long>(size) > UINT32_MAX ||
        std::fseek(file.get(), 0, SEEK_SET) != 0) {
        return QI_Result_InvalidData;
    }
    std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
    if (fread_s(bytes.data(), bytes.size(), 1, bytes.size(), file.get()) != bytes.size()) {
        return QI_Result_InvalidData;
    }
    return GetBufferImageInfo(bytes.data(), static_cast<uint32_t>(bytes.size()), info);
}

eQI_Results CWsqImageCodec::ReadBuffer(uint8_t* data, uint32_t length, TResultContainer* container) {
    if (data == nullptr || length == 0 || container == nullptr) {
        return QI_Result_Failed;
    }
    if (length > INT_MAX) {
        return QI_Result_InvalidData;
    }
    unsigned char* decoded = nullptr;
    int width = 0;
    int height = 0;
    int depth = 0;
    int ppi = 0;
    int lossy = 0;
    // The kit takes frames of up to 2^27 pixels and works on 8 bytes a pixel, and a frame whose
    // subbands carry no coefficients costs a file of a few hundred bytes. So the frame header is
    // read first: the frame must be an image this codec may decode, and one its bytes can describe.
    if (wsq_decode_mem(nullptr, &width, &height, &depth, &ppi, nullptr, data, static_cast<int>(length), 1) !=
            WSQ_OK ||
        DecodableBitmapSize(width, height, 8) == 0 ||
        !PictureFitsInput(uint64_t{static_cast<uint32_t>(width)} * static_cast<uint32_t>(height), length)) {
        return QI_Result_InvalidData;
    }
    if (wsq_decode_mem(&decoded, &width, &height, &depth, &ppi, &lossy, data, static_cast<int>(length), 0) !=
        WSQ_OK) {
        return QI_Result_InvalidData;
    }
    const KitBlock pixels(decoded);
    const uint32_t imageSize = DecodableBitmapSize(width, height, static_cast<uint32_t>(depth));
    if (pixels == nullptr || imageSize == 0 || depth != 8) {
        return QI_Result_InvalidData;
    }
    const int32_t density = pelsPerMeter(ppi);
    TRawImageContainer* image = AllocateRawImageContainer(static_cast<uint32_t>(depth / 8), 8, width, height,
                                                          static_cast<int>(imageSize), density, density);
    if (image == nullptr) {
        return QI_Result_InvalidData;
    }
    const std::size_t stride = imageSize / static_cast<uint32_t>(height);
    for (int i = 0; i < height; ++i) {
        std::memcpy(image->bits + static_cast<std::size_t>(i) * stride,
                    pixels.get() + static_cast<std::size_t>(height - 1 - i) * width,
                    static_cast<std::size_t>(width));
    }
    AttachDecodedImage(*container, image);
    DownScaleImageIfTooBig(*container);
    return QI_Result_Ok;
}

eQI_Results CWsqImageCodec::WriteBuffer(uint8_t** out, uint32_t* length, int /*quality*/,
                                        TRawImageContainer* image) {
    if (out == nullptr || length == nullptr || image == nullptr || image->bmi == nullptr ||
        image->bits == nullptr) {
        return QI_Result_BadParameter;
    }
    const tagBITMAPINFOHEADER& header = image->bmi->bmiHeader;
    if (header.biWidth <= 0 || header.biHeight <= 0) {
        return QI_Result_BadParameter;
    }
    const int width = header.biWidth;
    const int height = header.biHeight;
    const uint32_t greyStride = CalculateRowStride(static_cast<uint32_t>(width), 8, 32);
    const uint64_t greySize = uint64_t{greyStride} * static_cast<uint32_t>(height);
    if (greySize > INT_MAX) {
        return QI_Result_Failed;
    }
    TRawImageContainer* grey = AllocateRawImageContainer(8, width, height, static_cast<int>(greySize),
                                                         header.biXPelsPerMeter, header.biYPelsPerMeter);
    if (grey == nullptr) {
        return QI_Result_OutOfMemory;
    }
    bool filled = true;
    if (header.biBitCount == 8) {
        std::memcpy(grey->bits, image->bits, greySize);
    } else {
        filled = MakeGrayscale(image->bmi, image->bits, grey->bmi, grey->bits);
    }
    common::images::FlipImage(*grey, QI_Flip_Vertical);

    // The kit gets the rows packed to the image's own width.
    std::vector<unsigned char> packed(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        std::memcpy(packed.data() + static_cast<std::size_t>(y) * width,
                    grey->bits + static_cast<std::size_t>(y) * greyStride, static_cast<std::size_t>(width));
    }
    const int64_t meanDensity = (int64_t{header.biXPelsPerMeter} + header.biYPelsPerMeter) / 2 + 1;
    const int ppi = static_cast<uint16_t>(
        GetDensity(static_cast<int>(std::clamp<int64_t>(meanDensity, INT_MIN, INT_MAX)), QI_Density_Inch));
    ReleaseRawImage(grey);
    if (!filled) {
        return QI_Result_Failed;
    }

    unsigned char* encoded = nullptr;
    int size = 0;
    char noComment[] = "";
    const int result =
        wsq_encode_mem(&encoded, &size, bitRate, packed.data(), width, height, 8, ppi, noComment);
    const KitBlock block(encoded);
    if (result != WSQ_OK || block == nullptr || size <= 0) {
        return QI_Result_Failed;
    }
    uint8_t* copy = AllocateMemory(static_cast<std::size_t>(size));
    std::memcpy(copy, block.get(), static_cast<std::size_t>(size));
    *out = copy;
    *length = static_cast<uint32_t>(size);
    return QI_Result_Ok;
}

}  // namespace imaging
