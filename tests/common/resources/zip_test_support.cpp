// Test helpers for the archive readers.
#include "common/resources/zip_test_support.h"

#include <zlib.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <stdexcept>

#include <gtest/gtest.h>

namespace paravon_test {

// Makes the inputs for the reader tests in memory: deflate streams, gzip members and ZIP archives
// whose headers may contradict their data. The ZipEntrySpec factories fill in consistent fields, a
// test may then alter them, and buildZip writes them out unchecked. Checksums always cover the
// uncompressed content, while the deflate helpers produce only the body. All multi-byte fields go
// out low byte first, as both formats require. Quoting for the shell is the one helper here
// unrelated to archive bytes; it closes the quotes around an apostrophe, so it's becomes
// 'it'\''s'.
std::string shellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// Uses at(), so an offset outside the bytes throws instead of writing past them.
void patch16(Bytes& bytes, std::size_t offset, std::uint16_t value) {
    bytes.at(offset) = static_cast<unsigned char>(value);
    bytes.at(offset + 1) = static_cast<unsigned char>(value >> 8);
}

// The low half goes first: 0x11223344 is stored as 44 33 22 11.
void patch32(Bytes& bytes, std::size_t offset, std::uint32_t value) {
    patch16(bytes, offset, static_cast<std::uint16_t>(value));
    patch16(bytes, offset + 2, static_cast<std::uint16_t>(value >> 16));
}

std::uint32_t crc32Of(const Bytes& bytes) {
    return static_cast<std::uint32_t>(::crc32_z(0, bytes.data(), bytes.size()));
}

namespace {

// Deflates `data` into `out` with the given flush; the stream stays open for more.
void deflateInto(z_stream& stream, const Bytes& data, int flush, Bytes& out) {
    // zlib's field is not const by default, but deflate only reads the input.
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    unsigned char buffer[65536];
    do {
        stream.next_out = buffer;
        stream.avail_out = sizeof buffer;
        deflate(&stream, flush);
        // A completely filled buffer means more output may be waiting, so the loop runs again.
        // With 70000 bytes of output the first pass gives 65536 and the second 4464.
        out.insert(out.end(), buffer, buffer + (sizeof buffer - stream.avail_out));
    } while (stream.avail_out == 0 || stream.avail_in != 0);
}

}  // namespace

Bytes rawDeflate(const Bytes& data, int level) {
    z_stream stream{};
    // Negative window bits ask zlib for a bare deflate stream, the form that ZIP entries and gzip
    // bodies hold.
    if (deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2 failed");
    }
    Bytes out;
    deflateInto(stream, data, Z_FINISH, out);
    deflateEnd(&stream);
    return out;
}

Bytes zeroDeflateStream(std::size_t mebibytes) {
    // After a full flush the compressor starts afresh, so every chunk compresses to the same bytes.
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    Bytes chunk;
    // A full flush also ends on a byte boundary and drops the history, so copies of this chunk can
    // be joined without any of them referring back to another.
    deflateInto(stream, Bytes(std::size_t{1} << 20, 0), Z_FULL_FLUSH, chunk);
    Bytes last;
    // The flushed chunk holds no final block. This short tail supplies it, and without it an
    // inflater would wait for more input.
    deflateInto(stream, Bytes(), Z_FINISH, last);
    deflateEnd(&stream);
    Bytes out;
    out.reserve(chunk.size() * mebibytes + last.size());
    for (std::size_t i = 0; i < mebibytes; ++i) {
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    out.insert(out.end(), last.begin(), last.end());
    return out;
}

Bytes gzipMember(const Bytes& body, std::uint32_t crc, std::uint32_t size) {
    Bytes out = {0x1F, 0x8B, 0x08, 0x00, 0, 0, 0, 0, 0x00, 0x03};
    out.insert(out.end(), body.begin(), body.end());
    // Makes room for the trailer, which patch32 then fills: CRC-32 first, size last.
    out.resize(out.size() + 8);
    patch32(out, out.size() - 8, crc);
    patch32(out, out.size() - 4, size);
    return out;
}

Bytes gzipMember(const Bytes& content) {
    // Both trailer values describe the content before compression, not the deflate body.
    return gzipMember(rawDeflate(content), crc32Of(content), static_cast<std::uint32_t>(content.size()));
}

void forEachDamagedCopy(const Bytes& original, const std::function<void(const Bytes&)>& check) {
    // Stops before the full size, so the undamaged bytes are never passed to check. Size 0 gives
    // an empty input.
    for (std::size_t size = 0; size < original.size(); ++size) {
        SCOPED_TRACE("prefix of " + std::to_string(size) + " bytes");
        check(Bytes(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(size)));
    }
    for (std::size_t bit = 0; bit < original.size() * 8; ++bit) {
        SCOPED_TRACE("bit " + std::to_string(bit) + " flipped");
        Bytes flipped = original;
        // Bit 19, for example, is in byte 2 with mask 0x08. The copy is fresh each time, so
        // exactly one bit differs from the original.
        flipped[bit / 8] ^= static_cast<unsigned char>(1u << (bit % 8));
        check(flipped);
    }
}

ZipEntrySpec ZipEntrySpec::stored(const std::string& name, const Bytes& data) {
    ZipEntrySpec e;
    e.name = name;
    e.compressed = data;
    e.method = 0;
    e.crc = crc32Of(data);
    e.compressedSize = static_cast<std::uint32_t>(data.size());
    e.uncompressedSize = static_cast<std::uint32_t>(data.size());
    return e;
}

ZipEntrySpec ZipEntrySpec::deflated(const std::string& name, const Bytes& data) {
    // Starting from a stored entry keeps the CRC-32 and uncompressed size of the plain data; only
    // the packed bytes, their size and the method change.
    ZipEntrySpec e = stored(name, data);
    e.compressed = rawDeflate(data);
    e.method = 8;
    e.compressedSize = static_cast<std::uint32_t>(e.compressed.size());
    return e;
}

namespace {

// Keeps the low 16 bits and silently drops the rest.
void put16(Bytes& out, std::uint32_t v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

void put32(Bytes& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

void putText(Bytes& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
}

// From "version needed" to "extra field length": the same in local and central headers.
void putCommonFields(Bytes& out, const ZipEntrySpec& e, bool zeroSizes) {
    put16(out, 20);
    put16(out, e.flags);
    put16(out, e.method);
    put16(out, 0);
    // A DOS date packs the year since 1980, month and day: 0x21 is month 1 and day 1, so
    // 1980-01-01.
    put16(out, 0x21);
    put32(out, zeroSizes ? 0 : e.crc);
    put32(out, zeroSizes ? 0 : e.compressedSize);
    put32(out, zeroSizes ? 0 : e.uncompressedSize);
    put16(out, static_cast<std::uint32_t>(e.name.size()));
    put16(out, 0);
}

}  // namespace

Bytes buildZip(const std::vector<ZipEntrySpec>& entries, const std::string& comment) {
    Bytes out;
    std::vector<std::uint32_t> offsets;
    for (const ZipEntrySpec& e : entries) {
        // Must be noted before the header is written, as the central directory points to the
        // header's first byte.
        offsets.push_back(static_cast<std::uint32_t>(out.size()));
        put32(out, 0x04034B50);
        putCommonFields(out, e, e.zeroLocalSizes);
        putText(out, e.name);
        out.insert(out.end(), e.compressed.begin(), e.compressed.end());
        // The signature is the only difference between the two forms: 4 bytes plus the 12 below
        // make 16. The matching flag bit is left to the caller.
        if (e.descriptor == 16) {
            put32(out, 0x08074B50);
        }
        if (e.descriptor != 0) {
            put32(out, e.crc);
            put32(out, e.compressedSize);
            put32(out, e.uncompressedSize);
        }
    }
    const std::uint32_t directoryOffset = static_cast<std::uint32_t>(out.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const ZipEntrySpec& e = entries[i];
        put32(out, 0x02014B50);
        put16(out, 0x031E);
        // The central directory gets the spec's values even when the local header was zeroed.
        putCommonFields(out, e, false);
        put16(out, 0);
        put16(out, 0);
        put16(out, 0);
        put32(out, 0);
        put32(out, offsets[i]);
        putText(out, e.name);
    }
    // Taken before the end record is added, so that it covers the central headers alone. For one
    // x.txt entry with 16 bytes of content, the directory starts at 51 and is 51 bytes long.
    const std::uint32_t directorySize = static_cast<std::uint32_t>(out.size()) - directoryOffset;
    put32(out, 0x06054B50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<std::uint32_t>(entries.size()));
    put16(out, static_cast<std::uint32_t>(entries.size()));
    put32(out, directorySize);
    put32(out, directoryOffset);
    // The end record has 22 fixed bytes up to here, and endRecordOffset counts on no comment
    // following them.
    put16(out, static_cast<std::uint32_t>(comment.size()));
    putText(out, comment);
    return out;
}

}  // namespace paravon_test
