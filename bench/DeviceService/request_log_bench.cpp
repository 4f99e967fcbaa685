// What the request and reply log lines add to the handling of a request that carries 5 MB of base64
// (the shape of an appended page image): the dispatcher's handling alone against the socket's road,
// which asks for the request's log form first and the reply's after, and the reply log form of a
// 5 MB image reply, which is shown by its length.
#include <random>
#include <string>

#include <benchmark/benchmark.h>

#include "DeviceService/paravon.h"
#include "fake_adapters.h"

namespace {

constexpr size_t kSize = 5 * 1024 * 1024;

// A request whose handler is cheap and ignores the big member, so that reading the request is
// what is measured.
const std::string& bigRequest() {
    static const std::string request = [] {
        static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::mt19937 random(7);
        std::string base64(kSize, 'A');
        for (auto& c : base64) {
            c = alphabet[random() % 64];
        }
        return R"({"command":"GetPropertyValue","property":"DoRFID","data":")" + base64 + R"("})";
    }();
    return request;
}

Paravon& dispatcher() {
    static Paravon paravon("ipc:///tmp/paravon-request-log-bench.ipc");
    return paravon;
}

void HandledAlone(benchmark::State& state) {
    const std::string& request = bigRequest();
    for (auto _ : state) {
        std::string reply;
        dispatcher().ProcessMsg(request, reply);
        benchmark::DoNotOptimize(reply.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * request.size()));
}

void HandledWithLogForms(benchmark::State& state) {
    const std::string& request = bigRequest();
    for (auto _ : state) {
        std::string shown;
        std::string reply;
        dispatcher().RequestForLog(request, shown);
        dispatcher().ProcessMsg(request, reply);
        dispatcher().ReplyForLog(reply, shown);
        benchmark::DoNotOptimize(shown.data());
        benchmark::DoNotOptimize(reply.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * request.size()));
}

void ImageReplyLogForm(benchmark::State& state) {
    paravon_test::setTextAnswer("ParavonOptical::GetReaderFileImage(0)", std::string(kSize, 'J'));
    std::string reply;
    dispatcher().ProcessMsg(R"({"command": "GetReaderFileImage", "index": 0})", reply);
    for (auto _ : state) {
        std::string shown;
        benchmark::DoNotOptimize(dispatcher().ReplyForLog(reply, shown));
    }
}

BENCHMARK(HandledAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(HandledWithLogForms)->Unit(benchmark::kMillisecond);
BENCHMARK(ImageReplyLogForm)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
