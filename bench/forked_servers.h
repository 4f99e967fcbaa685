// What the benchmarks that time servers in processes of their own share: a private temporary folder
// for their endpoints and files, the servers forked before the benchmark opens any socket of its own
// (nanomsg's threads do not survive a fork), their end with the folder's removal, and the median of
// the timings a run collects.
#pragma once

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace bench_forked {

class ForkedServers {
public:
    ForkedServers() {
        char pattern[] = "/tmp/paravon-bench-XXXXXX";
        if (mkdtemp(pattern) != nullptr) {
            folder_ = pattern;
        }
    }
    ~ForkedServers() {
        for (const pid_t server : servers_) {
            kill(server, SIGTERM);
        }
        for (const pid_t server : servers_) {
            waitpid(server, nullptr, 0);
        }
        if (!folder_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(folder_, ignored);
        }
    }
    ForkedServers(const ForkedServers&) = delete;
    ForkedServers& operator=(const ForkedServers&) = delete;

    // Empty when no folder could be made.
    const std::string& folder() const { return folder_; }
    std::string endpoint(const std::string& name) const { return "ipc://" + folder_ + "/" + name + ".ipc"; }

    // Forks a server that runs `serve` (the child ends when it returns), then waits until each of the
    // files named in `ready` is in the folder.
    void Start(const std::function<void()>& serve, std::initializer_list<const char*> ready = {}) {
        const pid_t server = fork();
        if (server == 0) {
            serve();
            _exit(0);
        }
        servers_.push_back(server);
        for (const char* name : ready) {
            while (!std::filesystem::exists(folder_ + "/" + name)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
    }

private:
    std::string folder_;
    std::vector<pid_t> servers_;
};

inline double median(std::vector<double>& values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace bench_forked
