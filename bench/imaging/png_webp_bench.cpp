// The PNG and WebP codecs on a 3000 x 2000 page against the libraries called directly on the same
// bytes: decoding (libpng row by row into BGR rows, libwebp straight into BGR rows), and the grey
// page encode at zlib level 9 against libpng at its default level 6 and OpenCV's PNG writer
// (level 1, run-length strategy). Encoders report the bytes they produced.
#include <png.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "imaging/png_image_codec.h"
#include "imaging/thread_resources.h"
#include "imaging/webp_image_codec.h"

namespace {

using imaging::CImageCodec;

// Rows take 9000 bytes in 24 bits and 3000 in 8 bits, both multiples of 4, so neither kind of page
// has padding bytes.
constexpr int width = 3000;
constexpr int height = 2000;

// A scanned-page look: a soft gradient, dark text-like bars and a little noise.
struct Page {
    TRawImageContainer* raw;
    explicit Page(uint32_t bitCount)
        : raw(CImageCodec::AllocateRawImageContainer(
              bitCount, width, height,
              static_cast<int>(CImageCodec::CalculateBitmapSize(width, height, bitCount, 32)), 11811,
              11811)) {
        uint32_t const channels = bitCount / 8;
        uint32_t const stride = CImageCodec::CalculateRowStride(width, bitCount, 32);
        // The seed is the same for every Page, so two pages of equal depth hold equal pixels, and
        // the benchmarks that build their own page still work on the same input.
        uint32_t seed = 1;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                seed = seed * 1103515245u + 12345u;
                // Bars fill 24 rows out of every 72. Along a row, 9 blank pixels are followed by
                // 54 inked ones, and the margins up to x = 200 and from x = 2800 stay blank. At y
                // = 0, x = 210 gives 210 / 9 = 23 and 23 % 7 = 2, so it is ink.
                bool const ink = (y / 24) % 3 == 0 && (x / 9) % 7 != 0 && x > 200 && x < 2800;
                // The noise of 0 to 7 comes from bits 16 to 18, because the lowest bits of such a
                // generator repeat after a few steps.
                int const level = (ink ? 40 : 200 + x / 60) + static_cast<int>((seed >> 16) & 7);
                for (uint32_t c = 0; c < channels; ++c) {
                    // Each channel is 10 darker than the one before: ink at level 40 is stored as
                    // blue 40, green 30, red 20. A grey page has channel 0 only.
                    raw->bits[y * stride + x * channels + c] = static_cast<uint8_t>(level - 10 * c);
                }
            }
        }
    }
    ~Page() { imaging::ReleaseRawImage(raw); }
    // The destructor releases raw, so a copy would release the same image a second time.
    Page(const Page&) = delete;
    Page& operator=(const Page&) = delete;
    cv::Mat mat(int channels) const {
        // A view on raw's pixels, not a copy, so it must not outlive the page. channels has to
        // match the page's depth, since the step is worked out from it.
        return cv::Mat(height, width, CV_8UC(channels), raw->bits,
                       CImageCodec::CalculateRowStride(width, channels * 8, 32));
    }
};

