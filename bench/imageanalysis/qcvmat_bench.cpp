// A 300-dpi A4 page (2480 x 3508, three channels): the copy into a bottom-up raw image beside
// cv::flip plus a row copy into a new padded buffer, and the colour check beside a single BGR to
// HLS conversion of the same page. Single-threaded, so the ratios compare the work done.
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "common/container/raw_image.h"
#include "imageanalysis/color_check.h"
#include "imageanalysis/qcvmat.h"

namespace {

using qcvmat::QCVMat;

constexpr int pageWidth = 2480;
constexpr int pageHeight = 3508;

cv::Mat colourPage() {
    cv::Mat page(pageHeight, pageWidth, CV_8UC3);
    cv::RNG(2480).fill(page, cv::RNG::UNIFORM, 0, 256);
    return page;
}

// Grey print on grey paper: every rule of the colour check runs, down to the shape figures.
cv::Mat greyPage() {
    cv::Mat grey(pageHeight, pageWidth, CV_8UC1, cv::Scalar(200));
    cv::RNG rng(3508);
    for (int k = 0; k < 4000; ++k) {
        const cv::Rect word(rng.uniform(0, pageWidth - 80), rng.uniform(0, pageHeight - 30),
                            rng.uniform(20, 80), rng.uniform(10, 30));
        grey(word).setTo(rng.uniform(20, 90));
    }
    cv::Mat page;
    cv::cvtColor(grey, page, cv::COLOR_GRAY2BGR);
    return page;
}

void copyToRawImageWithFlip(benchmark::State& state) {
    cv::setNumThreads(1);
    const cv::Mat page = colourPage();
    TRawImageContainer ric{nullptr, nullptr};
    for (auto _ : state) {
        QCVMat::copyCVMattoRIC(page, &ric, true);
        benchmark::DoNotOptimize(ric.bits);
    }
    QCVMat::clearRIC(&ric);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.total() * page.elemSize()));
}

// The same result by hand: flip into a matrix, then copy its rows into a padded buffer. Both
// buffers are made once, which favours this side: only the two passes over the page are timed.
void flipThenCopyRows(benchmark::State& state) {
    cv::setNumThreads(1);
    const cv::Mat page = colourPage();
    const size_t stride = static_cast<size_t>(common::container::getImageStride(page.cols, 3));
    const size_t rowBytes = static_cast<size_t>(page.cols) * 3;
    cv::Mat flipped(page.size(), page.type());
    std::vector<unsigned char> bits(stride * static_cast<size_t>(page.rows));
    for (auto _ : state) {
        cv::flip(page, flipped, 0);
        for (int r = 0; r < page.rows; ++r) {
            std::memcpy(bits.data() + stride * static_cast<size_t>(r), flipped.ptr(r), rowBytes);
        }
        benchmark::DoNotOptimize(bits.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.total() * page.elemSize()));
}

void checkColourOfPage(benchmark::State& state, cv::Mat (*make)(), bool whole) {
    cv::setNumThreads(1);
    const cv::Mat page = make();
    tFullColors_cv result = fcColor;
    for (auto _ : state) {
        imagemanipulation::checkImageColor(page, result, whole);
        benchmark::DoNotOptimize(result);
    }
}

void convertToHls(benchmark::State& state) {
    cv::setNumThreads(1);
    const cv::Mat page = colourPage();
    for (auto _ : state) {
        cv::Mat hls;
        cv::cvtColor(page, hls, cv::COLOR_BGR2HLS);
        benchmark::DoNotOptimize(hls.data);
    }
}

}  // namespace

BENCHMARK(copyToRawImageWithFlip)->Unit(benchmark::kMillisecond);
BENCHMARK(flipThenCopyRows)->Unit(benchmark::kMillisecond);
BENCHMARK(convertToHls)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(checkColourOfPage, colour_whole, colourPage, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(checkColourOfPage, colour_region, colourPage, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(checkColourOfPage, grey_whole, greyPage, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(checkColourOfPage, grey_region, greyPage, false)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
