// Case mapping of a 1000-character Russian text by language: our per-language locale objects
// against the form that switches the process's LC_CTYPE with setlocale around every character.
// Also the per-character cost while the language table cannot be found.
#include <clocale>
#include <condition_variable>
#include <cwctype>
#include <mutex>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "common/resources/global_objects_store.h"
#include "common/strings/language/case_mapping.h"
#include "common/strings/language/language_tables.h"

namespace {

constexpr int kRussian = 1049;

const std::wstring& sampleText() {
    static const std::wstring text = [] {
        std::wstring out;
        const std::wstring piece = L"\u043f\u0430\u0441\u043f\u043e\u0440\u0442 ivanov 1234 ";
        while (out.size() < 1000) {
            out += piece;
        }
        out.resize(1000);
        return out;
    }();
    return text;
}

void serveLanguageTable() {
    auto& store = global::getStore();
    std::lock_guard<std::mutex> lock(store.tablesMutex);
    store.languageNames[kRussian] = "ru_RU.UTF-8";
}

// The reference: the process-wide category switched to the language and back for each character.
std::wstring upperBySetlocale(const std::wstring& text, int lcid) {
    std::wstring out(text.size(), L'\0');
    for (size_t i = 0; i < text.size(); ++i) {
        std::setlocale(LC_CTYPE, common::unicodeconvert::getLanguageName(lcid).c_str());
        out[i] = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(text[i])));
        std::setlocale(LC_CTYPE, "");
    }
    return out;
}

void BM_ToUpperLocaleObjects(benchmark::State& state) {
    serveLanguageTable();
    if (common::unicode_convert::toUpper(sampleText(), kRussian) !=
        upperBySetlocale(sampleText(), kRussian)) {
        state.SkipWithError("results differ");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(common::unicode_convert::toUpper(sampleText(), kRussian));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(sampleText().size()));
}

void BM_ToUpperSetlocaleReference(benchmark::State& state) {
    serveLanguageTable();
    for (auto _ : state) {
        benchmark::DoNotOptimize(upperBySetlocale(sampleText(), kRussian));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(sampleText().size()));
}

// Single characters, as the recognised-text transform calls them.
void BM_ToUpperPerCharacter(benchmark::State& state) {
    serveLanguageTable();
    for (auto _ : state) {
        for (wchar_t ch : sampleText()) {
            benchmark::DoNotOptimize(common::unicode_convert::toUpper(ch, kRussian));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(sampleText().size()));
}

// The same while the process has a second, idle thread, as the service always has and as the
// missing-table case below has (the resource lookup's watcher). glibc takes and releases a mutex
// without an atomic instruction only while a process has a single thread, and never again once a
// second one was made: this is the figure to compare that case with.
void BM_ToUpperPerCharacterBesideAnIdleThread(benchmark::State& state) {
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    std::thread idle([&] {
        std::unique_lock<std::mutex> lock(mutex);
        wake.wait(lock, [&] { return done; });
    });
    BM_ToUpperPerCharacter(state);
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    wake.notify_one();
    idle.join();
}

// Without "LanguageNames.json" a call looks for the file again unless the lookup can tell that
// nothing it depends on has changed since the last miss.
void BM_ToUpperPerCharacterTableMissing(benchmark::State& state) {
    global::resetGlobalStore();
    const std::wstring text = sampleText().substr(0, 100);
    for (auto _ : state) {
        for (wchar_t ch : text) {
            benchmark::DoNotOptimize(common::unicode_convert::toUpper(ch, kRussian));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

BENCHMARK(BM_ToUpperLocaleObjects);
BENCHMARK(BM_ToUpperSetlocaleReference);
BENCHMARK(BM_ToUpperPerCharacter);
BENCHMARK(BM_ToUpperPerCharacterBesideAnIdleThread);
BENCHMARK(BM_ToUpperPerCharacterTableMissing);

}  // namespace

BENCHMARK_MAIN();
