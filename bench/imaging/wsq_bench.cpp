// The WSQ kit on fingerprint-like images of 500 x 500, 800 x 750 and 1600 x 1500 pixels at 0.75
// bits per pixel: encoding and decoding through the C entry points, with the output size and the
// reconstruction's PSNR as counters. OpenJPEG encoding the same grey image with its 9/7 wavelet
// at the same rate is the reference for what a wavelet codec costs. Each WSQ run also reports its
// memory: the C++ allocations of one call, their bytes, the resident peak and the fresh pages an
// iteration touches; the third argument 1 hands freed memory back to the system after every call
// (malloc_trim), as a server under varying load sees it.
#include <malloc.h>
#include <openjpeg.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/memory_use.h"
#include "imaging/wsq/wsq.h"
#include "tests/imaging/wsq_image_support.h"
#include "tests/support/allocation_probe.h"

namespace {

// Allocation counts of the iterations between construction and report.
class AllocationCount {
public:
    void report(benchmark::State& state) const {
        const double mib = static_cast<double>(probe_.bytes()) / (1 << 20);
        state.counters["allocs"] =
            benchmark::Counter(static_cast<double>(probe_.calls()), benchmark::Counter::kAvgIterations);
        state.counters["alloc_MiB"] = benchmark::Counter(mib, benchmark::Counter::kAvgIterations);
    }

private:
    paravon_test::AllocationProbe probe_;
};

// Between iterations, outside the timing: memory handed back to the system when asked.
void betweenCalls(benchmark::State& state) {
    if (state.range(2) != 0) {
        state.PauseTiming();
        malloc_trim(0);
        state.ResumeTiming();
    }
}

constexpr float kBitrate = 0.75f;

std::vector<uint8_t> encodeWsq(std::vector<uint8_t>& image, int w, int h) {
    unsigned char* out = nullptr;
    int length = 0;
    if (wsq_encode_mem(&out, &length, kBitrate, image.data(), w, h, 8, 500, nullptr) != WSQ_OK) {
        return {};
    }
    std::vector<uint8_t> bytes(out, out + length);
    std::free(out);
    return bytes;
}

void BM_WsqEncode(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0));
    const int h = static_cast<int>(state.range(1));
    std::vector<uint8_t> image = wsq::testing::ridgeImage(w, h);
    std::size_t size = 0;
    const bench_memory::MemoryUse memory;
    const AllocationCount counted;
    for (auto _ : state) {
        unsigned char* out = nullptr;
        int length = 0;
        if (wsq_encode_mem(&out, &length, kBitrate, image.data(), w, h, 8, 500, nullptr) != WSQ_OK) {
            state.SkipWithError("encode failed");
            return;
        }
        size = static_cast<std::size_t>(length);
        std::free(out);
        betweenCalls(state);
    }
    counted.report(state);
    memory.report(state);
    state.counters["bytes"] = static_cast<double>(size);
    state.counters["bpp"] = size * 8.0 / (static_cast<double>(w) * h);
}

void BM_WsqDecode(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0));
    const int h = static_cast<int>(state.range(1));
    std::vector<uint8_t> image = wsq::testing::ridgeImage(w, h);
    std::vector<uint8_t> bytes = encodeWsq(image, w, h);
    std::vector<uint8_t> decoded(static_cast<std::size_t>(w) * h);
    const bench_memory::MemoryUse memory;
    const AllocationCount counted;
    for (auto _ : state) {
        unsigned char* out = nullptr;
        int ow, oh, od, ppi, lossy;
        if (wsq_decode_mem(&out, &ow, &oh, &od, &ppi, &lossy, bytes.data(), static_cast<int>(bytes.size()),
                           0) != WSQ_OK) {
            state.SkipWithError("decode failed");
            return;
        }
        decoded.assign(out, out + static_cast<std::size_t>(ow) * oh);
        std::free(out);
        betweenCalls(state);
    }
    counted.report(state);
    memory.report(state);
    state.counters["psnr"] = wsq::testing::psnr(image, decoded);
}

struct MemoryStream {
    std::vector<uint8_t> bytes;
    std::size_t pos = 0;
};

OPJ_SIZE_T writeMemory(void* buffer, OPJ_SIZE_T size, void* user) {
    auto* s = static_cast<MemoryStream*>(user);
    if (s->bytes.size() < s->pos + size) {
        s->bytes.resize(s->pos + size);
    }
    std::memcpy(s->bytes.data() + s->pos, buffer, size);
    s->pos += size;
    return size;
}

OPJ_OFF_T skipMemory(OPJ_OFF_T size, void* user) {
    auto* s = static_cast<MemoryStream*>(user);
    s->pos += static_cast<std::size_t>(size);
    return size;
}

OPJ_BOOL seekMemory(OPJ_OFF_T pos, void* user) {
    static_cast<MemoryStream*>(user)->pos = static_cast<std::size_t>(pos);
    return OPJ_TRUE;
}

void BM_OpenJpegEncode(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0));
    const int h = static_cast<int>(state.range(1));
    const std::vector<uint8_t> image = wsq::testing::ridgeImage(w, h);
    std::size_t size = 0;
    for (auto _ : state) {
        opj_cparameters_t parameters;
        opj_set_default_encoder_parameters(&parameters);
        parameters.tcp_numlayers = 1;
        parameters.tcp_rates[0] = 8.0f / kBitrate;
        parameters.cp_disto_alloc = 1;
        parameters.irreversible = 1;
        opj_image_cmptparm_t component{};
        component.dx = component.dy = 1;
        component.w = static_cast<OPJ_UINT32>(w);
        component.h = static_cast<OPJ_UINT32>(h);
        component.prec = 8;
        opj_image_t* picture = opj_image_create(1, &component, OPJ_CLRSPC_GRAY);
        picture->x1 = static_cast<OPJ_UINT32>(w);
        picture->y1 = static_cast<OPJ_UINT32>(h);
        for (std::size_t i = 0; i < image.size(); ++i) {
            picture->comps[0].data[i] = image[i];
        }
        opj_codec_t* codec = opj_create_compress(OPJ_CODEC_J2K);
        MemoryStream memory;
        opj_stream_t* stream = opj_stream_create(1 << 16, OPJ_FALSE);
        opj_stream_set_write_function(stream, writeMemory);
        opj_stream_set_skip_function(stream, skipMemory);
        opj_stream_set_seek_function(stream, seekMemory);
        opj_stream_set_user_data(stream, &memory, nullptr);
        const bool ok = opj_setup_encoder(codec, &parameters, picture) &&
                        opj_start_compress(codec, picture, stream) && opj_encode(codec, stream) &&
                        opj_end_compress(codec, stream);
        opj_stream_destroy(stream);
        opj_destroy_codec(codec);
        opj_image_destroy(picture);
        if (!ok) {
            state.SkipWithError("OpenJPEG failed");
            return;
        }
        size = memory.bytes.size();
    }
    state.counters["bytes"] = static_cast<double>(size);
}

void sizes(benchmark::internal::Benchmark* b) {
    b->Args({500, 500})->Args({800, 750})->Args({1600, 1500})->Unit(benchmark::kMillisecond);
}

// Sizes with memory kept (0) and handed back (1) between calls.
void sizesAndTrim(benchmark::internal::Benchmark* b) {
    for (int trim : {0, 1}) {
        b->Args({500, 500, trim})->Args({800, 750, trim})->Args({1600, 1500, trim});
    }
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_WsqEncode)->Apply(sizesAndTrim);
BENCHMARK(BM_WsqDecode)->Apply(sizesAndTrim);
BENCHMARK(BM_OpenJpegEncode)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
