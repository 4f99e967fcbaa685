// Decoding the fixture's JPEG page images into the uncompressed bitmap form of a raw-image record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orlith_standin {

struct DecodedImage {
    int width = 0;
    int height = 0;
    int bitCount = 0;             // 8 (grey) or 24 (blue-green-red)
    std::vector<uint8_t> pixels;  // bottom row first, each row padded to 4 bytes
    int stride = 0;
};

// False when the bytes are not a JPEG image libjpeg can read.
bool DecodeJpeg(const std::string& bytes, DecodedImage& image);

// A JPEG file of an uncompressed 8-bit grey or 24-bit blue-green-red image whose rows are stored
// bottom row first (a positive height) or top row first (a negative one); empty for other depths.
std::string EncodeJpeg(const uint8_t* pixels, int width, int height, int bitCount, int stride);

}  // namespace orlith_standin
