// The JPEG codec against libjpeg-turbo's TurboJPEG interface called directly on the same bytes:
// decoding a 12-megapixel (4000 x 3000) JPEG at full size and reduced to a 1000-pixel side, and
// encoding the same picture at quality 85. Both sides use the accurate integer DCT, blue-green-red
// bottom-up rows padded to 4 bytes and 4:2:0 chroma, and allocate their output on every call (a
// fresh 36 MB image costs its page faults; one more TurboJPEG run reuses its buffer).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include "bench/imaging/photo_like_picture.h"
#include "imaging/codec_objects.h"
#include "imaging/image_codec.h"
#include "imaging/jpeg_image_codec.h"
#include "imaging/thread_resources.h"

namespace {

using imaging::CImageCodec;

constexpr int width = 4000;
constexpr int height = 3000;
constexpr int quality = 85;
// Shared by the TurboJPEG calls here, so the fixture's JPEG and the decoders agree on which row
// comes first in memory.
constexpr int turboFlags = TJFLAG_BOTTOMUP | TJFLAG_ACCURATEDCT;

int stride() {
    // 4000 pixels of 3 bytes give 12,000, already a multiple of 4; times 3000 rows that is the 36
    // MB image.
    return static_cast<int>(CImageCodec::CalculateRowStride(width, 24, 32));
}

// A photograph-like picture: smooth gradients with fine texture, so the entropy coder has work.
TRawImageContainer* makePicture() {
    // Ownership passes to the caller; Fixture releases the image in its destructor.
    TRawImageContainer* image = CImageCodec::AllocateRawImageContainer(
        24, width, height, static_cast<int>(CImageCodec::CalculateBitmapSize(width, height, 24, 32)), 11811,
        11811);
    imaging_bench::fillPhotoLike(image->bits, width, height, stride());
    return image;
}

struct Fixture {
    // The initializer runs before the constructor body, which compresses this picture into jpeg.
    TRawImageContainer* picture = makePicture();
    std::vector<uint8_t> jpeg;

