// Checks and work on the results folder go through a descriptor of the folder opened without
// following links, so the folder that was checked is the one that gets emptied, even if its path
// is swapped meanwhile.
#include "DeviceService/paravon_results_folder.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string_view>

#include <easylogging++.h>

#include "DeviceService/ipc/log_text.h"
#include "common/fs/file_descriptor.h"
#include "common/fs/file_ops.h"
#include "common/fs/path.h"

namespace paravon {
namespace {

constexpr mode_t kFolderMode = 0750;
constexpr mode_t kMarkerMode = 0640;

bool isRootFolder(const struct stat& folder) {
    struct stat root {};
    return ::stat("/", &root) == 0 && root.st_dev == folder.st_dev && root.st_ino == folder.st_ino;
}

// An absolute path without "." or ".." components: the folder it names is the one the checks
// below see, and a link cannot hide behind "link/." or a trailing "/".
bool isPlainAbsolute(std::string_view path) {
    if (path.empty() || path.front() != '/') {
        return false;
    }
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string_view component = path.substr(0, slash);
        if (component == "." || component == "..") {
            return false;
        }
        path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
    }
    return true;
}

// The path without trailing slashes, which would make the system follow a final link.
std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

bool isUsableFolder(const struct stat& status) {
    return S_ISDIR(status.st_mode) && !isRootFolder(status);
}

// The client chose the path: it is logged escaped, on its one line.
std::string shownPath(const std::string& path) {
    std::string shown;
    AppendLogText(shown, path);
    return shown;
}

void warnUnusable(const std::string& path) {
    LOG(WARNING) << "Results path is not an absolute folder other than \"/\", or is a link; nothing deleted: "
                 << shownPath(path);
}

// Creates the folder, its missing ancestors and its marker. Failures leave no folder or one
// without marker; results are then not written or, in the latter case, never deleted.
void createResultsFolder(const std::string& path) {
    const std::string parent = path.substr(0, path.rfind('/'));
    if (!parent.empty()) {
        common::fs::mkDir(common::fs::Path(parent));
    }
    if (::mkdir(path.c_str(), kFolderMode) != 0) {
        return;
    }
    common::fs::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) {
        return;
    }
    // The umask may have taken bits that the group needs.
    ::fchmod(fd.get(), kFolderMode);
    common::fs::FileDescriptor marker(::openat(
        fd.get(), kResultsFolderMarker, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kMarkerMode));
}

}  // namespace

bool IsUsableResultsFolder(const std::string& path) {
    struct stat status {};
    return isPlainAbsolute(path) && ::lstat(withoutTrailingSlashes(path).c_str(), &status) == 0 &&
           isUsableFolder(status);
}

void PrepareResultsFolder(const std::string& given) {
    if (!isPlainAbsolute(given)) {
        warnUnusable(given);
        return;
    }
    const std::string path = withoutTrailingSlashes(given);
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        if (errno == ENOENT) {
            createResultsFolder(path);
        }
        return;
    }
    if (!isUsableFolder(status)) {
        warnUnusable(given);
        return;
    }
    common::fs::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat opened {};
    if (!fd.valid() || ::fstat(fd.get(), &opened) != 0 || !isUsableFolder(opened)) {
        warnUnusable(given);
        return;
    }
    struct stat marker {};
    if (::fstatat(fd.get(), kResultsFolderMarker, &marker, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(marker.st_mode)) {
        LOG(WARNING) << "Results folder was not created by the service; nothing deleted: "
                     << shownPath(given);
        return;
    }
    common::fs::rmDirContent(fd.get());
}

}  // namespace paravon
