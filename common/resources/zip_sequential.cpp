// Sequential ZIP reading and gzip members. The walk trusts only what the local headers say and
// checks every offset against the buffer; an entry is handed out only when its bytes reproduce
// the recorded size and CRC-32, and a gzip member only when its trailer agrees.
#include "common/resources/zip_sequential.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "common/resources/zip_entry.h"
#include "common/resources/zip_inflate.h"
#include "common/strings/string_utils.h"

namespace common::zip {

namespace {

constexpr std::size_t kLocalHeaderSize = entry::local_file::header::kFixedSize;
constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflate = 8;

// The fixed part of a local header at a position the caller has checked.
struct LocalHeader {
    std::uint16_t flags;
    std::uint16_t method;
    std::uint32_t crc32;
    std::uint32_t compressedSize;
    std::uint32_t uncompressedSize;
    std::uint16_t nameLength;
    std::uint16_t extraLength;
};

bool isLocalHeader(const unsigned char* data, std::size_t size, std::size_t offset) {
    return offset < size && size - offset > kLocalHeaderSize &&
           loadLittleEndian32(data + offset) == entry::local_file::header::kSignature;
}

LocalHeader readLocalHeader(const unsigned char* p) {
    return LocalHeader{loadLittleEndian16(p + 6),  loadLittleEndian16(p + 8),  loadLittleEndian32(p + 14),
                       loadLittleEndian32(p + 18), loadLittleEndian32(p + 22), loadLittleEndian16(p + 26),
                       loadLittleEndian16(p + 28)};
}

// One entry met by the walk: its local header and views of its name and compressed data.
struct LocalEntry {
    LocalHeader header;
    std::string_view name;
    byte_view data;
};

// Walks the local headers from the first byte for as long as each header, its name, extra field
// and data lie before the end of the buffer; visit returns false to stop.
template <class Visit>
void walkLocalEntries(const unsigned char* data, std::size_t size, Visit visit) {
    std::size_t offset = 0;
    while (isLocalHeader(data, size, offset)) {
        const LocalHeader header = readLocalHeader(data + offset);
        const std::size_t nameAt = offset + kLocalHeaderSize;
        const std::size_t extraAt = nameAt + header.nameLength;
        const std::size_t dataAt = extraAt + header.extraLength;
        if (extraAt >= size || dataAt + header.compressedSize >= size) {
            return;
        }
        const LocalEntry found{
            header, std::string_view(reinterpret_cast<const char*>(data + nameAt), header.nameLength),
            byte_view(data + dataAt, header.compressedSize)};
        if (!visit(found)) {
            return;
        }
        offset = dataAt + header.compressedSize;
        const byte_view extra(data + extraAt, header.extraLength);
        offset += entry::local_file::dataDescriptorLength(
            header.flags, entry::local_file::hasZip64Extra(extra), byte_view(data + offset, size - offset));
    }
}

// The entry's bytes, or empty unless they come out whole with the recorded size and CRC-32.
std::string unpackEntry(const LocalHeader& header, byte_view compressed) {
    std::string out;
    if ((header.flags & entry::local_file::kFlagEncrypted) != 0) {
        return out;
    }
    if (header.method == kMethodStored) {
        if (compressed.size() != header.uncompressedSize) {
            return out;
        }
        out.assign(reinterpret_cast<const char*>(compressed.data()), compressed.size());
    } else if (header.method == kMethodDeflate) {
        out = InflateZip(compressed.data(), compressed.size(), header.uncompressedSize);
        if (out.size() != header.uncompressedSize) {
            return std::string();
        }
    } else {
        return out;
    }
    const byte_view bytes(reinterpret_cast<const unsigned char*>(out.data()), out.size());
    if (crc32(bytes) != header.crc32) {
        return std::string();
    }
    return out;
}

}  // namespace

std::vector<std::string> GetZipFiles(const unsigned char* data, std::size_t size) {
    std::vector<std::string> names;
    if (data == nullptr) {
        return names;
    }
    walkLocalEntries(data, size, [&names](const LocalEntry& e) {
        if (e.name.empty() || e.name.back() != '/') {
            names.emplace_back(e.name);
        }
        return true;
    });
    return names;
}

void FromZip(const unsigned char* data, std::size_t size, const std::string& name, std::string& out) {
    out.clear();
    if (data == nullptr || size < kLocalHeaderSize) {
        return;
    }
    walkLocalEntries(data, size, [&](const LocalEntry& e) {
        if (e.name.size() != name.size() || !StringUtils::iequal(std::string(e.name), name)) {
            return true;
        }
        out = unpackEntry(e.header, e.data);
        return false;
    });
}

std::string FromZip(const unsigned char* data, std::size_t size, const std::string& name) {
    std::string out;
    FromZip(data, size, name, out);
    return out;
}

std::string InflateZip(const unsigned char* data, std::size_t size, std::size_t expectedSize) {
    if (data == nullptr || size == 0 || expectedSize > kMaxInflatedSize) {
        return std::string();
    }
    const std::size_t limit = expectedSize != 0 ? expectedSize : kMaxInflatedSize;
    const std::size_t reserve = std::min(expectedSize, maxInflatedSize(size));
    std::string out;
    if (!details::inflateAppend(byte_view(data, size), limit, reserve, out)) {
        return std::string();
    }
    return out;
}

std::string InflateZip(const unsigned char* data, std::size_t size) {
    return InflateZip(data, size, 0);
}

std::vector<unsigned char> FromGzip(const std::vector<unsigned char>& data) {
    // Fixed header (10 bytes), at least one body byte, trailer of CRC-32 and size (8 bytes).
    constexpr std::size_t kFixedHeader = 10;
    constexpr std::size_t kTrailer = 8;
    constexpr unsigned char kFlagHeaderCrc = 0x02;
    constexpr unsigned char kFlagExtra = 0x04;
    constexpr unsigned char kFlagName = 0x08;
    constexpr unsigned char kFlagComment = 0x10;

    const std::size_t size = data.size();
    if (size < kFixedHeader + 1 + kTrailer || data[0] != 0x1F || data[1] != 0x8B || data[2] != 0x08) {
        return data;
    }
    const unsigned char flags = data[3];
    const std::size_t bodyEnd = size - kTrailer;
    std::size_t pos = kFixedHeader;
    const auto skipZeroTerminated = [&](std::size_t from) -> std::size_t {
        const auto* end = data.data() + bodyEnd;
        const auto* zero = std::find(data.data() + std::min(from, bodyEnd), end, 0);
        return zero == end ? size : static_cast<std::size_t>(zero - data.data()) + 1;
    };
    if ((flags & kFlagExtra) != 0) {
        pos = pos + 2 <= bodyEnd ? pos + 2 + loadLittleEndian16(data.data() + pos) : size;
    }
    if ((flags & kFlagName) != 0) {
        pos = skipZeroTerminated(pos);
    }
    if ((flags & kFlagComment) != 0) {
        pos = skipZeroTerminated(pos);
    }
    if ((flags & kFlagHeaderCrc) != 0) {
        pos += 2;
    }
    if (pos >= bodyEnd) {
        return {};
    }

    // The trailer follows the deflate stream; it is checked there, so bytes after a member are
    // left alone and the member's own CRC-32 and size decide.
    const byte_view body(data.data() + pos, bodyEnd - pos);
    const std::size_t sizeHint =
        std::min<std::size_t>(loadLittleEndian32(data.data() + bodyEnd + 4), maxInflatedSize(body.size()));
    std::vector<unsigned char> out;
    std::size_t consumed = 0;
    if (!details::inflateAppend(body, kMaxInflatedSize, sizeHint, out, &consumed)) {
        return {};
    }
    const unsigned char* trailer = body.data() + consumed;
    if (loadLittleEndian32(trailer) != crc32(out) ||
        loadLittleEndian32(trailer + 4) != static_cast<std::uint32_t>(out.size())) {
        return {};
    }
    return out;
}

}  // namespace common::zip
