// Feeds arbitrary bytes to the gzip member reader and to the raw-deflate inflater, with and
// without an expected size. Any crash, sanitizer report or leak is a finding; a refused block is
// not.
#include <cstdint>
#include <vector>

#include "common/resources/zip_sequential.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Deflate grows a block by at most about a thousand times: a small input keeps the output
    // within what a run can afford.
    if (size > (1u << 16)) {
        return 0;
    }
    common::zip::FromGzip(std::vector<unsigned char>(data, data + size));
    common::zip::InflateZip(data, size);
    // The first byte picks an expected size, so the bounded road gets both short and long limits.
    if (size > 1) {
        common::zip::InflateZip(data + 1, size - 1, std::size_t{data[0]} << 4);
    }
    return 0;
}
