// Feeds arbitrary bytes to one image codec's decoder, chosen at build time by PARAVON_FUZZ_CODEC
// (one harness program per codec): the header read, then the full decode of images whose size a
// fuzzing run can afford. Any crash, sanitizer report or leak is a finding.
#include <cstdint>
#include <cstring>
#include <vector>

#include "imaging/bmp_image_codec.h"
#include "imaging/gif_image_codec.h"
#include "imaging/jpeg2000_image_codec.h"
#include "imaging/jpeg_image_codec.h"
#include "imaging/png_image_codec.h"
#include "imaging/thread_resources.h"
#include "imaging/tiff_image_codec.h"
#include "imaging/webp_image_codec.h"
#include "imaging/wsq_image_codec.h"

#ifndef PARAVON_FUZZ_CODEC
#error "PARAVON_FUZZ_CODEC names the codec class under test"
#endif

namespace {

// Pictures above this many pixels are only probed: decoding them costs a run more memory and time
// than it finds.
constexpr uint64_t kMaxFuzzedPixels = uint64_t{1} << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 20)) {
        return 0;
    }
    // The decoders take a writable block; a copy keeps the fuzzer's input intact.
    std::vector<uint8_t> bytes(data, data + size);
    imaging::PARAVON_FUZZ_CODEC codec;
    imaging::QI_ImageInfo info{};
    const auto probed = codec.GetBufferImageInfo(bytes.data(), static_cast<uint32_t>(bytes.size()), &info);
    if (probed == imaging::QI_Result_Ok &&
        static_cast<uint64_t>(info.width < 0 ? -int64_t{info.width} : info.width) * info.height >
            kMaxFuzzedPixels) {
        return 0;
    }
    std::memcpy(bytes.data(), data, size);
    TResultContainer container{};
    codec.ReadBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()), &container);
    // Everything the decoder handed out sits in the calling thread's part of the block registry.
    imaging::CleanupCurrentThreadResources();
    return 0;
}
