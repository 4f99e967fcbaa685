// Feeds arbitrary bytes to the compound-file (OLE2) reader over an in-memory stream: the header,
// tables and directory load, the listing of every stream and a read of each. Any crash,
// sanitizer report or leak is a finding; a refused file is not.
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "common/resources/pole_storage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) {
        return 0;
    }
    std::stringstream file(std::string(reinterpret_cast<const char*>(data), size),
                           std::ios::in | std::ios::out | std::ios::binary);
    POLE::Storage storage(&file);
    if (!storage.open()) {
        return 0;
    }
    unsigned long counts[6] = {};
    storage.GetStats(counts[0], counts[1], counts[2], counts[3], counts[4], counts[5]);
    std::vector<unsigned char> buffer(4096);
    for (const std::string& path : storage.GetAllStreams("/")) {
        POLE::Stream stream(&storage, path);
        // A stream's size is outside input: read a bounded amount, in pieces, to its end.
        for (unsigned long total = 0; total < (1ul << 22) && !stream.eof();) {
            const unsigned long got = stream.read(buffer.data(), buffer.size());
            if (got == 0) {
                break;
            }
            total += got;
        }
    }
    storage.entries("/");
    return 0;
}
