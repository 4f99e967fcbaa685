// Decoding of the ZIP records at a reader's cursor. A record whose signature does not match is
// left unread (the cursor goes back to the signature); one that runs past the input throws.
#include "common/resources/zip_entry.h"

#include <stdexcept>

namespace common::zip::entry {

namespace {

// Reads the signature; on a mismatch moves back to it and reports false.
bool checkSignature(input_reader& reader, std::uint32_t expected) {
    if (reader.remainSize() < 4) {
        throw std::range_error("Read sequence size too long");
    }
    std::uint32_t signature = 0;
    reader >> signature;
    if (signature != expected) {
        reader -= 4;
        return false;
    }
    return true;
}

// The extra-field block is read with a reader confined to its own bytes, so a field that claims
// more than the block holds fails instead of reading into the next record.
void readExtraFields(input_reader& reader, std::size_t length, extraFields_t& fields) {
    fields.clear();
    byte_view block;
    reader.mapSeq(block, length, true);
    input_reader blockReader(block);
    while (!blockReader.atEnd()) {
        extraField_t field;
        blockReader >> field;
        fields.push_back(field);
    }
}

}  // namespace

input_reader& operator>>(input_reader& reader, extraField_t& field) {
    reader >> field.headerId >> field.dataSize;
    reader.mapSeq(field.data, field.dataSize, true);
    return reader;
}

namespace local_file {

int header::extract(input_reader& reader) {
    if (!checkSignature(reader, kSignature)) {
        return kRecordSignatureMismatch;
    }
    reader >> versionNeeded >> flags >> compressionMethod >> modificationTime >> modificationDate >> crc32 >>
        compressedSize >> uncompressedSize >> fileNameLength >> extraFieldLength;
    reader.mapSeq(fileName, fileNameLength, true);
    readExtraFields(reader, extraFieldLength, extraFields);
    return kRecordRead;
}

int data_descriptor::extract(input_reader& reader) {
    if (!checkSignature(reader, kSignature)) {
        return kRecordSignatureMismatch;
    }
    reader >> crc32 >> compressedSize >> uncompressedSize;
    return kRecordRead;
}

bool hasZip64Extra(byte_view extraBlock) {
    std::size_t pos = 0;
    while (extraBlock.size() - pos >= 4) {
        const std::uint16_t id = loadLittleEndian16(extraBlock.data() + pos);
        const std::size_t size = loadLittleEndian16(extraBlock.data() + pos + 2);
        if (id == kZip64ExtraId) {
            return true;
        }
        pos += 4;
        if (size > extraBlock.size() - pos) {
            return false;
        }
        pos += size;
    }
    return false;
}

bool hasZip64Extra(const extraFields_t& fields) {
    for (const extraField_t& field : fields) {
        if (field.headerId == kZip64ExtraId) {
            return true;
        }
    }
    return false;
}

std::size_t dataDescriptorLength(std::uint16_t flags, bool zip64Sizes, byte_view following) {
    if ((flags & kFlagDataDescriptor) == 0) {
        return 0;
    }
    std::size_t length = zip64Sizes ? 20 : 12;
    if (following.size() >= 4 && loadLittleEndian32(following.data()) == data_descriptor::kSignature) {
        length += 4;
    }
    return length <= following.size() ? length : 0;
}

}  // namespace local_file

int central_directory::file_header::extract(input_reader& reader) {
    const unsigned char* begin = reader.current();
    if (!checkSignature(reader, kSignature)) {
        return kRecordSignatureMismatch;
    }
    reader >> versionMadeBy >> versionNeeded >> flags >> compressionMethod >> modificationTime >>
        modificationDate >> crc32 >> compressedSize >> uncompressedSize >> fileNameLength >>
        extraFieldLength >> fileCommentLength >> diskNumberStart >> internalAttributes >>
        externalAttributes >> localHeaderOffset;
    reader.mapSeq(fileName, fileNameLength, true);
    readExtraFields(reader, extraFieldLength, extraFields);
    reader.mapSeq(fileComment, fileCommentLength, true);
    data = byte_view();
    recordBegin = begin;
    recordEnd = reader.current();
    return kRecordRead;
}

int central_directory::extract(input_reader& reader) {
    const unsigned char* begin = reader.current();
    if (!checkSignature(reader, kSignature)) {
        return kRecordSignatureMismatch;
    }
    reader >> diskNumber >> directoryDisk >> recordsOnDisk >> recordsTotal >> directorySize >>
        directoryOffset >> commentLength;
    reader.mapSeq(comment, commentLength, true);
    recordBegin = begin;
    recordEnd = reader.current();
    return kRecordRead;
}

}  // namespace common::zip::entry
