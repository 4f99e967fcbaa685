// A record of what happened, in order, across threads: tests of code that runs work on threads of
// its own note each step here and compare the whole sequence.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace paravon_test {

class Events {
public:
    void add(const std::string& event) {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(event);
    }
    std::vector<std::string> all() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }

private:
    // Guards events_.
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
};

}  // namespace paravon_test
