// Whether a thread of this process is blocked on a lock or condition variable that lies inside a
// given object: how a test sees, without timing, that a thread has come to a wait (an end of
// processing waiting for its files, a request waiting for the notifications' order) before it lets
// that wait end. Read from /proc/self/task/<tid>/syscall, which shows the system call a blocked
// thread is in and its arguments; glibc's mutexes, condition variables and read-write locks block in
// a futex wait whose first argument is the address of the word waited on, a word of the lock itself.
#pragma once

#include <dirent.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

namespace paravon_test {

// The bytes an object occupies, for the checks below.
struct ObjectBytes {
    const void* begin;
    std::size_t size;
};

template <class T>
ObjectBytes bytesOf(const T& object) {
    return {&object, sizeof(T)};
}

// Whether thread `tid` of this process is blocked in a futex wait on a word inside `object`. False
// while it runs, or waits in another system call or on another word.
inline bool waitsInside(pid_t tid, ObjectBytes object) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long number = -1;
    std::string word;
    if (!(in >> number >> word) || number != SYS_futex) {
        return false;
    }
    const auto address = static_cast<std::uintptr_t>(std::strtoull(word.c_str(), nullptr, 16));
    const auto begin = reinterpret_cast<std::uintptr_t>(object.begin);
    return address >= begin && address < begin + object.size;
}

// A thread of this process blocked in a futex wait on a word inside `object`, if any.
inline std::optional<pid_t> threadWaitingInside(ObjectBytes object) {
    std::optional<pid_t> found;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.') {
                continue;
            }
            const auto tid = static_cast<pid_t>(std::strtol(entry->d_name, nullptr, 10));
            if (waitsInside(tid, object)) {
                found = tid;
                break;
            }
        }
        closedir(dir);
    }
    return found;
}

}  // namespace paravon_test
