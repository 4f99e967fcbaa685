// The sequential road of the ZIP reader: functions that walk local headers from the first byte
// without the central directory (named entries, entry names), plus raw-deflate and gzip
// inflation of buffers. None of them throws on malformed input; they give an empty result.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace common::zip {

// Names of the entries in local-header order, folder entries (ending "/") left out.
std::vector<std::string> GetZipFiles(const unsigned char* data, std::size_t size);

// The bytes of the first entry whose name equals `name` regardless of letter case; out is empty
// when there is none or when it cannot be unpacked intact.
void FromZip(const unsigned char* data, std::size_t size, const std::string& name, std::string& out);
std::string FromZip(const unsigned char* data, std::size_t size, const std::string& name);

// Inflates raw deflate data. A non-zero expectedSize is the most it may produce; without one the
// output is capped at kMaxInflatedSize. Empty on any failure.
std::string InflateZip(const unsigned char* data, std::size_t size, std::size_t expectedSize);
std::string InflateZip(const unsigned char* data, std::size_t size);

// Unpacks one gzip member (deflate). Input that is not gzip comes back unchanged; a damaged,
// truncated or oversized member gives an empty result.
std::vector<unsigned char> FromGzip(const std::vector<unsigned char>& data);

}  // namespace common::zip
