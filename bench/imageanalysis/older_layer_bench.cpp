// Template comparison by cosine similarity (100 templates of 32 x 32 on a 400 x 300 image) beside
// OpenCV's normalised cross-correlation search of the same templates, and the weighted-position
// peak finder as written (every item against every item) beside a sort-based form with the same
// result, at 1,000 and 10,000 items. All single-threaded.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "imageanalysis/qanalyse.h"
#include "imageanalysis/template_compare.h"

namespace {

struct Scene {
    cv::Mat image;
    tagSIZE size{32, 32};
    std::vector<cv::Mat> templates;
    std::vector<unsigned char*> pointers;
    std::vector<double> norms;

    Scene() : image(300, 400, CV_8UC1) {
        cv::RNG rng(62);
        rng.fill(image, cv::RNG::UNIFORM, 0, 256);
        cv::GaussianBlur(image, image, cv::Size(5, 5), 0);
        for (int i = 0; i < 100; ++i) {
            // Half cut from the image, half unrelated noise; rows of 32 bytes need no padding.
            cv::Mat templ(32, 32, CV_8UC1);
            if (i % 2 == 0) {
                image(cv::Rect(rng.uniform(0, 368), rng.uniform(0, 268), 32, 32)).copyTo(templ);
            } else {
                rng.fill(templ, cv::RNG::UNIFORM, 0, 256);
            }
            templates.push_back(templ);
            norms.push_back(templ.dot(templ));
        }
        for (cv::Mat& t : templates) {
            pointers.push_back(t.data);
        }
    }
};

void compareCosine(benchmark::State& state) {
    cv::setNumThreads(1);
    Scene scene;
    std::vector<float> results;
    CompareImage compare;
    for (auto _ : state) {
        compare.compare(scene.image, scene.size, scene.pointers, scene.norms, results, mtCosine);
        benchmark::DoNotOptimize(results.data());
    }
    state.SetItemsProcessed(state.iterations() * 100);
}

void matchTemplateNormed(benchmark::State& state) {
    cv::setNumThreads(1);
    Scene scene;
    std::vector<float> results(100);
    cv::Mat scores;
    for (auto _ : state) {
        for (size_t i = 0; i < scene.templates.size(); ++i) {
            cv::matchTemplate(scene.image, scene.templates[i], scores, cv::TM_CCORR_NORMED);
            double maximum = 0;
            cv::minMaxLoc(scores, nullptr, &maximum);
            results[i] = static_cast<float>(maximum);
        }
        benchmark::DoNotOptimize(results.data());
    }
    state.SetItemsProcessed(state.iterations() * 100);
}

// Clustered positions with whole-number weights, so every windowed sum is exact in both forms.
void weightedItems(int n, std::vector<float>& positions, std::vector<float>& weights) {
    cv::RNG rng(static_cast<uint64_t>(n));
    positions.resize(static_cast<size_t>(n));
    weights.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        float const centre = static_cast<float>(rng.uniform(0, 20) * 50);
        positions[i] = centre + static_cast<float>(rng.gaussian(6.0));
        weights[i] = static_cast<float>(rng.uniform(1, 10));
    }
}

// The same peak by sorting: every item's windowed sum from prefix sums between two pointers, then
// the earliest item (in input order) with the strictly greatest positive sum, then its window's
// centroid in input order.
float sortedPeak(std::vector<float> const& positions, std::vector<float> const& weights, float window) {
    size_t const n = positions.size();
    if (n == 0) {
        return std::numeric_limits<float>::quiet_NaN();
    }
    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), size_t{0});
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return positions[a] < positions[b]; });
    std::vector<double> prefix(n + 1, 0.0);
    for (size_t k = 0; k < n; ++k) {
        prefix[k + 1] = prefix[k] + weights[order[k]];
    }
    std::vector<double> sums(n);
    size_t lo = 0;
    size_t hi = 0;
    for (size_t k = 0; k < n; ++k) {
        float const p = positions[order[k]];
        while (lo < n && !(std::fabs(p - positions[order[lo]]) < window) && positions[order[lo]] < p) {
            ++lo;
        }
        hi = std::max(hi, k);
        while (hi < n && std::fabs(positions[order[hi]] - p) < window) {
            ++hi;
        }
        sums[order[k]] = prefix[hi] - prefix[lo];
    }
    size_t best = 0;
    double greatest = 0;
    for (size_t i = 0; i < n; ++i) {
        if (sums[i] > greatest) {
            greatest = sums[i];
            best = i;
        }
    }
    float total = 0;
    float moments = 0;
    for (size_t k = 0; k < n; ++k) {
        if (std::fabs(positions[best] - positions[k]) < window) {
            total += weights[k];
            moments += positions[k] * weights[k];
        }
    }
    return moments / total;
}

void maxAproxAsWritten(benchmark::State& state) {
    std::vector<float> positions, weights;
    weightedItems(static_cast<int>(state.range(0)), positions, weights);
    float peak = 0;
    for (auto _ : state) {
        QAnalyse::maxAprox(positions, weights, 10.0f, peak);
        benchmark::DoNotOptimize(peak);
    }
    if (peak != sortedPeak(positions, weights, 10.0f)) {
        state.SkipWithError("the two forms disagree");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void maxAproxSorted(benchmark::State& state) {
    std::vector<float> positions, weights;
    weightedItems(static_cast<int>(state.range(0)), positions, weights);
    float peak = 0;
    for (auto _ : state) {
        peak = sortedPeak(positions, weights, 10.0f);
        benchmark::DoNotOptimize(peak);
    }
    float written = 0;
    QAnalyse::maxAprox(positions, weights, 10.0f, written);
    if (peak != written) {
        state.SkipWithError("the two forms disagree");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(compareCosine)->Unit(benchmark::kMillisecond);
BENCHMARK(matchTemplateNormed)->Unit(benchmark::kMillisecond);
BENCHMARK(maxAproxAsWritten)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(maxAproxSorted)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
