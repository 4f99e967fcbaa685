// Page images for the page-helper tests: bottom-up images of seeded noise (or one grey level)
// whose pixels the test owns, and their pictures as binary PGM/PPM files for independent tools.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/container/result_container.h"
#include "support/tools.h"

namespace pages_test {

// A bottom-up page image of seeded noise; the pixel array is the test's.
class NoisyImage {
public:
    NoisyImage(int width, int height, int bitCount, uint32_t seed = 7, int ppm = 11811, int level = -1)
        : header_(std::make_unique<tagBITMAPINFO>()) {
        tagBITMAPINFOHEADER& info = header_->bmiHeader;
        info.biSize = 40;
        info.biWidth = width;
        info.biHeight = height;
        info.biPlanes = 1;
        info.biBitCount = static_cast<uint16_t>(bitCount);
        info.biSizeImage = static_cast<uint32_t>(stride() * height);
        info.biXPelsPerMeter = ppm;
        info.biYPelsPerMeter = ppm;
        pixels_.resize(info.biSizeImage);
        std::mt19937 random(seed);
        for (auto& byte : pixels_) {
            byte = static_cast<unsigned char>(level < 0 ? random() & 0xFF : level);
        }
        raw_ = {header_.get(), pixels_.data()};
    }
    int width() const { return header_->bmiHeader.biWidth; }
    int height() const { return header_->bmiHeader.biHeight; }
    int channels() const { return header_->bmiHeader.biBitCount / 8; }
    int stride() const { return (channels() * width() + 3) / 4 * 4; }
    TRawImageContainer* raw() { return &raw_; }

    // The picture as the tools see it: rows top first, R G B for colour.
    void writePnm(const std::string& path) const {
        std::ostringstream out;
        out << (channels() == 1 ? "P5" : "P6") << "\n" << width() << " " << height() << "\n255\n";
        for (int row = height() - 1; row >= 0; --row) {
            const unsigned char* stored = pixels_.data() + static_cast<long>(row) * stride();
            for (int x = 0; x < width(); ++x) {
                const unsigned char* pixel = stored + x * channels();
                if (channels() == 1) {
                    out.put(static_cast<char>(pixel[0]));
                } else {
                    out.put(static_cast<char>(pixel[2]))
                        .put(static_cast<char>(pixel[1]))
                        .put(static_cast<char>(pixel[0]));
                }
            }
        }
        const std::string text = out.str();
        paravon_test::writeFile(path, std::vector<unsigned char>(text.begin(), text.end()));
    }

private:
    std::unique_ptr<tagBITMAPINFO> header_;
    std::vector<unsigned char> pixels_;
    TRawImageContainer raw_{};
};

}  // namespace pages_test
