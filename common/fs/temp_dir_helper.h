// A scoped temporary folder: created under the system temporary folder with a fresh GUID name when the
// helper is made, removed with its contents when the helper goes.
#pragma once

#include <string>

#include "common/fs/path.h"

namespace common::fs {

class TempDirHelper {
public:
    TempDirHelper();
    // Removes the folder with its contents, if it still is one. Never throws.
    ~TempDirHelper();
    TempDirHelper(const TempDirHelper&) = delete;
    TempDirHelper& operator=(const TempDirHelper&) = delete;

    // The folder joined with `name`; an empty name gives the folder.
    Path GetTmpPath(const std::string& name) const;
    // The same; a null name gives the folder.
    Path GetTmpPath(const char* name) const;

private:
    Path folder_;
};

}  // namespace common::fs
