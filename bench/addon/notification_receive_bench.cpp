// A notification of 3 MB, as a result's XML with a portrait of 800 x 1000 pixels is, received by the
// addon's notification socket (IpcPullSocket, which lifts nanomsg's size limit, logs the text and
// answers "ACK") against a plain nanomsg REP socket with the limit lifted that takes the
// message and answers "ACK". Both receivers run in a child process, as the addon runs apart from the
// service; this process sends to each in turn on a connection of its own and times the exchange,
// send to answer. Prints the medians and their ratio.
#include <nanomsg/nn.h>
#include <nanomsg/reqrep.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <easylogging++.h>

#include "addon/src/ipc_pull_socket.h"
#include "bench/forked_servers.h"

namespace {

constexpr std::size_t kSize = 3200664;
constexpr char kHead[] = "OnResultReadyXML&6&";
constexpr int kExchanges = 400;

std::string g_pullEndpoint;
std::string g_plainEndpoint;
std::string g_logFile;
double g_pullMicros = 0;
double g_plainMicros = 0;

// Base64-like text behind the event's head, as the XML's image data is.
std::string notification() {
    constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text = kHead;
    uint32_t state = 12345;
    while (text.size() < kSize) {
        state = state * 1103515245u + 12345u;
        text.push_back(alphabet[(state >> 16) & 63]);
    }
    return text;
}

// The addon's receiver, as its notification thread runs it: one Pull after another, each text handed
// on in the buffer it came in.
[[noreturn]] void pullForever() {
    IpcPullSocket socket(g_pullEndpoint, 60000);
    if (!socket.StartPulling()) {
        _exit(1);
    }
    for (;;) {
        nn::message text;
        if (socket.Pull(text)) {
            benchmark::DoNotOptimize(text.data());
        }
    }
}

// A plain REP socket that takes any size and answers "ACK".
[[noreturn]] void answerForever() {
    const int s = nn_socket(AF_SP, NN_REP);
    const int unlimited = -1;
    if (s < 0 || nn_setsockopt(s, NN_SOL_SOCKET, NN_RCVMAXSIZE, &unlimited, sizeof unlimited) < 0 ||
        nn_bind(s, g_plainEndpoint.c_str()) < 0) {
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

[[noreturn]] void runReceivers() {
    el::Configurations logging;
    logging.setToDefault();
    logging.setGlobally(el::ConfigurationType::ToStandardOutput, "false");
    logging.setGlobally(el::ConfigurationType::ToFile, "true");
    logging.setGlobally(el::ConfigurationType::Filename, g_logFile);
    el::Loggers::reconfigureAllLoggers(logging);
    std::thread plain(answerForever);
    pullForever();
}

// One sender socket per receiver, each kept connected; the two take turns, so that both see the same
// machine load.
void BM_PullSocketAgainstPlainRep(benchmark::State& state) {
    const std::string text = notification();
    int senders[2];
    for (int i = 0; i < 2; ++i) {
        senders[i] = nn_socket(AF_SP, NN_REQ);
        const int timeoutMs = 10000;
        nn_setsockopt(senders[i], NN_SOL_SOCKET, NN_RCVTIMEO, &timeoutMs, sizeof timeoutMs);
        nn_connect(senders[i], (i == 0 ? g_pullEndpoint : g_plainEndpoint).c_str());
    }
    std::vector<double> micros[2];
    bool answered = true;
    for (auto _ : state) {
        for (int i = 0; i < 2 && answered; ++i) {
            const auto start = std::chrono::steady_clock::now();
            void* answer = nullptr;
            answered = nn_send(senders[i], text.data(), text.size(), 0) >= 0 &&
                       nn_recv(senders[i], &answer, NN_MSG, 0) == 3;
            if (!answered) {
                state.SkipWithError(i == 0 ? "the pull socket did not answer within 10 s"
                                           : "the plain socket did not answer within 10 s");
                break;
            }
            nn_freemsg(answer);
            micros[i].push_back(
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        }
        if (!answered) {
            break;
        }
    }
    for (const int s : senders) {
        nn_close(s);
    }
    if (!micros[0].empty() && micros[0].size() == micros[1].size()) {
        g_pullMicros = bench_forked::median(micros[0]);
        g_plainMicros = bench_forked::median(micros[1]);
        state.counters["pull_p50_us"] = g_pullMicros;
        state.counters["plain_p50_us"] = g_plainMicros;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 2 * text.size()));
}

BENCHMARK(BM_PullSocketAgainstPlainRep)->Iterations(kExchanges)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    bench_forked::ForkedServers servers;
    if (servers.folder().empty()) {
        return 1;
    }
    g_pullEndpoint = servers.endpoint("pull");
    g_plainEndpoint = servers.endpoint("plain");
    g_logFile = servers.folder() + "/addon.log";
    servers.Start(runReceivers, {"pull.ipc", "plain.ipc"});

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_pullMicros > 0 && g_plainMicros > 0) {
        std::printf("pull socket / plain REP socket, medians: %.0f us / %.0f us = %.2f\n", g_pullMicros,
                    g_plainMicros, g_pullMicros / g_plainMicros);
    }
    return 0;
}
