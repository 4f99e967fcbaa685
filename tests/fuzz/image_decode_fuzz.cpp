// Feeds arbitrary bytes to one image codec's decoder, chosen at build time by PARAVON_FUZZ_CODEC
// (one harness per codec): the header read, then the full decode, under the very limits the service
// decodes with, so that the decoders' own refusals of outsized pictures are fuzzed too. Any crash,
// sanitizer report or leak is a finding, and so is a decode that takes seconds.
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 20)) {
        return 0;
    }
    // The decoders take a writable block; a copy keeps the fuzzer's input intact.
    std::vector<uint8_t> bytes(data, data + size);
    imaging::PARAVON_FUZZ_CODEC codec;
    imaging::QI_ImageInfo info{};
    codec.GetBufferImageInfo(bytes.data(), static_cast<uint32_t>(bytes.size()), &info);
    std::memcpy(bytes.data(), data, size);
    TResultContainer container{};
    codec.ReadBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()), &container);
    // Everything the decoder handed out sits in the calling thread's part of the block registry.
    imaging::CleanupCurrentThreadResources();
    return 0;
}
