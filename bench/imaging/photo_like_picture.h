// Shared by the image benchmarks: a photograph-like picture (smooth gradients with fine texture,
// so that encoders have work) written into 24-bit blue-green-red rows.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace imaging_bench {

// Fills `height` rows of `width` pixels, `stride` bytes apart, from a fixed xorshift seed: the
// same bytes on every call.
inline void fillPhotoLike(uint8_t* bits, int width, int height, int stride) {
    uint32_t noise = 2463534242u;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = bits + static_cast<size_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            int const grain = static_cast<int>(noise & 31) - 16;
            row[3 * x] = static_cast<uint8_t>(std::clamp(x * 255 / width + grain, 0, 255));
            row[3 * x + 1] = static_cast<uint8_t>(std::clamp(y * 255 / height + grain, 0, 255));
            row[3 * x + 2] =
                static_cast<uint8_t>(std::clamp((x + y) * 255 / (width + height) - grain, 0, 255));
        }
    }
}

}  // namespace imaging_bench
