// The road of a plain request while the chip side is in place: a client's request over the nanomsg
// socket, the dispatcher with the real optical and RFID adapters over the two stand-in libraries,
// both connected, and the reply back. A property read and a cancel (a call into the RFID library),
// with the chip side idle and while a reading of the chip is under way, beside the socket road of a
// ready-made reply (what the transport alone costs).
#include <stdlib.h>

#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/DeviceService/served_requests.h"

namespace {

constexpr char kReadyMade[] = "ready-made";
constexpr char kReadyReply[] = R"({"result":null})";
constexpr char kPropertyRead[] = R"({"command":"GetPropertyValue","property":"DoRFID"})";
constexpr char kCancel[] = R"({"command":"RFIDCancelReading"})";

// A service as paravon_app runs it, in this process, with "DoRFID" on: its dispatcher behind the
// reply socket on a thread of its own, both sides connected. A reading of the chip lasts until it is
// cancelled. A client socket sends the requests.
class Service {
public:
    Service() : served_("rfid-request-road") {
        const std::string& work = served_.work();
        std::ofstream(work + "/rfid.json") << R"({"devices": ["Quorvex RFID Reader"], "scenarioDelayMs": 600000})";
        setenv("RFID_STANDIN_FIXTURE", (work + "/rfid.json").c_str(), 1);
        setenv("ORLITH_STANDIN_FIXTURE", PARAVON_SOURCE_DIR "/standin/orlith/sample/fixture.json", 1);
        ready_ = served_.Start("{\"LibOrlith40\": \"" PARAVON_ORLITH_STANDIN
                               "\", \"DoRFID\": true, \"LibRFID\": \"" PARAVON_RFID_STANDIN "\"}\n",
                               {{R"({"command": "Connect", "name": ""})", R"({"result":0,"result_rfid":1})"}},
                               [](const std::string& request, std::string& reply) {
                                   if (request != kReadyMade) {
                                       return false;
                                   }
                                   reply = kReadyReply;
                                   return true;
                               });
    }

    bool ready() const { return ready_; }

    // The request sent and its whole reply received; empty on failure.
    std::string roundTrip(const std::string& request) {
        std::string reply;
        return served_.roundTrip(request, &reply) < 0 ? std::string() : reply;
    }

private:
    bench_service::ServedDispatcher served_;
    bool ready_ = false;
};

Service& service() {
    static Service instance;
    return instance;
}

// Requests one reply after another, each checked against the first.
void roundTrips(benchmark::State& state, const std::string& request) {
    Service& road = service();
    const std::string expected = road.ready() ? road.roundTrip(request) : std::string();
    if (expected.empty()) {
        state.SkipWithError("the service does not answer");
        return;
    }
    for (auto _ : state) {
        if (road.roundTrip(request) != expected) {
            state.SkipWithError("wrong reply");
            return;
        }
    }
}

// Argument 1: a reading of the chip is under way meanwhile (started before, cancelled after).
void WithReading(benchmark::State& state, const char* request) {
    const bool reading = state.range(0) != 0;
    if (reading && service().roundTrip(R"({"command":"WaitAndReadRFID"})") != R"({"result":1})") {
        state.SkipWithError("no reading started");
        return;
    }
    roundTrips(state, request);
    if (reading) {
        service().roundTrip(kCancel);
    }
}

void PropertyRead(benchmark::State& state) {
    WithReading(state, kPropertyRead);
}

void CancelReading(benchmark::State& state) {
    WithReading(state, kCancel);
}

void ReadyReplyRoad(benchmark::State& state) {
    roundTrips(state, kReadyMade);
}

}  // namespace

BENCHMARK(PropertyRead)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(CancelReading)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(ReadyReplyRoad)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_MAIN();
