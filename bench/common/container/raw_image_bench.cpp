// Deep copy of a page-sized raw image against the floor of any copy: allocating the same two
// blocks and copying their bytes with memcpy.
#include <cstring>
#include <memory>

#include <benchmark/benchmark.h>

#include "common/container/raw_image.h"

namespace {

using namespace common::container;

// At 3 bytes a pixel a row takes 7200 bytes, already a multiple of four, so the pixels come to
// 7200 x 1700 = 12,240,000 bytes with no row padding.
constexpr int pageWidth = 2400;
constexpr int pageHeight = 1700;

RawImagePtr pageImage() {
    RawImagePtr image = createRic(pageWidth, pageHeight, 3);
    // Writing every byte before timing makes the system back the source with real memory, so page
    // faults on it don't fall into the first copy.
    std::memset(image->bits, 0x5A, image->bmi->bmiHeader.biSizeImage);
    return image;
}

void BM_DuplicateRawImage(benchmark::State& state) {
    RawImagePtr const source = pageImage();
    for (auto _ : state) {
        TRawImageContainer copy{};
        Duplicate(source.get(), copy);
        benchmark::DoNotOptimize(copy.bits);
        // Inside the timed loop, so its cost counts, just as the unique_ptr releases do in
        // BM_MemcpyReference.
        Clear(copy);
    }
    state.SetBytesProcessed(state.iterations() * source->bmi->bmiHeader.biSizeImage);
}
BENCHMARK(BM_DuplicateRawImage)->Unit(benchmark::kMicrosecond);

void BM_MemcpyReference(benchmark::State& state) {
    RawImagePtr const source = pageImage();
    size_t const length = source->bmi->bmiHeader.biSizeImage;
    for (auto _ : state) {
        // Plain new[] leaves the bytes uninitialised; std::make_unique would zero them first and
        // add a second pass over the block.
        auto bits = std::unique_ptr<unsigned char[]>(new unsigned char[length]);
        auto bmi = std::unique_ptr<unsigned char[]>(new unsigned char[sizeof(tagBITMAPINFO)]);
        std::memcpy(bits.get(), source->bits, length);
        std::memcpy(bmi.get(), source->bmi, sizeof(tagBITMAPINFO));
        benchmark::DoNotOptimize(bits.get());
        benchmark::DoNotOptimize(bmi.get());
    }
    state.SetBytesProcessed(state.iterations() * length);
}
BENCHMARK(BM_MemcpyReference)->Unit(benchmark::kMicrosecond);

// Creation and release without a pixel copy, to set beside BM_DuplicateRawImage.
void BM_CreateRic(benchmark::State& state) {
    for (auto _ : state) {
        RawImagePtr image = createRic(pageWidth, pageHeight, 3);
        benchmark::DoNotOptimize(image->bits);
    }
}
BENCHMARK(BM_CreateRic)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
