// Image files whose headers declare far more than their bytes carry, as the codec tests, the
// dispatcher's tests and the service process's tests send them: a PNG whose text chunk declares
// 2 GiB in 41 bytes in all, and an arithmetic-coded JPEG whose scan holds 20 zero bytes, which the
// JPEG library decodes as flat blocks of whatever size the frame declares. Both once made a request
// of a few hundred bytes cost gigabytes.
#pragma once

#include <cstdint>
#include <vector>

namespace paravon_test {

// The PNG signature, a header chunk of a 1 x 1 grey image (its CRC included) and the length and type
// of a text chunk declaring 0x7FFFFFF0 bytes, of which none follow.
inline std::vector<uint8_t> pngDeclaringTwoGibibytesOfText() {
    return {0x89, 'P',  'N',  'G',  0x0D, 0x0A, 0x1A, 0x0A, 0,    0,   0,   13,  'I', 'H',
            'D',  'R',  0,    0,    0,    1,    0,    0,    0,    1,   8,   0,   0,   0,
            0,    0x3A, 0x7E, 0x9B, 0x55, 0x7F, 0xFF, 0xFF, 0xF0, 't', 'E', 'X', 't'};
}

inline constexpr uint8_t kArithmeticSequential = 0xC9;
inline constexpr uint8_t kArithmeticProgressive = 0xCA;

// An arithmetic-coded JPEG of three components, `width` x `height`, whose one scan (all three
// components, the frame kind's spectral range) carries 20 zero bytes.
inline std::vector<uint8_t> arithmeticJpegHeaderOnly(uint16_t width, uint16_t height,
                                                     uint8_t frameMarker = kArithmeticSequential) {
    auto segment = [](std::vector<uint8_t>& out, uint8_t marker, const std::vector<uint8_t>& body) {
        out.insert(out.end(), {0xFF, marker, static_cast<uint8_t>((body.size() + 2) >> 8),
                               static_cast<uint8_t>(body.size() + 2)});
        out.insert(out.end(), body.begin(), body.end());
    };
    std::vector<uint8_t> file = {0xFF, 0xD8};
    segment(file, 0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
    std::vector<uint8_t> table = {0};
    table.resize(65, 1);
    segment(file, 0xDB, table);
    segment(
        file, frameMarker,
        {8, static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height), static_cast<uint8_t>(width >> 8),
         static_cast<uint8_t>(width), 3, 1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0});
    uint8_t const lastCoefficient = frameMarker == kArithmeticSequential ? 63 : 0;
    segment(file, 0xDA, {3, 1, 0, 2, 0, 3, 0, 0, lastCoefficient, 0});
    file.resize(file.size() + 20, 0);
    file.insert(file.end(), {0xFF, 0xD9});
    return file;
}

}  // namespace paravon_test
