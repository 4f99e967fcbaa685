// Filters, page lists and page splits over a 500-record result list, each against the plain
// standard-library loop that does the same selection: std::copy_if into a reserved vector, and
// sort plus unique over the page numbers.
#include <algorithm>
#include <iterator>
#include <vector>

#include <benchmark/benchmark.h>

#include "common/container/rcl_holder.h"
#include "rclhelp/container_filters.h"
#include "rclhelp/container_list.h"

namespace {

// Each library call is timed next to a hand-written loop over the same input, and results go to
// DoNotOptimize so that the work is not removed. The input is built once and shared as const; the
// filter and page-list benchmarks read it through pointers, the split benchmarks through the
// records themselves. Output vectors of the plain loops are created inside the timed loop, so
// their allocations count.
constexpr int recordCount = 500;
constexpr int pageCount = 5;

// Records spread over five pages (and some on no page), every fourth one at exposure 0.
struct Records {
    std::vector<TResultContainer> values;
    std::vector<TResultContainer*> pointers;

    // The vector gets its full size before any address is taken, as later growth would leave the
    // pointers dangling. A copy of this struct would still point into the original's records.
    Records() {
        values.resize(recordCount);
        for (int i = 0; i < recordCount; ++i) {
            TResultContainer& rc = values[i];
            rc.result_type = 1 + i % 7;
            rc.light = 6;
            // XML_length carries the exposure here and XML_buffer stays null, so 50 is no text
            // length. 125 of the 500 records get 0.
            rc.XML_length = i % 4 == 0 ? 0 : 50;
            // 255 means no page: record 22 gets 255, record 23 gets page 3. In all 46 records have
            // no page and 454 do.
            rc.page_idx = i % 11 == 0 ? 255 : i % pageCount;
            rc.list_idx = i % 3;
        }
        for (TResultContainer& rc : values) {
            pointers.push_back(&rc);
        }
    }
};

Records const& records() {
    static Records const shared;
    return shared;
}

void FilterByExposure(benchmark::State& state) {
    std::vector<TResultContainer*> const& input = records().pointers;
    for (auto _ : state) {
        benchmark::DoNotOptimize(rclhelp::filterByExposure(input, 0));
    }
}
BENCHMARK(FilterByExposure);

void FilterByExposureCopyIf(benchmark::State& state) {
    std::vector<TResultContainer*> const& input = records().pointers;
    for (auto _ : state) {
        std::vector<TResultContainer*> kept;
        // Room for all 500 pointers means one allocation, although only 125 are kept.
        kept.reserve(input.size());
        std::copy_if(input.begin(), input.end(), std::back_inserter(kept),
                     [](TResultContainer const* rc) { return rc->XML_length == 0; });
        benchmark::DoNotOptimize(kept);
    }
}
BENCHMARK(FilterByExposureCopyIf);

void GetPages(benchmark::State& state) {
    std::vector<TResultContainer*> const& input = records().pointers;
    for (auto _ : state) {
        benchmark::DoNotOptimize(rclhelp::getPages(input));
    }
}
BENCHMARK(GetPages);

void GetPagesSortUnique(benchmark::State& state) {
    std::vector<TResultContainer*> const& input = records().pointers;
    for (auto _ : state) {
        std::vector<int> pages;
        pages.reserve(input.size());
        for (TResultContainer const* rc : input) {
            if (rc->page_idx != 255) {
                pages.push_back(rc->page_idx);
            }
        }
        std::sort(pages.begin(), pages.end());
        // unique drops only neighbouring duplicates, hence the sort before it; 454 numbers shrink
        // to 0, 1, 2, 3, 4.
        pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
        benchmark::DoNotOptimize(pages);
    }
}
BENCHMARK(GetPagesSortUnique);

void SplitByPage(benchmark::State& state) {
    // The list needs a mutable array and the shared records are const, hence the copy. It is
    // declared before the holder so that it outlives it.
    std::vector<TResultContainer> values = records().values;
    common::container::RclHolder const holder(TResultContainerList{recordCount, values.data()}, true);
    for (auto _ : state) {
        benchmark::DoNotOptimize(rclhelp::splitByPage(holder));
    }
}
BENCHMARK(SplitByPage);

// The same selection without holders: one vector of record copies per page.
void SplitByPageCopyIf(benchmark::State& state) {
    std::vector<TResultContainer> const& values = records().values;
    for (auto _ : state) {
        std::vector<std::vector<TResultContainer>> split;
        // One pass per page, 2500 tests in all. Records at 255 match no page and are left out;
        // page 0 gets 90 records, the other four 91 each.
        for (int page = 0; page < pageCount; ++page) {
            std::vector<TResultContainer> ofPage;
            ofPage.reserve(values.size());
            std::copy_if(values.begin(), values.end(), std::back_inserter(ofPage),
                         [page](TResultContainer const& rc) { return rc.page_idx == page; });
            split.push_back(std::move(ofPage));
        }
        benchmark::DoNotOptimize(split);
    }
}
BENCHMARK(SplitByPageCopyIf);

}  // namespace

BENCHMARK_MAIN();
