// Cost of one notification through the sender (connect, log, send, wait for "ACK", shut down,
// every time) against a bare nanomsg request on a connection kept open, both to the same "ACK"
// server in a child process: 5,000 exchanges each, their medians and the ratio, which is what
// keeping no connection between notifications costs. The sender logs to a file as the service does.
#include <nanomsg/nn.h>
#include <nanomsg/reqrep.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <easylogging++.h>

#include "DeviceService/ipc/ipc_push_socket.h"
#include "bench/forked_servers.h"

namespace {

constexpr char kNotification[] = "OnNotificationOptical&16&0";
constexpr int kExchanges = 5000;

std::string g_endpoint;
double g_pushMicros = 0;
double g_bareMicros = 0;

// Answers every request with "ACK", for ever.
[[noreturn]] void runAckServer(const std::string& endpoint) {
    const int s = nn_socket(AF_SP, NN_REP);
    if (s < 0 || nn_bind(s, endpoint.c_str()) < 0) {
        _exit(1);
    }
    for (;;) {
        void* message = nullptr;
        if (nn_recv(s, &message, NN_MSG, 0) >= 0) {
            nn_freemsg(message);
            nn_send(s, "ACK", 3, 0);
        }
    }
}

// The two take turns, one exchange each per iteration, so that both see the same machine load.
void BM_PushAgainstBareRequest(benchmark::State& state) {
    IpcPushSocket socket(g_endpoint);
    const std::string text = kNotification;
    const int bare = nn_socket(AF_SP, NN_REQ);
    nn_connect(bare, g_endpoint.c_str());
    std::vector<double> pushMicros;
    std::vector<double> bareMicros;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        socket.Push(text);
        auto end = std::chrono::steady_clock::now();
        pushMicros.push_back(std::chrono::duration<double, std::micro>(end - start).count());

        start = std::chrono::steady_clock::now();
        nn_send(bare, kNotification, sizeof kNotification - 1, 0);
        void* message = nullptr;
        if (nn_recv(bare, &message, NN_MSG, 0) < 0) {
            state.SkipWithError("no answer");
            break;
        }
        nn_freemsg(message);
        end = std::chrono::steady_clock::now();
        bareMicros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    nn_close(bare);
    if (!pushMicros.empty() && bareMicros.size() == pushMicros.size()) {
        g_pushMicros = bench_forked::median(pushMicros);
        g_bareMicros = bench_forked::median(bareMicros);
        state.counters["push_p50_us"] = g_pushMicros;
        state.counters["bare_p50_us"] = g_bareMicros;
    }
}

BENCHMARK(BM_PushAgainstBareRequest)->Iterations(kExchanges)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    bench_forked::ForkedServers servers;
    if (servers.folder().empty()) {
        return 1;
    }
    g_endpoint = servers.endpoint("notification");
    servers.Start([] { runAckServer(g_endpoint); }, {"notification.ipc"});
    el::Configurations logging;
    logging.setToDefault();
    logging.setGlobally(el::ConfigurationType::ToStandardOutput, "false");
    logging.setGlobally(el::ConfigurationType::ToFile, "true");
    logging.setGlobally(el::ConfigurationType::Filename, servers.folder() + "/service.log");
    el::Loggers::reconfigureAllLoggers(logging);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_pushMicros > 0 && g_bareMicros > 0) {
        std::printf("push / bare request, medians: %.2f us / %.2f us = %.2f\n", g_pushMicros, g_bareMicros,
                    g_pushMicros / g_bareMicros);
    }
    return 0;
}
