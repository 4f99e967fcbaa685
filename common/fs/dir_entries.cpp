// Folder entry reading for the listings and the tree removal.
#include "common/fs/dir_entries.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <locale>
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

// Most names hold no backslash and begin with no white space: such a name is its own output text and
// file name, and nothing needs normalising.
bool isPlainName(const char* name) {
    if (std::strchr(name, '\\') != nullptr) {
        return false;
    }
    return name[0] == '\0' ||
           !std::use_facet<std::ctype<char>>(std::locale()).is(std::ctype_base::space, name[0]);
}

}  // namespace

bool isHidden(const Path& name) {
    const std::string fileName = name.getFileName();
    return !fileName.empty() && fileName[0] == '.';
}

std::vector<DirEntry> readVisibleEntries(DIR* folder) {
    std::vector<DirEntry> entries;
    while (const dirent* entry = ::readdir(folder)) {
        const bool plain = isPlainName(entry->d_name);
        Path name(entry->d_name);
        if (plain ? entry->d_name[0] == '.' : isHidden(name)) {
            continue;
        }
        std::string output = plain ? std::string(entry->d_name) : name.toString();
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat status {};
            if (::fstatat(::dirfd(folder), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
                type = typeOfMode(status.st_mode);
            }
        }
        entries.push_back(DirEntry{std::move(name), std::move(output), type});
    }
    return entries;
}

std::vector<Path> sortedNames(std::vector<DirEntry> entries) {
    // Sorting pointers keeps the swaps cheap; the entries themselves never move.
    std::vector<DirEntry*> order;
    order.reserve(entries.size());
    for (auto& entry : entries) {
        order.push_back(&entry);
    }
    std::sort(order.begin(), order.end(),
              [](const DirEntry* a, const DirEntry* b) { return a->output < b->output; });
    std::vector<Path> names;
    names.reserve(order.size());
    for (DirEntry* entry : order) {
        names.push_back(std::move(entry->name));
    }
    return names;
}

}  // namespace common::fs::details
