// The diagnostic listing of a 200-record holder: with the logger off (the listing's usual state,
// where no line text may be built), with the logger on but filtering the listing's level out, and
// with every line written to a writer that drops it (the full cost of building the texts).
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "common/container/raw_image.h"
#include "common/container/rcl_holder.h"
#include "common/container/records_candidates.h"
#include "common/container/records_position.h"
#include "common/log/logger.h"
#include "common/log/writer.h"
#include "rclhelp/container_listing.h"

namespace {

// Three benchmarks time the same listing call on one shared holder, so they differ only in the
// state of the logger. That state lives in the object logger::instance() hands out, so each
// function sets what it needs before its loop, and the two that enable the logger disable it
// afterwards. The payload pointers lead into the shared object itself, which therefore has to stay
// in place while its holder is in use.
constexpr int kRecords = 200;

class DroppingWriter : public common::log::writer::base {
public:
    void formatter(std::unique_ptr<common::log::base_formatter>) override {}
    // Handing the text's size to DoNotOptimize keeps the compiler from discarding the read; the
    // text itself goes nowhere.
    void write(common::log::message const& m) override { benchmark::DoNotOptimize(m.text.size()); }
    void flush() override {}
};

// Page images, candidates, positions and format records over four pages.
struct Records {
    // Kind and page both follow i % 4, so each page holds 50 records of a single kind: record 5,
    // for example, has type 9 on page 1.
    Records() {
        image = common::container::createRic(1200, 800, 1);
        image->bmi->bmiHeader.biXPelsPerMeter = 11811;
        candidate.ID = 42;
        bounds.Width = 1000;
        bounds.Height = 631;
        bounds.Dpi = 11811;
        for (int i = 0; i < kRecords; ++i) {
            TResultContainer record{};
            record.page_idx = i % 4;
            switch (i % 4) {
                case 0:
                    record.result_type = 1;
                    record.buffer = image.get();
                    // 8 stays below the 16 bytes above which container_copy.cpp takes a raw image
                    // buffer for an image file.
                    record.buf_length = 8;
                    record.light = 6;
                    break;
                case 1:
                    record.result_type = 9;
                    record.buffer = &candidate;
                    break;
                case 2:
                    record.result_type = 85;
                    record.buffer = &bounds;
                    break;
                default:
                    record.result_type = 95;
                    // The number 2 itself fills the pointer field; it is no address and must not
                    // be dereferenced.
                    record.buffer = reinterpret_cast<void*>(2);
                    break;
            }
            values.push_back(record);
        }
        holder.addNoCopy(values);
    }

    common::container::RawImagePtr image{nullptr, nullptr};
    TOneCandidate candidate{};
    TBoundsResult bounds{};
    std::vector<TResultContainer> values;
    // Declared last and so destroyed first, while the payloads and records above still exist.
    common::container::RclHolder holder;
};

Records& records() {
    static Records shared;
    return shared;
}

void ListingLoggerOff(benchmark::State& state) {
    auto const logger = common::log::logger::instance();
    logger->enable(false);
    for (auto _ : state) {
        rclhelp::debug::printAllContainersType(records().holder);
    }
}

void ListingLevelFilteredOut(benchmark::State& state) {
    auto const logger = common::log::logger::instance();
    auto const dropping = std::make_shared<DroppingWriter>();
    logger->setDefaultWriter(dropping);
    logger->lvl(common::log::level::Error);
    logger->enable(true);
    for (auto _ : state) {
        rclhelp::debug::printAllContainersType(records().holder);
    }
    // The level returns to Info only once the logger is off, so no line slips through in between.
    logger->enable(false);
    logger->lvl(common::log::level::Info);
}

void ListingWritten(benchmark::State& state) {
    auto const logger = common::log::logger::instance();
    auto const dropping = std::make_shared<DroppingWriter>();
    logger->setDefaultWriter(dropping);
    // Set here again, so the result does not depend on which benchmark ran before.
    logger->lvl(common::log::level::Info);
    logger->enable(true);
    for (auto _ : state) {
        rclhelp::debug::printAllContainersType(records().holder);
    }
    logger->enable(false);
}

BENCHMARK(ListingLoggerOff);
BENCHMARK(ListingLevelFilteredOut);
BENCHMARK(ListingWritten);

}  // namespace

BENCHMARK_MAIN();
