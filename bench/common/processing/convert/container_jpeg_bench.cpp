// A page image's container converted to nlohmann JSON (the raw image encoded as JPEG at quality
// 100 through the image helper, then copied into the value) against cjpeg -quality 100 on the same
// picture as a BMP file. cjpeg runs as a process per iteration, so its figure includes starting
// the program and reading the file from the page cache (a few milliseconds); the in-process
// encoder alone (the imaging command the helper issues) is measured too.
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "bench/imaging/photo_like_picture.h"
#include "common/processing/convert/nlohmann_json_utils.h"
#include "imaging/image_codec.h"
#include "imaging/imaging_commands.h"
#include "imaging/thread_resources.h"

extern char** environ;

namespace {

using imaging::CImageCodec;

constexpr int width = 2480;
constexpr int height = 1748;

// A photograph-like page: smooth gradients with fine texture.
TRawImageContainer* makePage() {
    int const stride = static_cast<int>(CImageCodec::CalculateRowStride(width, 24, 32));
    TRawImageContainer* image = CImageCodec::AllocateRawImageContainer(
        24, width, height, static_cast<int>(CImageCodec::CalculateBitmapSize(width, height, 24, 32)), 11811,
        11811);
    imaging_bench::fillPhotoLike(image->bits, width, height, stride);
    return image;
}

struct Page {
    TRawImageContainer* image = makePage();
    TResultContainer container{};
    std::string bmpPath;

    Page() {
        container.result_type = ZAVO_ResultType_RawImage;
        container.buffer = image;
        container.buf_length = sizeof(TRawImageContainer);
        container.light = ZAVO_Light_White_Full;
        char const* dir = std::getenv("TMPDIR");
        bmpPath = std::string(dir != nullptr ? dir : "/tmp") + "/paravon-container-jpeg-bench.bmp";
        uint8_t* bytes = nullptr;
        uint32_t length = 0;
        imaging::QI_SaveFileParameters save{
            static_cast<uint32_t>(imaging::QI_Format_Bmp), 100, &container, nullptr, &bytes, &length};
        imaging::QI_Parameters parameters{&save, nullptr};
        imaging::ExecuteCommand(imaging::QI_Command_SaveBuffer, &parameters);
        std::ofstream(bmpPath, std::ios::binary).write(reinterpret_cast<char*>(bytes), length);
        imaging::FreeMemory(bytes);
    }
    ~Page() { imaging::ReleaseRawImage(image); }
};

Page& page() {
    static Page instance;
    return instance;
}

void ContainerToJson(benchmark::State& state) {
    Page& p = page();
    std::size_t bytes = 0;
    for (auto _ : state) {
        nlohmann::json const value = nlohmann_json_utils::convert(&p.container);
        bytes = value["buffer"].get_binary().size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["jpeg_bytes"] = static_cast<double>(bytes);
}

void EncoderOnly(benchmark::State& state) {
    Page& p = page();
    for (auto _ : state) {
        uint8_t* bytes = nullptr;
        uint32_t length = 0;
        imaging::QI_SaveFileParameters save{
            static_cast<uint32_t>(imaging::QI_Format_Jpeg), 100, &p.container, nullptr, &bytes, &length};
        imaging::QI_Parameters parameters{&save, nullptr};
        imaging::ExecuteCommand(imaging::QI_Command_SaveBuffer, &parameters);
        imaging::FreeMemory(bytes);
    }
}

void CjpegQuality100(benchmark::State& state) {
    Page& p = page();
    std::string const path = p.bmpPath;
    char const* argv[] = {"cjpeg", "-quality", "100", "-outfile", "/dev/null", path.c_str(), nullptr};
    for (auto _ : state) {
        pid_t child = 0;
        if (::posix_spawnp(&child, "cjpeg", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
            state.SkipWithError("cjpeg cannot be run");
            return;
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("cjpeg failed");
            return;
        }
    }
}

BENCHMARK(ContainerToJson)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(EncoderOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CjpegQuality100)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
