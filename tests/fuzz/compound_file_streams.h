// Reading what a compound-file harness opened: every stream, a bounded amount each, in pieces to its
// end, since a stream's size is outside input.
#pragma once

#include <string>
#include <vector>

#include "common/resources/pole_storage.h"

namespace paravon_fuzz {

inline void readEveryStream(POLE::Storage& storage) {
    std::vector<unsigned char> buffer(4096);
    for (const std::string& path : storage.GetAllStreams("/")) {
        POLE::Stream stream(&storage, path);
        for (unsigned long total = 0; total < (1ul << 22) && !stream.eof();) {
            const unsigned long got = stream.read(buffer.data(), buffer.size());
            if (got == 0) {
                break;
            }
            total += got;
        }
    }
}

}  // namespace paravon_fuzz
