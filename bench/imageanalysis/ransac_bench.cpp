// RANSAC line search over 100,000 points (17 iterations: probability 0.99 of two inliers with half
// the points off the line) beside OpenCV's least-squares cv::fitLine on the same points, which
// fits once without rejecting outliers. Both run single-threaded.
#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "imageanalysis/qcv_line_detect.h"

namespace {

using qcvmat::QCVlinedetect;

// Half the points near y = 0.5 x + 100, half scattered over the page.
std::vector<cv::Point> pagePoints() {
    std::vector<cv::Point> points;
    cv::RNG rng(2024);
    for (int k = 0; k < 50000; ++k) {
        const int x = rng.uniform(0, 4000);
        points.emplace_back(x, x / 2 + 100 + rng.uniform(-2, 3));
    }
    for (int k = 0; k < 50000; ++k) {
        points.emplace_back(rng.uniform(0, 4000), rng.uniform(0, 3000));
    }
    return points;
}

void ransacLine(benchmark::State& state) {
    cv::setNumThreads(1);
    std::vector<cv::Point> points = pagePoints();
    std::vector<int> inliers;
    for (auto _ : state) {
        QCVlinedetect::SLine line = QCVlinedetect::getBestLineRANSAC(points, inliers, 3, 0.99f, 0.5f, 100);
        benchmark::DoNotOptimize(line);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
}

void fitLineL2(benchmark::State& state) {
    cv::setNumThreads(1);
    const std::vector<cv::Point> points = pagePoints();
    for (auto _ : state) {
        cv::Vec4f line;
        cv::fitLine(points, line, cv::DIST_L2, 0, 0.01, 0.01);
        benchmark::DoNotOptimize(line);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
}

BENCHMARK(ransacLine)->Unit(benchmark::kMillisecond);
BENCHMARK(fitLineL2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
