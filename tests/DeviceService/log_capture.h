// Collects what the service logs through easylogging++ while an object of LogCapture lives, so
// in-process tests can compare whole log lines. The console output is switched off meanwhile.
#pragma once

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
    // The texts only, oldest first.
    std::vector<std::string> texts() const;
    void clear();

private:
    class Callback;
};

}  // namespace paravon_test
