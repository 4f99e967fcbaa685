// Reading one folder's entries, shared by the listings and the removal of folder trees: the visible
// (not hidden) entries with the type the folder reports for them, not following symbolic links.
#pragma once

#include <dirent.h>

#include <string>
#include <vector>

#include "common/fs/path.h"

namespace common::fs::details {

struct DirEntry {
    // The name as a one-component path; its stored text is the name as the folder holds it.
    Path name;
    // name.toString(), the sort key.
    std::string output;
    // DT_DIR, DT_REG, DT_LNK, ...; DT_UNKNOWN only when the entry could not be examined.
    unsigned char type;
};

// An entry is hidden when the file name of its name path begins with "." ("." and ".." included).
bool isHidden(const Path& name);

// The visible entries of an open folder, in the order the folder yields them. Where the file system
// does not report a type, the entry itself (not a link's target) is examined.
std::vector<DirEntry> readVisibleEntries(DIR* folder);

// The names of the entries, sorted ascending by their output text.
std::vector<Path> sortedNames(std::vector<DirEntry> entries);

}  // namespace common::fs::details
