// One scan's time as a client sees it: from sending "GetImages" until "OnProcessingFinished&" arrives,
// with "SaveImages" on, so that the end of the processing saves the page and graphic-field images
// into the results folder. The dispatcher and the real optical adapter over the stand-in library serve
// the sample document in this process; a notification endpoint of the benchmark's own acknowledges
// every notification, as the addon does, and notes when the end arrives.
#include <nanomsg/nn.h>
#include <nanomsg/reqrep.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "bench/DeviceService/served_requests.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kFinished[] = "OnProcessingFinished&";
constexpr auto kBound = std::chrono::seconds(30);

// The client's notification endpoint: acknowledges each notification and counts the ends.
class Notifications {
public:
    explicit Notifications(const std::string& endpoint) : socket_(nn_socket(AF_SP, NN_REP)) {
        const int pollMs = 50;
        nn_setsockopt(socket_, NN_SOL_SOCKET, NN_RCVTIMEO, &pollMs, sizeof pollMs);
        const int unlimited = -1;
        nn_setsockopt(socket_, NN_SOL_SOCKET, NN_RCVMAXSIZE, &unlimited, sizeof unlimited);
        bound_ = nn_bind(socket_, endpoint.c_str()) >= 0;
        thread_ = std::thread([this] { Serve(); });
    }
    ~Notifications() {
        stop_ = true;
        thread_.join();
        nn_close(socket_);
    }

    bool bound() const { return bound_; }

    // The ends arrived so far.
    long ends() {
        std::lock_guard<std::mutex> lock(mutex_);
        return ends_;
    }

    // Waits until more than `before` ends arrived; the time the last one arrived, or nothing in time.
    bool waitForEnd(long before, Clock::time_point& arrived) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!ended_.wait_for(lock, kBound, [&] { return ends_ > before; })) {
            return false;
        }
        arrived = lastEnd_;
        return true;
    }

private:
    void Serve() {
        while (!stop_) {
            char* message = nullptr;
            const int length = nn_recv(socket_, &message, NN_MSG, 0);
            if (length < 0) {
                continue;
            }
            const auto now = Clock::now();
            if (std::string(message, static_cast<std::size_t>(length)) == kFinished) {
                std::lock_guard<std::mutex> lock(mutex_);
                ++ends_;
                lastEnd_ = now;
            }
            nn_freemsg(message);
            nn_send(socket_, "ACK", 3, 0);
            ended_.notify_all();
        }
    }

    const int socket_;
    bool bound_ = false;
    std::atomic<bool> stop_{false};
    // Guards ends_ and lastEnd_.
    std::mutex mutex_;
    std::condition_variable ended_;
    long ends_ = 0;
    Clock::time_point lastEnd_;
    std::thread thread_;
};

void ScanToItsEnd(benchmark::State& state) {
    bench_service::ServedDispatcher served("scan-end", 5000);
    const std::string& work = served.work();
    setenv("ORLITH_STANDIN_FIXTURE", PARAVON_SOURCE_DIR "/standin/orlith/sample/fixture.json", 1);
    Notifications notifications(served.notificationEndpoint());
    const bool ready =
        served.Start("{\"LibOrlith40\": \"" PARAVON_ORLITH_STANDIN "\", \"DoRFID\": false}\n",
                     {{R"({"command": "Connect", "name": ""})", ""},
                      {R"({"command": "SetPropertyValue", "property": "saveResultsPath", "value": ")" + work +
                           "/results\"}",
                       R"({"result": true})"},
                      {R"({"command": "SetPropertyValue", "property": "SaveImages", "value": true})",
                       R"({"result": true})"}},
                     [](const std::string&, std::string&) { return false; });
    if (!ready || !notifications.bound()) {
        state.SkipWithError("the service does not serve the sample");
        return;
    }
    for (auto _ : state) {
        const long before = notifications.ends();
        const auto sent = Clock::now();
        std::string reply;
        Clock::time_point ended;
        if (served.roundTrip(R"({"command": "GetImages"})", &reply) < 0 ||
            !notifications.waitForEnd(before, ended)) {
            state.SkipWithError("no end of the scan");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(ended - sent).count());
    }
}

}  // namespace

BENCHMARK(ScanToItsEnd)->Iterations(200)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_MAIN();
