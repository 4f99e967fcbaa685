// Copy of a page-sized matrix into a new raw image against the floor of any such copy
// (allocating the two blocks and copying the rows with memcpy) and against OpenCV's own clone.
#include <cstring>
#include <memory>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

#include "common/container/cv/raw_image_mat.h"

namespace {

using namespace common::container;

// 2402 x 1700 pixels of 3 bytes: rows of 7206 bytes, padded to 7208 in the raw image.
constexpr int pageWidth = 2402;
constexpr int pageHeight = 1700;

cv::Mat pageMatrix() {
    cv::Mat page(pageHeight, pageWidth, CV_8UC3);
    cv::randu(page, cv::Scalar::all(0), cv::Scalar::all(255));
    return page;
}

void BM_CopyMatToRic(benchmark::State& state) {
    cv::Mat const page = pageMatrix();
    for (auto _ : state) {
        RawImagePtr copy = copyMatToRic(page, 11811);
        benchmark::DoNotOptimize(copy->bits);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.total() * page.elemSize()));
}
BENCHMARK(BM_CopyMatToRic)->Unit(benchmark::kMicrosecond);

void BM_AllocateAndCopyRows(benchmark::State& state) {
    cv::Mat const page = pageMatrix();
    size_t const rowBytes = page.cols * page.elemSize();
    size_t const stride = (rowBytes + 3) & ~size_t{3};
    for (auto _ : state) {
        std::unique_ptr<unsigned char[]> bits(new unsigned char[stride * page.rows]);
        std::unique_ptr<unsigned char[]> header(new unsigned char[1064]());
        for (int i = 0; i < page.rows; ++i) {
            unsigned char* row = bits.get() + stride * i;
            std::memcpy(row, page.ptr(i), rowBytes);
            std::memset(row + rowBytes, 0, stride - rowBytes);
        }
        benchmark::DoNotOptimize(bits.get());
        benchmark::DoNotOptimize(header.get());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.total() * page.elemSize()));
}
BENCHMARK(BM_AllocateAndCopyRows)->Unit(benchmark::kMicrosecond);

void BM_MatClone(benchmark::State& state) {
    cv::Mat const page = pageMatrix();
    for (auto _ : state) {
        cv::Mat copy = page.clone();
        benchmark::DoNotOptimize(copy.data);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.total() * page.elemSize()));
}
BENCHMARK(BM_MatClone)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
