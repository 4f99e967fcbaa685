// Throughput of the ZIP and gzip readers on a 20 MB entry, next to zlib doing the same work
// directly (inflate into a ready buffer, with and without the CRC-32 the readers check).
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "common/resources/zip_mapped_file.h"
#include "common/resources/zip_sequential.h"

namespace {

using Bytes = std::vector<unsigned char>;

// One generated text is deflated twice, as a raw stream and as a gzip stream, and the raw one is
// also wrapped into a hand-built ZIP archive. All of this happens once, when data() is first
// called. Each benchmark then unpacks one of these inputs again and again, and counts the unpacked
// size as its bytes processed, so the readers and bare zlib are measured on the same scale.
constexpr std::size_t kEntrySize = 20u << 20;

// Text-like content (words from a small vocabulary), which deflates about 3:1 like resource tables.
Bytes makeContent() {
    static const char* const words[] = {"document", "field",  "\"name\": ", "value", "{",   "}",
                                        ",",        "1049",   "passport",   "\n",    "MRZ", "visual",
                                        "type",     "0x0040", "page",       " "};
    Bytes out;
    out.reserve(kEntrySize);
    // A fixed seed gives the same text, and so the same compressed sizes, on every run.
    std::uint32_t seed = 42;
    while (out.size() < kEntrySize) {
        seed = seed * 1664525u + 1013904223u;
        // Picks the word by the high bits of the seed, as the low bits of such a generator repeat
        // after a short cycle.
        const std::string word = words[(seed >> 24) % 16];
        out.insert(out.end(), word.begin(), word.end());
        // True for 8 of the 256 values of the low byte, so a number follows about every 32nd word
        // and breaks up the repetition.
        if ((seed & 0xFF) < 8) {
            const std::string number = std::to_string(seed % 100000);
            out.insert(out.end(), number.begin(), number.end());
        }
    }
    // The last word or number may run past the target; the cut makes the length exactly
    // 20,971,520, which zlibInflate relies on for its output buffer.
    out.resize(kEntrySize);
    return out;
}

// The sign and size of windowBits choose the wrapping: negative gives a raw stream, as ZIP entries
// need, and 16 added gives a gzip header and trailer.
Bytes deflateWith(const Bytes& data, int windowBits) {
    z_stream stream{};
    deflateInit2(&stream, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    // With room for the worst case, a single deflate call with Z_FINISH completes the stream; the
    // buffer is then cut to total_out.
    Bytes out(deflateBound(&stream, data.size()));
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Writes the lowest byte first, as ZIP requires: 0x04034B50 in 4 bytes becomes 50 4B 03 04.
void put(Bytes& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
    }
}

// One deflated entry named "big.json".
Bytes makeZip(const Bytes& content, const Bytes& deflated) {
    const std::string name = "big.json";
    // ZIP stores the CRC of the unpacked content, not of the deflated bytes.
    const std::uint32_t crc = static_cast<std::uint32_t>(crc32_z(0, content.data(), content.size()));
    // The local header and the directory record share this run of fields: method 8 (deflate),
    // time, date, CRC, packed size, unpacked size, name length and extra length. Writing both from
    // here keeps them in agreement.
    const auto common = [&](Bytes& out) {
        put(out, 8, 2);
        put(out, 0, 2);
        put(out, 0, 2);
        put(out, crc, 4);
        put(out, static_cast<std::uint32_t>(deflated.size()), 4);
        put(out, static_cast<std::uint32_t>(content.size()), 4);
        put(out, static_cast<std::uint32_t>(name.size()), 2);
        put(out, 0, 2);
    };
    Bytes out;
    put(out, 0x04034B50, 4);
    put(out, 20, 2);
    put(out, 0, 2);
    common(out);
    out.insert(out.end(), name.begin(), name.end());
    out.insert(out.end(), deflated.begin(), deflated.end());
    // Taken before the directory is written, as the end record needs its offset: 30 bytes of
    // header, 8 of name, then the deflated data.
    const std::uint32_t directory = static_cast<std::uint32_t>(out.size());
    put(out, 0x02014B50, 4);
    put(out, 20, 2);
    put(out, 20, 2);
    put(out, 0, 2);
    common(out);
    put(out, 0, 2);
    put(out, 0, 2);
    put(out, 0, 2);
    put(out, 0, 4);
    // Offset of the local header, 0 because the only entry opens the archive.
    put(out, 0, 4);
    out.insert(out.end(), name.begin(), name.end());
    // 46 bytes of record plus the 8 of the name, so 54.
    const std::uint32_t directorySize = static_cast<std::uint32_t>(out.size()) - directory;
    put(out, 0x06054B50, 4);
    put(out, 0, 4);
    put(out, 1, 2);
    put(out, 1, 2);
    put(out, directorySize, 4);
    put(out, directory, 4);
    put(out, 0, 2);
    return out;
}

// Members are initialized in the order they are declared, and each uses earlier ones, so content
// must stay first and zip last.
struct Data {
    Bytes content = makeContent();
    Bytes deflated = deflateWith(content, -MAX_WBITS);
    Bytes gzip = deflateWith(content, MAX_WBITS + 16);
    Bytes zip = makeZip(content, deflated);
};

const Data& data() {
    static const Data d;
    return d;
}

void zlibInflate(benchmark::State& state, bool withCrc, const Bytes& input, int windowBits) {
    // Allocated once outside the loop, so the timing holds no allocation of the output.
    Bytes out(kEntrySize);
    for (auto _ : state) {
        z_stream stream{};
        inflateInit2(&stream, windowBits);
        stream.next_in = const_cast<Bytef*>(input.data());
        stream.avail_in = static_cast<uInt>(input.size());
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        // The buffer holds the whole entry, so one call must reach the end of the stream; any
        // other result marks the run as failed.
        if (inflate(&stream, Z_FINISH) != Z_STREAM_END) {
            state.SkipWithError("inflate failed");
        }
        inflateEnd(&stream);
        if (withCrc) {
            // A second pass over the output. Raw deflate carries no checksum, so inflate does not
            // compute one here.
            benchmark::DoNotOptimize(crc32_z(0, out.data(), out.size()));
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kEntrySize));
}

void BM_ZlibRawInflate(benchmark::State& state) {
    zlibInflate(state, false, data().deflated, -MAX_WBITS);
}
void BM_ZlibRawInflateCrc(benchmark::State& state) {
    zlibInflate(state, true, data().deflated, -MAX_WBITS);
}
// zlib checks the gzip trailer itself.
void BM_ZlibGunzip(benchmark::State& state) {
    zlibInflate(state, false, data().gzip, MAX_WBITS + 16);
}

void BM_MappedFileEntry(benchmark::State& state) {
    const common::zip::mapped_file zip{common::zip::byte_view(data().zip)};
    // Opening the archive and finding the entry stay outside the loop; only the unpacking is
    // timed, unlike in BM_FromZip.
    const auto entry = zip.find("big.json");
    for (auto _ : state) {
        benchmark::DoNotOptimize(entry->decompressedData().data());
        // Drops the unpacked bytes so that the next iteration has to inflate again. The cast is
        // needed because the entry is reached through a const archive.
        const_cast<common::zip::mapped_file::entry_file&>(*entry).dropCache();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kEntrySize));
}

void BM_FromZip(benchmark::State& state) {
    for (auto _ : state) {
        // The archive stores "big.json", so finding this entry depends on a match that ignores
        // case.
        benchmark::DoNotOptimize(common::zip::FromZip(data().zip.data(), data().zip.size(), "BIG.JSON"));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kEntrySize));
}

void BM_FromGzip(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(common::zip::FromGzip(data().gzip));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kEntrySize));
}

// Ordered so that the zlib runs stand ahead of the readers they are compared with: raw inflate
// before the two ZIP readers, gunzip before FromGzip.
BENCHMARK(BM_ZlibRawInflate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibRawInflateCrc)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MappedFileEntry)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FromZip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibGunzip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FromGzip)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
