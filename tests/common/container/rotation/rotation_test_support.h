// Helpers of the rotation tests: 8-bit bottom-up page images that own their pixel arrays (the
// turn replaces them with array new) and their rows as displayed.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/container/result_container.h"

namespace rotation_test {

// A page image: the pixel array is released with array delete, as the turn expects.
class PageImage {
public:
    PageImage(int width, int height, uint32_t ppm = 11811) : header_(std::make_unique<tagBITMAPINFO>()) {
        tagBITMAPINFOHEADER& info = header_->bmiHeader;
        info.biSize = 40;
        info.biWidth = width;
        info.biHeight = height;
        info.biPlanes = 1;
        info.biBitCount = 8;
        info.biSizeImage = static_cast<uint32_t>(stride(width) * height);
        info.biXPelsPerMeter = static_cast<int32_t>(ppm);
        info.biYPelsPerMeter = static_cast<int32_t>(ppm);
        for (int i = 0; i < 256; ++i) {
            header_->bmiColors[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i),
                                     static_cast<uint8_t>(i), 0};
        }
        raw_.bmi = header_.get();
        raw_.bits = new unsigned char[info.biSizeImage]();
        // Every pixel distinct enough to show where it went.
        for (int row = 0; row < height; ++row) {
            for (int x = 0; x < width; ++x) {
                raw_.bits[row * stride(width) + x] =
                    static_cast<unsigned char>((row * 31 + x * 7 + 1) & 0xFF);
            }
        }
    }
    ~PageImage() { delete[] raw_.bits; }
    PageImage(const PageImage&) = delete;
    PageImage& operator=(const PageImage&) = delete;

    static int stride(int width) { return (width + 3) / 4 * 4; }
    TRawImageContainer* raw() { return &raw_; }
    const TRawImageContainer* raw() const { return &raw_; }
    int width() const { return header_->bmiHeader.biWidth; }
    int height() const { return header_->bmiHeader.biHeight; }

    // Rows as displayed, top row first, without padding.
    std::vector<uint8_t> displayed() const {
        std::vector<uint8_t> rows;
        const int w = width();
        const int h = height();
        for (int row = h - 1; row >= 0; --row) {
            const unsigned char* stored = raw_.bits + static_cast<long>(row) * stride(w);
            rows.insert(rows.end(), stored, stored + w);
        }
        return rows;
    }
    // The pixel at (x, y) of the displayed image, y growing downward.
    uint8_t at(int x, int y) const {
        return raw_.bits[static_cast<long>(height() - 1 - y) * stride(width()) + x];
    }
    void set(int x, int y, uint8_t value) {
        raw_.bits[static_cast<long>(height() - 1 - y) * stride(width()) + x] = value;
    }

private:
    std::unique_ptr<tagBITMAPINFO> header_;
    TRawImageContainer raw_{};
};

}  // namespace rotation_test
