// Deep copy and release of a list of page images through the holder, against copying the same
// bytes with memcpy: into blocks allocated for the copy and freed after it (what any deep copy
// must at least do) and into blocks allocated once (plain memory bandwidth).
#include <cstring>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "common/container/container_copy.h"
#include "common/container/raw_image.h"
#include "common/container/rcl_holder.h"

namespace {

using namespace common::container;

constexpr int pageCount = 20;
// 1280 x 1365 pixels of 3 bytes: 5 MiB of pixels per page.
constexpr int pageWidth = 1280;
constexpr int pageHeight = 1365;

// Twenty type-1 containers, each owning a page image filled with a pattern.
struct PageList {
    std::vector<TResultContainer> containers;
    TResultContainerList list{};

    PageList() {
        for (int page = 0; page < pageCount; ++page) {
            RawImagePtr image = createRic(pageWidth, pageHeight, 3);
            std::memset(image->bits, 0x30 + page, image->bmi->bmiHeader.biSizeImage);
            TResultContainer container{};
            container.result_type = 1;
            container.light = 6;
            container.buf_length = sizeof(TRawImageContainer);
            container.buffer = image.release();
            container.page_idx = page;
            containers.push_back(container);
        }
        list = TResultContainerList{static_cast<uint32_t>(containers.size()), containers.data()};
    }
    ~PageList() {
        for (TResultContainer& container : containers) {
            Clear(&container);
        }
    }
    PageList(PageList const&) = delete;
    PageList& operator=(PageList const&) = delete;

    static TRawImageContainer const& image(TResultContainer const& container) {
        return *static_cast<TRawImageContainer const*>(static_cast<void*>(container.buffer));
    }
    int64_t pixelBytes() const {
        return int64_t{pageCount} * image(containers[0]).bmi->bmiHeader.biSizeImage;
    }
};

void BM_HolderDeepCopyAndRelease(benchmark::State& state) {
    PageList const pages;
    for (auto _ : state) {
        RclHolder holder(pages.list, false);
        benchmark::DoNotOptimize(holder.getRcList().back()->buffer);
    }
    state.SetBytesProcessed(state.iterations() * pages.pixelBytes());
}
BENCHMARK(BM_HolderDeepCopyAndRelease)->Unit(benchmark::kMillisecond);

// The twenty copies live together until the end, as the holder's copies do: with pages this
// large the allocator then hands memory back to the system on release and takes it anew.
void BM_MemcpyIntoNewBlocks(benchmark::State& state) {
    PageList const pages;
    for (auto _ : state) {
        std::vector<std::unique_ptr<unsigned char[]>> blocks;
        blocks.reserve(2 * pageCount);
        for (TResultContainer const& container : pages.containers) {
            TRawImageContainer const& image = PageList::image(container);
            size_t const length = image.bmi->bmiHeader.biSizeImage;
            blocks.emplace_back(new unsigned char[length]);
            std::memcpy(blocks.back().get(), image.bits, length);
            blocks.emplace_back(new unsigned char[sizeof(tagBITMAPINFO)]);
            std::memcpy(blocks.back().get(), image.bmi, sizeof(tagBITMAPINFO));
        }
        benchmark::DoNotOptimize(blocks.back().get());
    }
    state.SetBytesProcessed(state.iterations() * pages.pixelBytes());
}
BENCHMARK(BM_MemcpyIntoNewBlocks)->Unit(benchmark::kMillisecond);

void BM_MemcpyIntoKeptBlocks(benchmark::State& state) {
    PageList const pages;
    size_t const length = PageList::image(pages.containers[0]).bmi->bmiHeader.biSizeImage;
    std::vector<std::vector<unsigned char>> targets(pageCount, std::vector<unsigned char>(length));
    for (auto _ : state) {
        for (int page = 0; page < pageCount; ++page) {
            std::memcpy(targets[page].data(), PageList::image(pages.containers[page]).bits, length);
            benchmark::DoNotOptimize(targets[page].data());
        }
    }
    state.SetBytesProcessed(state.iterations() * pages.pixelBytes());
}
BENCHMARK(BM_MemcpyIntoKeptBlocks)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
