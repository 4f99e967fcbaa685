// Whole images through the WSQ kit: the encoder (normalise, decompose, quantise, code) and the
// decoder (read, dequantise, reconstruct), below the C entry points. Failures raise StreamError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace wsq {

struct EncodeOptions {
    float bitrate = 0.75f;
    int ppi = -1;             // recorded in the NIST comment
    std::string comment;      // a comment segment of its own when not empty
    int restartInterval = 0;  // symbols between restart markers; 0 for none
};

// `pixels` holds `height` rows of `width` grey bytes, top row first.
std::vector<uint8_t> encodeImage(const uint8_t* pixels, int width, int height, const EncodeOptions& options);

struct DecodedImage {
    int width = 0;
    int height = 0;
    int ppi = -1;
    std::vector<uint8_t> pixels;  // top row first
};

DecodedImage decodeImage(const uint8_t* data, std::size_t size);

}  // namespace wsq
