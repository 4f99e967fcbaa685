// Bit allocation over the subbands: each subband k gets a bin width Q_k = Q'_k / q with Q'_k from
// its variance and a weight, and q set so the rates log2(5 sigma_k / Q_k), weighted by each
// subband's share of the pixels, add up to the bit rate. Subbands that would get a negative rate
// are dropped and q is found again.
#include "imaging/wsq/wsq_quantizer.h"

#include <algorithm>
#include <cmath>

namespace wsq {

namespace {

constexpr int kCodedSubbands = 60;
constexpr double kMinVariance = 1.01;
constexpr double kMinWindowVarianceSum = 20000.0;
// A bin this many standard deviations wide would give the subband a negative rate.
constexpr double kMaxWidthPerDeviation = 5.0;

double subbandWeight(int k) {
    switch (k) {
        case 52:
        case 56:
            return 1.32;
        case 53:
        case 58:
        case 55:
        case 59:
            return 1.08;
        case 54:
        case 57:
            return 1.42;
        default:
            return 1.0;
    }
}

// The share of the image's pixels a subband holds in the nominal tree.
double pixelShare(int k) {
    if (k < 4) {
        return 1.0 / 1024.0;
    }
    if (k < 51) {
        return 1.0 / 256.0;
    }
    return 1.0 / 16.0;
}

double variance(const float* image, int width, int x0, int y0, int w, int h) {
    const double n = static_cast<double>(w) * h;
    if (n < 2) {
        // A one-sample subband of a tiny image: its spread about zero.
        const double v = n == 1 ? image[static_cast<std::size_t>(y0) * width + x0] : 0.0;
        return v * v;
    }
    double sum = 0;
    double squares = 0;
    for (int y = y0; y < y0 + h; ++y) {
        const float* row = image + static_cast<std::size_t>(y) * width;
        for (int x = x0; x < x0 + w; ++x) {
            sum += row[x];
            squares += static_cast<double>(row[x]) * row[x];
        }
    }
    return std::max(0.0, (squares - sum * sum / n) / (n - 1.0));
}

// floor((a - z/2) / q) + 1 above the zero bin and ceil((a + z/2) / q) - 1 below it, clamped to
// +-65535. The quotient is positive above and negative below, so its floor (ceiling) there is its
// truncation, which the integer conversion gives without a call into the maths library; a
// quotient beyond the clamp is caught before the conversion, which so never overflows.
inline int32_t quantizeOne(float a, double q, double z) {
    const double half = z / 2.0;
    if (a > half) {
        const double x = (a - half) / q;
        return x >= 65534.0 ? 65535 : static_cast<int32_t>(x) + 1;
    }
    if (a < -half) {
        const double x = (a + half) / q;
        return x <= -65534.0 ? -65535 : static_cast<int32_t>(x) - 1;
    }
    return 0;
}

}  // namespace

std::array<double, kSubbandCount> subbandVariances(const float* image, int width,
                                                   const SubbandLayout& layout) {
    std::array<double, kSubbandCount> v{};
    double sum = 0;
    for (int k = 0; k < kCodedSubbands; ++k) {
        const Region& r = layout.subbands[k];
        const int w = 3 * r.width / 4;
        const int h = 7 * r.height / 16;
        v[k] = w * h >= 2 ? variance(image, width, r.x + r.width / 8, r.y + 9 * r.height / 32, w, h)
                          : variance(image, width, r.x, r.y, r.width, r.height);
        sum += v[k];
    }
    if (sum < kMinWindowVarianceSum) {
        for (int k = 0; k < kCodedSubbands; ++k) {
            const Region& r = layout.subbands[k];
            v[k] = variance(image, width, r.x, r.y, r.width, r.height);
        }
    }
    return v;
}

std::array<double, kSubbandCount> binWidths(const std::array<double, kSubbandCount>& variances,
                                            double bitrate) {
    std::array<bool, kSubbandCount> active{};
    std::array<double, kSubbandCount> relative{};  // Q'_k
    for (int k = 0; k < kCodedSubbands; ++k) {
        active[k] = variances[k] >= kMinVariance;
        if (active[k]) {
            relative[k] = k < 4 ? 1.0 : 10.0 / (subbandWeight(k) * std::log(variances[k]));
        }
    }
    std::array<double, kSubbandCount> width{};
    for (;;) {
        double share = 0;
        double logProduct = 0;
        for (int k = 0; k < kCodedSubbands; ++k) {
            if (active[k]) {
                share += pixelShare(k);
                logProduct += pixelShare(k) * std::log(std::sqrt(variances[k]) / relative[k]);
            }
        }
        if (share == 0) {
            break;
        }
        const double q = std::pow(2.0, bitrate / share - 1.0) / 2.5 * std::exp(-logProduct / share);
        bool dropped = false;
        for (int k = 0; k < kCodedSubbands; ++k) {
            width[k] = active[k] ? relative[k] / q : 0.0;
            if (active[k] && width[k] >= kMaxWidthPerDeviation * std::sqrt(variances[k])) {
                active[k] = false;
                width[k] = 0.0;
                dropped = true;
            }
        }
        if (!dropped) {
            break;
        }
    }
    return width;
}

QuantizationTable quantizationTable(const std::array<double, kSubbandCount>& widths,
                                    const std::array<double, kSubbandCount>& variances, double scale) {
    QuantizationTable table;
    table.binCenter = ScaledValue::from16(kBinCenter);
    for (int k = 0; k < kCodedSubbands; ++k) {
        const double w = widths[k] * scale;
        if (w > 0 && w < kMaxWidthPerDeviation * std::sqrt(variances[k])) {
            table.binWidth[k] = ScaledValue::from16(w);
            table.zeroBinWidth[k] = ScaledValue::from16(kZeroBinRatio * w);
        }
    }
    return table;
}

std::array<std::vector<int32_t>, kBlockCount> quantize(const float* image, int width,
                                                       const SubbandLayout& layout,
                                                       const QuantizationTable& table) {
    std::array<std::vector<int32_t>, kBlockCount> blocks;
    quantize(image, width, layout, table, blocks);
    return blocks;
}

void reserveBlocks(const SubbandLayout& layout, std::array<std::vector<int32_t>, kBlockCount>& blocks) {
    for (int b = 0; b < kBlockCount; ++b) {
        std::size_t size = 0;
        for (int k = kBlockFirstSubband[b]; k < kBlockFirstSubband[b + 1]; ++k) {
            size += layout.subbands[k].area();
        }
        blocks[b].reserve(size);
    }
}

void quantize(const float* image, int width, const SubbandLayout& layout, const QuantizationTable& table,
              std::array<std::vector<int32_t>, kBlockCount>& blocks) {
    for (int b = 0; b < kBlockCount; ++b) {
        std::size_t size = 0;
        for (int k = kBlockFirstSubband[b]; k < kBlockFirstSubband[b + 1]; ++k) {
            if (table.coded(k)) {
                size += layout.subbands[k].area();
            }
        }
        // Every place is written below, so only places new to the block are zeroed first.
        blocks[b].resize(size);
        int32_t* out = blocks[b].data();
        for (int k = kBlockFirstSubband[b]; k < kBlockFirstSubband[b + 1]; ++k) {
            if (!table.coded(k)) {
                continue;
            }
            const double q = table.binWidth[k].value();
            const double z = table.zeroBinWidth[k].value();
            const Region& r = layout.subbands[k];
            for (int y = r.y; y < r.y + r.height; ++y) {
                const float* row = image + static_cast<std::size_t>(y) * width;
                for (int x = r.x; x < r.x + r.width; ++x) {
                    *out++ = quantizeOne(row[x], q, z);
                }
            }
        }
    }
}

void dequantize(const std::vector<int32_t>& coefficients, const SubbandLayout& layout,
                const QuantizationTable& table, float* image, int width) {
    const double c = table.binCenter.value();
    std::size_t i = 0;
    for (int k = 0; k < kSubbandCount; ++k) {
        if (!table.coded(k)) {
            continue;
        }
        const double q = table.binWidth[k].value();
        const double half = table.zeroBinWidth[k].value() / 2.0;
        const Region& r = layout.subbands[k];
        for (int y = r.y; y < r.y + r.height; ++y) {
            float* row = image + static_cast<std::size_t>(y) * width;
            for (int x = r.x; x < r.x + r.width; ++x) {
                const int32_t p = coefficients[i++];
                double a = 0;
                if (p > 0) {
                    a = q * (p - c) + half;
                } else if (p < 0) {
                    a = q * (p + c) - half;
                }
                row[x] = static_cast<float>(a);
            }
        }
    }
}

}  // namespace wsq
