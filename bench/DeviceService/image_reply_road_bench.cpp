// The whole road of an image reply as the service serves it: a client's request over the nanomsg
// socket, the dispatcher, the real optical adapter over the stand-in recognition library serving
// a 5 MB page image and a 5 MB graphic field, the reply text and its way back to the client. Beside
// it, in the same program: the reply text alone, RapidJSON's Writer::String of the same bytes, a
// plain memcpy of them,
// the socket road of a reply that is ready made (what the transport alone costs), and the road as
// it was while the adapter handed the bytes over as a vector of their own (the same road plus that
// full-size copy per request). Every road reports its resident peak and the fresh pages one
// request touches.
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "DeviceService/paravon_reply_text.h"
#include "bench/DeviceService/served_requests.h"
#include "bench/memory_use.h"

namespace {

constexpr std::size_t kSize = 5 * 1024 * 1024;

// Compressed data: bytes spread evenly over all values (the page image).
std::string jpegLike() {
    std::mt19937 random(7);
    std::string bytes(kSize, '\0');
    for (auto& b : bytes) {
        b = static_cast<char>(random() & 0xFF);
    }
    return bytes;
}

// Uncompressed pixels: smooth gradients with many small values (the graphic field).
std::string bmpLike() {
    std::string bytes(kSize, '\0');
    for (std::size_t i = 0; i < kSize; ++i) {
        bytes[i] = static_cast<char>((i / 3 + i % 3 * 40) & 0xFF);
    }
    return bytes;
}

const std::string& data(int which) {
    static const std::string jpeg = jpegLike();
    static const std::string bmp = bmpLike();
    return which == 0 ? jpeg : bmp;
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the one occurrence of `what` in `text`.
void replaceIn(std::string& text, const std::string& what, const std::string& with) {
    text.replace(text.find(what), what.size(), with);
}

// A service as paravon_app runs it, in this process: its dispatcher behind the reply socket on a
// thread of its own, the stand-in library given the sample document with both images enlarged,
// connected and scanned. A client socket sends the requests.
class Service {
public:
    Service() : served_("image-reply-road") {
        const std::string& work = served_.work();
        const std::string sample = PARAVON_SOURCE_DIR "/standin/orlith/sample/";
        std::string fixture = readFile(sample + "fixture.json");
        replaceIn(fixture, "\"page_white.jpg\"", "\"page.bin\"");
        replaceIn(fixture, "\"portrait.jpg\"", "\"field.bin\"");
        writeFile(work + "/fixture.json", fixture);
        writeFile(work + "/page.bin", data(0));
        writeFile(work + "/field.bin", data(1));
        for (const char* name : {"page_ir.jpg", "page_uv.jpg"}) {
            std::filesystem::copy_file(sample + name, work + "/" + name);
        }
        setenv("ORLITH_STANDIN_FIXTURE", (work + "/fixture.json").c_str(), 1);
        ready_ = served_.Start(
            "{\"LibOrlith40\": \"" PARAVON_ORLITH_STANDIN "\", \"DoRFID\": false}\n",
            {{R"({"command": "Connect", "name": ""})", ""}, {R"({"command": "GetImages"})", ""}},
            [this](const std::string& request, std::string& reply) {
                if (request == kReadyMade) {
                    reply = readyReply;
                    return true;
                }
                if (request.compare(0, sizeof kWithCopy - 1, kWithCopy) == 0) {
                    const std::string& bytes = data(request.back() - '0');
                    const std::vector<unsigned char> copy(bytes.begin(), bytes.end());
                    benchmark::DoNotOptimize(copy.data());
                    const std::size_t head = sizeof kWithCopy - 1;
                    return served_.dispatcher().ProcessMsg(request.substr(head, request.size() - head - 1),
                                                           reply);
                }
                return false;
            });
    }

    bool ready() const { return ready_; }

    // The request sent and its whole reply received; the reply's length, -1 on failure.
    long roundTrip(const std::string& request) { return served_.roundTrip(request); }

    static constexpr char kReadyMade[] = "ready-made";
    // "copy:" + request + the digit of the bytes: the request served after a copy of the bytes.
    static constexpr char kWithCopy[] = "copy:";
    std::string readyReply;

private:
    bench_service::ServedDispatcher served_;
    bool ready_ = false;
};

Service& service() {
    static Service instance;
    return instance;
}

const char* requestFor(int which) {
    return which == 0 ? R"({"command": "GetReaderFileImage", "index": 0})"
                      : R"({"command": "GetReaderGraphicsFileImageByFieldType", "type": 201})";
}

// The size the reply text of these bytes has, as RapidJSON writes it.
std::size_t replySize(const std::string& bytes) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("result");
    writer.String(bytes.data(), static_cast<rapidjson::SizeType>(bytes.size()));
    writer.EndObject();
    return buffer.GetSize();
}

// Requests one reply after another and checks each reply's length.
void roundTrips(benchmark::State& state, const std::string& request, long expected) {
    Service& road = service();
    if (!road.ready() || road.roundTrip(request) != expected) {
        state.SkipWithError("the service does not serve the enlarged sample");
        return;
    }
    const bench_memory::MemoryUse memory;
    for (auto _ : state) {
        if (road.roundTrip(request) != expected) {
            state.SkipWithError("wrong reply");
            return;
        }
    }
    memory.report(state);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

void ImageReplyRoad(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    roundTrips(state, requestFor(which), static_cast<long>(replySize(data(which))));
}

// The road as it was: the adapter's answer a vector of its own, then the reply from that vector.
void ImageReplyRoadWithAdapterCopy(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    const std::string request = std::string(Service::kWithCopy) + requestFor(which) + std::to_string(which);
    roundTrips(state, request, static_cast<long>(replySize(data(which))));
}

// The reply text made once; each request copies it into the reply and sends it.
void ReadyReplyRoad(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    Service& road = service();
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("result");
    writer.String(data(which).data(), static_cast<rapidjson::SizeType>(data(which).size()));
    writer.EndObject();
    road.readyReply.assign(buffer.GetString(), buffer.GetSize());
    roundTrips(state, Service::kReadyMade, static_cast<long>(road.readyReply.size()));
}

// The reply text alone, written from bytes at hand.
void ImageReplyText(benchmark::State& state) {
    const std::string& text = data(static_cast<int>(state.range(0)));
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const bench_memory::MemoryUse memory;
    for (auto _ : state) {
        std::string reply = paravon::ImageReplyText(bytes, text.size());
        benchmark::DoNotOptimize(reply.data());
    }
    memory.report(state);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void RapidJsonString(benchmark::State& state) {
    const std::string& bytes = data(static_cast<int>(state.range(0)));
    const bench_memory::MemoryUse memory;
    for (auto _ : state) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        writer.String(bytes.data(), static_cast<rapidjson::SizeType>(bytes.size()));
        benchmark::DoNotOptimize(buffer.GetString());
    }
    memory.report(state);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void Memcpy(benchmark::State& state) {
    const std::string& bytes = data(static_cast<int>(state.range(0)));
    std::string target(bytes.size(), '\0');
    for (auto _ : state) {
        std::memcpy(target.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(target.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

}  // namespace

// Argument 0: the page image (JPEG-like bytes); 1: the graphic field (bitmap-like bytes).
BENCHMARK(ImageReplyRoad)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ImageReplyRoadWithAdapterCopy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ReadyReplyRoad)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ImageReplyText)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(RapidJsonString)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Memcpy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
