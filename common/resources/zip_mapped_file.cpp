// Central-directory road of the ZIP reader: the archive is found from its end record, every
// entry is indexed and matched to its local data by name, and entries are decompressed on first
// use. An entry counts as read only when its bytes reproduce the recorded size and CRC-32.
#include "common/resources/zip_mapped_file.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "common/resources/zip_inflate.h"

namespace common::zip {

namespace {

constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflate = 8;

using central_header = entry::central_directory::file_header;

// Last end-record signature that starts at least 22 bytes before the end; size() when none.
std::size_t findEndRecord(byte_view source) {
    for (std::size_t pos = source.size() - entry::central_directory::kFixedSize + 1; pos-- > 0;) {
        if (loadLittleEndian32(source.data() + pos) == entry::central_directory::kSignature) {
            return pos;
        }
    }
    return source.size();
}

// Central header for a local header of this name: the one after the previous match when it fits
// (writers keep both lists in the same order), else the first unmatched one of that name, so
// entries that share a name each keep their own data. headers.size() when none is left.
std::size_t matchCentralHeader(const std::vector<central_header>& headers, const std::vector<bool>& matched,
                               std::size_t hint, std::string_view name) {
    if (hint < headers.size() && !matched[hint] && headers[hint].fileName == name) {
        return hint;
    }
    for (std::size_t i = 0; i < headers.size(); ++i) {
        if (!matched[i] && headers[i].fileName == name) {
            return i;
        }
    }
    return headers.size();
}

}  // namespace

// ---- entry_file ----

mapped_file::entry_file::entry_file(const central_header& header) {
    *this = header;
}

mapped_file::entry_file& mapped_file::entry_file::operator=(const central_header& header) {
    flags_ = header.flags;
    data_ = header.data;
    name_ = header.fileName;
    comment_ = header.fileComment;
    compressionMethod_ = header.compressionMethod;
    uncompressedSize_ = header.uncompressedSize;
    crc32_ = header.crc32;
    externalAttributes_ = header.externalAttributes;
    versionMadeBy_ = header.versionMadeBy;
    versionNeeded_ = header.versionNeeded;
    modificationTime_ = header.modificationTime;
    modificationDate_ = header.modificationDate;
    internalAttributes_ = header.internalAttributes;
    dropCache();
    return *this;
}

int mapped_file::entry_file::decompressDeflate(byte_view compressed) const {
    return details::inflateExact(compressed, decompressedData_) ? kNoError : kFailed;
}

int mapped_file::entry_file::decompressChecked() const {
    decompressedData_.clear();
    if ((flags_ & entry::local_file::kFlagEncrypted) != 0) {
        return kUnsupported;
    }
    if (data_.empty() && uncompressedSize_ == 0) {
        // An empty entry; nothing to unpack whatever the method.
    } else if (compressionMethod_ == kMethodStored) {
        if (data_.size() != uncompressedSize_) {
            return kFailed;
        }
        decompressedData_.assign(data_.begin(), data_.end());
    } else if (compressionMethod_ == kMethodDeflate) {
        // The recorded size is outside input: refuse sizes the data cannot honestly produce
        // before allocating for them.
        if (uncompressedSize_ > maxInflatedSize(data_.size())) {
            return kFailed;
        }
        decompressedData_.resize(uncompressedSize_);
        if (decompressDeflate(data_) != kNoError) {
            return kFailed;
        }
    } else {
        return kUnsupported;
    }
    return zip::crc32(decompressedData_) == crc32_ ? kNoError : kFailed;
}

void mapped_file::entry_file::decompress() const {
    if (decompressed_) {
        return;
    }
    error_ = decompressChecked();
    if (error_ != kNoError) {
        std::vector<unsigned char>().swap(decompressedData_);
        return;
    }
    decompressed_ = true;
}

byte_view mapped_file::entry_file::decompressedData() const {
    decompress();
    return decompressedData_;
}

void mapped_file::entry_file::dropCache() {
    std::vector<unsigned char>().swap(decompressedData_);
    decompressed_ = false;
    error_ = kNoError;
}

// ---- mapped_file ----

mapped_file::mapped_file(byte_view source) : source_(source) {
    parseProcess();
}

mapped_file& mapped_file::operator=(byte_view source) {
    source_ = source;
    parsed_ = false;
    parseProcess();
    return *this;
}

void mapped_file::parseProcess() {
    if (parsed_) {
        return;
    }
    entries_.clear();
    archiveInfo_ = archive_info();
    entries_t entries;
    archive_info info;
    try {
        status_ = parseArchive(entries, info);
    } catch (...) {
        status_ = kInconsistent;
        throw;
    }
    if (status_ == kParsed) {
        entries_ = std::move(entries);
        archiveInfo_ = info;
        parsed_ = true;
    }
}

int mapped_file::parseArchive(entries_t& entries, archive_info& info) const {
    if (source_.size() < entry::central_directory::kFixedSize) {
        return kTooShort;
    }
    const std::size_t endPos = findEndRecord(source_);
    if (endPos == source_.size()) {
        return kNoEndRecord;
    }
    input_reader reader(source_);
    reader += endPos;
    entry::central_directory endRecord;
    if (const int result = endRecord.extract(reader); result != entry::kRecordRead) {
        return result;
    }

    // The directory ends right before the end record; the local region ends where it starts.
    // Both must lie inside the source.
    if (endRecord.directorySize > endPos) {
        return kInconsistent;
    }
    const std::size_t directoryPos = endPos - endRecord.directorySize;
    if (endRecord.directoryOffset > directoryPos) {
        return kInconsistent;
    }
    const std::size_t base = directoryPos - endRecord.directoryOffset;

    std::vector<central_header> headers;
    input_reader directory(source_.subspan(directoryPos, endRecord.directorySize));
    while (!directory.atEnd()) {
        central_header header;
        if (const int result = header.extract(directory); result != entry::kRecordRead) {
            return result;
        }
        headers.push_back(header);
    }
    if (headers.size() != endRecord.recordsTotal) {
        return kInconsistent;
    }

    std::vector<bool> matched(headers.size(), false);
    std::size_t localCount = 0;
    std::size_t hint = 0;
    input_reader local(source_.subspan(base, endRecord.directoryOffset));
    while (!local.atEnd()) {
        entry::local_file::header localHeader;
        if (const int result = localHeader.extract(local); result != entry::kRecordRead) {
            return result;
        }
        const std::size_t index = matchCentralHeader(headers, matched, hint, localHeader.fileName);
        if (index == headers.size()) {
            return kInconsistent;
        }
        central_header& header = headers[index];
        if (header.compressedSize > local.remainSize()) {
            throw std::range_error("Map sequence size too long");
        }
        local.mapSeq(header.data, header.compressedSize, true);
        matched[index] = true;
        hint = index + 1;
        local += entry::local_file::dataDescriptorLength(
            localHeader.flags, entry::local_file::hasZip64Extra(localHeader.extraFields),
            local.subspanFromCurrent(kWholeRest));
        ++localCount;
    }
    if (localCount != headers.size()) {
        return kInconsistent;
    }

    entries.assign(headers.begin(), headers.end());
    info.comment = endRecord.comment;
    return kParsed;
}

std::vector<std::string_view> mapped_file::fileNames() const {
    std::vector<std::string_view> names;
    names.reserve(entries_.size());
    for (const entry_file& e : entries_) {
        names.push_back(e.name());
    }
    return names;
}

mapped_file::const_iterator mapped_file::find(std::string_view name) const {
    return std::find_if(entries_.cbegin(), entries_.cend(),
                        [name](const entry_file& e) { return e.name() == name; });
}

byte_view mapped_file::fileContent(std::string_view name) const {
    const const_iterator it = find(name);
    if (it == end()) {
        return {};
    }
    it->decompress();
    return it->error() == entry_file::kNoError ? it->decompressedData() : byte_view();
}

void mapped_file::cleanCache() {
    entries_.clear();
    archiveInfo_ = archive_info();
    parsed_ = false;
}

// ---- file ----

file::file(const std::vector<unsigned char>& data) {
    adopt(std::vector<unsigned char>(data));
}

file::file(std::vector<unsigned char>&& data) {
    adopt(std::move(data));
}

file::file(const file& other) : mapped_file() {
    adopt(std::vector<unsigned char>(other.sourceData_));
}

file& file::operator=(const file& other) {
    if (this != &other) {
        adopt(std::vector<unsigned char>(other.sourceData_));
    }
    return *this;
}

file& file::operator=(const std::vector<unsigned char>& data) {
    adopt(std::vector<unsigned char>(data));
    return *this;
}

file& file::operator=(std::vector<unsigned char>&& data) {
    adopt(std::move(data));
    return *this;
}

void file::adopt(std::vector<unsigned char>&& data) {
    // Drop the views into the old bytes before they go.
    mapped_file::operator=(byte_view());
    sourceData_ = std::move(data);
    mapped_file::operator=(byte_view(sourceData_));
}

}  // namespace common::zip
