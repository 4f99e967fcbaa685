// Whole-stream extraction from compound files (own, shared and in-memory storages), the
// compound-file test and the ZIP unpacking step of the resource lookup.
#include "common/resources/pole_utils.h"

#include <algorithm>
#include <fstream>
#include <istream>

#include "common/log/provider.h"
#include "common/resources/global_objects_store.h"
#include "common/resources/mem_buf.h"
#include "common/resources/zip_sequential.h"

namespace POLE {

namespace {

// Read size for stream extraction. ReadFromOLE also takes any read shorter than this as the end of
// the stream, so the buffer and both uses must keep the same value.
constexpr unsigned long kPiece = 1024;

}  // namespace

// Gives a null pointer when the storage can't be opened, so callers must test the result before
// using it.
std::shared_ptr<Storage> Utils::GetOleStorage(const common::fs::Path& path) {
    const std::string text = path.toString();
    auto storage = std::make_shared<Storage>(text.c_str());
    if (!storage->open(false)) {
        return nullptr;
    }
    return storage;
}

// Only the header is examined: true means that its fields are acceptable, not that the tables or
// the directory behind it can be read. The size test must come first, because `load` gets a bare
// pointer and no length.
bool Utils::IsOleStorage(void* data, unsigned long size) {
    if (data == nullptr || size < kHeaderSize) {
        return false;
    }
    Header header;
    header.load(static_cast<const unsigned char*>(data));
    return header.valid();
}

bool Utils::IsOleStorage(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char buffer[kHeaderSize];
    // A read that comes up short sets the stream's fail state, so a file that is missing or
    // shorter than a header ends here as "not a storage".
    if (!in.read(reinterpret_cast<char*>(buffer), sizeof buffer)) {
        return false;
    }
    return IsOleStorage(buffer, sizeof buffer);
}

// `out` is emptied before any check, so a storage that failed to open, an empty name and an
// unknown stream all give an empty string. Callers can't tell these from a stream without bytes.
void Utils::ReadFromOLE(Storage* storage, const std::string& name, std::string& out) {
    out.clear();
    if (storage == nullptr || storage->result() != Storage::ResultOk || name.empty()) {
        return;
    }
    std::unique_ptr<StreamIO> stream = storage->io->streamIO(name);
    if (!stream) {
        return;
    }
    // The recorded size is outside input: reserve no more than the file holds.
    out.reserve(std::min(stream->size(), storage->io->fileSize));
    unsigned char piece[kPiece];
    for (;;) {
        const unsigned long n = stream->read(piece, kPiece);
        out.append(reinterpret_cast<const char*>(piece), n);
        // A full piece may be followed by more data, so only a short one ends the loop. 2500 bytes
        // arrive as 1024, 1024 and 452; exactly 2048 bytes take a third read that returns 0.
        if (n < kPiece) {
            return;
        }
    }
}

std::string Utils::ReadFromOLE(Storage* storage, const std::string& name) {
    std::string out;
    ReadFromOLE(storage, name, out);
    return out;
}

std::string Utils::ExtractFromOLE(const std::string& oleFile, const std::string& name) {
    Storage storage(oleFile.c_str());
    // The return value can be ignored because ReadFromOLE checks `result()` and leaves the output
    // empty unless it is ResultOk.
    storage.open(false);
    return ReadFromOLE(&storage, name);
}

// Unlike the form that returns a string and opens its own Storage for the call, this one goes
// through the storage object in the global store. `init` for the file comes before `getFile`.
void Utils::ExtractFromOLE(const std::string& oleFile, const std::string& name, std::string& out) {
    out.clear();
    ole::StorageMultiTh& shared = global::getStore().storage;
    shared.init(oleFile);
    shared.getFile(oleFile, name, out);
}

void Utils::ExtractFromOLE(void* data, unsigned long size, const std::string& name, std::string& out) {
    out.clear();
    if (data == nullptr) {
        return;
    }
    char* begin = static_cast<char*>(data);
    common::MemBuf buffer(begin, begin + size);
    std::iostream stream(&buffer);
    {
        // The storage works through a pointer to the local stream, which in turn reads through
        // `buffer`; the inner scope ends the storage while both still exist.
        Storage storage(&stream);
        storage.open(false);
        ReadFromOLE(&storage, name, out);
    }
}

std::string Utils::ExtractFromOLE(void* data, unsigned long size, const std::string& name) {
    std::string out;
    ExtractFromOLE(data, size, name, out);
    return out;
}

// Falls back to the input when unpacking yields nothing, so data that isn't a ZIP passes through
// unchanged. An entry that unpacks to zero bytes takes the same path. `out` is assigned last, so
// it may be the same string as `data`.
void Utils::TryUnzip(const std::string& data, const std::string& name, std::string& out) {
    std::string unpacked;
    common::zip::FromZip(reinterpret_cast<const unsigned char*>(data.data()), data.size(), name, unpacked);
    out = unpacked.empty() ? data : std::move(unpacked);
}

std::string Utils::TryUnzip(const std::string& data, const std::string& name) {
    std::string out;
    TryUnzip(data, name, out);
    return out;
}

namespace {

// The unpacking step shared by every extract-and-unpack form.
void unzipExtracted(std::string& bytes, const std::string& name, std::string& out) {
    // With nothing extracted there is nothing to unpack, and `out` must still lose whatever the
    // caller had in it.
    if (bytes.empty()) {
        out.clear();
        return;
    }
    Utils::TryUnzip(bytes, name, out);
}

}  // namespace

void Utils::ExtractFromOleAndTryUnzip(Storage* storage, const std::string& name, std::string& out) {
    std::string bytes = ReadFromOLE(storage, name);
    unzipExtracted(bytes, name, out);
}

std::string Utils::ExtractFromOleAndTryUnzip(Storage* storage, const std::string& name) {
    std::string out;
    ExtractFromOleAndTryUnzip(storage, name, out);
    return out;
}

// Reads through a Storage opened just for this call, whereas the form with an output parameter
// uses the shared one.
std::string Utils::ExtractFromOleAndTryUnzip(const std::string& oleFile, const std::string& name) {
    std::string bytes = ExtractFromOLE(oleFile, name);
    std::string out;
    unzipExtracted(bytes, name, out);
    return out;
}

void Utils::ExtractFromOleAndTryUnzip(const std::string& oleFile, const std::string& name, std::string& out) {
    common::log::quiet_provider log("Utils::ExtractFromOleAndTryUnzip");
    std::string bytes;
    ExtractFromOLE(oleFile, name, bytes);
    // The empty case is handled here, not through unzipExtracted, so that both sizes can be logged
    // around the unpacking step and neither is logged when nothing was extracted.
    if (bytes.empty()) {
        out.clear();
        return;
    }
    log("ExtractFromOLE finished (file size = {})", bytes.size());
    TryUnzip(bytes, name, out);
    log("TryUnzip finished (file size = {})", out.size());
}

void Utils::ExtractFromOleAndTryUnzip(void* data, unsigned long size, const std::string& name,
                                      std::string& out) {
    std::string bytes;
    ExtractFromOLE(data, size, name, bytes);
    unzipExtracted(bytes, name, out);
}

std::string Utils::ExtractFromOleAndTryUnzip(void* data, unsigned long size, const std::string& name) {
    std::string out;
    ExtractFromOleAndTryUnzip(data, size, name, out);
    return out;
}

}  // namespace POLE
