// Writing utilities of the compound-file storage: copying a file into a stream, and adding files
// and whole folder trees to a storage under their own paths.
#include <sys/stat.h>

#include <cstdint>
#include <fstream>

#include "common/fs/listing.h"
#include "common/resources/pole_utils.h"

namespace POLE {

namespace {

constexpr unsigned long kCopyPiece = 4096;

unsigned long statSize(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return 0;
    }
    return static_cast<unsigned long>(info.st_size);
}

}  // namespace

void Utils::CopyToOleStream(const common::fs::Path& path, POLE::Stream& stream) {
    const std::string file = path.toString();
    const unsigned long total = statSize(file);
    stream.setSize(static_cast<long>(total));
    std::ifstream in(file, std::ios::binary);
    unsigned char piece[kCopyPiece];
    unsigned long copied = 0;
    while (copied < total) {
        in.read(reinterpret_cast<char*>(piece),
                static_cast<std::streamsize>(std::min(kCopyPiece, total - copied)));
        const auto got = static_cast<unsigned long>(std::max<std::streamsize>(in.gcount(), 0));
        if (got == 0) {
            break;
        }
        stream.write(piece, got);
        copied += got;
    }
    in.close();
    // A file that could not be read to its recorded size (unreadable, or shrunk meanwhile) leaves
    // a stream of the bytes copied rather than one claiming bytes it does not hold.
    if (copied < total) {
        stream.setSize(static_cast<long>(copied));
    }
    stream.flush();
}

void Utils::AddFileToStorage(POLE::Storage* storage, const common::fs::Path& path) {
    const std::string name = path.toString();
    if (name.empty()) {
        return;
    }
    const auto size = static_cast<std::int32_t>(statSize(name));
    POLE::Stream stream(storage, name, true, size);
    CopyToOleStream(path, stream);
}

void Utils::AddDirToStorage(POLE::Storage* storage, const common::fs::Path& folder) {
    for (const common::fs::Path& file : getFileListRecursively(folder)) {
        AddFileToStorage(storage, file);
    }
}

}  // namespace POLE
