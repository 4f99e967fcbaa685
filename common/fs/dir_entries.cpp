// Folder entry reading for the listings and the tree removal.
#include "common/fs/dir_entries.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <utility>

namespace common::fs::details {

namespace {

unsigned char typeOfMode(mode_t mode) {
    switch (mode & S_IFMT) {
        case S_IFDIR:
            return DT_DIR;
        case S_IFREG:
            return DT_REG;
        case S_IFLNK:
            return DT_LNK;
        case S_IFCHR:
            return DT_CHR;
        case S_IFBLK:
            return DT_BLK;
        case S_IFIFO:
            return DT_FIFO;
        case S_IFSOCK:
            return DT_SOCK;
        default:
            return DT_UNKNOWN;
    }
}

}  // namespace

bool isHidden(const Path& name) {
    const std::string fileName = name.getFileName();
    return !fileName.empty() && fileName[0] == '.';
}

std::vector<DirEntry> readVisibleEntries(DIR* folder) {
    std::vector<DirEntry> entries;
    while (const dirent* entry = ::readdir(folder)) {
        Path name(entry->d_name);
        if (isHidden(name)) {
            continue;
        }
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat status {};
            if (::fstatat(::dirfd(folder), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
                type = typeOfMode(status.st_mode);
            }
        }
        entries.push_back(DirEntry{entry->d_name, std::move(name), type});
    }
    return entries;
}

void sortByOutput(std::vector<Path>& paths) {
    std::vector<std::pair<std::string, Path>> keyed;
    keyed.reserve(paths.size());
    for (auto& path : paths) {
        keyed.emplace_back(path.toString(), std::move(path));
    }
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < keyed.size(); ++i) {
        paths[i] = std::move(keyed[i].second);
    }
}

}  // namespace common::fs::details
