// common::zip::mapped_file: a ZIP archive in memory, indexed from its central directory, with
// entries decompressed on demand and kept; common::zip::file is the same over bytes it owns.
// The resource lookup keeps parsed resource archives this way and takes named entries out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/resources/zip_entry.h"
#include "common/resources/zip_input_reader.h"

namespace common::zip {

class mapped_file {
public:
    // Status of a parse.
    static constexpr int kParsed = 0;
    static constexpr int kTooShort = 1;           // fewer than 22 bytes
    static constexpr int kNoEndRecord = 2;        // no end-of-central-directory signature
    static constexpr int kSignatureMismatch = 3;  // a record signature did not match
    static constexpr int kInconsistent = 5;       // counts, names or regions do not agree

    class entry_file {
    public:
        // Last decompression error.
        static constexpr int kNoError = 0;
        static constexpr int kUnsupported = 1;  // compression method or encryption not supported
        static constexpr int kFailed = 2;       // damaged data: inflate, size or CRC-32 disagree

        entry_file() = default;
        explicit entry_file(const entry::central_directory::file_header& header);
        entry_file& operator=(const entry::central_directory::file_header& header);

        // Decompresses once and keeps the bytes; a failed attempt is tried again on the next call.
        void decompress() const;
        byte_view decompressedData() const;
        void dropCache();
        // The inflate step alone, into the current output: 0 on success, 2 on failure.
        int decompressDeflate(byte_view compressed) const;

        std::uint16_t flags() const { return flags_; }
        byte_view data() const { return data_; }
        std::string_view name() const { return name_; }
        std::string_view comment() const { return comment_; }
        std::uint16_t compressionMethod() const { return compressionMethod_; }
        std::size_t uncompressedSize() const { return uncompressedSize_; }
        std::uint32_t crc32() const { return crc32_; }
        std::uint32_t externalAttributes() const { return externalAttributes_; }
        std::uint16_t versionMadeBy() const { return versionMadeBy_; }
        std::uint16_t versionNeeded() const { return versionNeeded_; }
        std::uint16_t modificationTime() const { return modificationTime_; }
        std::uint16_t modificationDate() const { return modificationDate_; }
        std::uint16_t internalAttributes() const { return internalAttributes_; }
        int error() const { return error_; }
        bool isDecompressed() const { return decompressed_; }

    private:
        int decompressChecked() const;

        std::uint16_t flags_ = 0;
        byte_view data_;
        std::string_view name_;
        std::string_view comment_;
        std::uint16_t compressionMethod_ = 0;
        std::size_t uncompressedSize_ = 0;
        std::uint32_t crc32_ = 0;
        std::uint32_t externalAttributes_ = 0;
        std::uint16_t versionMadeBy_ = 0;
        std::uint16_t versionNeeded_ = 0;
        std::uint16_t modificationTime_ = 0;
        std::uint16_t modificationDate_ = 0;
        std::uint16_t internalAttributes_ = 0;
        // Cache filled under const access.
        mutable int error_ = kNoError;
        mutable std::vector<unsigned char> decompressedData_;
        mutable bool decompressed_ = false;
    };

    struct archive_info {
        std::string_view comment;
    };

    using entries_t = std::vector<entry_file>;
    using const_iterator = entries_t::const_iterator;

    mapped_file() = default;
    // Parses at once. A record that runs past the input throws std::range_error.
    explicit mapped_file(byte_view source);
    mapped_file& operator=(byte_view source);

    int status() const { return status_; }
    byte_view sourceDataView() const { return source_; }
    const archive_info& archiveInfo() const { return archiveInfo_; }
    std::size_t entryCount() const { return entries_.size(); }

    const_iterator begin() const { return entries_.cbegin(); }
    const_iterator end() const { return entries_.cend(); }
    const_iterator cbegin() const { return entries_.cbegin(); }
    const_iterator cend() const { return entries_.cend(); }

    std::vector<std::string_view> fileNames() const;
    // The first entry with exactly this name (case matters), else end().
    const_iterator find(std::string_view name) const;
    const_iterator entry(std::string_view name) const { return find(name); }
    bool contains(std::string_view name) const { return find(name) != end(); }
    // The named entry's decompressed bytes; empty when it is missing or does not decompress.
    byte_view fileContent(std::string_view name) const;

    // Forgets the entries, their caches, the comment and the parsed mark; source and status stay.
    void cleanCache();

private:
    void parseProcess();
    int parseArchive(entries_t& entries, archive_info& info) const;

    byte_view source_;
    entries_t entries_;
    archive_info archiveInfo_;
    int status_ = kTooShort;
    bool parsed_ = false;
};

// A mapped_file over bytes it owns, so that it can outlive the buffer it was made from.
class file : public mapped_file {
public:
    file() = default;
    explicit file(const std::vector<unsigned char>& data);
    explicit file(std::vector<unsigned char>&& data);
    file(const file& other);
    file(file&& other) noexcept = default;
    file& operator=(const file& other);
    file& operator=(file&& other) noexcept = default;
    file& operator=(const std::vector<unsigned char>& data);
    file& operator=(std::vector<unsigned char>&& data);

    const std::vector<unsigned char>& sourceData() const { return sourceData_; }

private:
    void adopt(std::vector<unsigned char>&& data);

    // The mapped file's views point into this buffer; moving a vector keeps its buffer in place.
    std::vector<unsigned char> sourceData_;
};

}  // namespace common::zip
