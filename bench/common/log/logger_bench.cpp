// Cost of a log call on the switched-off logger (the default unless "QUORVEX_LOG" is present)
// against an empty function call, and of 1,000,000 lines written to the daily log file against
// spdlog writing the same lines to a file with a flush per line.
#include <stdlib.h>

#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include "common/log/logger.h"
#include "common/system/quorvex_config.h"

namespace {

using common::log::level;
using common::log::logger;

constexpr int kLines = 1'000'000;
std::string g_folder;

// The call a switched-off log line is compared with: same arguments, no body.
__attribute__((noipa)) void emptyCall(fmt::string_view, level, fmt::string_view, int) {}

void BM_EmptyFunctionCall(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) {
        emptyCall("Common", level::Info, "line {} of the run", ++i);
    }
}

void BM_DisabledLogInternal(benchmark::State& state) {
    const auto log = logger::instance();
    int i = 0;
    for (auto _ : state) {
        log->log_internal("Common", level::Info, "line {} of the run", ++i);
    }
}

// The whole call site: the logger pointer is fetched (and released) for every line.
void BM_DisabledCallSite(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) {
        logger::instance()->log_internal("Common", level::Info, "line {} of the run", ++i);
    }
}

void BM_DailyFileMillionLines(benchmark::State& state) {
    const auto log = logger::instance();
    const std::string name = "reader";
    for (auto _ : state) {
        log->enable(true);
        for (int i = 0; i < kLines; ++i) {
            log->log_internal("Common", level::Info, "line {} of the run, device {}", i, name);
        }
        log->enable(false);
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}

void BM_SpdlogMillionLines(benchmark::State& state) {
    auto file = spdlog::basic_logger_mt("Common", g_folder + "/spdlog.log");
    file->set_pattern("[%H:%M:%S.%e] (%t) %L %n: %v");
    file->flush_on(spdlog::level::info);
    const std::string name = "reader";
    for (auto _ : state) {
        for (int i = 0; i < kLines; ++i) {
            file->info("line {} of the run, device {}", i, name);
        }
    }
    state.SetItemsProcessed(state.iterations() * kLines);
    spdlog::drop("Common");
}

BENCHMARK(BM_EmptyFunctionCall);
BENCHMARK(BM_DisabledLogInternal);
BENCHMARK(BM_DisabledCallSite);
BENCHMARK(BM_DailyFileMillionLines)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpdlogMillionLines)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    std::string pattern = (std::filesystem::temp_directory_path() / "paravon-log-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        return 1;
    }
    g_folder = pattern;
    // The daily file goes under the benchmark's own folder, never under HOME or /root.
    common::QuorvexConfig::SetRootPath(g_folder + "/appdata/");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(g_folder);
    return 0;
}
