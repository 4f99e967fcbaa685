// The on-disk records of a ZIP archive (local header, data descriptor, central-directory header,
// end of central directory, extra field), decoded in place: names, comments and extra data stay
// views into the caller's bytes, so parsing an archive copies nothing.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "common/resources/zip_input_reader.h"

namespace common::zip::entry {

// Result of the record extractors.
inline constexpr int kRecordRead = 0;
inline constexpr int kRecordSignatureMismatch = 3;

struct extraField_t {
    byte_view data;
    std::uint16_t headerId = 0;
    std::uint16_t dataSize = 0;
};

using extraFields_t = std::vector<extraField_t>;

input_reader& operator>>(input_reader& reader, extraField_t& field);

namespace local_file {

struct header {
    static constexpr std::uint32_t kSignature = 0x04034B50;
    static constexpr std::size_t kFixedSize = 30;

    extraFields_t extraFields;
    std::string_view fileName;
    std::uint32_t crc32 = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t uncompressedSize = 0;
    std::uint16_t versionNeeded = 0;
    std::uint16_t flags = 0;
    std::uint16_t compressionMethod = 0;
    std::uint16_t modificationTime = 0;
    std::uint16_t modificationDate = 0;
    std::uint16_t fileNameLength = 0;
    std::uint16_t extraFieldLength = 0;

    int extract(input_reader& reader);
};

struct data_descriptor {
    static constexpr std::uint32_t kSignature = 0x08074B50;
    static constexpr std::size_t kSize = 16;

    std::uint32_t crc32 = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t uncompressedSize = 0;

    int extract(input_reader& reader);
};

// General-purpose flag bits.
inline constexpr std::uint16_t kFlagEncrypted = 0x0001;
inline constexpr std::uint16_t kFlagDataDescriptor = 0x0008;
// Header id of the extra field that announces 64-bit sizes.
inline constexpr std::uint16_t kZip64ExtraId = 0x0001;

// Whether an extra-field block (or its decoded list) holds the 64-bit size field. The block form
// never throws: a damaged block simply holds no such field.
bool hasZip64Extra(byte_view extraBlock);
bool hasZip64Extra(const extraFields_t& fields);

// Bytes of the data descriptor that follows an entry's data (`following` starts right after the
// data). There is none unless flag bit 3 is set; then it is 12 bytes, 16 when it begins with its
// signature, and 8 more when the local header announced 64-bit sizes. 0 when it would not fit.
std::size_t dataDescriptorLength(std::uint16_t flags, bool zip64Sizes, byte_view following);

}  // namespace local_file

// The end-of-central-directory record; its file headers are central_directory::file_header.
struct central_directory {
    struct file_header {
        static constexpr std::uint32_t kSignature = 0x02014B50;
        static constexpr std::size_t kFixedSize = 46;

        std::string_view fileName;
        std::string_view fileComment;
        // The entry's compressed bytes, filled in while the local headers are matched.
        byte_view data;
        extraFields_t extraFields;
        std::uint32_t crc32 = 0;
        std::uint32_t compressedSize = 0;
        std::uint32_t uncompressedSize = 0;
        std::uint32_t externalAttributes = 0;
        std::uint32_t localHeaderOffset = 0;
        std::uint16_t versionMadeBy = 0;
        std::uint16_t versionNeeded = 0;
        std::uint16_t flags = 0;
        std::uint16_t compressionMethod = 0;
        std::uint16_t modificationTime = 0;
        std::uint16_t modificationDate = 0;
        std::uint16_t fileNameLength = 0;
        std::uint16_t extraFieldLength = 0;
        std::uint16_t fileCommentLength = 0;
        std::uint16_t diskNumberStart = 0;
        std::uint16_t internalAttributes = 0;
        const unsigned char* recordBegin = nullptr;
        const unsigned char* recordEnd = nullptr;

        int extract(input_reader& reader);
    };

    static constexpr std::uint32_t kSignature = 0x06054B50;
    static constexpr std::size_t kFixedSize = 22;

    std::string_view comment;
    std::uint32_t directorySize = 0;
    std::uint32_t directoryOffset = 0;
    std::uint16_t diskNumber = 0;
    std::uint16_t directoryDisk = 0;
    std::uint16_t recordsOnDisk = 0;
    std::uint16_t recordsTotal = 0;
    std::uint16_t commentLength = 0;
    const unsigned char* recordBegin = nullptr;
    const unsigned char* recordEnd = nullptr;

    int extract(input_reader& reader);
};

}  // namespace common::zip::entry
