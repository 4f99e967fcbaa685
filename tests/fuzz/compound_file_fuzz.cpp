// Feeds arbitrary bytes to the compound-file (OLE2) reader over an in-memory stream: the header,
// tables and directory load, the listing of every stream and a read of each. Any crash,
// sanitizer report or leak is a finding; a refused file is not.
#include <cstdint>
#include <sstream>
#include <string>

#include "common/resources/pole_storage.h"
#include "compound_file_streams.h"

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
    paravon_fuzz::readEveryStream(storage);
    storage.entries("/");
    return 0;
}
