// The covered pixel count of an area under n glare spots (the union, found by a sweep over the
// x edges) against a plain loop that adds the clipped spots and subtracts their pairwise
// overlaps, which is cheaper but wrong wherever three or more spots meet.
#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "common/document/glares_holder.h"

namespace {

std::vector<cv::Rect> spots(int count) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> position(0, 900);
    std::uniform_int_distribution<int> size(10, 200);
    std::vector<cv::Rect> out;
    for (int i = 0; i < count; ++i) {
        out.emplace_back(position(random), position(random), size(random), size(random));
    }
    return out;
}

const cv::Rect kArea(100, 100, 700, 700);

void unionCount(benchmark::State& state) {
    const common::GlaresHolder glares(spots(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        benchmark::DoNotOptimize(glares.calcGlaringArea(kArea));
    }
}

void pairwiseSum(benchmark::State& state) {
    const std::vector<cv::Rect> all = spots(static_cast<int>(state.range(0)));
    std::vector<cv::Rect> pieces;
    for (auto _ : state) {
        pieces.clear();
        int64_t sum = 0;
        for (const cv::Rect& g : all) {
            const cv::Rect piece = kArea & g;
            if (piece.width > 0 && piece.height > 0) {
                pieces.push_back(piece);
                sum += piece.area();
            }
        }
        for (size_t i = 0; i < pieces.size(); ++i) {
            for (size_t j = i + 1; j < pieces.size(); ++j) {
                sum -= (pieces[i] & pieces[j]).area();
            }
        }
        benchmark::DoNotOptimize(sum);
    }
}

BENCHMARK(unionCount)->Arg(4)->Arg(16)->Arg(64);
BENCHMARK(pairwiseSum)->Arg(4)->Arg(16)->Arg(64);

}  // namespace

BENCHMARK_MAIN();
