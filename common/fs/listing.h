// Folder listings as Path values: one level (all entries, folders, non-folders, by extension) and
// whole trees (folders depth first, files of every folder). Hidden entries (names beginning with ".")
// are never listed and hidden folders never entered. A folder that cannot be read lists nothing.
#pragma once

#include <string>
#include <vector>

#include "common/fs/path.h"

namespace common::fs {

// Names (single components) of every visible entry, sorted by their output text.
std::vector<Path> getFileList(Path folder);
// Names of the visible entries the folder reports as folders (a symbolic link is not one), sorted.
std::vector<Path> getFolderList(Path folder);
// The names of getFileList that do not name a folder, following symbolic links; in that order.
std::vector<Path> getFolderFileList(Path folder);
// Every visible folder below the root, joined to it, depth first: each folder is followed by its
// whole subtree, siblings in sorted order. The root itself is not included.
std::vector<Path> getAllFolders(Path root);
// Appends to `output` the non-folders of every folder below the root (not the root's own), joined to
// their folder; with a non-empty filter only those whose name equals it, letter case ignored.
void getAllFiles(const Path& root, std::vector<Path>& output, const std::string& nameFilter);
// Names of the plain files and symbolic links whose extension (without its dot, letter case ignored)
// is one of `extensions`; an empty element matches names without one. In the folder's own order.
std::vector<Path> getFileListWithExtention(const Path& folder, std::vector<std::string> extensions);

}  // namespace common::fs

// Every non-folder entry of the root and of every folder below it, joined paths, the root's first.
std::vector<common::fs::Path> getFileListRecursively(const common::fs::Path& root);
