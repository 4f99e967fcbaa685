// Template comparison by cosine similarity (100 templates of 32 x 32 on a 400 x 300 image) beside
// OpenCV's normalised cross-correlation search of the same templates, and the library's weighted-
// position peak finder (windows over sorted positions) beside the same rule written every item
// against every item, at 1,000 and 10,000 items. All single-threaded.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "imageanalysis/qanalyse.h"
#include "imageanalysis/template_compare.h"
#include "tests/imageanalysis/all_pairs_peak.h"

namespace {

// Input shared by both template benchmarks. The fixed seed gives each the same image and
// templates. The entries of pointers refer to pixels owned by templates, so they are valid only
// while the scene lives.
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
                // The upper bounds are exclusive, so the furthest corner is (367, 267) and the cut
                // ends at 399 x 299, inside the 400 x 300 image. copyTo gives the template its own
                // compact rows; a plain view would keep the image's 400-byte step.
                image(cv::Rect(rng.uniform(0, 368), rng.uniform(0, 268), 32, 32)).copyTo(templ);
            } else {
                rng.fill(templ, cv::RNG::UNIFORM, 0, 256);
            }
            templates.push_back(templ);
            // The dot product with itself is the sum of squared pixels, with no square root taken:
            // a template filled with 2 would give 1024 * 4 = 4096.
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
    // One item per template; the 100 has to follow the count made in Scene.
    state.SetItemsProcessed(state.iterations() * 100);
}

void matchTemplateNormed(benchmark::State& state) {
    cv::setNumThreads(1);
    Scene scene;
    std::vector<float> results(100);
    cv::Mat scores;
    for (auto _ : state) {
        for (size_t i = 0; i < scene.templates.size(); ++i) {
            // Scores every placement, a map of 369 x 269 values, of which only the maximum is
            // kept. This mode subtracts no mean, so a score is the cosine between the template and
            // the patch under it.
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
    // Seeding with n gives the library and the all-pairs form identical items for the same size.
    cv::RNG rng(static_cast<uint64_t>(n));
    positions.resize(static_cast<size_t>(n));
    weights.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        // Centres lie at 0, 50, ... 950 with a spread of 6, so the midpoint between neighbours is
        // about four deviations away. Weights run from 1 to 9, so even 10,000 items sum to at most
        // 90,000, which a float holds exactly.
        float const centre = static_cast<float>(rng.uniform(0, 20) * 50);
        positions[i] = centre + static_cast<float>(rng.gaussian(6.0));
        weights[i] = static_cast<float>(rng.uniform(1, 10));
    }
}

void maxAproxLibrary(benchmark::State& state) {
    std::vector<float> positions, weights;
    weightedItems(static_cast<int>(state.range(0)), positions, weights);
    float peak = 0;
    for (auto _ : state) {
        QAnalyse::maxAprox(positions, weights, 10.0f, peak);
        benchmark::DoNotOptimize(peak);
    }
    // Runs after the loop, outside the measured time. Exact float comparison is intended here, as
    // the weight sums carry no rounding.
    if (peak != all_pairs::weightedPeak(positions, weights, 10.0f).peak) {
        state.SkipWithError("the two forms disagree");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void maxAproxAllPairs(benchmark::State& state) {
    std::vector<float> positions, weights;
    weightedItems(static_cast<int>(state.range(0)), positions, weights);
    float peak = 0;
    for (auto _ : state) {
        peak = all_pairs::weightedPeak(positions, weights, 10.0f).peak;
        benchmark::DoNotOptimize(peak);
    }
    // The same check from the other side, so either benchmark run alone still verifies the result.
    float library = 0;
    QAnalyse::maxAprox(positions, weights, 10.0f, library);
    if (peak != library) {
        state.SkipWithError("the two forms disagree");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(compareCosine)->Unit(benchmark::kMillisecond);
BENCHMARK(matchTemplateNormed)->Unit(benchmark::kMillisecond);
BENCHMARK(maxAproxLibrary)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
// All pairs means 1,000,000 combinations at the first size and 100,000,000 at the second, so a
// tenfold input costs about a hundredfold time.
BENCHMARK(maxAproxAllPairs)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
