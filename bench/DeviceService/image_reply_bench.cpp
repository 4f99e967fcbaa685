// Cost of an image reply for a 5 MB JPEG-like and a 5 MB bitmap-like byte sequence: the reply text
// built from the adapter's bytes alone, and the whole road through the dispatcher (request parse, the
// recording adapter's answer, which copies the bytes twice, and the reply), against RapidJSON's
// Writer::String on the same bytes and against a plain memcpy of them.
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "DeviceService/paravon.h"
#include "DeviceService/paravon_reply_text.h"
#include "fake_adapters.h"

namespace {

constexpr size_t kSize = 5 * 1024 * 1024;

// Compressed data: bytes spread evenly over all values.
std::string jpegLike() {
    std::mt19937 random(7);
    std::string bytes(kSize, '\0');
    for (auto& b : bytes) {
        b = static_cast<char>(random() & 0xFF);
    }
    return bytes;
}

// Uncompressed pixels: smooth gradients with many small values.
std::string bmpLike() {
    std::string bytes(kSize, '\0');
    for (size_t i = 0; i < kSize; ++i) {
        bytes[i] = static_cast<char>((i / 3 + i % 3 * 40) & 0xFF);
    }
    return bytes;
}

const std::string& data(int which) {
    static const std::string jpeg = jpegLike();
    static const std::string bmp = bmpLike();
    return which == 0 ? jpeg : bmp;
}

void ImageReply(benchmark::State& state) {
    const std::string& bytes = data(static_cast<int>(state.range(0)));
    paravon_test::setTextAnswer("ParavonOptical::GetReaderFileImage(0)", bytes);
    static Paravon paravon("ipc:///tmp/paravon-image-reply-bench.ipc");
    const std::string request = R"({"command": "GetReaderFileImage", "index": 0})";
    for (auto _ : state) {
        std::string reply;
        paravon.ProcessMsg(request, reply);
        benchmark::DoNotOptimize(reply.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void ImageReplyText(benchmark::State& state) {
    const std::string& text = data(static_cast<int>(state.range(0)));
    const std::vector<unsigned char> bytes(text.begin(), text.end());
    for (auto _ : state) {
        std::string reply = paravon::ImageReplyText(bytes);
        benchmark::DoNotOptimize(reply.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void RapidJsonString(benchmark::State& state) {
    const std::string& bytes = data(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        writer.String(bytes.data(), static_cast<rapidjson::SizeType>(bytes.size()));
        benchmark::DoNotOptimize(buffer.GetString());
    }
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

// Argument 0: JPEG-like bytes; 1: bitmap-like bytes.
BENCHMARK(ImageReplyText)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ImageReply)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(RapidJsonString)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Memcpy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
