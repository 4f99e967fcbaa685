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

}  // namespace orlith_standin
