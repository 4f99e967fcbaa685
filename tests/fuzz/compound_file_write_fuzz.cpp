// Opens arbitrary bytes as a compound (OLE2) file for writing, over an in-memory stream, and rewrites
// it as the resource database's writer would: the first stream grown across the small-stream
// threshold, cut or overwritten, a new stream made in a new storage, the last stream deleted, and the
// tables flushed. The first byte picks the edits. The rewritten file is then opened again and every
// stream read. Any crash, sanitizer report or leak is a finding; a refused or damaged file is not.
#include <cstdint>
#include <list>
#include <sstream>
#include <string>
#include <vector>

#include "common/resources/pole_storage.h"
#include "compound_file_streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1u << 20)) {
        return 0;
    }
    const uint8_t edits = data[0];
    std::stringstream file(std::string(reinterpret_cast<const char*>(data + 1), size - 1),
                           std::ios::in | std::ios::out | std::ios::binary);
    {
        POLE::Storage storage(&file);
        if (!storage.open(true)) {
            return 0;
        }
        const std::list<std::string> streams = storage.GetAllStreams("/");
        // Sizes on both sides of the 4096-byte threshold between small and big blocks.
        std::vector<unsigned char> bytes(static_cast<size_t>(edits & 0x10 ? 5000 : 300), edits);
        if (!streams.empty()) {
            POLE::Stream first(&storage, streams.front());
            if (edits & 0x01) {
                first.seek(first.size());
                first.write(bytes.data(), static_cast<unsigned long>(bytes.size()));
            }
            if (edits & 0x02) {
                first.setSize(static_cast<long>(first.size() / 2));
            }
            if (edits & 0x04) {
                first.seek(0);
                first.write(bytes.data(), static_cast<unsigned long>(bytes.size() / 3));
            }
            first.flush();
        }
        if (edits & 0x08) {
            POLE::Stream created(&storage, "/paravon/added", true, 0);
            created.write(bytes.data(), static_cast<unsigned long>(bytes.size()));
            created.flush();
        }
        if ((edits & 0x20) && streams.size() > 1) {
            storage.deleteByName(streams.back());
        }
    }
    POLE::Storage again(&file);
    if (again.open()) {
        paravon_fuzz::readEveryStream(again);
    }
    return 0;
}
