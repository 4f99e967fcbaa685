// The resource lookup of a 15 KB table in a ZIP "db.dat" of 40 tables: repeated lookups (archive
// cached) next to copying the already unpacked entry out of a parsed archive, first lookups
// (cache dropped) next to reading, parsing and unpacking the archive directly, and lookups whose
// answers are not kept, searching the cached archive each time. Each reports the heap bytes it
// allocates per iteration beside its time ("allocated_bytes").
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "common/container/vendor_enums.h"
#include "common/resources/resource_lookup.h"
#include "common/resources/zip_mapped_file.h"
#include "common/strings/filesystem_utils.h"
#include "common/system/quorvex_config.h"

// Every allocation of the program is counted, so a benchmark can tell what one iteration asks of
// the heap.
std::atomic<std::uint64_t> allocatedBytes{0};

void* operator new(std::size_t size) {
    allocatedBytes.fetch_add(size, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept {
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

constexpr const char* kName = "Table20.json";

// The heap bytes the loop of `state` allocated, per iteration, from the count taken before it.
void reportAllocated(benchmark::State& state, std::uint64_t before) {
    const std::uint64_t bytes = allocatedBytes.load(std::memory_order_relaxed) - before;
    state.counters["allocated_bytes"] =
        benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}

struct Fixture {
    std::string folder;
    std::string archive;
    std::string error;

    Fixture() {
        char pattern[] = "/tmp/paravon-lookup-bench-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) {
            error = "no temporary folder";
            return;
        }
        folder = pattern;
        std::filesystem::create_directories(folder + "/src");
        std::filesystem::create_directories(folder + "/appdata");
        std::ofstream(folder + "/src/db.json") << R"({"version": "150000", "compatibleCoreVersion": "1.0"})";
        std::uint32_t seed = 7;
        for (int t = 0; t < 40; ++t) {
            std::ofstream table(folder + "/src/Table" + std::to_string(t) + ".json");
            table << "{";
            for (int i = 0; i < 1000; ++i) {
                seed = seed * 1664525u + 1013904223u;
                table << (i == 0 ? "" : ",") << "\"" << i << "\":\"" << (seed >> 8) << "\"";
            }
            table << "}";
        }
        archive = folder + "/appdata/db.dat";
        const std::string command =
            "cd '" + folder + "/src' && zip -q -9 '" + archive + "' * >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) {
            error = "zip failed (Info-ZIP missing?)";
            return;
        }
        common::QuorvexConfig::SetRootPath(folder + "/appdata/");
    }
    ~Fixture() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// The archive read whole and parsed, as the lookup's cache keeps it.
common::zip::file readArchive() {
    std::size_t size = 0;
    unsigned char* bytes = common::FilesystemUtils::GetMemoryMappedFile(fixture().archive, size);
    common::zip::file archive(std::vector<unsigned char>(bytes, bytes + size));
    common::FilesystemUtils::ReleaseMemoryMappedFile(bytes);
    return archive;
}

bool ready(benchmark::State& state) {
    if (!fixture().error.empty()) {
        state.SkipWithError(fixture().error.c_str());
        return false;
    }
    return true;
}

// The lookup of the table; `first` drops the ZIP cache before each one.
void BM_Lookup(benchmark::State& state, bool first) {
    if (!ready(state)) {
        return;
    }
    std::string out;
    common::resources::getFile(kName, out);
    const std::uint64_t before = allocatedBytes.load(std::memory_order_relaxed);
    for (auto _ : state) {
        if (first) {
            common::resources::dropZipCache();
        }
        common::resources::getFile(kName, out);
        benchmark::DoNotOptimize(out.data());
    }
    reportAllocated(state, before);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}
BENCHMARK_CAPTURE(BM_Lookup, repeated, false);
BENCHMARK_CAPTURE(BM_Lookup, first, true);

// The lookup of a caller that passes a result list of its own (one holding no archive): such an
// answer is never kept, so each lookup searches the folders and the cached archive again.
void BM_LookupWithAList(benchmark::State& state) {
    if (!ready(state)) {
        return;
    }
    TResultContainer record{};
    record.result_type = ZAVO_ResultType_Empty;
    TResultContainerList list{1, &record};
    std::string out;
    common::resources::getFile(&list, kName, out);
    const std::uint64_t before = allocatedBytes.load(std::memory_order_relaxed);
    for (auto _ : state) {
        common::resources::getFile(&list, kName, out);
        benchmark::DoNotOptimize(out.data());
    }
    reportAllocated(state, before);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}
BENCHMARK(BM_LookupWithAList);

// The least the lookup must do: copy the unpacked entry out of the parsed archive, and, for a
// first lookup, read, parse and unpack the archive too.
void BM_Direct(benchmark::State& state, bool first) {
    if (!ready(state)) {
        return;
    }
    common::zip::file archive = readArchive();
    std::string out;
    const std::uint64_t before = allocatedBytes.load(std::memory_order_relaxed);
    for (auto _ : state) {
        if (first) {
            // Dropped before the new read, as the lookup drops its cache.
            archive = common::zip::file();
            archive = readArchive();
        }
        const common::zip::byte_view content = archive.fileContent(kName);
        out.assign(reinterpret_cast<const char*>(content.data()), content.size());
        benchmark::DoNotOptimize(out.data());
    }
    reportAllocated(state, before);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}
BENCHMARK_CAPTURE(BM_Direct, repeated, false);
BENCHMARK_CAPTURE(BM_Direct, first, true);

}  // namespace

BENCHMARK_MAIN();
