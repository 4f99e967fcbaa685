// Feeds arbitrary text to the base45 decoder and checks that text it takes round-trips: the bytes
// encode to a text that decodes to them again. Any crash or sanitizer report is a finding.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/strings/base45.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) {
        return 0;
    }
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string bytes;
    if (common::base45::decode(text, bytes) != 0 || bytes.empty()) {
        return 0;
    }
    std::string encoded;
    std::string again;
    if (common::base45::encode(bytes, encoded) != 0 || common::base45::decode(encoded, again) != 0 ||
        again != bytes) {
        std::abort();
    }
    return 0;
}
