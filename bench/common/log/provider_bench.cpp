// Cost of a traced scope (begin and end line) and of a scope logger's intermediate line while
// the logger is switched off, the common case, against a plain log call site; and with the
// logger on, writing to a writer that drops the lines, against the same plain call.
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "common/log/logger.h"
#include "common/log/provider.h"
#include "common/log/writer.h"
#include "common/system/quorvex_config.h"

namespace {

using common::log::level;
using common::log::logger;
using common::log::provider;

// Receives the lines and keeps nothing, so only the logging path itself is measured.
class DroppingWriter : public common::log::writer::base {
public:
    void formatter(std::unique_ptr<common::log::base_formatter>) override {}
    void write(const common::log::message& m) override { benchmark::DoNotOptimize(m.text.data()); }
    void flush() override {}
};

void switchLogger(bool on) {
    const auto log = logger::instance();
    log->setDefaultWriter(std::make_shared<DroppingWriter>());
    log->enable(on);
}

void BM_PlainCallSite(benchmark::State& state) {
    switchLogger(state.range(0) != 0);
    int i = 0;
    for (auto _ : state) {
        logger::instance()->log_internal("Common", level::Info, "line {} of the run", ++i);
    }
}

void BM_ScopeBeginEnd(benchmark::State& state) {
    switchLogger(state.range(0) != 0);
    for (auto _ : state) {
        provider scope("global::finishInitStep()");
    }
}

void BM_ScopeIntermediateLine(benchmark::State& state) {
    switchLogger(state.range(0) != 0);
    provider scope("global::finishInitStep()");
    int i = 0;
    for (auto _ : state) {
        scope("line {} of the run", ++i);
    }
}

BENCHMARK(BM_PlainCallSite)->Arg(0)->Arg(1);
BENCHMARK(BM_ScopeBeginEnd)->Arg(0)->Arg(1);
BENCHMARK(BM_ScopeIntermediateLine)->Arg(0)->Arg(1);

}  // namespace

int main(int argc, char** argv) {
    std::string pattern = (std::filesystem::temp_directory_path() / "paravon-scope-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        return 1;
    }
    // The process-wide logger's daily file would go under the data folder: keep it out of HOME.
    common::QuorvexConfig::SetRootPath(pattern + "/appdata/");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(pattern);
    return 0;
}
