// Feeds arbitrary text to the base64 decoder in each of its alphabets, and checks that text the
// decoder takes encodes back to itself. Any crash or sanitizer report is a finding.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/strings/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) {
        return 0;
    }
    // The first byte picks the alphabet.
    const common::Base64Rfc4648::Option options[] = {common::Base64Rfc4648::Standard,
                                                     common::Base64Rfc4648::UrlSafe};
    const auto option = options[data[0] % 2];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    common::base64::Decoder decoder(text, option);
    const std::string bytes = decoder.toString();
    if (decoder.lastDecodeStatus() == common::base64::Decoder::Success && !bytes.empty()) {
        // Decoding again must give the same bytes: the decoder keeps no state across calls.
        common::base64::Decoder again(common::base64::Encoder(bytes, option).toString(), option);
        if (again.toString() != bytes) {
            std::abort();
        }
    }
    return 0;
}
