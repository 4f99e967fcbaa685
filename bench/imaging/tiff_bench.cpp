// The TIFF codec's decode of a 12-megapixel (4000 x 3000) LZW RGB TIFF from memory, which goes
// through libtiff's RGBA raster and then into raw rows (two passes over the pixels), against
// the floor: libtiff's scanline reader called directly on the same bytes, writing blue-green-red
// bottom-up rows padded to 4 bytes. Both allocate their output on every call.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include "imaging/codec_objects.h"
#include "imaging/image_codec.h"
#include "imaging/thread_resources.h"
#include "imaging/tiff_image_codec.h"

namespace {

using imaging::CImageCodec;
using imaging::CTiffImageCodec;

constexpr uint32_t width = 4000;
constexpr uint32_t height = 3000;

TIFF* openMemory(CTiffImageCodec::MemoryIo& record, const char* mode) {
    // record is the handle libtiff passes to the codec's callbacks, so it must stay alive until
    // TIFFClose. The name "bench" opens no file; it only labels libtiff's messages.
    return TIFFClientOpen("bench", mode, &record, CTiffImageCodec::tiff_Read, CTiffImageCodec::tiff_Write,
                          CTiffImageCodec::tiff_Seek, CTiffImageCodec::tiff_Close, CTiffImageCodec::tiff_Size,
                          CTiffImageCodec::tiff_Map, CTiffImageCodec::tiff_Unmap);
}

// A photograph-like picture (gradients with grain) as an LZW-compressed RGB TIFF with
// horizontal-differencing prediction, as scanners write them.
std::vector<uint8_t> makeTiff() {
    std::vector<uint8_t> storage;
    CTiffImageCodec::MemoryIo record;
    record.storage = &storage;
    TIFF* tiff = openMemory(record, "w");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // Has to follow the compression tag: the predictor belongs to the LZW codec, and libtiff knows
    // the tag only once that codec is chosen.
    TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    // 3000 rows make 188 strips: 187 full ones and a last one of 8 rows.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 16);
    std::vector<uint8_t> row(width * 3);
    uint32_t noise = 2463534242u;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            // Grain from -8 to 7, added to red and green but not to blue. At x = 1000, y = 1500
            // the base values are red 63, green 127 and blue 2500 * 255 / 7000 = 91.
            int const grain = static_cast<int>(noise & 15) - 8;
            row[3 * x] = static_cast<uint8_t>(std::clamp(static_cast<int>(x * 255 / width) + grain, 0, 255));
            row[3 * x + 1] =
                static_cast<uint8_t>(std::clamp(static_cast<int>(y * 255 / height) + grain, 0, 255));
            row[3 * x + 2] =
                static_cast<uint8_t>(std::clamp(static_cast<int>((x + y) * 255 / (width + height)), 0, 255));
        }
        // Rows go in ascending order, as a compressed strip must be written in sequence.
        // Differencing may alter the row in place, which does not matter because it is refilled
        // for the next y.
        TIFFWriteScanline(tiff, row.data(), y, 0);
    }
    // Closing writes out the last strip and the directory, so record.size is final only afterwards
    // and the resize must come second.
    TIFFClose(tiff);
    storage.resize(record.size);
    return storage;
}

std::vector<uint8_t>& tiffBytes() {
    // Made once, on the first call, which both benchmarks place before their timed loop.
    static std::vector<uint8_t> bytes = makeTiff();
    return bytes;
}

void BM_TiffDecodeCodec(benchmark::State& state) {
    std::vector<uint8_t>& bytes = tiffBytes();
    for (auto _ : state) {
        TResultContainer container{};
        if (imaging::tiffImageCodec.ReadBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()),
                                               &container) != imaging::QI_Result_Ok) {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(container.buffer);
        // Freed inside the loop, so the next pass allocates its image again.
        imaging::ReleaseRawImage(static_cast<TRawImageContainer*>(container.buffer));
    }
    // Counts pixels, 12,000,000 per pass, so the reported rate is pixels per second for both
    // benchmarks.
    state.SetItemsProcessed(state.iterations() * width * height);
}

void BM_TiffDecodeScanlines(benchmark::State& state) {
    std::vector<uint8_t>& bytes = tiffBytes();
    uint32_t const stride = CImageCodec::CalculateRowStride(width, 24, 32);
    for (auto _ : state) {
        // A new record for each pass, so reading does not start from the state the previous pass
        // left behind.
        CTiffImageCodec::MemoryIo record;
        record.buffer = bytes.data();
        record.size = bytes.size();
        TIFF* tiff = openMemory(record, "r");
        std::vector<uint8_t> pixels(std::size_t{stride} * height);
        for (uint32_t y = 0; y < height; ++y) {
            // Row 0 of the file lands at 2999 * 12,000 = 35,988,000. A scanline is exactly 12,000
            // bytes, so it can be decoded straight into its final place.
            uint8_t* target = pixels.data() + std::size_t{height - 1 - y} * stride;
            TIFFReadScanline(tiff, target, y, 0);
            for (uint32_t x = 0; x < width; ++x) {
                // libtiff delivers red first; swapping the outer bytes in place gives
                // blue-green-red without a second buffer.
                std::swap(target[3 * x], target[3 * x + 2]);
            }
        }
        TIFFClose(tiff);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * width * height);
}

BENCHMARK(BM_TiffDecodeCodec)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TiffDecodeScanlines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
