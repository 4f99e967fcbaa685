// Scalar quantisation of WSQ subbands: bin widths chosen from the subband variances so that the
// coded image comes near a bit rate, the uniform quantiser with its wider zero bin, and the
// decoder's reconstruction inside each bin.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "imaging/wsq/wsq_markers.h"
#include "imaging/wsq/wsq_subbands.h"

namespace wsq {

constexpr double kBinCenter = 0.44;
constexpr double kZeroBinRatio = 1.2;

// Variances of subbands 0..59 of a decomposed image (rows of `width` floats), taken over a
// central window of each subband unless the windows together vary too little.
std::array<double, kSubbandCount> subbandVariances(const float* image, int width,
                                                   const SubbandLayout& layout);

// Bin widths for `bitrate` bits per pixel, 0 for subbands left uncoded: those of too little
// variance, those a rate share would give fewer than no bits, and the four highest ones.
std::array<double, kSubbandCount> binWidths(const std::array<double, kSubbandCount>& variances,
                                            double bitrate);

// The table of these widths times `scale` (zero bins 1.2 times as wide). A subband the scaling
// leaves with a negative rate is not coded.
QuantizationTable quantizationTable(const std::array<double, kSubbandCount>& widths,
                                    const std::array<double, kSubbandCount>& variances, double scale);

// Quantises the coded subbands of a decomposed image into the three blocks' coefficient lists.
std::array<std::vector<int32_t>, kBlockCount> quantize(const float* image, int width,
                                                       const SubbandLayout& layout,
                                                       const QuantizationTable& table);

// The same into `blocks`, which keep their storage from call to call: the rate control quantises
// one image several times. reserveBlocks sizes them once for any table over `layout`.
void quantize(const float* image, int width, const SubbandLayout& layout, const QuantizationTable& table,
              std::array<std::vector<int32_t>, kBlockCount>& blocks);
void reserveBlocks(const SubbandLayout& layout, std::array<std::vector<int32_t>, kBlockCount>& blocks);

// Writes the reconstructed coefficients of the coded subbands into `image`, subband after subband;
// the other subbands are left as they are (the decoder starts from zeros).
void dequantize(const std::vector<int32_t>& coefficients, const SubbandLayout& layout,
                const QuantizationTable& table, float* image, int width);

}  // namespace wsq