    Fixture() {
        tjhandle encoder = tjInitCompress();
        // A null pointer with size 0 makes tjCompress2 allocate the output itself. The bytes are
        // copied into the vector, so TurboJPEG's own block can go back through tjFree at once.
        unsigned char* bytes = nullptr;
        unsigned long size = 0;
        tjCompress2(encoder, picture->bits, width, stride(), height, TJPF_BGR, &bytes, &size, TJSAMP_420,
                    quality, turboFlags);
        jpeg.assign(bytes, bytes + size);
        tjFree(bytes);
        tjDestroy(encoder);
    }
    ~Fixture() { imaging::ReleaseRawImage(picture); }
};

Fixture& fixture() {
    // Built on the first call and kept until the program ends. The benchmarks ask for it ahead of
    // their timed loops, so making and compressing the picture is never timed, even when the
    // library calls a benchmark again to settle the iteration count.
    static Fixture instance;
    return instance;
}

void decodeOurs(benchmark::State& state, uint32_t maxImageSide) {
    // A codec of its own, so the side limit set here does not reach the shared jpegImageCodec that
    // the encoder benchmark uses.
    imaging::CJpegImageCodec codec;
    codec.setMaxImageSide(maxImageSide);
    std::vector<uint8_t>& jpeg = fixture().jpeg;
    for (auto _ : state) {
        TResultContainer container{};
        container.light = 6;
        if (codec.ReadBuffer(jpeg.data(), static_cast<uint32_t>(jpeg.size()), &container) !=
            imaging::QI_Result_Ok) {
            // SkipWithError only marks the run as failed; the break is what keeps the code below
            // from using a buffer that was not decoded.
            state.SkipWithError("decode failed");
            break;
        }
        auto* image = static_cast<TRawImageContainer*>(container.buffer);
        benchmark::DoNotOptimize(image->bits);
        // Released inside the timed loop, as decodeTurbo does with delete[], so both sides pay for
        // allocating and freeing.
        imaging::ReleaseRawImage(image);
    }
}

void decodeTurbo(benchmark::State& state, int scaledWidth, int scaledHeight) {
    tjhandle decoder = tjInitDecompress();
    std::vector<uint8_t>& jpeg = fixture().jpeg;
    int const pitch = static_cast<int>(CImageCodec::CalculateRowStride(scaledWidth, 24, 32));
    for (auto _ : state) {
        // new[] leaves the bytes uninitialized, so there is no clearing pass in the timing; fresh
        // pages are first touched by the decoder's own writes.
        auto* pixels = new unsigned char[static_cast<size_t>(pitch) * scaledHeight];
        if (tjDecompress2(decoder, jpeg.data(), jpeg.size(), pixels, scaledWidth, pitch, scaledHeight,
                          TJPF_BGR, turboFlags) != 0) {
            // The break skips the delete[] below, so the failure path frees the block itself.
            delete[] pixels;
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(pixels);
        delete[] pixels;
    }
    tjDestroy(decoder);
}

// The floor: TurboJPEG decoding again and again into one buffer, without fresh pages to fault in.
void BM_DecodeFullSize_TurboJpegReusedBuffer(benchmark::State& state) {
    tjhandle decoder = tjInitDecompress();
    std::vector<uint8_t>& jpeg = fixture().jpeg;
    // The vector zeroes its bytes here, which touches the pages before the timing starts.
    std::vector<unsigned char> pixels(static_cast<size_t>(stride()) * height);
    for (auto _ : state) {
        if (tjDecompress2(decoder, jpeg.data(), jpeg.size(), pixels.data(), width, stride(), height, TJPF_BGR,
                          turboFlags) != 0) {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(pixels.data());
    }
    tjDestroy(decoder);
}

void BM_DecodeFullSize_Ours(benchmark::State& state) {
    // The largest 32-bit value, so a 4000-pixel side is far below the limit and the picture keeps
    // its size.
    decodeOurs(state, 0xFFFFFFFF);
}
void BM_DecodeFullSize_TurboJpeg(benchmark::State& state) {
    decodeTurbo(state, width, height);
}
void BM_DecodeQuarter_Ours(benchmark::State& state) {
    decodeOurs(state, 1000);
}
void BM_DecodeQuarter_TurboJpeg(benchmark::State& state) {
    // 4000 x 3000 becomes 1000 x 750, the size that a longest side of 1000 gives at the same
    // proportions. One quarter is among TurboJPEG's scaling factors, so the reduction happens
    // during decoding.
    decodeTurbo(state, width / 4, height / 4);
}

void BM_Encode_Ours(benchmark::State& state) {
    TRawImageContainer* picture = fixture().picture;
    for (auto _ : state) {
        // Reset on each pass: the codec hands back a new block, which FreeMemory releases before
        // the next one.
        uint8_t* block = nullptr;
        uint32_t length = 0;
        if (imaging::jpegImageCodec.WriteBuffer(&block, &length, quality, picture) != imaging::QI_Result_Ok) {
            state.SkipWithError("encode failed");
            break;
        }
        benchmark::DoNotOptimize(block);
        imaging::FreeMemory(block);
    }
}

void BM_Encode_TurboJpeg(benchmark::State& state) {
    TRawImageContainer* picture = fixture().picture;
    tjhandle encoder = tjInitCompress();
    for (auto _ : state) {
        // Null again on each pass, so tjCompress2 allocates every time, while the encoder handle
        // is made once and reused.
        unsigned char* bytes = nullptr;
        unsigned long size = 0;
        if (tjCompress2(encoder, picture->bits, width, stride(), height, TJPF_BGR, &bytes, &size, TJSAMP_420,
                        quality, turboFlags) != 0) {
            state.SkipWithError("encode failed");
            break;
        }
        benchmark::DoNotOptimize(bytes);
        tjFree(bytes);
    }
    tjDestroy(encoder);
}

BENCHMARK(BM_DecodeFullSize_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeFullSize_TurboJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeFullSize_TurboJpegReusedBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeQuarter_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeQuarter_TurboJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode_TurboJpeg)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
