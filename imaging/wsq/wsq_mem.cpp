// The kit's C entry points over the encoder and decoder. Failures inside are raised as
// StreamError (or std::bad_alloc) and become result codes here; output slots are written only on
// success, with blocks from malloc that the caller frees.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "imaging/wsq/wsq.h"
#include "imaging/wsq/wsq_codec.h"
#include "imaging/wsq/wsq_stream.h"

using namespace wsq;

namespace {

// Both calls take one path: bad arguments are turned away before any work, the codec runs inside
// guarded, its result vector goes through mallocCopy, and the output slots are assigned last. A
// header-only decode leaves that path early, since it needs no pixel block. The side limit matches
// the 16-bit width and height of the frame header.
constexpr int kMaxSide = 0xFFFF;

// The body's own return value passes through unchanged, so a WSQ_ERR_MEMORY it returns after a
// failed malloc reaches the caller just as a thrown code does.
template <typename Body>
int guarded(Body&& body) {
    try {
        return body();
    } catch (const StreamError& e) {
        return e.code;
    } catch (const std::bad_alloc&) {
        return WSQ_ERR_MEMORY;
    }
}

unsigned char* mallocCopy(const uint8_t* data, std::size_t size) {
    // malloc(0) may return null, so an empty result asks for one byte and null here means out of
    // memory alone.
    auto* block = static_cast<unsigned char*>(std::malloc(size == 0 ? 1 : size));
    if (block != nullptr && size != 0) {
        std::memcpy(block, data, size);
    }
    return block;
}

}  // namespace

extern "C" int wsq_encode_mem(unsigned char** odata, int* olen, float bitrate, unsigned char* idata, int w,
                              int h, int d, int ppi, char* comment_text) {
    // NaN compares false with everything, so the test against zero would let it through without
    // isfinite.
    if (odata == nullptr || olen == nullptr || idata == nullptr || d != 8 || w <= 0 || h <= 0 ||
        w > kMaxSide || h > kMaxSide || !std::isfinite(bitrate) || bitrate <= 0.0f) {
        return WSQ_ERR_ARGUMENT;
    }
    return guarded([&] {
        EncodeOptions options;
        options.bitrate = bitrate;
        options.ppi = ppi;
        if (comment_text != nullptr) {
            options.comment = comment_text;
        }
        const std::vector<uint8_t> bytes = encodeImage(idata, w, h, options);
        unsigned char* block = mallocCopy(bytes.data(), bytes.size());
        if (block == nullptr) {
            return WSQ_ERR_MEMORY;
        }
        *odata = block;
        *olen = static_cast<int>(bytes.size());
        return WSQ_OK;
    });
}

extern "C" int wsq_decode_mem(unsigned char** odata, int* ow, int* oh, int* od, int* oppi, int* lossyflag,
                              unsigned char* idata, int ilen, int header_only) {
    if (ow == nullptr || oh == nullptr || od == nullptr || oppi == nullptr || idata == nullptr || ilen <= 0) {
        return WSQ_ERR_ARGUMENT;
    }
    // A header-only call writes neither of these two slots, so they may be null there.
    if (!header_only && (odata == nullptr || lossyflag == nullptr)) {
        return WSQ_ERR_ARGUMENT;
    }
    return guarded([&] {
        if (header_only) {
            // Parsing stops at the frame header, so a NIST comment placed after it does not
            // contribute to the resolution.
            const ParsedStream stream = readStream(idata, static_cast<std::size_t>(ilen), true);
            *ow = stream.frame.width;
            *oh = stream.frame.height;
            *od = 8;
            *oppi = stream.ppi;
            return WSQ_OK;
        }
        const DecodedImage image = decodeImage(idata, static_cast<std::size_t>(ilen));
        unsigned char* block = mallocCopy(image.pixels.data(), image.pixels.size());
        if (block == nullptr) {
            return WSQ_ERR_MEMORY;
        }
        *odata = block;
        *ow = image.width;
        *oh = image.height;
        *od = 8;
        *oppi = image.ppi;
        *lossyflag = 1;
        return WSQ_OK;
    });
}
