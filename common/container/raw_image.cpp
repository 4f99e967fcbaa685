// Raw-image making, deep copy and release. Blocks that a copy fills completely are not
// zero-filled first: the result is the same and large images are written only once.
#include "common/container/raw_image.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace common::container {

uint64_t dibPixelBlockSize(tagBITMAPINFOHEADER const& header) {
    if (header.biWidth < 1 || header.biHeight == 0 || header.biBitCount == 0) {
        return 0;
    }
    uint64_t const rows = static_cast<uint64_t>(std::llabs(static_cast<int64_t>(header.biHeight)));
    uint64_t const stride = (static_cast<uint64_t>(header.biWidth) * header.biBitCount + 31) / 32 * 4;
    uint64_t const block = stride * rows;
    return block <= UINT32_MAX ? block : 0;
}

uint64_t dibPixelBytes(tagBITMAPINFOHEADER const& header) {
    uint64_t const block = dibPixelBlockSize(header);
    return header.biSizeImage == 0 ? block : std::min<uint64_t>(header.biSizeImage, block);
}

int getImageStride(int width, int bytesPerPixel) {
    return ((width * bytesPerPixel * 8 + 31) >> 3) & ~3;
}

RawImagePtr createRic(int width, int height, int bytesPerPixel) {
    RawImagePtr image = makeUnique(new TRawImageContainer{});
    int const stride = getImageStride(width, bytesPerPixel);
    image->bits = new unsigned char[static_cast<size_t>(static_cast<int64_t>(height) * stride)]();
    image->bmi = new tagBITMAPINFO[1]();

    tagBITMAPINFO& info = *image->bmi;
    for (int i = 0; i < 256; ++i) {
        auto const level = static_cast<uint8_t>(i);
        info.bmiColors[i] = tagRGBQUAD{level, level, level, 0};
    }
    info.bmiHeader.biSize = sizeof(tagBITMAPINFOHEADER);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = static_cast<uint16_t>(bytesPerPixel * 8);
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biSizeImage = static_cast<uint32_t>(static_cast<int64_t>(height) * stride);
    return image;
}

RawImagePtr makeUnique(TRawImageContainer* image) {
    return RawImagePtr(image, static_cast<TRawImageContainer* (*)(TRawImageContainer*)>(&Delete));
}

TRawImageContainer* Duplicate(TRawImageContainer const* src, TRawImageContainer& dst) {
    if (src == nullptr || src->bmi == nullptr) {
        return &dst;
    }
    // Both new blocks are made before the old ones go, so a failed allocation leaves `dst` as
    // it was and a copy of an image onto itself reads intact blocks.
    // The header's image size may claim more than the rows hold (a library's record says what it
    // likes): no more than the rows is read, and the copy's header says what the copy holds.
    std::unique_ptr<unsigned char[]> bits;
    size_t const length = static_cast<size_t>(dibPixelBytes(src->bmi->bmiHeader));
    if (src->bits != nullptr) {
        bits.reset(new unsigned char[length]);
        std::memcpy(bits.get(), src->bits, length);
    }
    auto* bmi = new tagBITMAPINFO[1];
    std::memcpy(bmi, src->bmi, sizeof(tagBITMAPINFO));
    if (bmi->bmiHeader.biSizeImage > length) {
        bmi->bmiHeader.biSizeImage = static_cast<uint32_t>(length);
    }

    Clear(dst);
    dst.bits = bits.release();
    dst.bmi = bmi;
    return &dst;
}

TRawImageContainer* Duplicate(TRawImageContainer const* src, TRawImageContainer* dst) {
    if (src == nullptr || src->bmi == nullptr) {
        return dst;
    }
    RawImagePtr copy = makeUnique(new TRawImageContainer{});
    Duplicate(src, *copy);
    Delete(dst);
    return copy.release();
}

TRawImageContainer* Delete(TRawImageContainer* image) {
    if (image != nullptr) {
        Clear(*image);
        delete image;
    }
    return nullptr;
}

TRawImageContainer* Delete(TRawImageContainer& image) {
    return Clear(image);
}

TRawImageContainer* Clear(TRawImageContainer& image) {
    delete[] image.bits;
    image.bits = nullptr;
    delete[] image.bmi;
    image.bmi = nullptr;
    return &image;
}

TRawImageContainer* Clear(TRawImageContainer* image) {
    return image == nullptr ? nullptr : Clear(*image);
}

int GetHeaderSize(int bitCount) {
    switch (bitCount) {
        case 1:
            return 48;
        case 4:
            return 104;
        case 8:
            return 1064;
        default:
            return 40;
    }
}

}  // namespace common::container
