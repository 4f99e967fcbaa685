// Write-back of corrected matrices into raw images, guarded by the image's own layout so that a
// matrix of another size or channel count can never read or write past either buffer.
#include "imageanalysis/pages/page_pixels.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "common/container/raw_image.h"
#include "common/container/vendor_enums.h"

namespace imagemanipulation::pages {

// The record's type is not looked at, so callers must select image records first. A record without
// a payload gives null, like a null record.
TRawImageContainer* rawImageOf(TResultContainer const* container) {
    if (container == nullptr) {
        return nullptr;
    }
    void* const payload = container->buffer;
    return static_cast<TRawImageContainer*>(payload);
}

int horizontalResolution(TResultContainer const* container) {
    TRawImageContainer const* const image = rawImageOf(container);
    if (image == nullptr || image->bmi == nullptr) {
        return 0;
    }
    return image->bmi->bmiHeader.biXPelsPerMeter;
}

bool writeBack(TRawImageContainer* image, cv::Mat const& pixels) {
    if (image == nullptr || image->bmi == nullptr || image->bits == nullptr || pixels.empty() ||
        pixels.depth() != CV_8U || pixels.dims != 2) {
        return false;
    }
    tagBITMAPINFOHEADER const& header = image->bmi->bmiHeader;
    if (header.biWidth != pixels.cols || header.biHeight != pixels.rows ||
        header.biBitCount != pixels.channels() * 8) {
        return false;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(pixels.cols) * pixels.channels();
    const std::size_t stride =
        static_cast<std::size_t>(common::container::getImageStride(pixels.cols, pixels.channels()));
    const std::size_t full = stride * static_cast<std::size_t>(pixels.rows);
    // The header's image size limits the writing when it is smaller than the full padded size, so
    // the last rows may be cut short or skipped.
    const std::size_t size = header.biSizeImage != 0 ? std::min<std::size_t>(header.biSizeImage, full) : full;
    for (int y = 0; y < pixels.rows; ++y) {
        const std::size_t start = stride * static_cast<std::size_t>(y);
        if (start >= size) {
            break;
        }
        const std::size_t room = size - start;
        unsigned char* const row = image->bits + start;
        // When the matrix is a view of this very image the row is already in place, and memcpy
        // must not be given overlapping ranges.
        if (row != pixels.ptr<unsigned char>(y)) {
            std::memcpy(row, pixels.ptr<unsigned char>(y), std::min(rowBytes, room));
        }
        // Clears the padding up to the stride or the end of the buffer, whichever comes first: a
        // row of 303 bytes with a stride of 304 gets one zero byte. If the room ends inside the
        // pixels, there is no padding to clear.
        if (room > rowBytes) {
            std::memset(row + rowBytes, 0, std::min(stride, room) - rowBytes);
        }
    }
    return true;
}

}  // namespace imagemanipulation::pages
