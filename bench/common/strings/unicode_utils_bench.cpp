// UTF-8 <-> wide conversion speed against glibc's iconv on the same 1 MiB text of mixed scripts
// (ASCII, Cyrillic, CJK and emoji), which is the usual system reference for this work.
#include <iconv.h>

#include <stdexcept>
#include <string>

#include <benchmark/benchmark.h>

#include "common/strings/unicode_utils.h"

namespace {

// Built once on first use, so no benchmark times it. One piece is 49 bytes (22 ASCII, 14 Cyrillic,
// 6 CJK, 4 emoji, 3 separators), and 21,400 pieces are the first to reach 1,048,576 bytes, giving
// 1,048,600.
const std::string& sampleUtf8() {
    static const std::string text = [] {
        const std::string piece =
            "Passport No 123456789 \xD0\x9F\xD0\xB0\xD1\x81\xD0\xBF\xD0\xBE\xD1\x80\xD1\x82 "
            "\xE6\x8A\xA4\xE7\x85\xA7 \xF0\x9F\x98\x80\n";
        std::string out;
        // Only whole pieces are appended, so the text may pass 1 MiB slightly but never ends
        // inside a multi-byte sequence, which iconv would report as an error.
        while (out.size() < (1u << 20)) {
            out += piece;
        }
        return out;
    }();
    return text;
}

const std::wstring& sampleWide() {
    static const std::wstring text = common::UnicodeUtils::Utf8ToWStr(sampleUtf8());
    return text;
}

// One iconv conversion of a whole buffer into a result sized for the worst case.
template <class Out>
Out iconvAll(iconv_t cd, const char* in, std::size_t inBytes, std::size_t outUnits) {
    // The fill of the whole result is part of the timed work. outUnits must cover the worst case,
    // because a full output buffer makes iconv fail and this function throw.
    Out out(outUnits, typename Out::value_type{});
    char* source = const_cast<char*>(in);
    char* target = reinterpret_cast<char*>(out.data());
    std::size_t left = outUnits * sizeof(typename Out::value_type);
    // Null buffers put the descriptor back into its initial state; it is reused for every
    // iteration.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &source, &inBytes, &target, &left) == static_cast<std::size_t>(-1)) {
        throw std::runtime_error("iconv failed");
    }
    // iconv moves target past the last byte written, so the distance from the start gives the
    // length. With a 4-byte wchar_t, one 49-byte piece becomes 35 characters: 140 bytes / 4 = 35.
    out.resize(static_cast<std::size_t>(target - reinterpret_cast<char*>(out.data())) /
               sizeof(typename Out::value_type));
    return out;
}

void BM_Utf8ToWStr(benchmark::State& state) {
    const auto& text = sampleUtf8();
    for (auto _ : state) {
        benchmark::DoNotOptimize(common::UnicodeUtils::Utf8ToWStr(text));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_UncheckedUtf8ToWStr(benchmark::State& state) {
    const auto& text = sampleUtf8();
    for (auto _ : state) {
        benchmark::DoNotOptimize(common::UnicodeUtils::UncheckedUtf8ToWStr(text));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_IconvUtf8ToWide(benchmark::State& state) {
    const auto& text = sampleUtf8();
    iconv_t cd = iconv_open("WCHAR_T", "UTF-8");
    for (auto _ : state) {
        // A UTF-8 character takes at least one byte, so the byte count is enough wide units.
        benchmark::DoNotOptimize(iconvAll<std::wstring>(cd, text.data(), text.size(), text.size()));
    }
    iconv_close(cd);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_WStrToUtf8(benchmark::State& state) {
    const auto& text = sampleWide();
    for (auto _ : state) {
        benchmark::DoNotOptimize(common::UnicodeUtils::WStrToUtf8(text));
    }
    // Counts the UTF-8 size, not the wide size, so rates in both directions compare directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * sampleUtf8().size()));
}

void BM_UncheckedWStrToUtf8(benchmark::State& state) {
    const auto& text = sampleWide();
    for (auto _ : state) {
        benchmark::DoNotOptimize(common::UnicodeUtils::UncheckedWStrToUtf8(text));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * sampleUtf8().size()));
}

void BM_IconvWideToUtf8(benchmark::State& state) {
    const auto& text = sampleWide();
    iconv_t cd = iconv_open("UTF-8", "WCHAR_T");
    for (auto _ : state) {
        // iconv wants the input length in bytes, while the last argument counts output units: at
        // most four UTF-8 bytes per wide character.
        benchmark::DoNotOptimize(iconvAll<std::string>(cd, reinterpret_cast<const char*>(text.data()),
                                                       text.size() * sizeof(wchar_t), text.size() * 4));
    }
    iconv_close(cd);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * sampleUtf8().size()));
}

BENCHMARK(BM_Utf8ToWStr);
BENCHMARK(BM_UncheckedUtf8ToWStr);
BENCHMARK(BM_IconvUtf8ToWide);
BENCHMARK(BM_WStrToUtf8);
BENCHMARK(BM_UncheckedWStrToUtf8);
BENCHMARK(BM_IconvWideToUtf8);

}  // namespace

BENCHMARK_MAIN();
