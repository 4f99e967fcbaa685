// WebP decoding and encoding through libwebp's one-call functions. libwebp works on top-down
// rows and the raw images are bottom-up, so both directions turn the rows over; a plausibility
// test on the data length keeps a small file from demanding a large image.
#include "imaging/webp_image_codec.h"

#include <webp/decode.h>
#include <webp/encode.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#include "imaging/raw_buffer_operations.h"
#include "imaging/decoded_image.h"
#include "imaging/thread_resources.h"

namespace imaging {

namespace {

constexpr uint32_t minimumLength = 13;
// The largest side the information step accepts.
constexpr int maxAcceptedSide = 7999;
// A WebP must hold more than one byte per this many pixels to be taken for real.
constexpr uint64_t pixelsPerByteLimit = 100;

bool hasTag(const uint8_t* data, const char* tag) {
    return std::memcmp(data, tag, 4) == 0;
}

uint32_t readWord(const uint8_t* data) {
    uint32_t word = 0;
    std::memcpy(&word, data, sizeof word);
    return word;
}

struct WebPFreer {
    void operator()(uint8_t* data) const { WebPFree(data); }
};

int32_t defaultPelsPerMeter() {
    return CImageCodec::GetPPM(72, QI_Density_Inch);
}

}  // namespace

eQI_ImageFormats CWebPImageCodec::QuickDetectFormat(uint8_t* data, uint32_t length) {
    if (data == nullptr || length < minimumLength || !hasTag(data, "RIFF") || !hasTag(data + 8, "WEBP") ||
        readWord(data + 4) > length) {
        return QI_Format_Unknown;
    }
    return QI_Format_WebP;
}

eQI_Results CWebPImageCodec::GetBufferImageInfo(uint8_t* data, uint32_t length, QI_ImageInfo* info) {
    return GetWebpImageInfo(data, length, info);
}

eQI_Results CWebPImageCodec::GetWebpImageInfo(uint8_t* data, std::size_t length, QI_ImageInfo* info) {
    if (data == nullptr || length == 0 || info == nullptr ||
        QuickDetectFormat(data, static_cast<uint32_t>(std::min<std::size_t>(
                                    length, std::numeric_limits<uint32_t>::max()))) != QI_Format_WebP) {
        return QI_Result_BadParameter;
    }
    WebPDecoderConfig config;
    if (WebPInitDecoderConfig(&config) == 0 ||
        WebPGetFeatures(data, length, &config.input) != VP8_STATUS_OK) {
        return QI_Result_BadParameter;
    }
    // An extended header's canvas has sides of up to 2^24, so the product is taken in 64 bits.
    uint64_t const pixels = uint64_t{static_cast<uint32_t>(config.input.width)} *
                            static_cast<uint32_t>(config.input.height);
    if (pixels / pixelsPerByteLimit >= length) {
        return QI_Result_BadParameter;
    }
    int width = 0;
    int height = 0;
    bool const known = WebPGetInfo(data, length, &width, &height) != 0;
    info->width = width;
    info->height = static_cast<uint32_t>(height);
    info->xPelsPerMeter = static_cast<uint32_t>(defaultPelsPerMeter());
    info->yPelsPerMeter = static_cast<uint32_t>(defaultPelsPerMeter());
    if (!known || width < 1 || width > maxAcceptedSide || height < 1 || height > maxAcceptedSide) {
        return QI_Result_Failed;
    }
    info->bitCount = 24;
    info->format = QI_Format_WebP;
    return QI_Result_Ok;
}

eQI_Results CWebPImageCodec::ReadBuffer(uint8_t* data, uint32_t length, TResultContainer* container) {
    return ReadWebpHelper(data, length, container);
}

eQI_Results CWebPImageCodec::ReadWebpHelper(uint8_t* data, std::size_t length, TResultContainer* container) {
    if (data == nullptr || length == 0 || container == nullptr) {
        return QI_Result_UnknownFormat;
    }
    QI_ImageInfo info{0, 0, 0, 0, 0, QI_Format_Unknown};
    if (GetWebpImageInfo(data, length, &info) != QI_Result_Ok) {
        return QI_Result_InvalidData;
    }
    uint32_t const imageSize = DecodableBitmapSize(info.width, info.height, 24);
    TRawImageContainer* image =
        imageSize == 0 ? nullptr
                       : AllocateRawImageContainer(3, 8, info.width, static_cast<int>(info.height),
                                                   static_cast<int>(imageSize), defaultPelsPerMeter(),
                                                   defaultPelsPerMeter());
    if (image == nullptr) {
        return QI_Result_UnknownFormat;
    }
    AttachDecodedImage(*container, image);

    int const stride = static_cast<int>(imageSize / info.height);
    if (WebPDecodeBGRInto(data, length, image->bits, imageSize, stride) != image->bits) {
        return QI_Result_UnknownFormat;
    }
    common::images::FlipImage(*image, QI_Flip_Vertical);
    DownScaleImageIfTooBig(*container);
    return QI_Result_Ok;
}

eQI_Results CWebPImageCodec::WriteBuffer(uint8_t** out, uint32_t* length, int quality,
                                         TRawImageContainer* image) {
    if (out == nullptr || length == nullptr || image == nullptr || image->bmi == nullptr ||
        image->bits == nullptr) {
        return QI_Result_BadParameter;
    }
    tagBITMAPINFOHEADER const& header = image->bmi->bmiHeader;
    // libwebp cannot encode larger sides; answering as it would spares a large temporary copy.
    if (header.biWidth > WEBP_MAX_DIMENSION || header.biHeight > WEBP_MAX_DIMENSION) {
        return QI_Result_Failed;
    }
    TRawImageContainer* bgr = Make24bits(image);
    if (bgr == nullptr) {
        return QI_Result_BadParameter;
    }
    common::images::FlipImage(*bgr, QI_Flip_Vertical);
    uint8_t* output = nullptr;
    int const stride = static_cast<int>(CalculateRowStride(static_cast<uint32_t>(header.biWidth), 24, 32));
    std::size_t const size = WebPEncodeBGR(bgr->bits, header.biWidth, header.biHeight, stride,
                                           static_cast<float>(quality), &output);
    std::unique_ptr<uint8_t, WebPFreer> const encoded(output);
    ReleaseRawImage(bgr);
    // An encoder that produced nothing has failed; the caller gets no block.
    if (size == 0 || size > std::numeric_limits<uint32_t>::max()) {
        return QI_Result_Failed;
    }
    uint8_t* block = AllocateMemory(size);
    std::memcpy(block, encoded.get(), size);
    *out = block;
    *length = static_cast<uint32_t>(size);
    return QI_Result_Ok;
}

}  // namespace imaging
