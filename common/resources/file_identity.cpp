// File identities by stat and the coarse clock they are compared with.
#include "common/resources/file_identity.h"

namespace common_rc::details {

namespace {

// Seconds decide and nanoseconds only break a tie: {5, 900} is earlier than {6, 100}. Equal times
// are not earlier.
bool earlier(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

bool same(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

bool file_identity::of(const std::string& path, file_identity& out) {
    struct stat st {};
    // stat follows a symbolic link, so the identity is the target's; on failure `out` keeps its
    // old value.
    if (::stat(path.c_str(), &st) != 0) {
        return false;
    }
    out = file_identity(st);
    return true;
}

bool file_identity::operator==(const file_identity& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           same(modified, other.modified) && same(changed, other.changed);
}

bool file_identity::settledBefore(const timespec& now) const {
    // A time equal to `now` fails: another write in the same clock tick could leave the same time.
    return earlier(modified, now) && earlier(changed, now);
}

timespec coarseNow() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return now;
}

}  // namespace common_rc::details
