// Feeds arbitrary bytes to both roads of the ZIP reader: the archive indexed from its central
// directory, with every entry unpacked and checked, and the sequential walk of local headers by
// name. Any crash, sanitizer report or leak is a finding; a refused archive is not.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/resources/zip_mapped_file.h"
#include "common/resources/zip_sequential.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Deflate grows a block by at most about a thousand times: a small input keeps the unpacked
    // entries within what a run can afford.
    if (size > (1u << 16)) {
        return 0;
    }
    try {
        const common::zip::mapped_file archive(common::zip::byte_view(data, size));
        for (const auto& entry : archive) {
            entry.decompressedData();
        }
        if (archive.entryCount() > 0) {
            archive.fileContent(archive.begin()->name());
        }
    } catch (const std::range_error&) {
        // The documented refusal of a record that runs past the input.
    }
    const std::vector<std::string> names = common::zip::GetZipFiles(data, size);
    if (!names.empty()) {
        common::zip::FromZip(data, size, names.front());
    }
    return 0;
}
