// Folder listings. Trees are walked with an explicit stack, which gives the same depth-first order as
// inserting each folder's children right behind it in a growing list, without moving the list.
#include "common/fs/listing.h"

#include <dirent.h>

#include <algorithm>
#include <utility>

#include "common/fs/dir_entries.h"
#include "common/fs/file_ops.h"
#include "common/strings/string_utils.h"

namespace common::fs {

namespace {

// Visible entries of the folder, or none when it cannot be opened.
std::vector<details::DirEntry> visibleEntries(const Path& folder) {
    // opendir follows a symbolic link, so a root that is a link to a folder is listed like the
    // folder.
    DIR* dir = ::opendir(folder.toString().c_str());
    if (dir == nullptr) {
        return {};
    }
    // The entries are read in full before the stream is closed.
    auto entries = details::readVisibleEntries(dir);
    ::closedir(dir);
    return entries;
}

template <class Keep>
std::vector<Path> sortedNames(const Path& folder, Keep keep) {
    auto entries = visibleEntries(folder);
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&keep](const details::DirEntry& entry) { return !keep(entry); }),
                  entries.end());
    // The type filter has to run before this call, because the result carries names without their
    // types.
    return details::sortedNames(std::move(entries));
}

// Joins each name to the folder, keeping those that do not name a folder.
void appendNonFolders(const Path& folder, std::vector<Path>& output) {
    // The test follows links, so a link to a folder is left out here, and getAllFolders does not
    // enter it either.
    for (const auto& name : getFileList(folder)) {
        Path joined = folder / name;
        if (!isDir(joined)) {
            output.push_back(std::move(joined));
        }
    }
}

}  // namespace

std::vector<Path> getFileList(Path folder) {
    return sortedNames(folder, [](const details::DirEntry&) { return true; });
}

std::vector<Path> getFolderList(Path folder) {
    // A link has the type DT_LNK, so tree walks do not pass through links and cannot circle
    // through a link to an ancestor.
    return sortedNames(folder, [](const details::DirEntry& entry) { return entry.type == DT_DIR; });
}

std::vector<Path> getFolderFileList(Path folder) {
    std::vector<Path> names;
    for (auto& name : getFileList(folder)) {
        // The bare name must be joined first; alone it would be looked up in the working
        // directory.
        if (!isDir(folder / name)) {
            names.push_back(std::move(name));
        }
    }
    return names;
}

std::vector<Path> getAllFolders(Path root) {
    std::vector<Path> folders;
    std::vector<Path> pending;  // folders still to visit, the next one last
    // Children are pushed in reverse so that the first sorted one is popped first. With folders a,
    // a/x and b, the stack goes from [b, a] to [b, a/x], and the result is a, a/x, b.
    const auto pushChildren = [&pending](const Path& parent) {
        auto children = getFolderList(parent);
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            pending.push_back(parent / *it);
        }
    };
    pushChildren(root);
    while (!pending.empty()) {
        Path folder = std::move(pending.back());
        pending.pop_back();
        // The children are read before `folder` is moved into the result, since the move may empty
        // it.
        pushChildren(folder);
        folders.push_back(std::move(folder));
    }
    return folders;
}

void getAllFiles(const Path& root, std::vector<Path>& output, const std::string& nameFilter) {
    const std::string filter = StringUtils::toUpper(nameFilter);
    for (const auto& folder : getAllFolders(root)) {
        for (const auto& name : getFolderFileList(folder)) {
            // The whole name must match, not a part of it: "readme.txt" finds "README.TXT" but not
            // "old_readme.txt".
            if (filter.empty() || StringUtils::toUpper(name.toString()) == filter) {
                output.push_back(folder / name);
            }
        }
    }
}

std::vector<Path> getFileListWithExtention(const Path& folder, std::vector<std::string> extensions) {
    // The list is a by-value copy, so folding its case in place does not reach the caller.
    for (auto& extension : extensions) {
        extension = StringUtils::toUpper(extension);
    }
    std::vector<Path> names;
    for (auto& entry : visibleEntries(folder)) {
        // A link is accepted without a look at its target, so a link to a folder can be listed.
        if (entry.type != DT_REG && entry.type != DT_LNK) {
            continue;
        }
        std::string extension = entry.name.getFileExt();
        // The dot is cut off, so callers pass "txt", not ".txt". Only the last extension counts:
        // "a.tar.gz" matches "gz", and both "a" and "a." match an empty element.
        if (!extension.empty()) {
            extension = StringUtils::toUpper(extension.substr(1));
        }
        if (std::find(extensions.begin(), extensions.end(), extension) != extensions.end()) {
            names.push_back(std::move(entry.name));
        }
    }
    return names;
}

}  // namespace common::fs

std::vector<common::fs::Path> getFileListRecursively(const common::fs::Path& root) {
    std::vector<common::fs::Path> files;
    // getAllFolders leaves out the root, so the root's own entries are added separately.
    common::fs::appendNonFolders(root, files);
    for (const auto& folder : common::fs::getAllFolders(root)) {
        common::fs::appendNonFolders(folder, files);
    }
    return files;
}
