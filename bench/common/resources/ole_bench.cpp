// Reading every stream of a 60 MB compound file (30 big streams and 400 small ones, written by
// libgsf's `gsf createole`) through the shared storage's memory road, next to `gsf cat` and
// Python's olefile doing the same, and to reading the file's bytes alone.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <list>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "common/resources/pole_utils.h"
#include "common/resources/storage_multi_th.h"
#include "common/strings/filesystem_utils.h"

namespace {

struct Fixture {
    std::string folder;
    std::string file;
    std::vector<std::string> streams;  // paths as the storage lists them
    std::size_t totalBytes = 0;
    std::string error;

    Fixture() {
        char pattern[] = "/tmp/paravon-ole-bench-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) {
            error = "no temporary folder";
            return;
        }
        folder = pattern;
        std::uint32_t seed = 99;
        const auto write = [&](const std::string& name, std::size_t size) {
            std::string bytes(size, '\0');
            for (char& c : bytes) {
                seed = seed * 1664525u + 1013904223u;
                c = static_cast<char>(seed >> 24);
            }
            std::ofstream(folder + "/src/" + name, std::ios::binary) << bytes;
        };
        std::filesystem::create_directories(folder + "/src");
        for (int i = 0; i < 30; ++i) {
            write("big" + std::to_string(i), 2'000'000 + 1000 * i);
        }
        for (int i = 0; i < 400; ++i) {
            write("small" + std::to_string(i), 100 + (i * 37) % 3900);
        }
        file = folder + "/db.ole";
        const std::string command = "cd '" + folder + "/src' && gsf createole ../db.ole * >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) {
            error = "gsf createole failed (libgsf-bin missing?)";
            return;
        }
        POLE::Storage storage(file.c_str());
        storage.open();
        for (const std::string& path : storage.GetAllStreams("/")) {
            streams.push_back(path);
            totalBytes += POLE::Stream(&storage, path).size();
        }
    }
    ~Fixture() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

const Fixture& fixture() {
    static const Fixture f;
    return f;
}

bool usable(benchmark::State& state) {
    if (!fixture().error.empty()) {
        state.SkipWithError(fixture().error.c_str());
        return false;
    }
    return true;
}

void finish(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fixture().totalBytes));
}

// Open (file copied into memory) and read every stream, as the first lookups of a process do.
void BM_SharedStorageOpenAndReadAll(benchmark::State& state) {
    if (!usable(state)) {
        return;
    }
    std::string out;
    for (auto _ : state) {
        ole::StorageMultiTh holder;
        holder.init(fixture().file);
        for (const std::string& path : fixture().streams) {
            holder.getFile(fixture().file, path, out);
            benchmark::DoNotOptimize(out.data());
        }
    }
    finish(state);
}

// Every stream again from a storage already held in memory, as later lookups do.
void BM_SharedStorageReadAll(benchmark::State& state) {
    if (!usable(state)) {
        return;
    }
    ole::StorageMultiTh holder;
    holder.init(fixture().file);
    std::string out;
    for (auto _ : state) {
        for (const std::string& path : fixture().streams) {
            holder.getFile(fixture().file, path, out);
            benchmark::DoNotOptimize(out.data());
        }
    }
    finish(state);
}

// The floor: the file's bytes read into fresh memory, as the memory road does, nothing parsed.
void BM_ReadFileOnly(benchmark::State& state) {
    if (!usable(state)) {
        return;
    }
    for (auto _ : state) {
        std::string bytes;
        common::filesystemutils::readFile(fixture().file, bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
    finish(state);
}

void runCommand(benchmark::State& state, const std::string& command) {
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError(("failed: " + command.substr(0, 60)).c_str());
            return;
        }
    }
    finish(state);
}

void BM_GsfCatAll(benchmark::State& state) {
    if (!usable(state)) {
        return;
    }
    std::string command = "gsf cat '" + fixture().file + "'";
    for (const std::string& path : fixture().streams) {
        command += " '" + path.substr(1) + "'";
    }
    runCommand(state, command + " >/dev/null");
}

void BM_OlefileReadAll(benchmark::State& state) {
    if (!usable(state)) {
        return;
    }
    runCommand(state, "/usr/bin/python3 -c \"import olefile; o = olefile.OleFileIO('" + fixture().file +
                          "'); [o.openstream(p).read() for p in o.listdir()]\"");
}

// Wall-clock time throughout: the tools run in child processes.
BENCHMARK(BM_ReadFileOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SharedStorageOpenAndReadAll)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SharedStorageReadAll)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GsfCatAll)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_OlefileReadAll)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
