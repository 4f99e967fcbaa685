// A REP peer served on a thread of the test, standing in for the service: it records every request
// in the order it came and answers each as it is told (a fixed reply, or none at all), so tests of
// the addon's request side can see what reached the service and when.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "addon/include/nn.h"

namespace paravon_test {

class RepPeer {
public:
    // The answer to one request; none leaves it unanswered.
    using Answer = std::function<std::optional<std::string>(const std::string& request)>;

    RepPeer(const std::string& endpoint, Answer answer);
    // Answers every request with `reply`.
    RepPeer(const std::string& endpoint, const std::string& reply);
    ~RepPeer();
    RepPeer(const RepPeer&) = delete;
    RepPeer& operator=(const RepPeer&) = delete;

    // The requests received so far, oldest first.
    std::vector<std::string> requests() const;
    // True once `count` requests have come, within `bound`.
    bool waitForRequests(std::size_t count, std::chrono::milliseconds bound) const;

private:
    nn::socket socket_;
    Answer answer_;
    std::atomic<bool> stop_{false};
    // Guards requests_.
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

}  // namespace paravon_test
