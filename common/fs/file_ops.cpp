// File and folder operations over POSIX calls. Moves never destroy data: a file is renamed, or copied
// beside its destination, synced and renamed over it before the source goes; a folder tree is removed
// only after all of it was copied. Tree removal works on folder descriptors and never follows a link.
#include "common/fs/file_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/fs/dir_entries.h"
#include "common/fs/file_descriptor.h"
#include "common/fs/generic_path.h"
#include "common/fs/listing.h"
#include "common/strings/string_utils.h"
#include "common/system/guid.h"

namespace common::fs {

namespace {

bool statOf(const Path& path, struct stat& status) {
    return ::stat(path.toString().c_str(), &status) == 0;
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Copies everything from `in` to `out`; false on the first read or write error.
bool copyBytes(int in, int out) {
    std::unique_ptr<char[]> buffer(new char[1 << 17]);
    for (;;) {
        const ssize_t got = ::read(in, buffer.get(), 1 << 17);
        if (got == 0) {
            return true;
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (!writeAll(out, buffer.get(), static_cast<std::size_t>(got))) {
            return false;
        }
    }
}

// The folder that holds `path` as text for the system; "." for a bare name.
std::string folderOf(const Path& path) {
    const Path parent = path.getPathBase();
    return parent.isEmpty() ? std::string(".") : parent.toString();
}

void ensureParentFolder(const Path& path) {
    const Path parent = path.getPathBase();
    if (!isDir(parent)) {
        mkDir(parent);
    }
}

void syncFolder(const std::string& folder) {
    FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid()) {
        ::fsync(fd.get());
    }
}

// cpFile's copy; true when every byte reached the destination.
bool copyFile(const Path& source, const Path& destination) {
    struct stat sourceStatus {};
    struct stat destinationStatus {};
    if (statOf(source, sourceStatus) && statOf(destination, destinationStatus) &&
        sameFile(sourceStatus, destinationStatus)) {
        return true;  // opening the destination for writing would empty the source
    }
    ensureParentFolder(destination);
    FileDescriptor in(::open(source.toString().c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.valid()) {
        return false;
    }
    FileDescriptor out(
        ::open(destination.toString().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!out.valid()) {
        return false;
    }
    const bool copied = copyBytes(in.get(), out.get());
    return out.close() && copied;
}

// Writes a copy of `source` beside `destination`, syncs it and renames it over the destination. On
// failure the temporary copy goes and the destination is untouched.
bool replaceByCopy(const Path& source, const Path& destination, const struct stat& sourceStatus) {
    FileDescriptor in(::open(source.toString().c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.valid()) {
        return false;
    }
    const std::string folder = folderOf(destination);
    std::string temporary = folder + "/.paravon-move-XXXXXX";
    FileDescriptor out(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!out.valid()) {
        return false;
    }
    struct stat copied {};
    struct stat original {};
    bool ok = copyBytes(in.get(), out.get()) && ::fchmod(out.get(), sourceStatus.st_mode & 0777) == 0 &&
              ::fsync(out.get()) == 0 && ::fstat(out.get(), &copied) == 0 &&
              ::fstat(in.get(), &original) == 0 && copied.st_size == original.st_size;
    ok = out.close() && ok;
    if (ok && ::rename(temporary.c_str(), destination.toString().c_str()) == 0) {
        syncFolder(folder);
        return true;
    }
    ::unlink(temporary.c_str());
    return false;
}

// Removes the visible entries of an open folder (taking over its descriptor), sub-folders first
// emptied and then removed; links are removed themselves.
bool emptyFolder(int fd) {
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return false;
    }
    const int dirFd = ::dirfd(dir);
    bool ok = true;
    for (const auto& entry : details::readVisibleEntries(dir)) {
        const std::string raw = entry.name.toOriginString();
        const char* name = raw.c_str();
        struct stat status {};
        if (::fstatat(dirFd, name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode)) {
            const int sub = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0) {
                ok = emptyFolder(sub) && ok;
            }
            ok = ::unlinkat(dirFd, name, AT_REMOVEDIR) == 0 && ok;
        } else {
            ok = ::unlinkat(dirFd, name, 0) == 0 && ok;
        }
    }
    ::closedir(dir);
    return ok;
}

// Where `path` is, or would be once created: the real path of its deepest existing ancestor followed
// by the rest of it, folded lexically.
std::string resolvedLocation(const Path& path) {
    std::string rest;
    Path existing = path;
    for (;;) {
        const std::string text = existing.isEmpty() ? std::string(".") : existing.toString();
        if (char* real = ::realpath(text.c_str(), nullptr)) {
            std::string resolved(real);
            std::free(real);
            if (!rest.empty()) {
                resolved += "/" + rest;
            }
            const common::fs::path<char> generic(resolved);
            generic.internal_normalize(resolved);
            return resolved;
        }
        if (existing.isEmpty()) {
            return std::string();
        }
        const std::string name = existing.getFileName();
        rest = rest.empty() ? name : name + "/" + rest;
        const Path parent = existing.getPathBase();
        if (parent.toString() == existing.toString()) {
            return std::string();
        }
        existing = parent;
    }
}

// True when `destination` is `source` or lies inside it, so copying would feed on itself.
bool insideOf(const Path& destination, const Path& source) {
    char* real = ::realpath(source.toString().c_str(), nullptr);
    if (real == nullptr) {
        return false;
    }
    std::string sourceText(real);
    std::free(real);
    const std::string target = resolvedLocation(destination);
    if (target.empty()) {
        return false;
    }
    if (sourceText.back() != '/') {
        if (target == sourceText) {
            return true;
        }
        sourceText.push_back('/');
    }
    return target.compare(0, sourceText.size(), sourceText) == 0;
}

// cpDir's copy; true when every visible entry of the tree was copied.
bool copyTree(const Path& source, const Path& destination) {
    bool ok = isDir(destination) || mkDir(destination);
    const auto files = getFolderFileList(source);
    const auto folders = getFolderList(source);
    for (const auto& name : files) {
        ok = copyFile(source / name, destination / name) && ok;
    }
    for (const auto& name : folders) {
        ok = copyTree(source / name, destination / name) && ok;
    }
    // Links to folders are in neither list and are not copied.
    return ok && files.size() + folders.size() == getFileList(source).size();
}

bool setTimes(const Path& path, long time, bool modification) {
    struct stat status {};
    const bool known = statOf(path, status);
    struct utimbuf times {};
    times.actime = modification ? (known ? status.st_atime : 0) : time;
    times.modtime = modification ? time : (known ? status.st_mtime : 0);
    return ::utime(path.toString().c_str(), &times) == 0;
}

}  // namespace

bool isExist(const Path& path) {
    struct stat status {};
    return statOf(path, status);
}

bool isDir(const Path& path) {
    struct stat status {};
    return statOf(path, status) && S_ISDIR(status.st_mode);
}

std::int64_t getFileSize(const Path& path) {
    struct stat status {};
    return statOf(path, status) ? static_cast<std::int64_t>(status.st_size) : 0;
}

bool mkDir(const Path& path) {
    if (path.isEmpty()) {
        return true;
    }
    std::vector<Path> chain;
    for (Path current = path; !current.isEmpty();) {
        chain.push_back(current);
        Path parent = current.getPathBase();
        if (parent.toString() == current.toString()) {
            break;
        }
        current = std::move(parent);
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (isExist(*it)) {
            continue;
        }
        // Another party may create the same folder at the same moment; it then exists, which is done.
        if (::mkdir(it->toString().c_str(), 0755) != 0 && !(errno == EEXIST && isExist(*it))) {
            return false;
        }
    }
    return true;
}

bool rmFile(const Path& path) {
    return ::unlink(path.toString().c_str()) == 0;
}

bool rmDir(const Path& folder) {
    const std::string text = folder.toString();
    bool ok = true;
    const int fd = ::open(text.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ok = emptyFolder(fd);
    }
    return ::rmdir(text.c_str()) == 0 && ok;
}

bool rmDirContent(int folderFd) {
    const int fd = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    // The copy shares the reading position: start from the folder's first entry.
    ::lseek(fd, 0, SEEK_SET);
    return emptyFolder(fd);
}

void cpFile(const Path& source, const Path& destination) {
    copyFile(source, destination);
}

void mvFile(const Path& source, const Path& destination) {
    struct stat link {};
    struct stat status {};
    if (::lstat(source.toString().c_str(), &link) != 0 || !statOf(source, status) ||
        !S_ISREG(status.st_mode)) {
        return;
    }
    struct stat target {};
    if (statOf(destination, target) && (sameFile(status, target) || S_ISDIR(target.st_mode))) {
        return;
    }
    ensureParentFolder(destination);
    // A link is moved as its content, as a copy would, so a relative link cannot break on the way.
    if (!S_ISLNK(link.st_mode)) {
        if (::rename(source.toString().c_str(), destination.toString().c_str()) == 0) {
            return;
        }
        if (errno != EXDEV) {
            return;
        }
    }
    if (replaceByCopy(source, destination, status)) {
        rmFile(source);
    }
}

void cpDir(const Path& source, const Path& destination) {
    if (insideOf(destination, source)) {
        return;
    }
    copyTree(source, destination);
}

void mvDir(const Path& source, const Path& destination) {
    if (isExist(destination) || insideOf(destination, source)) {
        return;
    }
    if (copyTree(source, destination) && isExist(destination)) {
        rmDir(source);
    }
}

bool setFileWriteTime(Path path, long time) {
    return setTimes(path, time, true);
}

bool setFileAccessTime(Path path, long time) {
    return setTimes(path, time, false);
}

bool setFileCreationTime(Path path, long time) {
    return setFileWriteTime(std::move(path), time);
}

long getFileWriteTime(const Path& path) {
    struct stat status {};
    return statOf(path, status) ? static_cast<long>(status.st_mtime) : 0;
}

long getFileAccessTime(const Path& path) {
    struct stat status {};
    return statOf(path, status) ? static_cast<long>(status.st_atime) : 0;
}

long getFileCreationTime(const Path& path) {
    return getFileWriteTime(path);
}

Path generateTimeFolderName(const Path& base) {
    const std::string name = StringUtils::getCurrentTimeString();
    Path candidate = base / Path(name);
    for (unsigned long retry = 0; isExist(candidate); ++retry) {
        candidate = base / Path(name + "." + std::to_string(retry));
    }
    return candidate;
}

Path generateUUIDFolderName(const Path& base) {
    return base / Path(uuids::to_string(uuids::GuidGenerator::newGuid()));
}

}  // namespace common::fs
