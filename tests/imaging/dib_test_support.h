// Helpers of the DIB tests: DIBs filled with seeded random pixels, and the conversion of a DIB to
// and from binary PPM/PGM files (top row first, red-green-blue) so that independent tools such as
// ImageMagick and PIL can work on the same picture.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/dib.h"

namespace imaging_test {

// A picture as the tools see it: rows top first, 1 (grey) or 3 (R, G, B) bytes per pixel.
struct TopDownImage {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::vector<uint8_t> pixels;

    bool operator==(const TopDownImage& other) const {
        return width == other.width && height == other.height && channels == other.channels &&
               pixels == other.pixels;
    }
};

inline std::ostream& operator<<(std::ostream& out, const TopDownImage& image) {
    return out << image.width << "x" << image.height << "x" << image.channels;
}

// Fills every pixel byte of a DIB (padding excluded) with seeded random values.
inline void fillRandom(TDib& dib, uint32_t seed) {
    std::mt19937 random(seed);
    BITMAPINFOHEADER const& info = dib.header->bmiHeader;
    long const rowBytes = (static_cast<long>(info.biWidth) * info.biBitCount + 7) / 8;
    for (int y = 0; y < info.biHeight; ++y) {
        for (long x = 0; x < rowBytes; ++x) {
            dib.bits[y * dib.stride + x] = static_cast<uint8_t>(random());
        }
    }
}

// An 8-bit DIB reads as grey (its palette is the ramp); 24 bits as colour.
inline TopDownImage topDown(const TDib& dib) {
    BITMAPINFOHEADER const& info = dib.header->bmiHeader;
    TopDownImage image{info.biWidth, info.biHeight, info.biBitCount == 8 ? 1 : 3, {}};
    int const bytesPerPixel = info.biBitCount / 8;
    for (int row = 0; row < image.height; ++row) {
        uint8_t const* stored = dib.bits + static_cast<long>(image.height - 1 - row) * dib.stride;
        for (int x = 0; x < image.width; ++x) {
            uint8_t const* pixel = stored + x * bytesPerPixel;
            if (image.channels == 1) {
                image.pixels.push_back(pixel[0]);
            } else {
                image.pixels.insert(image.pixels.end(), {pixel[2], pixel[1], pixel[0]});
            }
        }
    }
    return image;
}

inline void writePnm(const std::string& path, const TopDownImage& image) {
    std::ofstream out(path, std::ios::binary);
    out << (image.channels == 1 ? "P5" : "P6") << "\n" << image.width << " " << image.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(image.pixels.data()),
              static_cast<std::streamsize>(image.pixels.size()));
}

// Reads a binary PPM or PGM of 8-bit samples; an empty image when the file is not one.
inline TopDownImage readPnm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string const bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    TopDownImage image;
    size_t at = 0;
    auto const token = [&]() {
        std::string word;
        while (at < bytes.size()) {
            char const c = bytes[at];
            if (c == '#') {
                while (at < bytes.size() && bytes[at] != '\n') {
                    ++at;
                }
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                if (!word.empty()) {
                    break;
                }
                ++at;
            } else {
                word += c;
                ++at;
            }
        }
        return word;
    };
    std::string const magic = token();
    if (magic != "P5" && magic != "P6") {
        return image;
    }
    int const width = std::stoi(token());
    int const height = std::stoi(token());
    if (token() != "255") {
        return image;
    }
    ++at;  // the single whitespace after the maximum
    image.width = width;
    image.height = height;
    image.channels = magic == "P5" ? 1 : 3;
    size_t const size = static_cast<size_t>(width) * height * image.channels;
    if (bytes.size() < at + size) {
        return TopDownImage{};
    }
    image.pixels.assign(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + size));
    return image;
}

}  // namespace imaging_test