void appendBytes(png_structp png, png_bytep data, size_t length) {
    // The vector given to png_set_write_fn. libpng delivers the file in many pieces, so each is
    // added at the end.
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// libpng at its own defaults (level 6, adaptive filters), rows top-down as the file wants them.
std::vector<uint8_t> libpngEncode(const Page& page, int colourType) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here, where setjmp then returns nonzero. The structs
    // are freed and the caller gets an empty vector.
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, appendBytes, nullptr);
    // colourType must suit the page's depth: RGB for 24 bits, grey for 8, because the rows go to
    // libpng as they lie in memory.
    png_set_IHDR(png, info, width, height, 8, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    uint32_t const bitCount = page.raw->bmi->bmiHeader.biBitCount;
    uint32_t const stride = CImageCodec::CalculateRowStride(width, bitCount, 32);
    // PNG stores red first and the raw rows have blue first. Grey rows have nothing to swap.
    if (bitCount == 24) {
        png_set_bgr(png);
    }
    // The raw image is bottom-up, so its last row, 1999, is the first in the file.
    for (int y = height - 1; y >= 0; --y) {
        png_write_row(png, page.raw->bits + static_cast<size_t>(y) * stride);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

struct Reader {
    // Only borrowed: the vector must live as long as the read, with offset counting the bytes
    // already handed out.
    const std::vector<uint8_t>* data;
    size_t offset;
};

void readBytes(png_structp png, png_bytep out, size_t length) {
    auto* reader = static_cast<Reader*>(png_get_io_ptr(png));
    if (reader->offset + length > reader->data->size()) {
        // png_error does not return; it jumps to the setjmp in libpngDecode, so the copy below
        // never runs past the end of the data.
        png_error(png, "short");
    }
    std::memcpy(out, reader->data->data() + reader->offset, length);
    reader->offset += length;
}

// The least a caller of libpng does for the same result: BGR rows, bottom-up, padded.
bool libpngDecode(const std::vector<uint8_t>& file, std::vector<uint8_t>& pixels) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    Reader reader{&file, 0};
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &reader, readBytes);
    png_read_info(png, info);
    png_set_bgr(png);
    // Applies the swap requested above, so it has to follow png_set_bgr and come before the first
    // row is read.
    png_read_update_info(png, info);
    png_uint_32 const rows = png_get_image_height(png, info);
    uint32_t const stride = CImageCodec::CalculateRowStride(png_get_image_width(png, info), 24, 32);
    pixels.resize(static_cast<size_t>(stride) * rows);
    for (png_uint_32 y = 0; y < rows; ++y) {
        // File row 0 goes to the last row of the buffer, at 1999 * 9000 = 17,991,000, and the last
        // file row to offset 0.
        png_read_row(png, pixels.data() + static_cast<size_t>(rows - 1 - y) * stride, nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// Decodes `file` with one of our codecs per iteration and releases the image.
void decodeWith(benchmark::State& state, imaging::CImageCodec& codec, std::vector<uint8_t>& file) {
    for (auto _ : state) {
        TResultContainer container{};
        if (codec.ReadBuffer(file.data(), static_cast<uint32_t>(file.size()), &container) !=
            imaging::QI_Result_Ok) {
            state.SkipWithError("decode failed");
        }
        imaging::ReleaseRawImage(static_cast<TRawImageContainer*>(container.buffer));
    }
}

void BM_PngDecode(benchmark::State& state) {
    Page page(24);
    // Encoded before the loop and by libpng, so this benchmark and BM_LibpngDecode decode the same
    // bytes.
    std::vector<uint8_t> file = libpngEncode(page, PNG_COLOR_TYPE_RGB);
    imaging::CPngImageCodec codec;
    decodeWith(state, codec, file);
}
BENCHMARK(BM_PngDecode)->Unit(benchmark::kMillisecond);

void BM_LibpngDecode(benchmark::State& state) {
    Page page(24);
    std::vector<uint8_t> file = libpngEncode(page, PNG_COLOR_TYPE_RGB);
    for (auto _ : state) {
        // Made anew on each pass, so the timing includes allocating and zeroing 18 MB.
        std::vector<uint8_t> pixels;
        if (!libpngDecode(file, pixels)) {
            state.SkipWithError("decode failed");
        }
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_LibpngDecode)->Unit(benchmark::kMillisecond);

void BM_PngEncodeGreyLevel9(benchmark::State& state) {
    Page page(8);
    imaging::CPngImageCodec codec;
    uint32_t bytes = 0;
    for (auto _ : state) {
        uint8_t* block = nullptr;
        if (codec.WriteBuffer(&block, &bytes, 0, page.raw) != imaging::QI_Result_Ok) {
            state.SkipWithError("encode failed");
        }
        imaging::FreeMemory(block);
    }
    // The size from the last pass, to be read beside the time: a slower encoder may be buying a
    // smaller file.
    state.counters["bytes"] = bytes;
}
BENCHMARK(BM_PngEncodeGreyLevel9)->Unit(benchmark::kMillisecond);

void BM_LibpngEncodeGreyLevel6(benchmark::State& state) {
    Page page(8);
    size_t bytes = 0;
    for (auto _ : state) {
        // A failed encode returns an empty vector and would show here as 0 bytes.
        bytes = libpngEncode(page, PNG_COLOR_TYPE_GRAY).size();
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_LibpngEncodeGreyLevel6)->Unit(benchmark::kMillisecond);

void BM_OpenCvEncodeGrey(benchmark::State& state) {
    Page page(8);
    // The view is not flipped, so OpenCV writes the rows in stored order, the reverse of
    // libpngEncode's.
    cv::Mat const grey = page.mat(1);
    std::vector<uint8_t> out;
    for (auto _ : state) {
        cv::imencode(".png", grey, out);
    }
    state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_OpenCvEncodeGrey)->Unit(benchmark::kMillisecond);

std::vector<uint8_t> webpFile() {
    Page page(24);
    uint8_t* output = nullptr;
    size_t const size =
        WebPEncodeBGR(page.raw->bits, width, height,
                      static_cast<int>(CImageCodec::CalculateRowStride(width, 24, 32)), 80.0f, &output);
    // Copied out so that libwebp's block can be returned through WebPFree.
    std::vector<uint8_t> file(output, output + size);
    WebPFree(output);
    return file;
}

void BM_WebpDecode(benchmark::State& state) {
    std::vector<uint8_t> file = webpFile();
    imaging::CWebPImageCodec codec;
    decodeWith(state, codec, file);
}
BENCHMARK(BM_WebpDecode)->Unit(benchmark::kMillisecond);

void BM_LibwebpDecode(benchmark::State& state) {
    std::vector<uint8_t> file = webpFile();
    int const stride = static_cast<int>(CImageCodec::CalculateRowStride(width, 24, 32));
    for (auto _ : state) {
        // The buffer must hold stride * height bytes, here 18,000,000; libwebp returns null if it
        // is too small.
        std::vector<uint8_t> pixels(static_cast<size_t>(stride) * height);
        if (WebPDecodeBGRInto(file.data(), file.size(), pixels.data(), pixels.size(), stride) == nullptr) {
            state.SkipWithError("decode failed");
        }
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_LibwebpDecode)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
