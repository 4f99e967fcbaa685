// Feeds arbitrary bytes to the identity-card chip block parser, as the block the chip reader hands
// over: base64 text or the raw block, then the text fields at fixed offsets and the photo. Any
// crash, sanitizer report or leak is a finding; a refused block is not.
#include <cstdint>
#include <string>

#include "common/container/rcl_holder.h"
#include "common/document/chip/chip_block_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) {
        return 0;
    }
    std::string block(reinterpret_cast<const char*>(data), size);
    common::container::RclHolder holder;
    common::chipparser::Parse_CHN_ID_Data(block, holder);
    return 0;
}
