// What one stat says about a file, enough to tell whether it changed since: device, inode, size,
// and modification and change times. A file whose times are not yet behind the coarse clock may
// still change without changing any of them, so answers about it are not relied on until they are.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <ctime>
#include <string>

namespace common_rc::details {

struct file_identity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    file_identity() = default;
    explicit file_identity(const struct stat& st)
        : device(st.st_dev), inode(st.st_ino), size(st.st_size), modified(st.st_mtim), changed(st.st_ctim) {}

    // The identity of the file at `path` as it is now; false when there is none.
    static bool of(const std::string& path, file_identity& out);

    bool operator==(const file_identity& other) const;
    bool operator!=(const file_identity& other) const { return !(*this == other); }

    // True when both times lie before `now` (read from coarseNow() before the stat): any later
    // write gives the file other times, so an unchanged identity means unchanged bytes.
    bool settledBefore(const timespec& now) const;
};

// The clock file times are taken from, at its own coarse resolution.
timespec coarseNow();

}  // namespace common_rc::details
