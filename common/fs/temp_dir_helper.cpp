// TempDirHelper. A folder that could not be created still hands out paths; writes there fail in the
// caller.
#include "common/fs/temp_dir_helper.h"

#include "common/fs/file_ops.h"
#include "common/strings/filesystem_utils.h"

namespace common::fs {

TempDirHelper::TempDirHelper() : folder_(generateUUIDFolderName(Path(FilesystemUtils::GetTmpDir()))) {
    FilesystemUtils::MkDir(folder_.toString());
}

TempDirHelper::~TempDirHelper() {
    try {
        const std::string text = folder_.toString();
        if (FilesystemUtils::IsDirectoryExists(text)) {
            FilesystemUtils::Delete(text);
        }
    } catch (...) {
        // Nothing may leave a destructor; a folder left behind is all that can go wrong.
    }
}

Path TempDirHelper::GetTmpPath(const std::string& name) const {
    return folder_ / Path(name);
}

Path TempDirHelper::GetTmpPath(const char* name) const {
    return name == nullptr ? folder_ : folder_ / Path(name);
}

}  // namespace common::fs
