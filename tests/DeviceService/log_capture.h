// Collects what the service logs through easylogging++ while an object of LogCapture lives, so
// in-process tests can compare whole log lines. The console output is switched off meanwhile.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <easylogging++.h>

namespace paravon_test {

struct LogLine {
    el::Level level;
    std::string text;
};

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogLine> lines() const;
    // Waits until `done` holds for the lines logged so far, or `bound` has passed; whether it held.
    bool waitFor(const std::function<bool(const std::vector<LogLine>&)>& done,
                 std::chrono::milliseconds bound) const;
    // The texts only, oldest first.
    std::vector<std::string> texts() const;
    void clear();
    // Runs `hook` for each line logged from now on, on the thread that logs it and before that
    // thread goes on; null for none. The hook may read the lines, and must not log.
    void onLine(std::function<void(const LogLine&)> hook);

private:
    class Callback;
};

}  // namespace paravon_test
