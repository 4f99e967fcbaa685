// Matching recognised text against 1000 sub-field variants with one letter free, ten positions:
// the library's byte comparison against the same search written as one ECMAScript regex per free
// position (recognised characters escaped), which is how such a search is often written.
#include <benchmark/benchmark.h>

#include <random>
#include <regex>
#include <string>
#include <vector>

#include "common/strings/unicode_utils.h"
#include "legacy/sub_field_catalogue.h"

namespace {

constexpr int kVariants = 1000;
constexpr int kPositions = 10;

struct Input {
    std::vector<std::wstring> variants;
    CVisualSubFieldEx::Candidates candidates;
};

// Variants of 12 random capitals. The recognised text is ten letters from inside the last variant
// with its fifth letter misread as a small x, so only the last variant matches, at one free position.
Input makeInput() {
    std::mt19937 random(61);
    std::uniform_int_distribution<int> letter('A', 'Z');
    Input in;
    for (int v = 0; v < kVariants; ++v) {
        std::wstring word;
        for (int k = 0; k < 12; ++k) {
            word.push_back(static_cast<wchar_t>(letter(random)));
        }
        in.variants.push_back(word);
    }
    std::wstring const target = in.variants.back().substr(1, kPositions);
    for (int k = 0; k < kPositions; ++k) {
        int const code = k == 4 ? 'x' : static_cast<int>(target[k]);
        in.candidates.push_back({{code, 0}});
    }
    return in;
}

int regexSearch(std::vector<std::wstring>& variants, CVisualSubFieldEx::Candidates& candidates,
                std::wstring& result) {
    std::string best;
    for (auto const& entries : candidates) {
        best.push_back(entries.empty() ? ' ' : static_cast<char>(entries.front().first & 0xFF));
    }
    std::vector<std::regex> patterns;
    for (std::size_t p = 0; p < best.size(); ++p) {
        std::string pattern;
        for (std::size_t k = 0; k < best.size(); ++k) {
            if (k == p) {
                pattern += "[A-Za-z]{1}";
            } else {
                pattern += "[";
                if (std::string("\\]^-[").find(best[k]) != std::string::npos) {
                    pattern += '\\';
                }
                pattern += best[k];
                pattern += "]{1}";
            }
        }
        patterns.emplace_back(pattern, std::regex::ECMAScript);
    }
    for (const std::wstring& variant : variants) {
        std::string const text = common::UnicodeUtils::UncheckedWStrToUtf8(variant);
        for (const std::regex& re : patterns) {
            if (std::regex_search(text, re)) {
                result = variant;
                return 0;
            }
        }
    }
    return 1;
}

void BM_ByteComparison(benchmark::State& state) {
    Input in = makeInput();
    std::wstring result;
    for (auto _ : state) {
        int const found = CVisualSubFieldEx::findResultInEnum2(in.variants, in.candidates, result);
        benchmark::DoNotOptimize(found);
    }
    if (result != in.variants.back()) {
        state.SkipWithError("the byte comparison missed the variant");
    }
}

void BM_Regex(benchmark::State& state) {
    Input in = makeInput();
    std::wstring result;
    for (auto _ : state) {
        int const found = regexSearch(in.variants, in.candidates, result);
        benchmark::DoNotOptimize(found);
    }
    if (result != in.variants.back()) {
        state.SkipWithError("the regex search missed the variant");
    }
}

BENCHMARK(BM_ByteComparison)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Regex)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
