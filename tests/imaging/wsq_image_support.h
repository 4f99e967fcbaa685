// Synthetic fingerprint-like images for the WSQ kit tests and benchmarks: ridges about nine pixels
// apart (a 500 ppi print) whose direction turns around a core, with a little noise, and the
// peak signal-to-noise ratio of a reconstruction.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace wsq::testing {

inline std::vector<uint8_t> ridgeImage(int width, int height, unsigned seed = 1) {
    std::vector<uint8_t> pixels(static_cast<std::size_t>(width) * height);
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 6.0);
    const double cx = width * 0.45;
    const double cy = height * 0.4;
    const double period = 9.0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double dx = x - cx;
            const double dy = (y - cy) * 1.3;
            const double radius = std::sqrt(dx * dx + dy * dy);
            const double swirl = 6.0 * std::sin(x * 0.013) + 4.0 * std::cos(y * 0.017);
            const double ridge = std::cos(2.0 * M_PI * (radius + swirl) / period);
            const double v = 135.0 + 95.0 * ridge + noise(rng);
            pixels[static_cast<std::size_t>(y) * width + x] = static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
        }
    }
    return pixels;
}

inline double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    double squares = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double d = double(a[i]) - double(b[i]);
        squares += d * d;
    }
    const double mse = squares / static_cast<double>(a.size());
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace wsq::testing
