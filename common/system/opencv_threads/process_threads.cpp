// Thread counts from /proc and the OpenCV thread setting of process_threads.h.
#include "common/system/opencv_threads/process_threads.h"

#include <dirent.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>

#include <fmt/core.h>
#include <opencv2/core/utility.hpp>

#include "common/strings/string_utils.h"

namespace {

// Set by the exit handler; from then on the pool is left to the exit sequence.
bool shouldDeinit = false;

constexpr std::chrono::nanoseconds kPollInterval{5000000};
constexpr std::chrono::nanoseconds kWaitLimit{51000000};

void reportOpenCvFailure(const std::exception& error) {
    fmt::print(stderr, "Failed to change number of opencv threads with error: {}", error.what());
}

// Sleeps the whole interval, resuming after signals.
void sleepFor(std::chrono::nanoseconds interval) {
    timespec remaining{0, static_cast<long>(interval.count())};
    while (::nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

// Runs ReinitOpenCV among the static initialisers.
[[maybe_unused]] const bool openCvReinitialised = (ReinitOpenCV(), true);

}  // namespace

int ProcThreadCount() {
    const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 1;
    }
    char buffer[1025] = {};
    const ssize_t got = ::read(fd, buffer, 1024);
    ::close(fd);
    (void)got;
    std::string text(buffer);
    // std::string::substr throws std::out_of_range when the entry is missing.
    text = text.substr(text.find("Threads:"));
    text = text.substr(text.find('\t') + 1);
    text = text.substr(0, text.find('\n'));
    return common::StringUtils::toInt(text, 10);
}

std::vector<std::size_t> ProcThreads() {
    std::vector<std::size_t> ids;
    DIR* folder = ::opendir("/proc/self/task");
    if (folder == nullptr) {
        return ids;
    }
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        ids.push_back(common::StringUtils::toSize(entry->d_name, 10));
    }
    ::closedir(folder);
    return ids;
}

void PreventDeinit() {
    shouldDeinit = true;
}

void ReinitOpenCV() {
    try {
        cv::setNumThreads(-1);
    } catch (const std::exception& error) {
        reportOpenCvFailure(error);
    }
    std::atexit(PreventDeinit);
}

void DeinitiOpenCV() {
    if (shouldDeinit) {
        return;
    }
    const int threads = cv::getNumThreads();
    if (threads == 1) {
        return;
    }
    try {
        cv::setNumThreads(1);
    } catch (const std::exception& error) {
        reportOpenCvFailure(error);
    }
    try {
        const int target = ProcThreadCount() - (threads - 1);
        const auto start = std::chrono::system_clock::now();
        while (ProcThreadCount() != target) {
            try {
                cv::setNumThreads(1);
            } catch (const std::exception& error) {
                reportOpenCvFailure(error);
                return;
            }
            sleepFor(kPollInterval);
            if (std::chrono::system_clock::now() - start >= kWaitLimit) {
                return;
            }
        }
    } catch (const std::out_of_range&) {
        // A status file without its thread count: nothing to wait for. This may run at exit,
        // where an escaping exception would end the process.
    }
}
