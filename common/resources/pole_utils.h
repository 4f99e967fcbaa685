// POLE::Utils: whole streams out of compound files given as a path, an open storage or bytes in
// memory, the compound-file test, and the unpacking of a stream that is itself a ZIP archive
// holding an entry of the stream's name. Nothing here throws for bad data: results are empty.
#pragma once

#include <memory>
#include <string>

#include "common/fs/path.h"
#include "common/resources/pole_storage.h"

namespace POLE {

class Utils {
public:
    // A storage on the file, opened for reading; empty when it does not open.
    static std::shared_ptr<Storage> GetOleStorage(const common::fs::Path& path);

    // At least 512 bytes whose header passes the validity rule (the signature is not tested).
    static bool IsOleStorage(void* data, unsigned long size);
    static bool IsOleStorage(const std::string& path);

    // The whole stream `name` of an open storage; empty for no storage, a failed one, an empty
    // name, a name that names nothing or a storage.
    static std::string ReadFromOLE(Storage* storage, const std::string& name);
    static void ReadFromOLE(Storage* storage, const std::string& name, std::string& out);

    // Through a storage of its own on the file, made and dropped within the call.
    static std::string ExtractFromOLE(const std::string& oleFile, const std::string& name);
    // Through the process-wide shared storage of the file.
    static void ExtractFromOLE(const std::string& oleFile, const std::string& name, std::string& out);
    // From a compound file held in memory.
    static std::string ExtractFromOLE(void* data, unsigned long size, const std::string& name);
    static void ExtractFromOLE(void* data, unsigned long size, const std::string& name, std::string& out);

    // The entry `name` (letter case aside) of the ZIP archive in `data` when it has one with bytes
    // in it; otherwise `data` unchanged.
    static std::string TryUnzip(const std::string& data, const std::string& name);
    static void TryUnzip(const std::string& data, const std::string& name, std::string& out);

    // The stream, unpacked as TryUnzip does; empty when the stream is empty or missing.
    static std::string ExtractFromOleAndTryUnzip(Storage* storage, const std::string& name);
    static void ExtractFromOleAndTryUnzip(Storage* storage, const std::string& name, std::string& out);
    // Own storage on the file.
    static std::string ExtractFromOleAndTryUnzip(const std::string& oleFile, const std::string& name);
    // Shared storage of the file; logs the sizes and times of both steps.
    static void ExtractFromOleAndTryUnzip(const std::string& oleFile, const std::string& name,
                                          std::string& out);
    static std::string ExtractFromOleAndTryUnzip(void* data, unsigned long size, const std::string& name);
    static void ExtractFromOleAndTryUnzip(void* data, unsigned long size, const std::string& name,
                                          std::string& out);

    // Writing side; the storage must be open for writing.
    // Sets the stream's size to the file's, copies the file in at the stream's position and
    // flushes the storage.
    static void CopyToOleStream(const common::fs::Path& path, POLE::Stream& stream);
    // The file becomes the stream at its own path inside the storage (/data/a/b.json: storages
    // data and a, stream b.json), every missing storage on the way created.
    static void AddFileToStorage(POLE::Storage* storage, const common::fs::Path& path);
    // AddFileToStorage for every file of the folder's tree, in the recursive listing's order.
    static void AddDirToStorage(POLE::Storage* storage, const common::fs::Path& folder);
};

}  // namespace POLE
