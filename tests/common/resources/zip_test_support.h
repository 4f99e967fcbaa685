// Helpers shared by the ZIP and gzip reader tests (next to the common ones in support/tools.h):
// raw deflate streams, a small ZIP builder for hand-made damage, gzip members, damaged copies,
// and the allocation probe (support/allocation_probe.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/allocation_probe.h"
#include "support/tools.h"

namespace paravon_test {

using Bytes = std::vector<unsigned char>;

// Quotes a text for the shell.
std::string shellQuote(const std::string& text);

// Overwrites a little-endian value in place.
void patch16(Bytes& bytes, std::size_t offset, std::uint16_t value);
void patch32(Bytes& bytes, std::size_t offset, std::uint32_t value);

std::uint32_t crc32Of(const Bytes& bytes);
// Raw deflate (no zlib or gzip wrapper) at the given level.
Bytes rawDeflate(const Bytes& data, int level = 9);
// A raw deflate stream of `mebibytes` MiB of zero bytes, built from one flushed chunk repeated,
// so that a large bomb costs only one MiB of compression.
Bytes zeroDeflateStream(std::size_t mebibytes);

// A gzip member with a plain 10-byte header around a raw deflate body; the trailer gives the
// CRC-32 and size of `content` (which tests may forge).
Bytes gzipMember(const Bytes& body, std::uint32_t crc, std::uint32_t size);
Bytes gzipMember(const Bytes& content);

// Calls check with every proper prefix of the bytes, then with every single-bit flip of them.
void forEachDamagedCopy(const Bytes& original, const std::function<void(const Bytes&)>& check);

// Builds ZIP archives entry by entry, with every field open to tampering.
struct ZipEntrySpec {
    std::string name;
    Bytes compressed;  // the bytes stored in the archive
    std::uint16_t method = 0;
    std::uint16_t flags = 0;
    std::uint32_t crc = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t uncompressedSize = 0;
    // Sizes and CRC written in the local header (the central ones come from the fields above).
    bool zeroLocalSizes = false;
    // A data descriptor after the data: 0 none, 12 without signature, 16 with it.
    int descriptor = 0;

    static ZipEntrySpec stored(const std::string& name, const Bytes& data);
    static ZipEntrySpec deflated(const std::string& name, const Bytes& data);
};

Bytes buildZip(const std::vector<ZipEntrySpec>& entries, const std::string& comment = std::string());

// Offsets into an archive from buildZip with no comment (end record last).
inline std::size_t endRecordOffset(const Bytes& zip) {
    return zip.size() - 22;
}

}  // namespace paravon_test
