// The WSQ encoder and decoder. Pixels are centred on their mean M and divided by R, a 128th of the
// largest distance from M, before the transform; the decoder undoes that with the M and R of the
// frame header. The encoder works with the values exactly as written (scaled decimals), so its
// quantisation matches what any decoder reconstructs.
#include "imaging/wsq/wsq_codec.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "imaging/wsq/wsq.h"
#include "imaging/wsq/wsq_nistcom.h"
#include "imaging/wsq/wsq_quantizer.h"
#include "imaging/wsq/wsq_stream.h"
#include "imaging/wsq/wsq_transform.h"

namespace wsq {

namespace {

constexpr double kMinRateControlledBytes = 4000.0;
constexpr double kRateTolerance = 0.05;  // on the logarithm of the size
constexpr int kRateSteps = 4;
constexpr double kMinScale = 0.25;
constexpr double kMaxScale = 4.0;

}  // namespace

std::vector<uint8_t> encodeImage(const uint8_t* pixels, int width, int height, const EncodeOptions& options) {
    const std::size_t count = static_cast<std::size_t>(width) * height;
    double sum = 0;
    uint8_t lo = 255;
    uint8_t hi = 0;
    for (std::size_t i = 0; i < count; ++i) {
        sum += pixels[i];
        lo = std::min(lo, pixels[i]);
        hi = std::max(hi, pixels[i]);
    }
    StreamContent content;
    content.frame.width = static_cast<uint16_t>(width);
    content.frame.height = static_cast<uint16_t>(height);
    content.frame.shift = ScaledValue::from16(sum / static_cast<double>(count));
    const double m = content.frame.shift.value();
    double r = std::max(hi - m, m - lo) / 128.0;
    content.frame.scale = ScaledValue::from16(r > 0 ? r : 1.0);
    if (content.frame.scale.mantissa == 0) {
        content.frame.scale = ScaledValue::from16(1.0);
    }
    r = content.frame.scale.value();

    const SubbandLayout layout = subbandLayout(width, height);
    // The working planes of the call in one block: the image, then the transform's plane.
    const auto planes = std::make_unique_for_overwrite<float[]>(count + transformPlaneSize(layout));
    float* image = planes.get();
    for (std::size_t i = 0; i < count; ++i) {
        image[i] = static_cast<float>((pixels[i] - m) / r);
    }
    content.transform = TransformTable::standard();
    const FilterBank filters = filterBank(content.transform);
    decompose(image, width, layout, filters, image + count);
    content.comments.push_back(makeNistComment(width, height, options.ppi, options.bitrate));
    if (!options.comment.empty()) {
        content.comments.push_back(options.comment);
    }
    content.restartInterval = options.restartInterval;

    const auto variances = subbandVariances(image, width, layout);
    const auto widths = binWidths(variances, options.bitrate);
    // The coefficient blocks are sized once and refilled by every rate step.
    reserveBlocks(layout, content.blocks);
    auto encodeScaled = [&](double scale) {
        content.quantization = quantizationTable(widths, variances, scale);
        quantize(image, width, layout, content.quantization, content.blocks);
        return writeStream(content);
    };
    std::vector<uint8_t> best = encodeScaled(1.0);

    // The bin widths rest on a model of the coded rate; when the file misses the rate by much,
    // all widths are scaled together (secant steps on the logarithms) until it comes near. Small
    // images are left as they are: their tables alone take a good part of the rate.
    const double target = static_cast<double>(count) * options.bitrate / 8.0;
    if (target < kMinRateControlledBytes) {
        return best;
    }
    auto miss = [&](std::size_t size) { return std::fabs(std::log(static_cast<double>(size) / target)); };
    double s0 = 1.0;
    double size0 = static_cast<double>(best.size());
    double s1 = std::clamp(size0 / target, kMinScale, kMaxScale);
    for (int step = 0; step < kRateSteps && miss(best.size()) > kRateTolerance; ++step) {
        std::vector<uint8_t> bytes = encodeScaled(s1);
        const double size1 = static_cast<double>(bytes.size());
        if (miss(bytes.size()) < miss(best.size())) {
            best = std::move(bytes);
        }
        if (s1 == s0) {
            break;
        }
        const double slope = (std::log(size1) - std::log(size0)) / (std::log(s1) - std::log(s0));
        if (!(slope < 0)) {
            break;
        }
        const double next = std::exp(std::log(s1) + (std::log(target) - std::log(size1)) / slope);
        s0 = s1;
        size0 = size1;
        s1 = std::clamp(next, kMinScale, kMaxScale);
    }
    return best;
}

DecodedImage decodeImage(const uint8_t* data, std::size_t size) {
    const ParsedStream stream = readStream(data, size, false);
    const int width = stream.frame.width;
    const int height = stream.frame.height;
    const FilterBank filters = filterBank(*stream.transform);
    const SubbandLayout layout = subbandLayout(width, height);
    const std::size_t count = static_cast<std::size_t>(width) * height;
    // The working planes of the call in one block: the image, then the transform's plane. The
    // image starts from zeros, which the subbands left uncoded keep.
    const auto planes = std::make_unique_for_overwrite<float[]>(count + transformPlaneSize(layout));
    float* image = planes.get();
    std::fill_n(image, count, 0.0f);
    dequantize(stream.coefficients, layout, *stream.quantization, image, width);
    reconstruct(image, width, layout, filters, image + count);

    DecodedImage out;
    out.width = width;
    out.height = height;
    out.ppi = stream.ppi;
    out.pixels.resize(count);
    const double m = stream.frame.shift.value();
    const double r = stream.frame.scale.value();
    for (std::size_t i = 0; i < count; ++i) {
        // Written so that a value that is not a number (from a damaged filter table) becomes 0.
        const double v = std::round(image[i] * r + m);
        out.pixels[i] = v >= 255.0 ? 255 : v > 0.0 ? static_cast<uint8_t>(v) : 0;
    }
    return out;
}

}  // namespace wsq
