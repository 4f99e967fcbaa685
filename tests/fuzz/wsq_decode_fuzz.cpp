// Feeds arbitrary bytes to the WSQ kit's decoder: the header-only read, the full read of markers
// and coded coefficients, and the whole decode for frames of a size a fuzzing run can afford.
// Any crash, sanitizer report or leak is a finding.
#include <cstdint>
#include <cstdlib>
#include <new>

#include "imaging/wsq/wsq.h"
#include "imaging/wsq/wsq_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) {
        return 0;
    }
    unsigned char* bytes = const_cast<unsigned char*>(data);
    int w = 0, h = 0, d = 0, ppi = 0, lossy = 0;
    unsigned char* pixels = nullptr;
    const int header = wsq_decode_mem(&pixels, &w, &h, &d, &ppi, &lossy, bytes, static_cast<int>(size), 1);
    if (header != WSQ_OK || static_cast<long>(w) * h > (1L << 22)) {
        return 0;
    }
    try {
        wsq::readStream(data, size, false);
    } catch (const wsq::StreamError&) {
    } catch (const std::bad_alloc&) {
    }
    if (wsq_decode_mem(&pixels, &w, &h, &d, &ppi, &lossy, bytes, static_cast<int>(size), 0) == WSQ_OK) {
        std::free(pixels);
    }
    return 0;
}
