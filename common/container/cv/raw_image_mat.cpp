// Matrix views of raw images and matrix copies into raw images. The list and vector forms borrow
// the records into a temporary holder so that every form uses the holder's own lookups.
#include "common/container/cv/raw_image_mat.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>

#include "common/container/container_copy.h"
#include "common/container/rcl_holder.h"

namespace common::container {

namespace {

constexpr int pageImage = ZAVO_ResultType_RawImage;

// The first record's image, or null (also when it carries an image file).
TRawImageContainer const* firstImage(std::vector<TResultContainer*> const& found) {
    return found.empty() ? nullptr : rawImageOf(*found.front());
}

}  // namespace

cv::Mat wrapByMat(TRawImageContainer const& image) {
    if (image.bmi == nullptr || image.bits == nullptr) {
        return {};
    }
    tagBITMAPINFOHEADER const& header = image.bmi->bmiHeader;
    int const channels = header.biBitCount / 8;
    if (header.biWidth <= 0 || header.biHeight <= 0 || header.biBitCount % 8 != 0 || channels < 1 ||
        channels > 4 || header.biWidth > (INT_MAX - 31) / (8 * channels)) {
        return {};
    }
    // (biBitCount & ~7) - 8 is the type code of 8-bit elements with that many channels.
    int const type = (header.biBitCount & ~7) - 8;
    return cv::Mat(header.biHeight, header.biWidth, type, image.bits,
                   static_cast<size_t>(getImageStride(header.biWidth, channels)));
}

cv::Mat wrapByMat(TRawImageContainer const* image) {
    return image == nullptr ? cv::Mat() : wrapByMat(*image);
}

cv::Mat wrapByMat(TResultContainer const& container) {
    return wrapByMat(rawImageOf(container));
}

cv::Mat wrapByMat(RclHolder const& holder) {
    return wrapByMat(firstImage(holder.getRcList(pageImage)));
}

cv::Mat wrapByMat(std::vector<TResultContainer*> const& containers) {
    return wrapByMat(RclHolder(containers, true));
}

cv::Mat wrapByMat(RclHolder const& holder, std::vector<eZAVO_Lights> const& lights) {
    return wrapByMat(firstImage(holder.getRcList(pageImage, lights)));
}

cv::Mat wrapByMat(TResultContainerList const& list, std::vector<eZAVO_Lights> const& lights) {
    return wrapByMat(RclHolder(list, true), lights);
}

cv::Mat wrapByMat(RclHolder const& holder, std::vector<eZAVO_Lights> const& lights, int& resolution) {
    TRawImageContainer const* const image = firstImage(holder.getRcList(pageImage, lights));
    if (image == nullptr) {
        return {};
    }
    if (image->bmi == nullptr) {
        resolution = 0;
        return {};
    }
    tagBITMAPINFOHEADER const& header = image->bmi->bmiHeader;
    // Summed in 64 bits so that no resolution pair can overflow; the mean always fits.
    resolution =
        static_cast<int>((static_cast<int64_t>(header.biXPelsPerMeter) + header.biYPelsPerMeter) / 2);
    return wrapByMat(*image);
}

RawImagePtr copyMatToRic(cv::Mat const& image, int xResolution, int yResolution) {
    if (image.empty()) {
        return makeUnique(nullptr);
    }
    int const rows = image.size[0];
    int const columns = image.size[1];
    int const channels = image.channels();
    size_t const stride = static_cast<size_t>(getImageStride(columns, channels));
    size_t const rowBytes = static_cast<size_t>(columns) * static_cast<size_t>(channels);
    size_t const length = static_cast<size_t>(rows) * stride;
    // The header and palette come from createRic; the pixel block is written once, rows and their
    // zero padding, instead of being zero-filled first.
    RawImagePtr copy = createRic(columns, 0, channels);
    auto pixels = std::make_unique_for_overwrite<unsigned char[]>(length);
    for (int i = 0; i < rows; ++i) {
        unsigned char* const row = pixels.get() + static_cast<size_t>(i) * stride;
        std::memcpy(row, image.ptr(i), rowBytes);
        std::memset(row + rowBytes, 0, stride - rowBytes);
    }
    delete[] copy->bits;
    copy->bits = pixels.release();
    copy->bmi->bmiHeader.biHeight = rows;
    copy->bmi->bmiHeader.biSizeImage = static_cast<uint32_t>(length);
    copy->bmi->bmiHeader.biXPelsPerMeter = xResolution;
    copy->bmi->bmiHeader.biYPelsPerMeter = yResolution;
    return copy;
}

RawImagePtr copyMatToRic(cv::Mat const& image, int resolution) {
    return copyMatToRic(image, resolution, resolution);
}

RawImagePtr copyMatToRic(cv::Mat const& image) {
    return copyMatToRic(image, 0, 0);
}

}  // namespace common::container
