// Folder listing speed against std::filesystem on the same fixtures: one folder of 100,000 files
// listed and sorted, and a tree of about 20,000 folders walked depth first. The fixtures are made once
// under the temporary folder and removed at exit.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "common/fs/listing.h"
#include "common/fs/path.h"

namespace {

namespace stdfs = std::filesystem;

// A fresh folder under TMPDIR (or /tmp), removed with its contents when the program ends.
class Fixture {
public:
    Fixture() {
        const char* base = ::getenv("TMPDIR");
        std::string pattern =
            std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/paravon-bench-XXXXXX";
        root_ = ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    }
    ~Fixture() {
        std::error_code ignored;
        stdfs::remove_all(root_, ignored);
    }
    const std::string& root() const { return root_; }

private:
    std::string root_;
};

Fixture& fixture() {
    static Fixture instance;
    return instance;
}

const std::string& flatFolder() {
    static const std::string folder = [] {
        const std::string path = fixture().root() + "/flat";
        stdfs::create_directory(path);
        for (int i = 0; i < 100000; ++i) {
            // Names out of order, so the sort has work to do.
            const std::string name = path + "/file_" + std::to_string((i * 7919) % 100000) + ".dat";
            ::close(::open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
        }
        return path;
    }();
    return folder;
}

// 20 top folders, each with 999 sub-folders below in three levels (10 x 10 x 10 minus one).
const std::string& deepTree() {
    static const std::string root = [] {
        const std::string path = fixture().root() + "/tree";
        for (int a = 0; a < 20; ++a) {
            for (int b = 0; b < 10; ++b) {
                for (int c = 0; c < 10; ++c) {
                    for (int d = 0; d < 10; ++d) {
                        stdfs::create_directories(path + "/t" + std::to_string(a) + "/b" + std::to_string(b) +
                                                  "/c" + std::to_string(c) + "/d" + std::to_string(d));
                    }
                }
            }
        }
        return path;
    }();
    return root;
}

void BM_GetFileList(benchmark::State& state) {
    const std::string& folder = flatFolder();
    for (auto _ : state) {
        auto names = common::fs::getFileList(folder);
        benchmark::DoNotOptimize(names);
    }
}

void BM_StdDirectoryIteratorSorted(benchmark::State& state) {
    const std::string& folder = flatFolder();
    for (auto _ : state) {
        std::vector<stdfs::path> names;
        for (const auto& entry : stdfs::directory_iterator(folder)) {
            names.push_back(entry.path().filename());
        }
        std::sort(names.begin(), names.end());
        benchmark::DoNotOptimize(names);
    }
}

void BM_GetAllFolders(benchmark::State& state) {
    const std::string& root = deepTree();
    for (auto _ : state) {
        auto folders = common::fs::getAllFolders(root);
        benchmark::DoNotOptimize(folders);
    }
}

// The same depth-first order of sorted siblings, built on std::filesystem.
void walkSorted(const stdfs::path& folder, std::vector<stdfs::path>& out) {
    std::vector<stdfs::path> children;
    for (const auto& entry : stdfs::directory_iterator(folder)) {
        if (entry.is_directory() && !entry.is_symlink()) {
            children.push_back(entry.path());
        }
    }
    std::sort(children.begin(), children.end());
    for (const auto& child : children) {
        out.push_back(child);
        walkSorted(child, out);
    }
}

void BM_StdWalkSorted(benchmark::State& state) {
    const std::string& root = deepTree();
    for (auto _ : state) {
        std::vector<stdfs::path> folders;
        walkSorted(root, folders);
        benchmark::DoNotOptimize(folders);
    }
}

void BM_StdRecursiveDirectoryIterator(benchmark::State& state) {
    const std::string& root = deepTree();
    for (auto _ : state) {
        std::vector<stdfs::path> folders;
        for (const auto& entry : stdfs::recursive_directory_iterator(root)) {
            if (entry.is_directory()) {
                folders.push_back(entry.path());
            }
        }
        benchmark::DoNotOptimize(folders);
    }
}

BENCHMARK(BM_GetFileList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdDirectoryIteratorSorted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetAllFolders)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdWalkSorted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdRecursiveDirectoryIterator)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
