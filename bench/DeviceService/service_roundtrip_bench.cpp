// Latency of one request round trip through the service (socket, request log lines, JSON parse,
// dispatch, reply) against a bare nanomsg REP echo on the same kind of ipc:// endpoint. Both
// servers run as child processes; the service logs with the default logging configuration to a
// file. 10,000 round trips to each, with their median and 99th percentile and the ratios.
#include <fcntl.h>
#include <nanomsg/nn.h>
#include <nanomsg/reqrep.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "DeviceService/paravon_service.h"

namespace {

constexpr int kRoundTrips = 10'000;
constexpr char kRequest[] = R"({"command":"GetPropertyValue","property":"DoRFID"})";

std::string g_folder;
std::string g_echoEndpoint;
std::string g_serviceEndpoint;
std::string g_serviceReply;

struct Percentiles {
    double p50 = 0;
    double p99 = 0;
};
Percentiles g_echo;
Percentiles g_service;

// Answers every request with its own bytes, for ever.
[[noreturn]] void runEcho(const std::string& endpoint) {
    const int s = nn_socket(AF_SP, NN_REP);
    if (s < 0 || nn_bind(s, endpoint.c_str()) < 0) {
        _exit(1);
    }
    for (;;) {
        void* message = nullptr;
        const int n = nn_recv(s, &message, NN_MSG, 0);
        if (n >= 0) {
            nn_send(s, message, static_cast<size_t>(n), 0);
            nn_freemsg(message);
        }
    }
}

pid_t startChild(void (*body)()) {
    const pid_t pid = fork();
    if (pid == 0) {
        body();
        _exit(0);
    }
    return pid;
}

// One request and its reply; empty when none came.
std::string roundTrip(int s) {
    if (nn_send(s, kRequest, sizeof kRequest - 1, 0) < 0) {
        return {};
    }
    void* message = nullptr;
    const int n = nn_recv(s, &message, NN_MSG, 0);
    if (n < 0) {
        return {};
    }
    std::string reply(static_cast<const char*>(message), static_cast<size_t>(n));
    nn_freemsg(message);
    return reply;
}

int connectClient(const std::string& endpoint) {
    const int s = nn_socket(AF_SP, NN_REQ);
    const int timeoutMs = 10000;
    nn_setsockopt(s, NN_SOL_SOCKET, NN_RCVTIMEO, &timeoutMs, sizeof timeoutMs);
    nn_connect(s, endpoint.c_str());
    return s;
}

Percentiles percentiles(std::vector<double>& micros) {
    std::sort(micros.begin(), micros.end());
    return {micros[micros.size() / 2], micros[micros.size() * 99 / 100]};
}

// The two servers take turns, one round trip each per iteration, so that both see the same
// machine load.
void BM_RoundTrips(benchmark::State& state) {
    const int echo = connectClient(g_echoEndpoint);
    const int service = connectClient(g_serviceEndpoint);
    // The first round trips wait for the servers to be up.
    g_serviceReply = roundTrip(service);
    if (roundTrip(echo).empty() || g_serviceReply.empty()) {
        state.SkipWithError("no reply from a server");
    }
    std::vector<double> echoMicros;
    std::vector<double> serviceMicros;
    echoMicros.reserve(kRoundTrips);
    serviceMicros.reserve(kRoundTrips);
    const auto timed = [](int s, std::vector<double>& micros) {
        const auto start = std::chrono::steady_clock::now();
        const std::string answer = roundTrip(s);
        micros.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(answer.data());
    };
    for (auto _ : state) {
        timed(echo, echoMicros);
        timed(service, serviceMicros);
    }
    nn_close(echo);
    nn_close(service);
    g_echo = percentiles(echoMicros);
    g_service = percentiles(serviceMicros);
    state.counters["echo_p50_us"] = g_echo.p50;
    state.counters["echo_p99_us"] = g_echo.p99;
    state.counters["service_p50_us"] = g_service.p50;
    state.counters["service_p99_us"] = g_service.p99;
}

BENCHMARK(BM_RoundTrips)->Iterations(kRoundTrips)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    char pattern[] = "/tmp/paravon-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        return 1;
    }
    g_folder = pattern;
    g_echoEndpoint = "ipc://" + g_folder + "/echo.ipc";
    g_serviceEndpoint = "ipc://" + g_folder + "/reqrep.ipc";
    // Any readable file stands for the recognition library with the recording adapters.
    std::ofstream(g_folder + "/paravon.conf") << R"({"LibOrlith40": "/proc/self/exe"})";

    // The servers are forked before this process opens any socket of its own.
    const pid_t echo = startChild([] { runEcho(g_echoEndpoint); });
    const pid_t service = startChild([] {
        const int log = open((g_folder + "/service.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(log, 1);
        dup2(log, 2);
        _exit(paravon::RunService(g_folder + "/paravon.conf", g_serviceEndpoint,
                                  "ipc://" + g_folder + "/notification.ipc"));
    });

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("service reply: %s\n", g_serviceReply.c_str());
    if (g_echo.p50 > 0 && g_echo.p99 > 0) {
        std::printf("service / echo: p50 %.2f us / %.2f us = %.2f, p99 %.2f us / %.2f us = %.2f\n",
                    g_service.p50, g_echo.p50, g_service.p50 / g_echo.p50, g_service.p99, g_echo.p99,
                    g_service.p99 / g_echo.p99);
    }

    kill(echo, SIGTERM);
    kill(service, SIGTERM);
    waitpid(echo, nullptr, 0);
    waitpid(service, nullptr, 0);
    std::error_code ignored;
    std::filesystem::remove_all(g_folder, ignored);
    return 0;
}
