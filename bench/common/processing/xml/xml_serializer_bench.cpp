// The XML result writer on a 12-megapixel (4000 x 3000) 24-bit page image: the raw form against
// `base64 -w0` on the same pixel bytes (throughput and peak memory over the payload), and the file
// form at JPEG quality 100 against `cjpeg -quality 100` on the same picture. The tools run as child
// processes on files in the page cache; their peak memory is the child's maximum resident size.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/imaging/photo_like_picture.h"
#include "common/container/raw_image.h"
#include "common/container/records_graphics.h"
#include "common/container/vendor_enums.h"
#include "common/processing/xml/xml_serializer.h"

// Four benchmarks share one Fixture, which makes the picture once and writes its pixels to two
// temporary files, one for each tool. The XML benchmarks serialize the picture in this process,
// while the tool benchmarks start a child on a file through runTool. All four divide by the same
// payload size, so their throughputs compare directly. Memory is measured in two ways: from /proc
// for this process, and from the child's resource usage for base64.
extern char** environ;

namespace {

constexpr int width = 4000;
constexpr int height = 3000;

// A photograph-like picture: smooth gradients with fine texture.
common::container::RawImagePtr makePicture() {
    auto image = common::container::createRic(width, height, 3);
    int const stride = common::container::getImageStride(width, 3);
    imaging_bench::fillPhotoLike(image->bits, width, height, stride);
    return image;
}

// The picture's initializer runs before the constructor body, which writes it to disk. The
// destructor removes the files first, since rmdir takes only an empty folder.
struct Fixture {
    common::container::RawImagePtr picture = makePicture();
    std::string folder;
    std::string pixelsPath;
    std::string ppmPath;

    Fixture() {
        // A writable array, because mkdtemp replaces the six X characters in place.
        char pattern[] = "/tmp/paravon-xml-bench-XXXXXX";
        folder = ::mkdtemp(pattern) != nullptr ? pattern : "/tmp";
        pixelsPath = folder + "/pixels.bin";
        ppmPath = folder + "/picture.ppm";
        uint32_t const size = picture->bmi->bmiHeader.biSizeImage;
        // The unnamed stream is closed at the end of this statement, so the bytes are in the file
        // before a tool opens it.
        std::ofstream(pixelsPath, std::ios::binary).write(reinterpret_cast<char const*>(picture->bits), size);
        // The same picture for cjpeg, top row first, red-green-blue.
        std::ofstream ppm(ppmPath, std::ios::binary);
        ppm << "P6\n" << width << " " << height << "\n255\n";
        int const stride = common::container::getImageStride(width, 3);
        std::vector<char> row(static_cast<size_t>(width) * 3);
        // Rows are stored bottom-up, and PPM wants the top row first, so row 2999 is written first
        // and row 0 last. The source moves by stride, which keeps any row padding out of the
        // 12,000 bytes written for each row.
        for (int y = height - 1; y >= 0; --y) {
            uint8_t const* source = picture->bits + static_cast<size_t>(y) * stride;
            for (int x = 0; x < width; ++x) {
                // Swaps the stored blue-green-red order: byte 2 of a pixel goes out first and byte
                // 0 last.
                row[3 * x] = static_cast<char>(source[3 * x + 2]);
                row[3 * x + 1] = static_cast<char>(source[3 * x + 1]);
                row[3 * x + 2] = static_cast<char>(source[3 * x]);
            }
            ppm.write(row.data(), static_cast<std::streamsize>(row.size()));
        }
    }
    ~Fixture() {
        std::remove(pixelsPath.c_str());
        std::remove(ppmPath.c_str());
        ::rmdir(folder.c_str());
    }
    // Returned as double so that the ratios and products built on it are not cut to integers.
    double payloadBytes() const { return picture->bmi->bmiHeader.biSizeImage; }
};

Fixture& fixture() {
    static Fixture instance;
    return instance;
}

// kB of the named line of /proc/self/status.
long statusKb(char const* name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // Matches only at the start of the line. For "VmRSS:   5120 kB", stol skips the blanks
        // after the name and stops before the unit, giving 5120. A name that is not found gives 0.
        if (line.rfind(name, 0) == 0) {
            return std::stol(line.substr(std::strlen(name)));
        }
    }
    return 0;
}

