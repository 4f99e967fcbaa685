// The codec base's pixel conversions on a 4000 x 3000 page against OpenCV doing the same job:
// an 8-bit palette image to 24 bits (OpenCV: a 256-entry lookup per channel, cv::LUT) and a
// 16-bit 5-6-5 image to grey (cv::cvtColor). Both sides run single-threaded.
#include <cstring>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "imaging/image_codec.h"
#include "imaging/thread_resources.h"

namespace {

using imaging::CImageCodec;

// At 4000 pixels a row takes 4000, 8000 or 12,000 bytes for one, two or three channels. These are
// multiples of 4, so the rows carry no padding, and mat() can leave out the step. A width that
// needed padding would make mat() read the rows askew.
constexpr int width = 4000;
constexpr int height = 3000;

struct Image {
    TRawImageContainer* raw;
    explicit Image(uint32_t bitCount)
        : raw(CImageCodec::AllocateRawImageContainer(
              bitCount, width, height,
              static_cast<int>(CImageCodec::CalculateBitmapSize(width, height, bitCount, 32)), 0, 0)) {
        // A repeatable pattern: i * 7 alone repeats every 256 bytes after taking all 256 values,
        // and i / 4001 shifts it by one more every 4001 bytes. For i = 4001 the sum is 28,008,
        // stored as 104.
        for (uint32_t i = 0; i < raw->bmi->bmiHeader.biSizeImage; ++i) {
            raw->bits[i] = static_cast<uint8_t>(i * 7 + i / 4001);
        }
    }
    ~Image() { imaging::ReleaseRawImage(raw); }
    cv::Mat mat(int channels) const { return cv::Mat(height, width, CV_8UC(channels), raw->bits); }
};

void BM_Make24bitsFromPalette(benchmark::State& state) {
    Image source(8);
    Image target(24);
    for (int i = 0; i < 256; ++i) {
        // Index 10 becomes blue 10, green 245, red 5. BM_OpenCvLutToBgr fills its table by the
        // same rule, so both sides map alike.
        source.raw->bmi->bmiColors[i] = tagRGBQUAD{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                                                   static_cast<uint8_t>(i / 2), 0};
    }
    for (auto _ : state) {
        CImageCodec::Make24bits(source.raw->bmi, source.raw->bits, target.raw->bmi, target.raw->bits);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Make24bitsFromPalette)->Unit(benchmark::kMillisecond);

void BM_OpenCvLutToBgr(benchmark::State& state) {
    Image source(8);
    Image target(24);
    cv::Mat table(1, 256, CV_8UC3);
    for (int i = 0; i < 256; ++i) {
        table.at<cv::Vec3b>(i) =
            cv::Vec3b(static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i / 2));
    }
    cv::Mat const indices = source.mat(1);
    cv::Mat three;
    cv::Mat output = target.mat(3);
    for (auto _ : state) {
        // A three-channel table needs a three-channel source, so the index is first repeated in
        // each channel. output already has the result's size and type, so cv::LUT writes into
        // target's pixels instead of allocating.
        cv::cvtColor(indices, three, cv::COLOR_GRAY2BGR);
        cv::LUT(three, table, output);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_OpenCvLutToBgr)->Unit(benchmark::kMillisecond);

void BM_MakeGrayscaleFrom565(benchmark::State& state) {
    Image source(16);
    Image target(8);
    // The top five bits and the middle six of a pixel, written over the start of the colour table.
    uint32_t const masks[2] = {0xF800, 0x07E0};
    std::memcpy(source.raw->bmi->bmiColors, masks, sizeof masks);
    for (auto _ : state) {
        CImageCodec::MakeGrayscale(source.raw->bmi, source.raw->bits, target.raw->bmi, target.raw->bits);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MakeGrayscaleFrom565)->Unit(benchmark::kMillisecond);

void BM_OpenCvCvtColor565ToGrey(benchmark::State& state) {
    Image source(16);
    Image target(8);
    cv::Mat const input = source.mat(2);
    cv::Mat output = target.mat(1);
    for (auto _ : state) {
        cv::cvtColor(input, output, cv::COLOR_BGR5652GRAY);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_OpenCvCvtColor565ToGrey)->Unit(benchmark::kMillisecond);

}  // namespace

// BENCHMARK_MAIN written out, to set the thread count before a benchmark runs. Initialize must
// precede the run because it takes the library's flags, such as the filter, out of argv.
int main(int argc, char** argv) {
    // Our conversions run on one thread; so does OpenCV here.
    cv::setNumThreads(1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
