// Base64 throughput of our codec against OpenSSL's EVP_EncodeBlock / EVP_DecodeBlock on the same
// buffers (1 MiB and 16 MiB), plus the whole object path (input copy, output, result) beside the
// road the object took when it kept its output in a cache and handed out a copy of it. The object
// paths report their resident peak and the fresh pages each call touches.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bench/memory_use.h"
#include "common/strings/base64.h"

namespace {

std::vector<unsigned char> randomBytes(std::size_t size) {
    std::vector<unsigned char> bytes(size);
    std::mt19937_64 random(4648);
    for (auto& b : bytes) {
        b = static_cast<unsigned char>(random());
    }
    return bytes;
}

std::vector<char> encodedText(const std::vector<unsigned char>& bytes) {
    std::vector<char> text((bytes.size() + 2) / 3 * 4);
    common::base64::Encoder().sequenceEncode(bytes.data(), bytes.size(), text.data());
    return text;
}

void EncodeOurs(benchmark::State& state) {
    const auto bytes = randomBytes(static_cast<std::size_t>(state.range(0)));
    std::vector<char> out((bytes.size() + 2) / 3 * 4);
    const common::base64::Encoder encoder;
    for (auto _ : state) {
        encoder.sequenceEncode(bytes.data(), bytes.size(), out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void EncodeOpenSsl(benchmark::State& state) {
    const auto bytes = randomBytes(static_cast<std::size_t>(state.range(0)));
    std::vector<unsigned char> out((bytes.size() + 2) / 3 * 4 + 1);
    for (auto _ : state) {
        benchmark::DoNotOptimize(EVP_EncodeBlock(out.data(), bytes.data(), static_cast<int>(bytes.size())));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void DecodeOurs(benchmark::State& state) {
    const auto text = encodedText(randomBytes(static_cast<std::size_t>(state.range(0))));
    std::vector<unsigned char> out(text.size() / 4 * 3);
    const common::base64::Decoder decoder;
    for (auto _ : state) {
        benchmark::DoNotOptimize(decoder.sequenceDecode(text.data(), text.size(), out.data()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void DecodeOpenSsl(benchmark::State& state) {
    const auto text = encodedText(randomBytes(static_cast<std::size_t>(state.range(0))));
    std::vector<unsigned char> out(text.size() / 4 * 3);
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    for (auto _ : state) {
        benchmark::DoNotOptimize(EVP_DecodeBlock(out.data(), in, static_cast<int>(text.size())));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

// What a caller pays: the input copied into the object and the text written into the result.
void EncodeObjectToString(benchmark::State& state) {
    const auto bytes = randomBytes(static_cast<std::size_t>(state.range(0)));
    const bench_memory::MemoryUse memory;
    for (auto _ : state) {
        common::base64::Encoder encoder(bytes);
        benchmark::DoNotOptimize(encoder.toString());
    }
    memory.report(state);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void DecodeObjectToBytes(benchmark::State& state) {
    const auto text = encodedText(randomBytes(static_cast<std::size_t>(state.range(0))));
    const std::string textString(text.begin(), text.end());
    const bench_memory::MemoryUse memory;
    for (auto _ : state) {
        common::base64::Decoder decoder(textString);
        benchmark::DoNotOptimize(decoder.toBytes());
    }
    memory.report(state);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

// The object's earlier road, step by step: the input copied in, the output computed into a cache
// of its own, and a copy of the cache returned.
void EncodeCachedCopy(benchmark::State& state) {
    const auto bytes = randomBytes(static_cast<std::size_t>(state.range(0)));
    const common::base64::Encoder codec;
    const bench_memory::MemoryUse memory;
    for (auto _ : state) {
        const std::vector<unsigned char> input(bytes);
        std::vector<char> cache((input.size() + 2) / 3 * 4);
        codec.sequenceEncode(input.data(), input.size(), cache.data());
        std::string result(cache.data(), cache.size());
        benchmark::DoNotOptimize(result.data());
    }
    memory.report(state);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void DecodeCachedCopy(benchmark::State& state) {
    const auto text = encodedText(randomBytes(static_cast<std::size_t>(state.range(0))));
    const std::string textString(text.begin(), text.end());
    const common::base64::Decoder codec;
    const bench_memory::MemoryUse memory;
    for (auto _ : state) {
        const std::vector<char> input(textString.begin(), textString.end());
        // Sized exactly, as the object sized its cache from the text's padding.
        std::vector<unsigned char> cache(static_cast<std::size_t>(state.range(0)));
        const auto decoded = codec.sequenceDecode(input.data(), input.size(), cache.data());
        cache.resize(decoded.first);
        cache.shrink_to_fit();
        std::vector<unsigned char> result(cache);
        benchmark::DoNotOptimize(result.data());
    }
    memory.report(state);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

constexpr std::int64_t kMiB = 1 << 20;

BENCHMARK(EncodeOurs)->Arg(kMiB)->Arg(16 * kMiB);
BENCHMARK(EncodeOpenSsl)->Arg(kMiB)->Arg(16 * kMiB);
BENCHMARK(DecodeOurs)->Arg(kMiB)->Arg(16 * kMiB);
BENCHMARK(DecodeOpenSsl)->Arg(kMiB)->Arg(16 * kMiB);
BENCHMARK(EncodeObjectToString)->Arg(kMiB)->Arg(16 * kMiB);
BENCHMARK(DecodeObjectToBytes)->Arg(kMiB)->Arg(16 * kMiB);
BENCHMARK(EncodeCachedCopy)->Arg(kMiB)->Arg(16 * kMiB);
BENCHMARK(DecodeCachedCopy)->Arg(kMiB)->Arg(16 * kMiB);

}  // namespace

BENCHMARK_MAIN();