// Resets the process's peak resident size to its current size.
void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Runs the program with standard output to /dev/null; the child's peak resident size in kB.
long runTool(std::vector<std::string> args) {
    // These pointers borrow the strings in args, which is taken by value and must stay unchanged
    // until the child has been started.
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    // The spawn call finds the end of the arguments by this null.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    // Stays -1 if the program can't be started, is ended by a signal or exits with a nonzero code,
    // so callers can tell failure from a size.
    long peak = -1;
    if (posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        struct rusage usage {};
        // wait4 reports the usage of this one child, so an earlier, larger child can't raise the
        // figure.
        if (wait4(child, &status, 0, &usage) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            peak = usage.ru_maxrss;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    return peak;
}

void XmlRawImage(benchmark::State& state) {
    Fixture& f = fixture();
    XmlSerializerInternal serializer;
    TResultContainer container{};
    container.result_type = ZAVO_ResultType_RawImage;
    container.buffer = f.picture.get();
    container.buf_length = sizeof(TRawImageContainer);
    long peakOverBase = 0;
    size_t textSize = 0;
    for (auto _ : state) {
        std::vector<char> out;
        resetPeak();
        // Read after the reset and before the serializer runs, so that the picture and everything
        // else already resident is taken off the peak.
        long const base = statusKb("VmRSS:");
        serializer.serialize(container, out);
        // The peak is read while out is still alive and so includes the finished text. The largest
        // growth over all iterations is kept.
        peakOverBase = std::max(peakOverBase, statusKb("VmHWM:") - base);
        textSize = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.payloadBytes()));
    // Sizes from /proc are in kB: a growth of 46,875 kB is 48,000,000 bytes, or 1.33 times a
    // payload of 36,000,000 bytes.
    state.counters["peak_over_payload"] = peakOverBase * 1024.0 / f.payloadBytes();
    state.counters["text_MB"] = textSize / 1e6;
}

void Base64Tool(benchmark::State& state) {
    Fixture& f = fixture();
    long peak = 0;
    for (auto _ : state) {
        // This is the child's whole resident size, with no base taken off as in XmlRawImage.
        peak = std::max(peak, runTool({"base64", "-w0", f.pixelsPath}));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.payloadBytes()));
    state.counters["peak_over_payload"] = peak * 1024.0 / f.payloadBytes();
}

void XmlCompressedImage(benchmark::State& state) {
    Fixture& f = fixture();
    XmlSerializerInternal serializer;
    serializer.compressImages = true;
    serializer.imageFormats = TGraphicFormats::CreateById(eImageFormat_JPEG, 0);
    TDocGraphicField field{};
    field.FieldType = 201;
    field.image = *f.picture;
    // A list of one field. It points at locals that are declared before the loop and outlive each
    // serialize call.
    TDocGraphicsInfo info{1, &field};
    TResultContainer container{};
    container.result_type = ZAVO_ResultType_Graphics;
    container.buffer = &info;
    container.buf_length = sizeof info;
    size_t textSize = 0;
    for (auto _ : state) {
        std::vector<char> out;
        serializer.serialize(container, out);
        textSize = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.payloadBytes()));
    state.counters["text_MB"] = textSize / 1e6;
}

void CjpegTool(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        if (runTool({"cjpeg", "-quality", "100", f.ppmPath}) < 0) {
            // SkipWithError doesn't leave the loop by itself, hence the break.
            state.SkipWithError("cjpeg failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.payloadBytes()));
}

}  // namespace

// Real time is needed for the tools, whose work happens in a child and would hardly show in this
// process's CPU time. The XML runs use it too, so that the figures compare.
BENCHMARK(XmlRawImage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Base64Tool)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(XmlCompressedImage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CjpegTool)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
