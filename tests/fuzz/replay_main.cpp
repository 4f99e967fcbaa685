// Runs one fuzz harness over files, as libFuzzer runs a corpus: its set-up once, then every file once,
// in name order, from a block of exactly the file's size. A finding shows as it does under libFuzzer:
// a crash or a sanitizer report ends the program. So does an input that holds more than
// kHeapBound of heap at once, measured over every allocation the harness and the libraries under it
// make: a few hundred bytes that cost gigabytes are a finding however fast the machine is. Prints how
// many inputs ran, the slowest of them, overall and among those below 4 KB, and the one that held
// the most heap. HOME, TMPDIR and the working folder point into a temporary folder while it runs.
//   fuzz_replay HARNESS FILE_OR_FOLDER...
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "replay_registry.h"
#include "support/heap_probe.h"

// Leak checking reads pointers at any offset: the result containers are packed records whose
// buffer pointers stand at offsets that are not multiples of 8, and a held image would otherwise
// look leaked.
extern "C" const char* __lsan_default_options() {
    return "use_unaligned=1";
}

namespace {

namespace fs = std::filesystem;

constexpr uintmax_t kSmallInput = 4096;
// The most heap one input may hold at once. The corpora's files are at most 256 KB, and the
// largest picture such a file may declare and decode stays well below it; what a decoder makes
// of a declared length or size its bytes cannot carry does not.
constexpr std::size_t kHeapBound = 256 * paravon_test::kMiB;

struct Slowest {
    std::string name;
    uintmax_t size = 0;
    double milliseconds = -1;

    void offer(const fs::path& path, uintmax_t bytes, double time) {
        if (time > milliseconds) {
            name = path.filename().string();
            size = bytes;
            milliseconds = time;
        }
    }
    void print(const char* what) const {
        if (milliseconds >= 0) {
            std::printf("  slowest%s: %s (%ju bytes) in %.1f ms\n", what, name.c_str(), size, milliseconds);
        }
    }
};

struct MostHeap {
    std::string name;
    uintmax_t size = 0;
    std::size_t peak = 0;

    void offer(const fs::path& path, uintmax_t bytes, std::size_t held) {
        if (name.empty() || held > peak) {
            name = path.filename().string();
            size = bytes;
            peak = held;
        }
    }
    void print() const {
        if (!name.empty()) {
            std::printf("  most heap: %s (%ju bytes) held %.1f KiB at once\n", name.c_str(), size,
                        static_cast<double>(peak) / 1024);
        }
    }
};

std::vector<fs::path> inputsOf(int count, char** arguments) {
    std::vector<fs::path> inputs;
    for (int i = 0; i < count; ++i) {
        const fs::path argument = fs::absolute(arguments[i]);
        if (!fs::is_directory(argument)) {
            inputs.push_back(argument);
            continue;
        }
        std::vector<fs::path> files;
        for (const fs::directory_entry& entry : fs::directory_iterator(argument)) {
            if (entry.is_regular_file()) {
                files.push_back(entry.path());
            }
        }
        std::sort(files.begin(), files.end());
        inputs.insert(inputs.end(), files.begin(), files.end());
    }
    return inputs;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s HARNESS FILE_OR_FOLDER...\n", argv[0]);
        return 2;
    }
    const paravon_fuzz::Harness* harness = paravon_fuzz::harnesses;
    while (harness->name != nullptr && std::strcmp(harness->name, argv[1]) != 0) {
        ++harness;
    }
    if (harness->name == nullptr) {
        std::fprintf(stderr, "no harness %s\n", argv[1]);
        return 2;
    }
    const std::vector<fs::path> inputs = inputsOf(argc - 2, argv + 2);
    if (inputs.empty()) {
        std::fprintf(stderr, "%s: no inputs to run\n", harness->name);
        return 1;
    }

    // What the harness or the code under it writes stays out of the real home and working folder.
    const fs::path temporary = fs::temp_directory_path();
    std::string work = (temporary / "fuzz-replay-XXXXXX").string();
    if (mkdtemp(work.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    setenv("HOME", work.c_str(), 1);
    setenv("TMPDIR", work.c_str(), 1);
    fs::current_path(work);

    if (harness->initialize != nullptr) {
        harness->initialize(&argc, &argv);
    }
    Slowest slowest;
    Slowest slowestSmall;
    MostHeap mostHeap;
    int overBound = 0;
    for (const fs::path& path : inputs) {
        std::ifstream file(path, std::ios::binary);
        if (!file) {
            std::fprintf(stderr, "%s: cannot read %s\n", harness->name, path.c_str());
            return 1;
        }
        const std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        // A block of exactly the input's size, so that a read past its end is caught.
        std::unique_ptr<uint8_t[]> data(new uint8_t[bytes.size()]);
        std::copy(bytes.begin(), bytes.end(), data.get());
        std::size_t held = 0;
        const auto start = std::chrono::steady_clock::now();
        {
            const paravon_test::HeapProbe heap;
            harness->run(data.get(), bytes.size());
            held = heap.peak();
        }
        const double milliseconds =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        mostHeap.offer(path, bytes.size(), held);
        if (held > kHeapBound) {
            std::fprintf(stderr, "%s: %s held %.1f MiB of heap at once, more than the %zu MiB an input may\n",
                         harness->name, path.c_str(), static_cast<double>(held) / paravon_test::kMiB,
                         kHeapBound / paravon_test::kMiB);
            ++overBound;
        }
        slowest.offer(path, bytes.size(), milliseconds);
        if (bytes.size() < kSmallInput) {
            slowestSmall.offer(path, bytes.size(), milliseconds);
        }
    }
    std::printf("%s: %zu inputs\n", harness->name, inputs.size());
    slowest.print("");
    slowestSmall.print(" below 4 KB");
    mostHeap.print();
    std::error_code ignored;
    fs::current_path(temporary, ignored);
    fs::remove_all(work, ignored);
    return overBound == 0 ? 0 : 1;
}
