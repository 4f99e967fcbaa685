// Reading "12.05.2024" by the mask {DAY}.{MONTH_DD}.{YEAR}: the date reader, which keeps compiled
// patterns by their text, against the same work with every pattern compiled again on each call.
#include <benchmark/benchmark.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "common/document/date_parse/date_parse.h"
#include "legacy/field_mask.h"
#include "legacy/sub_field_catalogue.h"

namespace {

void setSub(CVisualSubField& r, char const* name, int16_t kind, char const* mask) {
    std::strcpy(r.name, name);
    std::strcpy(r.mask, mask);
    r.fieldType = kind;
    r.alphabets[0].apName = 'D';
    std::strcpy(r.alphabets[0].apValues, "0123456789");
}

void installCatalogue() {
    ListSubField list;
    list.resize(3);
    setSub(list[0], "DAY", 105, "DD");
    setSub(list[1], "MONTH_DD", 106, "DD");
    setSub(list[2], "YEAR", 107, "DDDD");
    QSubFieldManager::init(list);
}

constexpr char kText[] = "12.05.2024";
constexpr char kMask[] = "{DAY}.{MONTH_DD}.{YEAR}";

void BM_ParseDate(benchmark::State& state) {
    installCatalogue();
    for (auto _ : state) {
        std::string mask = kMask;
        int day = -1, month = -1, year = -1;
        bool filled = false, monthDefaulted = false;
        int const code =
            common::dateutils::parseDate(kText, mask, day, month, year, filled, monthDefaulted, 0);
        if (code != -1 || day != 12 || month != 5 || year != 2024) {
            state.SkipWithError("wrong date");
            break;
        }
        benchmark::DoNotOptimize(day);
    }
}
BENCHMARK(BM_ParseDate)->Iterations(100000)->Unit(benchmark::kMicrosecond);

// The mask's patterns built and compiled on every call, then searched in turn: what a reader
// without the pattern cache does.
void BM_CompileEveryCall(benchmark::State& state) {
    installCatalogue();
    for (auto _ : state) {
        std::string mask = kMask;
        std::vector<std::string> patterns;
        std::vector<int> indices;
        FieldMaskEx::convertSubFieldMask(mask, *QSubFieldManager::subFields(), patterns, indices);
        std::string rest = kText;
        int parts = 0;
        for (std::string const& pattern : patterns) {
            std::regex const re(pattern, std::regex::ECMAScript);
            std::smatch match;
            if (std::regex_search(rest, match, re)) {
                ++parts;
                rest = match.suffix().str();
            }
        }
        if (parts != 5) {
            state.SkipWithError("wrong split");
            break;
        }
        benchmark::DoNotOptimize(parts);
    }
}
BENCHMARK(BM_CompileEveryCall)->Iterations(100000)->Unit(benchmark::kMicrosecond);

// The mask's patterns alone, for the share of the reader's time they take.
void BM_ConvertMaskOnly(benchmark::State& state) {
    installCatalogue();
    for (auto _ : state) {
        std::string mask = kMask;
        std::vector<std::string> patterns;
        std::vector<int> indices;
        FieldMaskEx::convertSubFieldMask(mask, *QSubFieldManager::subFields(), patterns, indices);
        benchmark::DoNotOptimize(patterns.data());
    }
}
BENCHMARK(BM_ConvertMaskOnly)->Iterations(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
