// Raw-deflate inflation and CRC-32 shared by both roads of the ZIP reader and by the gzip reader,
// with the output caps that keep a hostile archive from making the reader allocate without end.
// zlib itself stays inside zip_inflate.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/resources/zip_input_reader.h"

namespace common::zip {

// Largest size one entry or stream may inflate to. A larger declared size is refused before
// anything is allocated; a stream of unknown size stops with a failure when it gets there.
inline constexpr std::size_t kMaxInflatedSize = std::size_t{512} << 20;

// Deflate cannot expand one input byte to more than 1032 output bytes (a 258-byte match coded in
// two bits), so a declared size above this bound is a lie about the data.
inline constexpr std::size_t kMaxDeflateRatio = 1032;

// The most that compressedSize bytes of deflate data can honestly inflate to, within the cap.
std::size_t maxInflatedSize(std::size_t compressedSize);

std::uint32_t crc32(byte_view data);

namespace details {

// Inflates a raw deflate stream into exactly out.size() bytes. True only when the stream ends
// there: a stream that stops early, runs on beyond or is damaged gives false.
bool inflateExact(byte_view in, common::type::span<unsigned char> out);

// Inflates a raw deflate stream and appends what it produces to out, never letting out grow past
// limit bytes (more output is a failure). reserveHint pre-sizes out (it is cut to the limit).
// consumed, when given, receives the count of compressed bytes up to the stream's end.
// On failure out holds a partial result; callers discard it.
bool inflateAppend(byte_view in, std::size_t limit, std::size_t reserveHint, std::string& out,
                   std::size_t* consumed = nullptr);
bool inflateAppend(byte_view in, std::size_t limit, std::size_t reserveHint, std::vector<unsigned char>& out,
                   std::size_t* consumed = nullptr);

}  // namespace details

}  // namespace common::zip
