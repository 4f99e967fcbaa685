// Cost of a gateway call that no module serves, the road every library call of the bus takes in
// the service, against a plain call of a function with the same arguments. The shared logger is
// off, as it is in the service unless "QUORVEX_LOG" is set.
#include <benchmark/benchmark.h>

#include "common/log/logger.h"
#include "common/modularity/module_gateway.h"

namespace {

// The call a gateway miss is compared with: same arguments, answers "not handled".
__attribute__((noipa)) int plainCall(int command, void* params, char* data, void** out, char** outData) {
    benchmark::DoNotOptimize(params);
    benchmark::DoNotOptimize(data);
    benchmark::DoNotOptimize(out);
    benchmark::DoNotOptimize(outData);
    return command == 0 ? 0 : 1;
}

void BM_PlainFunctionCall(benchmark::State& state) {
    void* list = nullptr;
    char* text = nullptr;
    for (auto _ : state) {
        benchmark::DoNotOptimize(plainCall(ePC_ProcessingTime_Check, nullptr, nullptr, &list, &text));
    }
}

void BM_GatewayMiss(benchmark::State& state) {
    common::log::logger::instance()->enable(false);
    void* list = nullptr;
    char* text = nullptr;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            moduleprocessgl::process(ePC_ProcessingTime_Check, nullptr, nullptr, &list, &text));
    }
}

// The holder form also adds and removes the carrier container of the output holder.
void BM_GatewayMissHolderForm(benchmark::State& state) {
    common::log::logger::instance()->enable(false);
    common::container::RclHolder input;
    common::container::RclHolder output;
    std::string outText;
    const std::string json = "{\"fileName\":\"db.json\"}";
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            moduleprocessgl::process(ePC_Resource_GetFile, input, json, output, outText));
    }
}

void BM_IsCommandSupported(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(moduleprocessgl::isCommandSupported(ePC_ProcessingTime_Check));
    }
}

BENCHMARK(BM_PlainFunctionCall);
BENCHMARK(BM_GatewayMiss);
BENCHMARK(BM_GatewayMissHolderForm);
BENCHMARK(BM_IsCommandSupported);

}  // namespace

BENCHMARK_MAIN();
